#include "auto/socket_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace pm::automation {

namespace {

// The socket paths alive, for an end that runs no destructors (quick_exit,
// when the program did not end in time after a signal). Never destroyed: a
// path may go while static objects are being destroyed.
struct LivePaths {
    std::mutex mutex;
    std::vector<const SocketPath *> paths;
};

LivePaths &livePaths() {
    static auto *live = new LivePaths;
    return *live;
}

void removeLivePathsAtQuickExit() {
    LivePaths &live = livePaths();
    std::lock_guard lock(live.mutex);
    for (const SocketPath *p : live.paths) p->remove();
}

}  // namespace

SocketPath::SocketPath(std::string path, dev_t dev, ino_t ino)
    : path_(std::move(path)), dev_(dev), ino_(ino), pid_(::getpid()) {
    static const bool registered = std::at_quick_exit(removeLivePathsAtQuickExit) == 0;
    (void)registered;
    LivePaths &live = livePaths();
    std::lock_guard lock(live.mutex);
    live.paths.push_back(this);
}

SocketPath::~SocketPath() {
    {
        LivePaths &live = livePaths();
        std::lock_guard lock(live.mutex);
        std::erase(live.paths, this);
    }
    remove();
}

void SocketPath::remove() const {
    if (::getpid() != pid_) return;
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
        ::unlink(path_.c_str());
}

namespace {

std::string why(const std::string &path, const char *what) { return path + ": " + what + ": " + std::strerror(errno); }

// Whether some process accepts connections on the socket at address. Non-
// blocking, since a listener whose backlog is full would hold up connect().
bool someoneListens(const sockaddr_un &address) {
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) return false;
    return ::connect(probe.get(), (const sockaddr *)&address, sizeof address) == 0 || errno != ECONNREFUSED;
}

}  // namespace

std::optional<Listener> listenAt(const std::string &path, std::string &whyNot) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos) {
        whyNot = "'" + path + "' is not a usable socket path (at most " + std::to_string(sizeof address.sun_path - 1) +
                 " bytes)";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.data(), path.size());

    // 1. What is there already: nothing, a stale socket, or something to keep.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            whyNot = path + ": exists and is not a socket; left alone";
            return std::nullopt;
        }
        if (someoneListens(address)) {
            whyNot = path + ": another program is listening there";
            return std::nullopt;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            whyNot = why(path, "cannot remove the stale socket");
            return std::nullopt;
        }
    } else if (errno != ENOENT) {
        whyNot = why(path, "cannot look at the path");
        return std::nullopt;
    }

    // 2. Bind, restrict to the owner, then listen. Nobody can connect before
    // listen(), so the moment between bind() and chmod() exposes nothing,
    // and the process-wide umask stays as the program set it.
    Listener l;
    l.fd = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!l.fd) {
        whyNot = why(path, "cannot make a socket");
        return std::nullopt;
    }
    if (::bind(l.fd.get(), (const sockaddr *)&address, sizeof address) != 0) {
        whyNot = why(path, "cannot bind");
        return std::nullopt;
    }
    if (::chmod(path.c_str(), 0600) != 0) {
        whyNot = why(path, "cannot make the socket private");
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
        return std::nullopt;
    }
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || (st.st_mode & 07777) != 0600) {
        whyNot = path + ": changed by someone else while the socket was made; left alone";
        return std::nullopt;
    }
    l.path = std::make_unique<SocketPath>(path, st.st_dev, st.st_ino);
    if (::listen(l.fd.get(), 8) != 0) {
        whyNot = why(path, "cannot listen");
        return std::nullopt;
    }
    return l;
}

}  // namespace pm::automation
