// The top-level windows as the channel shows them: by title, in top-left
// screen coordinates.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto/request.h"
#include "win/window.h"

namespace pm::automation {

struct TopWindow {
    std::shared_ptr<Window> window;
    std::string title;  // its bytes
    std::string kind;   // "frame", "msgbox", "menu", or the class name
    int x = 0, y = 0, cx = 0, cy = 0;
    bool visible = false, active = false, minimized = false, maximized = false;
    std::optional<std::string> iconOf;  // an icon: the title of the frame it stands for
};

// Every top-level window, topmost first.
std::vector<TopWindow> topWindows();

// The topmost top-level window whose title is the request's string field
// (exactly: the title as drawn, or its bytes), or CommandError naming it.
std::shared_ptr<Window> windowNamedBy(const Request &request, std::string_view field);

// After a question to a window's own thread failed (readOnOwner,
// runOnOwner): throws the CommandError that says the window named by the
// request's field is busy, when that is why; else returns, with the
// thread's last error taken. Clear the last error before asking.
void throwIfBusy(const Request &request, std::string_view field);

}  // namespace pm::automation
