// The channel's server: one thread that accepts clients one after another
// and answers each request line with one reply line.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "auto/request_lines.h"
#include "auto/socket_file.h"

namespace pm::automation {

class Server {
public:
    using Responder = automation::Responder;

    // Serves on the listener from a new thread until this goes; nothing,
    // with the reason in whyNot, when the thread cannot start.
    static std::unique_ptr<Server> start(Listener listener, Responder respond, std::string &whyNot);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;
    // Stops the thread between two requests and removes the socket. A
    // request still being answered (a long "idle") gets a moment to
    // finish; after that the thread is left to end on its own.
    ~Server();

private:
    Server();
    struct State;
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> state_;
    std::unique_ptr<SocketPath> path_;
    std::thread thread_;
};

}  // namespace pm::automation
