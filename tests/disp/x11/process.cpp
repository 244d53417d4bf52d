// Running other programs from the tests: Xvfb, xdotool, and the test
// executable itself as a child.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace x11test {

// The loop bound is <= so that the last directory, which has no colon after it, ends the search
// cleanly. With "/a:/b" (size 5) the first pass takes 0 to 2, the second 3 to 5, and at becomes 6.
std::string findProgram(const char *name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// Reads from fd until EOF, or until stopAt appears, within bound.
std::string readAll(int fd, std::chrono::milliseconds bound, char stopAt) {
    std::string text;
    // Fixed once, so neither interrupted calls nor output that trickles in can stretch the bound.
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, (int)left.count());
        if (ready < 0 && errno == EINTR) continue;
        // Zero is the timeout, a negative value an error; both return what was read so far.
        if (ready <= 0) break;
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, (size_t)n);
        // Text that came in the same read after stopAt is returned too.
        if (stopAt && text.find(stopAt) != std::string::npos) break;
    }
    return text;
}

Ran run(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    Ran ran;
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Only the part before '=' is compared: DISPLAY=:5 in env drops an inherited DISPLAY=:0.
        for (const auto &x : env) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // These hold pointers into envStrings and argStrings, which must not change until the spawn is
    // done.
    std::vector<char *> envp, args;
    for (auto &e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = argv;
    for (auto &a : argStrings) args.push_back(a.data());
    args.push_back(nullptr);

    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The copy on descriptor 2 survives the exec, while the close-on-exec originals do not. The
    // parent must close its own write end as well, or readAll would never see end of file.
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid;
    // The error is the return value, not errno.
    int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    if (err != 0) {
        ::close(errPipe[0]);
        ran.stderrText = std::string("cannot run ") + argv[0] + ": " + std::strerror(err);
        return ran;
    }
    ran.stderrText = readAll(errPipe[0], std::chrono::seconds(20));
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace x11test
