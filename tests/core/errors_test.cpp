// Anchor blocks, queues, the last error of each thread, fault injection
// and the trace hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support.h"

using namespace pmtest;

namespace {

// Offset from WM_USER, so that it is a private message with no meaning to the layer.
constexpr ULONG UM_A = WM_USER + 1;

// Takes one thread through joining, creating a queue and leaving, repeating each step to see what
// the repeat gives. The errors are read through hab, so WinTerminate has to come last.
TEST(Anchor, OneQueuePerThreadAndOnlyWithItsOwnAnchorBlock) {
    HAB hab = WinInitialize(0);
    ASSERT_TRUE(hab);
    EXPECT_EQ(WinInitialize(0), hab);
    // A handle made on another thread is a different one, and this thread cannot create a queue
    // with it; the failure is recorded under this thread's own hab.
    HAB otherHab = 0;
    onOtherThread([&] { otherHab = WinInitialize(0); });
    EXPECT_NE(otherHab, hab);
    EXPECT_EQ(WinCreateMsgQueue(otherHab, 0), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_INVALID_HAB);

    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(hmq);
    // The refused second queue leaves the first intact, which the successful destroy below shows.
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_QUEUE_ALREADY_EXISTS);
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_FALSE(WinDestroyMsgQueue(hmq));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_INVALID_HMQ);

    // Without a queue there is no loop and no window.
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_NO_MSG_QUEUE);
    // Class "x" is not registered here either, yet the missing queue is the error reported.
    EXPECT_EQ(WinCreateWindow(HWND_OBJECT, "x", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_NO_MSG_QUEUE);
    // WinInitialize ran twice on this thread, but one WinTerminate undoes both: calls are not
    // counted, and the second returns FALSE.
    EXPECT_TRUE(WinTerminate(hab));
    EXPECT_FALSE(WinTerminate(hab));
}

// The last error belongs to the thread that failed; reading it clears it.
TEST(LastError, IsPerThreadAndClearedWhenRead) {
    PmScope pm;
    EXPECT_FALSE(WinPostMsg(0x12345678, UM_A, nullptr, nullptr));
    // Starts as 1, so that 0 can only have come from the other thread.
    ERRORID seenOnOther = 1;
    // Runs before this thread reads its own error, which must still be pending afterwards.
    onOtherThread([&] { seenOnOther = WinGetLastError(WinInitialize(0)); });
    EXPECT_EQ(seenOnOther, 0u);
    ERRORID mine = WinGetLastError(pm.hab);
    EXPECT_EQ(ERRORIDERROR(mine), PMERR_INVALID_HWND);
    EXPECT_EQ(ERRORIDSEV(mine), SEVERITY_ERROR);
    EXPECT_EQ(WinGetLastError(pm.hab), 0u);
}

// An armed fault fails exactly the chosen call with the chosen error and
// leaves the calls around it alone.
TEST(Faults, TheNthCallFailsWithTheArmedError) {
    PmScope pm;
    Behaviour b{"W"};
    // Counting starts at arming, and each createRecorder makes one WinCreateWindow call: the first
    // passes, the second fails with 0x1234, the third passes.
    ASSERT_TRUE(PmFaultArm("WinCreateWindow", 2, 0x1234));
    EXPECT_EQ(PmFaultPending(), 1u);
    HWND first = createRecorder(b);
    EXPECT_TRUE(first);
    EXPECT_EQ(createRecorder(b), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), 0x1234);
    HWND third = createRecorder(b);
    EXPECT_TRUE(third);
    EXPECT_EQ(PmFaultPending(), 0u);

    // With 0 as the error the call still fails, here with PMERR_INVALID_HWND although first is a
    // live window.
    ASSERT_TRUE(PmFaultArm("WinSubclassWindow", 1, 0));
    EXPECT_EQ(WinSubclassWindow(first, WinDefWindowProc), nullptr);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HWND);

    EXPECT_FALSE(PmFaultArm("NoSuchCall", 1, 0));
    EXPECT_FALSE(PmFaultArm("WinPostMsg", 0, 0));
    // Disarmed before it fires; four posts go past the third, where it would have struck.
    ASSERT_TRUE(PmFaultArm("WinPostMsg", 3, 0));
    PmFaultReset();
    EXPECT_EQ(PmFaultPending(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(WinPostMsg(first, UM_A, nullptr, nullptr));
    // b is destroyed before pm, so the windows must go here to keep within the life of their
    // Behaviour.
    WinDestroyWindow(first);
    WinDestroyWindow(third);
}

// The trace hook sees every send with its answer and every post, with the
// receiving window's class.
TEST(Trace, HookSeesSentAndPostedMessages) {
    PmScope pm;
    Behaviour b{"W", [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (msg == UM_A) return MRFROMLONG(5);
                    return std::nullopt;
                }};
    HWND hwnd = createRecorder(b);
    struct Line {
        std::string kind, cls;
        ULONG msg;
        ULONG result;
        bool operator==(const Line &) const = default;
    };
    std::vector<Line> lines;
    PmSetTraceHook(
        [](const PMTRACEREC *r, void *pv) {
            static_cast<std::vector<Line> *>(pv)->push_back({r->kind, r->pszClass, r->msg, LONGFROMMR(r->result)});
        },
        &lines);
    WinSendMsg(hwnd, UM_A, nullptr, nullptr);
    WinPostMsg(hwnd, UM_A + 1, nullptr, nullptr);
    PmSetTraceHook(nullptr, nullptr);
    WinSendMsg(hwnd, UM_A, nullptr, nullptr);
    EXPECT_EQ(lines, (std::vector<Line>{{"send", kRecorderClass, UM_A, 5}, {"post", kRecorderClass, UM_A + 1, 1}}));
    WinDestroyWindow(hwnd);
}

// PM_TRACE and PM_FAULTS are read when the layer starts: a child process
// of this test runs with them set.
TEST(Environment, TraceFileAndFaultsFromTheEnvironment) {
    if (std::getenv("PM_TEST_CHILD")) {
        PmScope pm;
        Behaviour b{"W"};
        HWND hwnd = createRecorder(b);  // the first WinCreateWindow
        EXPECT_TRUE(hwnd);
        EXPECT_EQ(createRecorder(b), NULLHANDLE);  // the second fails, armed by PM_FAULTS
        std::printf("child-error=%04X\n", (unsigned)ERRORIDERROR(WinGetLastError(pm.hab)));
        WinPostMsg(hwnd, WM_USER + 5, nullptr, nullptr);
        WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        WinDestroyWindow(hwnd);
        return;
    }
    char dir[] = "/tmp/pmtraceXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string trace = std::string(dir) + "/trace.txt", out = std::string(dir) + "/out.txt";
    std::string cmd = "PM_TEST_CHILD=1 PM_TRACE=" + trace + " PM_FAULTS='WinCreateWindow:2:0x100B' /proc/" +
                      std::to_string(getpid()) +
                      "/exe --gtest_filter=Environment.TraceFileAndFaultsFromTheEnvironment > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::stringstream childOut, traced;
    childOut << std::ifstream(out).rdbuf();
    traced << std::ifstream(trace).rdbuf();
    EXPECT_NE(childOut.str().find("child-error=100B"), std::string::npos) << childOut.str();
    std::string t = traced.str();
    EXPECT_NE(t.find(" post hwnd="), std::string::npos) << t;
    EXPECT_NE(t.find("class=PmTestRecorder msg=0x1005 "), std::string::npos) << t;
    EXPECT_NE(t.find(" send hwnd="), std::string::npos) << t;
    EXPECT_NE(t.find("msg=WM_CLOSE"), std::string::npos) << t;
    EXPECT_NE(t.find("msg=WM_DESTROY"), std::string::npos) << t;
    std::system(("rm -rf " + std::string(dir)).c_str());
}

// A fault armed on one thread (name:nth@thread) counts only that thread's
// calls, the threads numbered by their first WinInitialize; a thread that
// is not a number from 1 is refused on stderr.
TEST(Environment, AFaultArmedOnOneThreadCountsOnlyItsCalls) {
    if (std::getenv("PM_TEST_CHILD")) {
        PmScope pm;  // thread 1
        Behaviour b{"W"};
        std::vector<HWND> made;
        for (int i = 0; i < 3; i++) made.push_back(createRecorder(b));
        std::thread second([&] {
            PmScope pm2;  // thread 2: its first call succeeds, its second fails
            HWND first = createRecorder(b), again = createRecorder(b);
            std::printf("second=%d,%d error=%04X\n", first != NULLHANDLE, again != NULLHANDLE,
                        (unsigned)ERRORIDERROR(WinGetLastError(pm2.hab)));
            WinDestroyWindow(first);
        });
        second.join();
        std::printf("first=%d,%d,%d pending=%u\n", made[0] != NULLHANDLE, made[1] != NULLHANDLE, made[2] != NULLHANDLE,
                    (unsigned)PmFaultPending());
        for (HWND hwnd : made) WinDestroyWindow(hwnd);
        return;
    }
    char dir[] = "/tmp/pmfaultXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string out = std::string(dir) + "/out.txt", err = std::string(dir) + "/err.txt";
    std::string cmd =
        "PM_TEST_CHILD=1 PM_FAULTS='WinCreateWindow:2:0x100B@2,WinCreateWindow:1@0,WinCreateWindow:1@x' "
        "/proc/" +
        std::to_string(getpid()) + "/exe --gtest_filter=Environment.AFaultArmedOnOneThreadCountsOnlyItsCalls > " + out +
        " 2>" + err;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::stringstream childOut, childErr;
    childOut << std::ifstream(out).rdbuf();
    childErr << std::ifstream(err).rdbuf();
    EXPECT_NE(childOut.str().find("second=1,0 error=100B"), std::string::npos) << childOut.str();
    EXPECT_NE(childOut.str().find("first=1,1,1 pending=0"), std::string::npos) << childOut.str();
    EXPECT_NE(childErr.str().find("PM_FAULTS: cannot arm 'WinCreateWindow:1@0'"), std::string::npos) << childErr.str();
    EXPECT_NE(childErr.str().find("PM_FAULTS: cannot arm 'WinCreateWindow:1@x'"), std::string::npos) << childErr.str();
    std::system(("rm -rf " + std::string(dir)).c_str());
}

// A PM_TRACE that names a FIFO nobody reads does not hold the start: the
// trace is off, and stderr says why. The child has a bound of its own.
TEST(Environment, ATraceFifoWithoutReaderDoesNotHoldTheStart) {
    if (std::getenv("PM_TEST_CHILD")) {
        PmScope pm;
        EXPECT_TRUE(pm.hmq);
        return;
    }
    char dir[] = "/tmp/pmtraceXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string fifo = std::string(dir) + "/trace", err = std::string(dir) + "/err.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string cmd = "PM_TEST_CHILD=1 PM_TRACE=" + fifo + " timeout -s KILL 60 /proc/" + std::to_string(getpid()) +
                      "/exe --gtest_filter=Environment.ATraceFifoWithoutReaderDoesNotHoldTheStart >/dev/null 2>" + err;
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    std::stringstream said;
    said << std::ifstream(err).rdbuf();
    EXPECT_NE(said.str().find("PM_TRACE: cannot write '" + fifo + "': No such device or address"), std::string::npos)
        << said.str();
    std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
