// The channel's socket in the file system, seen from a program of its own
// (auto_exit_probe): what it does with what is already at the path, and
// that the socket goes when the program ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "harness.h"

using namespace autotest;

namespace {

// Runs the probe with PM_AUTOMATION=socket.
Outcome runProbe(const char *mode, const std::string &socket) {
    // Runs a separate program with its channel at a path the test has prepared, then looks at its
    // exit status, its output and what is left at that path. The preparing and the checking go
    // through the helpers below, which bind, connect to or examine the path from this process. In
    // each case the program must exit with 0, even when it had to leave its channel off.
    return runProgram({AUTO_EXIT_PROBE, mode}, {"PM_AUTOMATION=" + socket, "PM_DISPLAY=headless"});
}

// A Unix socket bound at path; listening if listen, else left behind as a
// program that ended without removing it would leave it.
int bindSocket(const std::string &path, bool listen) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most its size less one is copied, so the path stays
    // zero-terminated; a longer one would be cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, (sockaddr *)&address, sizeof address), 0) << path << ": " << std::strerror(errno);
    if (listen) {
        // The parameter hides the function of the same name, hence the leading colons. The caller
        // owns the descriptor returned and must keep it open for as long as the socket should
        // count as taken.
        EXPECT_EQ(::listen(fd, 1), 0);
        return fd;
    }
    // Closing a bound socket does not remove its name: the file stays with nobody listening, which
    // is the stale socket the caller wants.
    close(fd);
    return -1;
}

bool accepts(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A connection succeeds once it is in the listener's queue, so this works although the test
    // never calls accept().
    bool ok = connect(fd, (sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return ok;
}

mode_t typeAt(const std::string &path) {
    struct stat st;
    // lstat reports a symbolic link as itself, where stat would report the file it leads to. 0
    // means that nothing is there.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Rows with mode "serve" expect the channel to come up and its socket to be gone afterwards. Rows
// with "start" expect a complaint, and what was at the path must be unharmed.
TEST(SocketFile, WhatIsAtThePathDecidesAndTheSocketGoesAtExit) {
    struct Case {
        const char *what;
        std::function<void(const std::string &path)> prepare;
        const char *mode;
        const char *complaint;                               // on stderr, or null for none
        std::function<void(const std::string &path)> check;  // afterwards
    } cases[] = {
        {"nothing", [](auto &) {}, "serve", nullptr,
         [](auto &path) { EXPECT_EQ(typeAt(path), 0u) << "the socket is still there"; }},
        {"a stale socket", [](auto &path) { bindSocket(path, false); }, "serve", nullptr,
         [](auto &path) { EXPECT_EQ(typeAt(path), 0u) << "the socket is still there"; }},
        {"a regular file", [](auto &path) { std::ofstream(path) << "keep me"; }, "start",
         "exists and is not a socket; left alone", [](auto &path) { EXPECT_EQ(slurp(path), "keep me"); }},
        {"a directory", [](auto &path) { mkdir(path.c_str(), 0700); }, "start",
         "exists and is not a socket; left alone", [](auto &path) { EXPECT_EQ(typeAt(path), (mode_t)S_IFDIR); }},
        {"a symbolic link to a file",
         [](auto &path) {
             std::ofstream(path + ".target") << "keep me too";
             symlink((path + ".target").c_str(), path.c_str());
         },
         "start", "exists and is not a socket; left alone",
         [](auto &path) {
             // Both ends are checked: the link must not have been replaced, nor the file behind it
             // emptied or removed.
             EXPECT_EQ(typeAt(path), (mode_t)S_IFLNK);
             EXPECT_EQ(slurp(path + ".target"), "keep me too");
         }},
    };
    int i = 0;
    for (const Case &c : cases) {
        // A path for each row (probe0, probe1 and so on) keeps what one row leaves behind out of
        // the next.
        std::string path = scratchDir() + "/probe" + std::to_string(i++);
        c.prepare(path);
        Outcome o = runProbe(c.mode, path);
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
        if (std::string(c.mode) == "serve") {
            EXPECT_NE(o.out.find("\"threads\""), std::string::npos) << c.what;
        }
        std::string complaint = c.complaint ? "pm: automation channel off: " + path + ": " + c.complaint + "\n" : "";
        // All of standard error is compared, so a row without a complaint also fails on unexpected
        // output.
        EXPECT_EQ(o.err, complaint) << c.what;
        c.check(path);
    }
}

// A socket that another program listens on is left to it.
TEST(SocketFile, AnotherProgramsSocketIsLeftAlone) {
    std::string path = scratchDir() + "/taken";
    // Held open until the last check; closed earlier, the socket would be a stale one and the
    // probe would meet a different case.
    int fd = bindSocket(path, true);
    Outcome o = runProbe("start", path);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "pm: automation channel off: " + path + ": another program is listening there\n");
    EXPECT_EQ(typeAt(path), (mode_t)S_IFSOCK);
    EXPECT_TRUE(accepts(path));
    close(fd);
}

// The first path is 121 bytes long, over the limit of 107 that the message names. The second is
// short enough but lies in a directory that does not exist, so it fails only at bind.
TEST(SocketFile, AnUnusablePathIsReportedAndTheProgramRunsOn) {
    struct Case {
        std::string path, complaint;
    } cases[] = {
        {"/" + std::string(120, 'x'), "' is not a usable socket path (at most 107 bytes)"},
        {scratchDir() + "/no/such/dir", ": cannot bind: No such file or directory"},
    };
    for (const Case &c : cases) {
        Outcome o = runProbe("start", c.path);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find(c.complaint), std::string::npos) << o.err;
        EXPECT_EQ(o.err.rfind("pm: automation channel off: ", 0), 0u) << o.err;
    }
}

}  // namespace
