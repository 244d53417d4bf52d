// The command table and the answer to one request line.
#include "auto/commands.h"

#include <exception>

namespace pm::automation {

namespace {

struct Command {
    std::string_view name;
    CommandFunction run;
};

constexpr Command kCommands[] = {
    {"windows", windowsCommand},
    {"pointer", pointerCommand},
    {"key", keyCommand},
    {"close", closeCommand},
    {"idle", idleCommand},
    {"screenshot", screenshotCommand},
    {"stats", statsCommand},
    // The standard controls.
    {"records", recordsCommand},
    {"title", titleCommand},
    {"items", itemsCommand},
    {"menu", menuCommand},
    {"msgboxes", msgboxesCommand},
    {"press", pressCommand},
    {"click", clickCommand},
    {"drag", dragCommand},
    {"cursor", cursorCommand},
    {"sysmenu", sysmenuCommand},
};

std::string failure(const std::string &why) { return json::write(json::Object{{"ok", false}, {"error", why}}); }

Reply run(const json::Value &request) {
    if (!request.asObject()) throw CommandError("a request must be a JSON object");
    Request r(request);
    const std::string &name = r.string("cmd");
    for (const Command &c : kCommands)
        if (c.name == name) return c.run(r);
    throw CommandError("unknown command " + quoted(name));
}

}  // namespace

std::string respond(std::string_view line) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return failure("empty request");
    std::string error;
    std::optional<json::Value> request = json::parse(line, error);
    if (!request) return failure("not JSON: " + error);
    try {
        Reply fields = run(*request);
        Reply reply{{"ok", true}};
        for (auto &f : fields) reply.push_back(std::move(f));
        return json::write(reply);
    } catch (const CommandError &e) {
        return failure(e.what());
    } catch (const std::exception &e) {
        return failure(std::string("internal error: ") + e.what());
    }
}

}  // namespace pm::automation
