// Arbitrary bytes as one client's request lines, answered as the
// automation channel's server answers a connection: split into lines,
// each answered by the real command table, the reply's pieces gathered as
// they would go out. The socket and the server's thread are left out
// (the channel's tests cover them): the bytes come in pieces of growing
// length, so that lines cross the ends of what one read would bring.
// The process has a headless
// desktop with no windows on it, so every command stops where it would act
// on a window: no window has the title asked for, and input goes to an
// empty screen. The two that act on something else are replaced by their
// request checks: "screenshot" writes a file, and "idle" would wait its
// whole timeout (a program without a thread that waits for messages is
// never idle). And "echo" is added: it writes back its request's fields, the arrays an item at a
// time ("repeat" times over, so that replies cross the ends of the
// pieces the writer sends, 256 bytes in this build), and fails where
// "fail" or "throw" stands.
//
// Every line gets exactly one reply line, in order, and each is a JSON
// object with "ok":true, or "ok":false and an "error". The
// replies that follow from the reader and the table alone (blank lines,
// text that is not JSON, no command, an unknown command, "echo") are the
// very ones expected.
#include <sanitizer/asan_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "auto/commands.h"
#include "core/json.h"
#include "auto/request.h"
#include "auto/request_lines.h"
#include "front/display_choice.h"
#include "win/desktop.h"

namespace json = pm::json;
using pm::automation::Command;
using pm::automation::CommandError;
using pm::automation::Reply;
using pm::automation::ReplyWriter;
using pm::automation::Request;

namespace {

void Check(bool f, const char *what) {
    if (!f) {
        fprintf(stderr, "fuzz_request: %s\n", what);
        abort();
    }
}

constexpr long kMaxRepeat = 8;

// The fields echo writes back: all but "cmd", the control fields, and the
// two that every reply has already.
bool Echoed(const std::string &name) {
    return name != "cmd" && name != "fail" && name != "throw" && name != "repeat" && name != "ok" && name != "error";
}

void EchoCommand(const Request &r, ReplyWriter &out) {
    long repeat = 1;
    for (const auto &[name, value] : *r.object().asObject()) {
        if (name == "fail") throw CommandError(r.string("fail"));
        if (name == "throw") throw std::runtime_error(r.string("throw"));
        if (name == "repeat") repeat = r.integer("repeat", 0, kMaxRepeat);
        if (!Echoed(name)) continue;
        if (const json::Array *items = value.asArray()) {
            out.beginArray(name);
            for (long i = 0; i < repeat; ++i)
                for (const json::Value &item : *items) out.item(item);
            out.endArray();
        } else {
            out.field(name, value);
        }
    }
}

// What echo answers: its fields, or the failure it meets first. A request
// field of the wrong kind fails as the Request readers say.
struct Echo {
    json::Object fields;
    std::optional<std::string> error;
};

Echo ExpectedEcho(const json::Object &request) {
    Echo e;
    long repeat = 1;
    for (const auto &[name, value] : request) {
        if (name == "fail" || name == "throw") {
            const std::string *why = value.asString();
            if (!why)
                e.error = "field \"" + name + "\" must be a string";
            else if (name == "fail")
                e.error = *why;
            else  // a standard exception's text is a C string: up to its first zero byte
                e.error = "internal error: " + why->substr(0, why->find('\0'));
            return e;
        }
        if (name == "repeat") {
            const double *n = value.asNumber();
            if (!n || *n != std::trunc(*n) || *n < 0 || *n > kMaxRepeat) {
                e.error = "field \"repeat\" must be";  // an integer, or from 0 to kMaxRepeat
                return e;
            }
            repeat = (long)*n;
        }
        if (!Echoed(name)) continue;
        if (const json::Array *items = value.asArray()) {
            json::Array all;
            for (long i = 0; i < repeat; ++i) all.insert(all.end(), items->begin(), items->end());
            e.fields.emplace_back(name, std::move(all));
        } else {
            e.fields.emplace_back(name, value);
        }
    }
    return e;
}

std::vector<Command> table;

Reply DryScreenshot(const Request &r) {
    pm::automation::screenshotPath(r);
    return {};
}

Reply DryIdle(const Request &r) {
    pm::automation::idleWait(r);
    return {};
}

// Everything the server would send back for data: given in pieces of 1,
// 2, 3, ... bytes, then the end.
std::string Exchange(std::string_view data) {
    std::string replies;
    pm::automation::Responder respond = [](std::string_view line, const pm::automation::Send &send) {
        pm::automation::respondWith(line, send, table);
    };
    pm::automation::RequestLines lines(respond, [&](std::string_view piece) {
        replies.append(piece);
        return true;
    });
    for (size_t piece = 1; !data.empty(); ++piece) {
        std::string_view next = data.substr(0, piece);
        data.remove_prefix(next.size());
        Check(lines.take(next), "a piece refused while the client reads");
    }
    Check(lines.end(), "the end refused while the client reads");
    return replies;
}

// The lines of a client's bytes as the server sees them: split at line
// feeds, a last line without one counted too.
std::vector<std::string_view> Lines(std::string_view data) {
    std::vector<std::string_view> lines;
    while (!data.empty()) {
        size_t at = data.find('\n');
        lines.push_back(data.substr(0, at));
        if (at == std::string_view::npos) break;
        data.remove_prefix(at + 1);
    }
    return lines;
}

json::Value Failure(const std::string &why) { return json::Object{{"ok", false}, {"error", why}}; }

// The reply that the reader and the table alone decide, when they do.
std::optional<json::Value> Expected(std::string_view line) {
    if (line.size() > pm::automation::kMaxLine)
        return Failure("line longer than " + std::to_string(pm::automation::kMaxLine) + " bytes");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return Failure("empty request");
    std::string error;
    std::optional<json::Value> request = json::parse(line, error);
    if (!request) return Failure("not JSON: " + error);
    const json::Object *o = request->asObject();
    if (!o) return Failure("a request must be a JSON object");
    const json::Value *cmd = request->find("cmd");
    if (!cmd) return Failure("missing field \"cmd\"");
    const std::string *name = cmd->asString();
    if (!name) return Failure("field \"cmd\" must be a string");
    bool known = false;
    for (const Command &c : table) known = known || c.name == *name;
    if (!known) return Failure("unknown command " + pm::automation::quoted(*name));
    if (*name != "echo") return std::nullopt;
    Echo e = ExpectedEcho(*o);
    if (e.error) return Failure(*e.error);
    json::Object reply{{"ok", true}};
    for (auto &field : e.fields) reply.push_back(std::move(field));
    return reply;
}

// Whether a reply is what was expected. A failing echo may have sent part
// of a long reply before it failed: then the reply is "ok":true with what
// went out, and the error after it.
bool AsExpected(const json::Value &reply, const json::Value &expected) {
    if (reply == expected) return true;
    const json::Object *e = expected.asObject();
    const json::Object *r = reply.asObject();
    if (!e || (*e)[0].second != json::Value(false) || r->size() < 2) return false;
    const std::string &why = *(*e)[1].second.asString();
    const json::Value *error = reply.find("error");
    if (!error || !error->asString()) return false;
    // A wrong "repeat" is refused with its range or its kind, both begin so.
    if (why == "field \"repeat\" must be") return error->asString()->rfind(why, 0) == 0;
    return *error->asString() == why && r->back().first == "error" && (*r)[0].second == json::Value(true);
}

void CheckReply(std::string_view text, std::string_view line) {
    // A reply that is the one expected to the letter needs no reading
    // back: the expected value begins with "ok", a failure has its error
    // alone, and the writer's text of it is valid JSON (the JSON target's
    // property).
    std::optional<json::Value> expected = Expected(line);
    if (expected && json::write(*expected) == text) return;
    std::string error;
    std::optional<json::Value> reply = json::parse(text, error);
    Check(reply.has_value(), "a reply that is not JSON");
    const json::Object *o = reply->asObject();
    Check(o && !o->empty() && o->front().first == "ok", "a reply that does not begin with \"ok\"");
    const bool *ok = o->front().second.asBool();
    Check(ok != nullptr, "\"ok\" is not true or false");
    const json::Value *why = reply->find("error");
    if (!*ok) Check(o->size() == 2 && why && why->asString(), "a failure without its error alone");
    if (expected) Check(AsExpected(*reply, *expected), "not the reply expected");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A desktop without windows, and no channel of its own.
    setenv("PM_DISPLAY", "headless", 1);
    unsetenv("PM_AUTOMATION");
    Check(pm::desk::openDisplay(pm::front::openChosenBackend), "cannot open the headless display");

    for (const Command &command : pm::automation::commands()) {
        if (command.name == "screenshot")
            table.push_back(Command{"screenshot", DryScreenshot});
        else if (command.name == "idle")
            table.push_back(Command{"idle", DryIdle});
        else
            table.push_back(command);
    }
    table.push_back(Command{"echo", nullptr, EchoCommand});
    return 0;
}

namespace {

// AddressSanitizer keeps each function's locals in frames of its own,
// to catch their use after the return; the frames of functions a thrown
// exception left are reclaimed only below the place where the next frame
// is taken after the throw, and the commands throw on most bad requests.
// The frames left above it would fill those frames up in some thousand
// inputs, and every call then searches all of them: this reclaims them
// before each input, from the shallowest place of this target's own.
__attribute__((noinline)) void ReclaimLeftFrames() { __asan_handle_no_return(); }

int TestOneInput(std::string_view bytes) {
    std::string replies = Exchange(bytes);
    std::vector<std::string_view> lines = Lines(bytes);
    Check(replies.empty() || replies.back() == '\n', "a reply without its line end");
    std::vector<std::string_view> answers = Lines(replies);
    Check(answers.size() == lines.size(), "not one reply line for each request line");
    for (size_t i = 0; i < lines.size(); ++i) CheckReply(answers[i], lines[i]);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReclaimLeftFrames();
    return TestOneInput(std::string_view((const char *)data, size));
}
