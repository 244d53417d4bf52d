// The top-level windows as the channel shows them, and {"cmd":"windows"}.
#include "auto/top_windows.h"

#include "auto/commands.h"
#include "auto/text_fields.h"
#include "core/error.h"
#include "ctl/frame.h"
#include "ctl/menu.h"
#include "win/desktop.h"
#include "win/owner_call.h"

namespace pm::automation {

namespace {

// What the channel calls the standard classes; other classes go by name.
std::string kindOf(const Window &w) {
    std::string_view name = w.className();
    if (name == WC_FRAME) return "frame";
    if (name == WC_MSGBOX) return "msgbox";
    if (name == WC_MENU || name == ctl::kPopupMenuClass) return "menu";
    if (name == ctl::kIconClass) return "icon";
    return std::string(name);
}

}  // namespace

std::vector<TopWindow> topWindows() {
    // Taken before the tree lock, which activeWindow() takes too.
    HWND active = desk::activeWindow();
    int screenHeight = desk::screenHeight();
    std::vector<TopWindow> list;
    {
        std::lock_guard lock(treeMutex());
        for (const std::shared_ptr<Window> &w : desktopRoot()->children) {
            if (w->destroying.load()) continue;
            TopWindow t;
            t.window = w;
            t.title = w->text;
            t.kind = kindOf(*w);
            t.x = w->x;
            t.y = screenHeight - (w->y + w->cy);
            t.cx = w->cx;
            t.cy = w->cy;
            t.visible = (w->style & WS_VISIBLE) != 0;
            t.active = w->hwnd == active;
            t.minimized = (w->style & WS_MINIMIZED) != 0;
            t.maximized = (w->style & WS_MAXIMIZED) != 0;
            list.push_back(std::move(t));
        }
    }
    for (TopWindow &t : list) {
        if (t.kind != "icon") continue;
        std::shared_ptr<Window> frame = windowTable().find(ctl::iconFrame(t.window->hwnd));
        std::lock_guard lock(treeMutex());
        t.iconOf = frame ? frame->text : std::string();
    }
    return list;
}

std::shared_ptr<Window> windowNamedBy(const Request &request, std::string_view field) {
    // Read before the lock is taken, so a missing or wrong field throws without touching the
    // window tree.
    const std::string &title = request.string(field);
    {
        std::lock_guard lock(treeMutex());
        // Children are walked from the topmost down, so among windows with equal titles the first
        // match is the topmost one.
        for (const std::shared_ptr<Window> &w : desktopRoot()->children)
            if (namedBy(w->text, title) && !w->destroying.load()) return w;
    }
    throw CommandError("no window titled " + quoted(title));
}

// {"cmd":"windows"}: the top-level windows, topmost first.
Reply windowsCommand(const Request &) {
    json::Array list;
    for (const TopWindow &t : topWindows()) {
        json::Object o;
        putText(o, "title", t.title);
        json::Object rest{
            {"class", t.kind},
            {"x", t.x},
            {"y", t.y},
            {"cx", t.cx},
            {"cy", t.cy},
            {"visible", t.visible},
            {"active", t.active},
            {"minimized", t.minimized},
            {"maximized", t.maximized},
        };
        for (auto &field : rest) o.push_back(std::move(field));
        if (t.iconOf) putText(o, "icon_of", *t.iconOf);
        list.push_back(std::move(o));
    }
    return {{"windows", std::move(list)}};
}

void throwIfBusy(const Request &request, std::string_view field) {
    // takeError() clears the error whatever it was, so a caller that needs another code after this
    // returns cannot fetch it again.
    if (ERRORIDERROR(takeError()) != PMERR_OWNER_BUSY) return;
    throw CommandError("window " + quoted(request.string(field)) + " is busy: its thread did not answer within " +
                       std::to_string(kOwnerAnswerBound.count() / 1000) + " s");
}

}  // namespace pm::automation
