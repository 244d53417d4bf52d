// The command table and the answer to one request line.
#include "auto/commands.h"

#include <exception>

namespace pm::automation {

namespace {

constexpr Command kCommands[] = {
    {"windows", windowsCommand},
    {"pointer", pointerCommand},
    {"key", keyCommand},
    {"type", typeCommand},
    {"close", closeCommand},
    {"idle", idleCommand},
    {"screenshot", screenshotCommand},
    {"stats", statsCommand},
    // The standard controls.
    {"records", nullptr, recordsCommand},
    {"title", titleCommand},
    {"items", itemsCommand},
    {"field", fieldCommand},
    {"menu", menuCommand},
    {"msgboxes", msgboxesCommand},
    {"press", pressCommand},
    {"click", clickCommand},
    {"drag", dragCommand},
    {"cursor", cursorCommand},
    {"sysmenu", sysmenuCommand},
};

// The command a request names, or null with the reason in why. The
// reasons are decided here without throwing: most lines a client gets
// wrong are wrong here, and they need no unwinding.
const Command *commandFor(const json::Value &request, std::span<const Command> table, std::string &why) {
    if (!request.asObject()) {
        why = "a request must be a JSON object";
        return nullptr;
    }
    const std::string *name = Request(request).findString("cmd", why);
    if (!name) return nullptr;
    for (const Command &c : table)
        if (c.name == *name) return &c;
    why = "unknown command " + quoted(*name);
    return nullptr;
}

void run(const Command &c, const json::Value &request, ReplyWriter &out) {
    Request r(request);
    if (c.stream) {
        c.stream(r, out);
        return;
    }
    for (const auto &[field, value] : c.run(r)) out.field(field, value);
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

void respond(std::string_view line, const Send &send) { respondWith(line, send, kCommands); }

void respondWith(std::string_view line, const Send &send, std::span<const Command> table) {
    ReplyWriter out(send);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
        out.fail("empty request");
        return;
    }
    std::string error;
    std::optional<json::Value> request = json::parse(line, error);
    if (!request) {
        out.fail("not JSON: " + error);
        return;
    }
    std::string why;
    try {
        if (const Command *command = commandFor(*request, table, why)) {
            run(*command, *request, out);
            out.finish();
            return;
        }
    } catch (const CommandError &e) {
        why = e.message;
    } catch (const std::exception &e) {
        // Any other exception's text is a C string: up to its first zero
        // byte.
        why = std::string("internal error: ") + e.what();
    }
    out.fail(why);
}

}  // namespace pm::automation
