// The server thread. It blocks in poll() on the listening socket or the
// client's socket together with a stop event, so it never spins and ends
// promptly when the program does.
#include "auto/server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace pm::automation {

struct Server::State {
    Fd listener;
    Fd stop;  // an eventfd, readable once the server is to stop
    Responder respond;

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;  // guarded by mutex
};

namespace {

constexpr auto kShutdownGrace = std::chrono::seconds(2);
constexpr int kAcceptRetryMs = 100;

enum class Ready { Fd, Stop, Error };

// Blocks until fd has the events or the stop event fires.
Ready waitFor(int fd, short events, int stop) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Ready::Error;
        }
        if (fds[1].revents) return Ready::Stop;
        if (fds[0].revents & POLLNVAL) return Ready::Error;
        if (fds[0].revents) return Ready::Fd;  // ready, or hung up: the next call says which
    }
}

// Writes all of text to the client. FALSE when it went away or we stop.
bool sendAll(int fd, std::string_view text, int stop) {
    while (!text.empty()) {
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n > 0) {
            text.remove_prefix((size_t)n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, stop) != Ready::Fd) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads what a client sends and answers it, until it is done or we stop.
void serve(Fd fd, int stop, const Responder &respond) {
    RequestLines lines(respond, [&](std::string_view piece) { return sendAll(fd.get(), piece, stop); });
    char chunk[4096];
    for (;;) {
        ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n > 0) {
            if (!lines.take(std::string_view(chunk, (size_t)n))) return;
            continue;
        }
        if (n == 0) {
            lines.end();
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (waitFor(fd.get(), POLLIN, stop) != Ready::Fd) return;
    }
}

}  // namespace

std::unique_ptr<Server> Server::start(Listener listener, Responder respond, std::string &whyNot) {
    std::unique_ptr<Server> server(new Server);
    server->state_->listener = std::move(listener.fd);
    server->state_->stop = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    server->state_->respond = std::move(respond);
    server->path_ = std::move(listener.path);
    if (!server->state_->stop) {
        whyNot = std::string("cannot make an event: ") + std::strerror(errno);
        return nullptr;
    }
    try {
        server->thread_ = std::thread([state = server->state_] { run(state); });
    } catch (const std::system_error &e) {
        whyNot = std::string("cannot start a thread: ") + e.what();
        return nullptr;
    }
    return server;
}

Server::Server() : state_(std::make_shared<State>()) {}

Server::~Server() {
    if (!thread_.joinable()) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(state_->stop.get(), &one, sizeof one);
    bool finished;
    {
        std::unique_lock lock(state_->mutex);
        finished = state_->ended.wait_for(lock, kShutdownGrace, [&] { return state_->finished; });
    }
    // A thread stuck in a request keeps its state alive and ends by itself.
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

void Server::run(const std::shared_ptr<State> &state) {
    int stop = state->stop.get();
    while (waitFor(state->listener.get(), POLLIN, stop) == Ready::Fd) {
        Fd client(::accept4(state->listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client) {
            serve(std::move(client), stop, state->respond);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        // Out of file descriptors, say: the connection stays queued and the
        // socket readable, so wait a little instead of spinning on it.
        pollfd pause{stop, POLLIN, 0};
        if (::poll(&pause, 1, kAcceptRetryMs) > 0) break;
    }
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->ended.notify_all();
}

}  // namespace pm::automation
