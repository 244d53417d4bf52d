#include "auto/automation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "auto/commands.h"
#include "auto/server.h"

namespace pm::automation {

namespace {

// Ends the server at exit, which removes the socket. Made at the first
// start, after main began, so it goes before the statics the server uses.
// A forked child leaves its parent's server alone: the stop event and the
// socket are the parent's.
struct Running {
    std::unique_ptr<Server> server;
    pid_t pid = ::getpid();
    ~Running() {
        if (::getpid() != pid) (void)server.release();
    }
};

}  // namespace

void startFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char *path = std::getenv("PM_AUTOMATION");
        if (!path || !*path) return;
        std::string whyNot;
        std::optional<Listener> listener = listenAt(path, whyNot);
        std::unique_ptr<Server> server;
        if (listener) server = Server::start(std::move(*listener), respond, whyNot);
        if (!server) {
            std::fprintf(stderr, "pm: automation channel off: %s\n", whyNot.c_str());
            return;
        }
        static Running running;
        running.server = std::move(server);
    });
}

}  // namespace pm::automation
