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

#include "auto/reply_writer.h"
#include "auto/socket_file.h"

namespace pm::automation {

// Lines longer than this (without the newline) are answered with an error
// and otherwise ignored.
inline constexpr size_t kMaxLine = 64 * 1024;

class Server {
public:
    // Answers one line (without its newline) through send, which may be
    // called many times for one long reply; the server ends it with the
    // newline.
    using Responder = std::function<void(std::string_view line, const Send &send)>;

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
