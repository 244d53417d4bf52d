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

#include "auto/json.h"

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

// Splits what a client sends into lines and answers each.
class Connection {
public:
    Connection(Fd fd, int stop, const Server::Responder &respond)
        : fd_(std::move(fd)), stop_(stop), respond_(respond) {}

    void serve() {
        char chunk[4096];
        for (;;) {
            ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (n > 0) {
                if (!take(std::string_view(chunk, (size_t)n))) return;
                continue;
            }
            if (n == 0) {  // the client is done; a last line without a newline still counts
                if (!line_.empty() || overlong_) answer();
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (waitFor(fd_.get(), POLLIN, stop_) != Ready::Fd) return;
        }
    }

private:
    bool take(std::string_view data) {
        while (!data.empty()) {
            size_t newline = data.find('\n');
            std::string_view part = data.substr(0, newline);
            if (!overlong_ && line_.size() + part.size() > kMaxLine) {
                overlong_ = true;
                line_.clear();
            }
            if (!overlong_) line_.append(part);
            if (newline == std::string_view::npos) return true;
            if (!answer()) return false;
            data.remove_prefix(newline + 1);
        }
        return true;
    }

    // The reply's last piece goes out together with the newline, so that a
    // short reply is one write, and the client wakes once for it.
    bool answer() {
        Send send = [this](std::string_view piece) { return sendAll(fd_.get(), piece, stop_); };
        std::string last;
        bool reading = true;
        if (overlong_) {
            last = json::write(
                json::Object{{"ok", false}, {"error", "line longer than " + std::to_string(kMaxLine) + " bytes"}});
        } else {
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            Send tracked = [&](std::string_view piece) {
                if (!last.empty()) reading = reading && send(last);
                last.assign(piece);
                return reading;
            };
            respond_(line_, tracked);
        }
        line_.clear();
        overlong_ = false;
        last += '\n';
        return reading && send(last);
    }

    Fd fd_;
    int stop_;
    const Server::Responder &respond_;
    std::string line_;
    bool overlong_ = false;
};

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
            Connection(std::move(client), stop, state->respond).serve();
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
