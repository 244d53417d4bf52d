// {"cmd":"windows"}: the top-level windows, topmost first.
#include "auto/commands.h"
#include "auto/top_windows.h"

namespace pm::automation {

Reply windowsCommand(const Request &) {
    json::Array list;
    for (const TopWindow &t : topWindows()) {
        list.push_back(json::Object{
            {"title", t.title},
            {"class", t.kind},
            {"x", t.x},
            {"y", t.y},
            {"cx", t.cx},
            {"cy", t.cy},
            {"visible", t.visible},
            {"active", t.active},
            {"minimized", t.minimized},
            {"maximized", t.maximized},
        });
    }
    return {{"windows", std::move(list)}};
}

}  // namespace pm::automation
