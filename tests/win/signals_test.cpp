// SIGTERM, SIGINT and SIGHUP end the loop of the first thread that began to
// use the window services, whichever thread the kernel gives them to; a
// child process gets their default actions back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <thread>

#include "bounds.h"
#include "support.h"

using namespace pmtest;

namespace {

constexpr ULONG UM_NO_QUIT = WM_USER + 1;

pid_t threadId() { return (pid_t)::syscall(SYS_gettid); }

// A thread that was running before the window services began does not
// block the signals: one given to it still ends the first thread's loop,
// and its own wait goes on.
TEST(QuitSignals, ASignalToAThreadStartedBeforeEndsTheLoop) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false, released = false;
    std::promise<pid_t> started;
    std::thread earlier([&] {
        started.set_value(threadId());
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        released = true;
    });
    pid_t earlierTid = started.get_future().get();

    PmScope pm;
    Behaviour b{"bound"};
    HWND hwnd = createRecorder(b);
    ASSERT_TRUE(hwnd);
    // The bound: a message that tells the WM_QUIT never came.
    std::promise<void> ended;
    std::thread bound([&, done = ended.get_future()] {
        if (done.wait_for(testbounds::kWait) == std::future_status::timeout) WinPostMsg(hwnd, UM_NO_QUIT, 0, 0);
    });
    EXPECT_EQ(::syscall(SYS_tgkill, ::getpid(), earlierTid, SIGTERM), 0);
    QMSG qmsg{};
    BOOL more = WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0);
    ended.set_value();
    bound.join();
    EXPECT_FALSE(more);
    EXPECT_EQ(qmsg.msg, (ULONG)WM_QUIT);

    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(released) << "the earlier thread's wait ended";
        release = true;
    }
    cv.notify_all();
    earlier.join();
    WinDestroyWindow(hwnd);
}

// A child made with fork is not the program: each of the signals does to
// it what it does by default.
TEST(QuitSignals, AForkedChildIsEndedByEachSignal) {
    PmScope pm;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::raise(sig);
            ::_exit(0);  // survived it
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
    }
}

// The thread the program ends from is stuck in a call that never returns
// (the open of a FIFO nobody writes to), so its loop never takes the
// WM_QUIT: a signal still ends the process, within the layer's bound,
// with the channel's socket removed and a line on stderr that says why.
// The child is this test run again, which gets stuck and says so.
TEST(QuitSignals, AProgramWhoseThreadDoesNotAnswerStillEnds) {
    if (const char *fifo = std::getenv("PM_TEST_STUCK_ON")) {
        alarm(120);  // a safety net: the parent gives up long before
        PmScope pm;
        std::printf("ready\n");
        std::fflush(stdout);
        ::open(fifo, O_RDONLY);  // no writer ever comes
        std::printf("the open returned\n");
        return;
    }
    char dirTemplate[] = "/tmp/pmstuckXXXXXX";
    ASSERT_TRUE(mkdtemp(dirTemplate));
    const std::string dir = dirTemplate, fifo = dir + "/fifo", sock = dir + "/sock", err = dir + "/stderr";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(ready[1], 1);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(e, 2);
        ::setenv("PM_TEST_STUCK_ON", fifo.c_str(), 1);
        ::setenv("PM_AUTOMATION", sock.c_str(), 1);
        ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=QuitSignals.AProgramWhoseThreadDoesNotAnswerStillEnds",
                (char *)nullptr);
        ::_exit(127);
    }
    ::close(ready[1]);
    // GoogleTest's own lines come first.
    std::string said, line;
    for (char c; said != "ready" && ::read(ready[0], &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
            continue;
        }
        said = line;
        line.clear();
    }
    ::close(ready[0]);
    if (said != "ready") {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the child did not get stuck";
    }
    EXPECT_TRUE(std::filesystem::exists(sock));

    auto ended = std::async(std::launch::async, [pid] {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid ? status : -1;
    });
    EXPECT_EQ(::kill(pid, SIGTERM), 0);
    bool endedInTime = ended.wait_for(testbounds::kWait) == std::future_status::ready;
    if (!endedInTime) ::kill(pid, SIGKILL);
    int status = ended.get();
    EXPECT_TRUE(endedInTime) << "SIGTERM did not end the program";
    if (endedInTime) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << "wait status " << status;
        EXPECT_FALSE(std::filesystem::exists(sock));
        std::stringstream text;
        text << std::ifstream(err).rdbuf();
        EXPECT_NE(text.str().find("pm: the program did not end within 10 s of Terminated"), std::string::npos)
            << text.str();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
