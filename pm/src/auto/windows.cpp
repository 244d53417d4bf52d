// {"cmd":"windows"}: the top-level windows, topmost first.
#include "auto/commands.h"
#include "auto/shown.h"
#include "auto/top_windows.h"

namespace pm::automation {

// Builds one JSON object for each entry of the topWindows() snapshot, keeping its order, and
// returns them under "windows".
Reply windowsCommand(const Request &) {
    json::Array list;
    for (const TopWindow &t : topWindows()) {
        json::Object o;
        // Goes in first, as it may add one field or two; the fixed fields are then appended behind
        // it.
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
        // rest is local to this pass, so its fields can be moved out instead of copied.
        for (auto &field : rest) o.push_back(std::move(field));
        list.push_back(std::move(o));
    }
    return {{"windows", std::move(list)}};
}

}  // namespace pm::automation
