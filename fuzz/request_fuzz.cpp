// Arbitrary bytes sent to the automation channel's server, on a real
// socket, as one client's request lines. The process has a headless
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
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "auto/commands.h"
#include "auto/json.h"
#include "auto/request.h"
#include "auto/server.h"
#include "auto/socket_file.h"
#include "desk/desktop.h"

namespace json = pm::automation::json;
using pm::automation::Command;
using pm::automation::CommandError;
using pm::automation::Reply;
using pm::automation::ReplyWriter;
using pm::automation::Request;

namespace {

void Check(bool f, const char *what)
{
    if (!f) {
        fprintf(stderr, "fuzz_request: %s\n", what);
        abort();
    }
}

constexpr long kMaxRepeat = 8;

// The fields echo writes back: all but "cmd", the control fields, and the
// two that every reply has already.
bool Echoed(const std::string &name)
{
    return name != "cmd" && name != "fail" && name != "throw" && name != "repeat" && name != "ok" &&
           name != "error";
}

void EchoCommand(const Request &r, ReplyWriter &out)
{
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

Echo ExpectedEcho(const json::Object &request)
{
    Echo e;
    long repeat = 1;
    for (const auto &[name, value] : request) {
        if (name == "fail" || name == "throw") {
            const std::string *why = value.asString();
            if (!why)
                e.error = "field \"" + name + "\" must be a string";
            else
                e.error = (name == "throw" ? "internal error: " : "") + *why;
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

struct Channel {
    std::string dir, path;
    std::unique_ptr<pm::automation::Server> server;
    std::vector<Command> table;
};

Channel *channel;

Reply DryScreenshot(const Request &r)
{
    pm::automation::screenshotPath(r);
    return {};
}

Reply DryIdle(const Request &r)
{
    pm::automation::idleWait(r);
    return {};
}

// Sends all of data on a new connection, closes the sending side, and
// returns everything the server answered until it closed its side.
std::string Exchange(std::string_view data)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd >= 0, "socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", channel->path.c_str());
    int connected;
    while ((connected = connect(fd, (sockaddr *)&addr, sizeof addr)) != 0 && errno == EINTR) {
    }
    Check(connected == 0, "connect");
    Check(fcntl(fd, F_SETFL, O_NONBLOCK) == 0, "fcntl");
    if (data.empty()) shutdown(fd, SHUT_WR);
    std::string replies;
    char buf[65536];
    // Generous: the server answers in microseconds; a stuck one is a find.
    // libFuzzer's timer interrupts the waits now and then.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{fd, (short)(POLLIN | (data.empty() ? 0 : POLLOUT)), 0};
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count();
        int ready = poll(&p, 1, std::max(left, 0));
        if (ready < 0 && errno == EINTR) continue;
        Check(ready == 1, "no reply from the server within 20 s");
        if (p.revents & POLLOUT) {
            ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            Check(n > 0 || errno == EAGAIN || errno == EINTR, "send");
            if (n > 0) data.remove_prefix((size_t)n);
            if (data.empty()) shutdown(fd, SHUT_WR);
        }
        if (p.revents & (POLLIN | POLLHUP)) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n == 0) break;
            Check(n > 0 || errno == EAGAIN || errno == EINTR, "recv");
            if (n > 0) replies.append(buf, (size_t)n);
        }
    }
    close(fd);
    return replies;
}

// The lines of a client's bytes as the server sees them: split at line
// feeds, a last line without one counted too.
std::vector<std::string_view> Lines(std::string_view data)
{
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
std::optional<json::Value> Expected(std::string_view line)
{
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
    for (const Command &c : channel->table) known = known || c.name == *name;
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
bool AsExpected(const json::Value &reply, const json::Value &expected)
{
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

void CheckReply(std::string_view text, std::string_view line)
{
    std::string error;
    std::optional<json::Value> reply = json::parse(text, error);
    Check(reply.has_value(), "a reply that is not JSON");
    const json::Object *o = reply->asObject();
    Check(o && !o->empty() && o->front().first == "ok", "a reply that does not begin with \"ok\"");
    const bool *ok = o->front().second.asBool();
    Check(ok != nullptr, "\"ok\" is not true or false");
    const json::Value *why = reply->find("error");
    if (!*ok) Check(o->size() == 2 && why && why->asString(), "a failure without its error alone");
    std::optional<json::Value> expected = Expected(line);
    if (expected) Check(AsExpected(*reply, *expected), "not the reply expected");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A desktop without windows, and no channel of its own.
    setenv("PM_DISPLAY", "headless", 1);
    unsetenv("PM_AUTOMATION");
    Check(pm::desk::openDisplay(), "cannot open the headless display");

    static Channel c;
    channel = &c;
    for (const Command &command : pm::automation::commands()) {
        if (command.name == "screenshot")
            c.table.push_back(Command{"screenshot", DryScreenshot});
        else if (command.name == "idle")
            c.table.push_back(Command{"idle", DryIdle});
        else
            c.table.push_back(command);
    }
    c.table.push_back(Command{"echo", nullptr, EchoCommand});

    char dir[] = "/tmp/vesprina-fuzz-request-XXXXXX";
    Check(mkdtemp(dir) != NULL, "mkdtemp");
    c.dir = dir;
    c.path = c.dir + "/channel";
    std::string whyNot;
    std::optional<pm::automation::Listener> listener = pm::automation::listenAt(c.path, whyNot);
    Check(listener.has_value(), "cannot listen");
    c.server = pm::automation::Server::start(
        std::move(*listener),
        [](std::string_view line, const pm::automation::Send &send) {
            pm::automation::respondWith(line, send, channel->table);
        },
        whyNot);
    Check(c.server != nullptr, "cannot start the server");
    atexit([] {
        channel->server.reset();  // removes the socket
        rmdir(channel->dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view bytes((const char *)data, size);
    std::string replies = Exchange(bytes);
    std::vector<std::string_view> lines = Lines(bytes);
    Check(replies.empty() || replies.back() == '\n', "a reply without its line end");
    std::vector<std::string_view> answers = Lines(replies);
    Check(answers.size() == lines.size(), "not one reply line for each request line");
    for (size_t i = 0; i < lines.size(); ++i) CheckReply(answers[i], lines[i]);
    return 0;
}
