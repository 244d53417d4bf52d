// The channel's socket in the file system.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "core/fd.h"

namespace pm::automation {

// The path of a listening socket; the path goes when this goes, or at
// quick_exit, if it still names that socket and this is the process that
// made it (a forked child leaves its parent's socket alone).
class SocketPath {
public:
    SocketPath(std::string path, dev_t dev, ino_t ino);
    SocketPath(const SocketPath &) = delete;
    SocketPath &operator=(const SocketPath &) = delete;
    ~SocketPath();

    const std::string &path() const { return path_; }
    // Removes the path now, on the same conditions.
    void remove() const;

private:
    const std::string path_;
    const dev_t dev_;
    const ino_t ino_;
    const pid_t pid_;
};

struct Listener {
    Fd fd;  // listening, close-on-exec
    std::unique_ptr<SocketPath> path;
};

// Listens on a Unix stream socket at path, mode 0600. A socket left there
// by a program that has ended is replaced; a socket another program still
// listens on, or anything that is not a socket, is left alone and nothing
// is returned, with the reason in whyNot.
std::optional<Listener> listenAt(const std::string &path, std::string &whyNot);

}  // namespace pm::automation
