// SIGTERM, SIGINT and SIGHUP end the loop of the first thread that began to
// use the window services, whichever thread the kernel gives them to; a
// child process gets their default actions back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <future>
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

}  // namespace
