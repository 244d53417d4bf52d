// Timers: WM_TIMER from a timer of a window, after the posted messages,
// again after each interval, never after WinStopTimer; the errors of the
// two calls.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "bounds.h"
#include "support.h"

using namespace pmtest;

namespace {

constexpr ULONG UM_POSTED = WM_USER + 1;

// Takes messages (WinGetMsg) until one for hwnd with msg comes, or the
// tests' bound passes; every message taken, in order.
std::vector<QMSG> takeUntil(HAB hab, HWND hwnd, ULONG msg, ULONG mp1) {
    std::vector<QMSG> taken;
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    QMSG qmsg;
    while (std::chrono::steady_clock::now() < deadline && WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        taken.push_back(qmsg);
        if (qmsg.hwnd == hwnd && qmsg.msg == msg && LONGFROMMP(qmsg.mp1) == mp1) break;
    }
    return taken;
}

int timersOf(const std::vector<QMSG> &taken, HWND hwnd, ULONG id) {
    int n = 0;
    for (const QMSG &q : taken) n += q.hwnd == hwnd && q.msg == WM_TIMER && LONGFROMMP(q.mp1) == id;
    return n;
}

TEST(Timers, BringWmTimerAfterThePostedMessagesUntilStopped) {
    PmScope pm;
    Behaviour b{"T", nullptr};
    HWND hwnd = createRecorder(b);
    ASSERT_TRUE(hwnd);

    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 7, 1), 7u);
    ASSERT_TRUE(WinPostMsg(hwnd, UM_POSTED, nullptr, nullptr));
    std::vector<QMSG> taken = takeUntil(pm.hab, hwnd, WM_TIMER, 7);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].msg, UM_POSTED);
    EXPECT_EQ(taken[1].msg, WM_TIMER);
    // It keeps coming, once per interval.
    EXPECT_EQ(timersOf(takeUntil(pm.hab, hwnd, WM_TIMER, 7), hwnd, 7), 1);

    // Stopped, it comes no more: a slower timer started afterwards comes
    // first.
    ASSERT_TRUE(WinStopTimer(pm.hab, hwnd, 7));
    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 8, 50), 8u);
    taken = takeUntil(pm.hab, hwnd, WM_TIMER, 8);
    EXPECT_EQ(timersOf(taken, hwnd, 8), 1);
    EXPECT_EQ(timersOf(taken, hwnd, 7), 0);
    ASSERT_TRUE(WinStopTimer(pm.hab, hwnd, 8));

    // A peek leaves a due timer due; taken, it is due again an interval on.
    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 9, 1), 9u);
    takeUntil(pm.hab, hwnd, WM_TIMER, 9);
    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 9, 0), 9u);
    QMSG qmsg;
    ASSERT_TRUE(WinPeekMsg(pm.hab, &qmsg, hwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), 9u);
    ASSERT_TRUE(WinPeekMsg(pm.hab, &qmsg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 9, 60000), 9u);
    EXPECT_FALSE(WinPeekMsg(pm.hab, &qmsg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    WinDestroyWindow(hwnd);
}

TEST(Timers, RefuseWhatIsNotTheCallersAndEndWithTheirWindow) {
    PmScope pm;
    Behaviour b{"T", nullptr};
    HWND hwnd = createRecorder(b);
    ASSERT_TRUE(hwnd);
    auto error = [&] { return ERRORIDERROR(WinGetLastError(pm.hab)); };

    EXPECT_EQ(WinStartTimer(pm.hab, hwnd, 0, 10), 0u);
    EXPECT_EQ(error(), PMERR_INVALID_PARAMETER);
    EXPECT_EQ(WinStartTimer(pm.hab + 1, hwnd, 1, 10), 0u);
    EXPECT_EQ(error(), PMERR_INVALID_HAB);
    EXPECT_FALSE(WinStopTimer(pm.hab, hwnd, 1));
    EXPECT_EQ(error(), PMERR_INVALID_PARAMETER);

    HWND other = 0;
    Behaviour o{"O", nullptr};
    LoopThread t([&](HAB) { other = createRecorder(o); });
    ASSERT_TRUE(other);
    EXPECT_EQ(WinStartTimer(pm.hab, other, 1, 10), 0u);
    EXPECT_EQ(error(), PMERR_WRONG_THREAD);
    WinPostMsg(other, WM_QUIT, nullptr, nullptr);
    t.join();

    ASSERT_EQ(WinStartTimer(pm.hab, hwnd, 1, 60000), 1u);
    WinDestroyWindow(hwnd);
    EXPECT_FALSE(WinStopTimer(pm.hab, hwnd, 1));
    EXPECT_EQ(error(), PMERR_INVALID_HWND);

    ASSERT_TRUE(PmFaultArm("WinStartTimer", 1, 0));
    EXPECT_EQ(WinStartTimer(pm.hab, NULLHANDLE, 1, 10), 0u);
    EXPECT_EQ(error(), PMERR_RESOURCE_LIMIT);
}

}  // namespace
