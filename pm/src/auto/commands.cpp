// The command table and the answer to one request line.
#include "auto/commands.h"

#include <exception>

namespace pm::automation {

namespace {

struct Command {
    std::string_view name;
    CommandFunction run;
    StreamFunction stream = nullptr;  // instead of run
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
    {"records", nullptr, recordsCommand},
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

void run(const json::Value &request, ReplyWriter &out) {
    if (!request.asObject()) throw CommandError("a request must be a JSON object");
    Request r(request);
    const std::string &name = r.string("cmd");
    for (const Command &c : kCommands) {
        if (c.name != name) continue;
        if (c.stream) {
            c.stream(r, out);
            return;
        }
        for (const auto &[field, value] : c.run(r)) out.field(field, value);
        return;
    }
    throw CommandError("unknown command " + quoted(name));
}

}  // namespace

void respond(std::string_view line, const Send &send) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
        send(failure("empty request"));
        return;
    }
    std::string error;
    std::optional<json::Value> request = json::parse(line, error);
    if (!request) {
        send(failure("not JSON: " + error));
        return;
    }
    ReplyWriter out(send);
    std::string why;
    try {
        run(*request, out);
        out.finish();
        return;
    } catch (const CommandError &e) {
        why = e.what();
    } catch (const std::exception &e) {
        why = std::string("internal error: ") + e.what();
    }
    // A command fails before it writes; one that failed later (out of
    // memory, say) has sent part of a reply that cannot be taken back.
    if (!out.started()) send(failure(why));
}

}  // namespace pm::automation
