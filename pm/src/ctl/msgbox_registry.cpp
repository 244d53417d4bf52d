/*
 * Keeps two lists behind one mutex: each box ever shown, which only grows, and the boxes open now.
 * A box enters both through opened, which copies what it shows, and leaves the second through
 * closed, which also wakes the threads in waitClosed. Readers get copies, so they never touch a
 * MsgBox that its own thread is changing. The window must exist and the buttons be laid out before
 * opened runs, since handle and places are copied then.
 */
#include "ctl/msgbox_registry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "ctl/msgbox.h"
#include "win/desktop.h"

namespace pm::ctl::msgbox {

namespace {

std::mutex registryMutex;
std::condition_variable boxClosed;  // with registryMutex

// What a box shows does not change once it is open: its caption, text and
// buttons are copied here as it opens, and other threads read the copy.
struct OpenBox {
    // Tells closed which entry to remove; sharing ownership keeps the address from being reused
    // while the entry is listed.
    std::shared_ptr<MsgBox> box;
    Open shows;
    // Runs parallel to shows.buttons: the same index means the same button.
    std::vector<Box> buttonBoxes;  // in the box, top-left coordinates
};

struct Registry {
    std::vector<Shown> shown;
    std::vector<OpenBox> open;  // oldest first
};

Registry &registry() {
    static auto *r = new Registry;  // boxes may be shown until the very end
    return *r;
}

}  // namespace

void opened(const std::shared_ptr<MsgBox> &box) {
    // Copied before the lock is taken, which is then held just for the two additions.
    OpenBox o{box, {box->hwnd, box->caption, box->text, {}}, {}};
    for (const Button &b : box->buttons) {
        o.shows.buttons.push_back(b.label);
        o.buttonBoxes.push_back(b.box);
    }
    std::lock_guard lock(registryMutex);
    registry().shown.push_back({box->caption, box->text});
    registry().open.push_back(std::move(o));
}

void closed(const std::shared_ptr<MsgBox> &box) {
    {
        std::lock_guard lock(registryMutex);
        auto &open = registry().open;
        std::erase_if(open, [&](const OpenBox &o) { return o.box == box; });
    }
    // Wakes all waiters, as each may wait for a different box.
    boxClosed.notify_all();
}

bool waitClosed(HWND hwnd, std::chrono::milliseconds timeout) {
    std::unique_lock lock(registryMutex);
    // The condition is tested before the first wait, so a handle that is not listed returns true
    // at once.
    return boxClosed.wait_for(lock, timeout, [&] {
        const auto &open = registry().open;
        return std::none_of(open.begin(), open.end(), [&](const OpenBox &o) { return o.shows.hwnd == hwnd; });
    });
}

std::vector<Shown> shown() {
    std::lock_guard lock(registryMutex);
    return registry().shown;
}

std::vector<Open> open() {
    std::lock_guard lock(registryMutex);
    std::vector<Open> list;
    for (const OpenBox &o : registry().open) list.push_back(o.shows);
    return list;
}

std::optional<ButtonAt> buttonMiddle(const std::string &label) {
    HWND hwnd;
    Box button;
    {
        std::lock_guard lock(registryMutex);
        if (registry().open.empty()) return std::nullopt;
        const OpenBox &o = registry().open.front();
        const std::vector<std::string> &labels = o.shows.buttons;
        auto it = std::find(labels.begin(), labels.end(), label);
        if (it == labels.end()) return std::nullopt;
        hwnd = o.shows.hwnd;
        button = o.buttonBoxes[it - labels.begin()];
    }
    // Asked for now, outside the lock, because the box may have been moved since it opened; if it
    // has gone meanwhile, the query fails and there is no answer.
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp)) return std::nullopt;
    // PM counts y upwards from the bottom of the screen. On a screen 768 high, a box at y 300 and
    // 120 high has its top at 768 - 420 = 348; a button at 83 in it, 24 high, has its middle at
    // 348 + 83 + 12 = 443.
    return ButtonAt{
        hwnd,
        {swp.x + button.x + button.width / 2, desk::screenHeight() - (swp.y + swp.cy) + button.y + button.height / 2}};
}

}  // namespace pm::ctl::msgbox
