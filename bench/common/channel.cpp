/*
 * Speaks a line protocol over a Unix stream socket: the constructor retries until a connection
 * stands, then ok() sends a line and reads until a whole reply line is buffered.
 */
#include "channel.h"

#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

Channel::Channel(const std::string &path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fd_ < 0 && std::chrono::steady_clock::now() < deadline) {
        // Each try takes a new socket, as one whose connect failed can't portably be reused.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (connect(fd, (sockaddr *)&addr, sizeof addr) == 0)
            fd_ = fd;
        else {
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

Channel::~Channel() {
    if (fd_ >= 0) close(fd_);
}

bool Channel::ok(const std::string &request, std::string *replyOut) {
    if (fd_ < 0) return false;
    std::string line = request + "\n";
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
    // benchmark; a partial send also counts as failure.
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != (ssize_t)line.size()) return false;
    for (;;) {
        // Looked for before reading, since an earlier read may have brought bytes beyond its own
        // line.
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string reply = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            // Matches this exact spelling, without a blank after the colon.
            bool fOk = reply.find("\"ok\":true") != std::string::npos;
            if (!fOk) fprintf(stderr, "%s -> %s\n", request.c_str(), reply.c_str());
            if (replyOut) *replyOut = std::move(reply);
            return fOk;
        }
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        buffered_.append(buf, n);
    }
}

bool Channel::idle(int timeoutMs) { return ok(R"({"cmd":"idle","timeout_ms":)" + std::to_string(timeoutMs) + "}"); }
