/*
 * Records message boxes as they open and close, and answers the oldest open one by simulated
 * pointer input. Opening adds a box to both the history and the open list; closing takes it from
 * the open list, while the history keeps its caption and text. Both lists are reached under
 * registryMutex. A press looks up the button under the lock, then injects input after releasing
 * it, so the answer comes through the usual input path.
 */
#include "ctl/msgbox_query.h"

#include <algorithm>
#include <mutex>

#include "ctl/msgbox.h"
#include "desk/desktop.h"

namespace pm::ctl::msgbox {

namespace {

// Taken before any box's own mutex.
std::mutex registryMutex;

struct Registry {
    std::vector<Shown> shown;
    std::vector<std::shared_ptr<MsgBox>> open;  // oldest first
};

Registry &registry() {
    static auto *r = new Registry;  // boxes may be shown until the very end
    return *r;
}

void inject(disp::InputEvent::Kind kind, int x, int y) {
    disp::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = 1;
    desk::input(e);
}

}  // namespace

void opened(const std::shared_ptr<MsgBox> &box) {
    std::lock_guard lock(registryMutex);
    registry().shown.push_back({box->caption, box->text});
    registry().open.push_back(box);
}

void closed(const std::shared_ptr<MsgBox> &box) {
    std::lock_guard lock(registryMutex);
    auto &open = registry().open;
    open.erase(std::remove(open.begin(), open.end(), box), open.end());
}

std::vector<Shown> shown() {
    std::lock_guard lock(registryMutex);
    return registry().shown;
}

std::vector<Open> open() {
    std::lock_guard lock(registryMutex);
    std::vector<Open> list;
    for (const auto &box : registry().open) {
        std::lock_guard boxLock(box->mutex);
        Open o{box->hwnd, box->caption, box->text, {}};
        for (const Button &b : box->buttons) o.buttons.push_back(b.label);
        list.push_back(std::move(o));
    }
    return list;
}

// True means the pointer input was injected, not that the box has already closed. If two buttons
// share a label, the leftmost is taken.
bool press(const std::string &label) {
    HWND hwnd;
    Box button;
    {
        std::lock_guard lock(registryMutex);
        if (registry().open.empty()) return false;
        const auto &box = registry().open.front();
        std::lock_guard boxLock(box->mutex);
        auto it =
            std::find_if(box->buttons.begin(), box->buttons.end(), [&](const Button &b) { return b.label == label; });
        if (it == box->buttons.end()) return false;
        hwnd = box->hwnd;
        button = it->box;
    }
    SWP swp;
    if (!WinQueryWindowPos(hwnd, &swp)) return false;
    // The button's middle, in the screen's top-left coordinates.
    int x = swp.x + button.x + button.width / 2;
    // Window positions count up from the screen's bottom, button positions down from the box's
    // top. On a screen 600 high, a box with y 200 and cy 100 has its top at 300.
    int y = desk::screenHeight() - (swp.y + swp.cy) + button.y + button.height / 2;
    inject(disp::InputEvent::PointerMove, x, y);
    inject(disp::InputEvent::ButtonDown, x, y);
    inject(disp::InputEvent::ButtonUp, x, y);
    return true;
}

}  // namespace pm::ctl::msgbox
