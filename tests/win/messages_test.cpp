// Message-sequence tests of sent and posted messages: each test creates its
// windows, acts, and compares the whole sequence the window procedures saw
// with the expected one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

#include "bounds.h"
#include "recording_test.h"

using namespace pmtest;
using namespace pmtest::recording;
using namespace std::chrono_literals;

namespace {

class Messages : public RecordingTest {};

// Waits, bounded, until a message sent by another thread waits in this
// thread's queue.
void awaitIncomingSend() {
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (!(WinQueryQueueStatus(HWND_DESKTOP) & QS_SENDMSG)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no send arrived";
        std::this_thread::yield();
    }
}

TEST_F(Messages, SameThreadSendCallsTheProcedureAndReturnsItsAnswer) {
    Behaviour a{"A", [](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                    if (msg == UM_A) return MRFROMLONG(LONGFROMMP(mp1) * 2);
                    return std::nullopt;
                }};
    HWND hwnd = createRecorder(a);
    ASSERT_TRUE(hwnd);
    recorder().clear();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwnd, UM_A, mp(21), nullptr)), 42u);
    // WinSendMsg(hwnd, UM_A, 21) on the window's own thread.
    const std::vector<Seen> sameThreadSend{{"A", UM_A, Sent, PmThreadId(), mp(21), nullptr}};
    EXPECT_SEQUENCE(recorder().take(), sameThreadSend);
    WinDestroyWindow(hwnd);
}

TEST_F(Messages, CrossThreadSendRunsOnTheOwnerAndReturnsItsAnswer) {
    Behaviour b{"B", [](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                    if (msg == UM_A) return MRFROMLONG(LONGFROMMP(mp1) + 1);
                    return std::nullopt;
                }};
    HWND hwndB = 0;
    LoopThread t([&](HAB) { hwndB = createRecorder(b); });
    ASSERT_TRUE(hwndB);
    recorder().clear();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndB, UM_A, mp(41), nullptr)), 42u);
    // WinSendMsg(hwndB, UM_A, 41) from this thread to B's.
    const std::vector<Seen> crossThreadSend{{"B", UM_A, Sent, t.tid(), mp(41), nullptr}};
    EXPECT_SEQUENCE(recorder().take(), crossThreadSend);
    WinPostMsg(hwndB, WM_QUIT, nullptr, nullptr);
}

// The receiver sends back to the waiting sender, which answers inside its
// own WinSendMsg: no deadlock, and each answer reaches its sender.
TEST_F(Messages, SendAnsweredWhileTheReceiverSendsBackToTheSender) {
    Behaviour a{"A", [](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                    if (msg == UM_B) return MRFROMLONG(LONGFROMMP(mp1) * 10);
                    return std::nullopt;
                }};
    HWND hwndA = createRecorder(a);
    Behaviour b{"B", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (msg != UM_A) return std::nullopt;
                    ULONG fromA = LONGFROMMR(WinSendMsg(hwndA, UM_B, mp(4), nullptr));
                    return MRFROMLONG(fromA + 2);
                }};
    HWND hwndB = 0;
    LoopThread t([&](HAB) { hwndB = createRecorder(b); });
    recorder().clear();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndB, UM_A, nullptr, nullptr)), 42u);
    // WinSendMsg(hwndB, UM_A) from this thread; B's procedure sends UM_B, 4
    // back to A.
    const std::vector<Seen> sendAndSendBack{{"B", UM_A, Sent, t.tid()}, {"A", UM_B, Sent, PmThreadId(), mp(4)}};
    EXPECT_SEQUENCE(recorder().take(), sendAndSendBack);
    WinPostMsg(hwndB, WM_QUIT, nullptr, nullptr);
    WinDestroyWindow(hwndA);
}

// A thread waiting in WinSendMsg answers sends but leaves its posted
// messages for its loop: T posts UM_B to itself, then sends to H, whose
// procedure sends UM_C to T; T answers UM_C inside its wait, and UM_B
// comes only after the posting procedure has returned.
TEST_F(Messages, WaitingSenderAnswersSendsButNotPostedMessages) {
    HWND hwndH = 0, hwndT = 0;
    Behaviour h{"H", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (msg == UM_A) WinSendMsg(hwndT, UM_C, nullptr, nullptr);
                    return std::nullopt;
                }};
    Behaviour tb{"T", [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                     if (msg == UM_GATE) {
                         WinPostMsg(hwnd, UM_B, nullptr, nullptr);
                         WinSendMsg(hwndH, UM_A, nullptr, nullptr);
                         WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
                     }
                     return std::nullopt;
                 }};
    LoopThread hThread([&](HAB) { hwndH = createRecorder(h); });
    LoopThread tThread([&](HAB) { hwndT = createRecorder(tb); });
    recorder().clear();
    WinPostMsg(hwndT, UM_GATE, nullptr, nullptr);
    tThread.join();
    // WinPostMsg(hwndT, UM_GATE), and the loop of T's thread to its end.
    const std::vector<Seen> postThenSendWhileWaiting{{"T", UM_GATE, Posted, tThread.tid()},
                                                     {"H", UM_A, Sent, hThread.tid()},
                                                     {"T", UM_C, Sent, tThread.tid()},
                                                     {"T", UM_B, Posted, tThread.tid()},
                                                     {"T", WM_DESTROY, Sent, tThread.tid()}};
    EXPECT_SEQUENCE(recorder().take(), postThenSendWhileWaiting);
    WinPostMsg(hwndH, WM_QUIT, nullptr, nullptr);
}

// Posted messages arrive in order, and WM_QUIT ends the loop after the
// messages queued before it; what follows it is never dispatched.
TEST_F(Messages, QuitEndsTheLoopAfterTheMessagesQueuedBeforeIt) {
    std::latch gate(1);
    Behaviour tb{"T", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                     if (msg == UM_GATE) gate.wait();
                     return std::nullopt;
                 }};
    HWND hwndT = 0;
    std::atomic<bool> loopEnded{false};
    std::thread t([&] {
        PmScope tpm;
        hwndT = createRecorder(tb);
        WinPostMsg(hwndT, UM_GATE, nullptr, nullptr);
        WinPostMsg(hwndT, UM_A, nullptr, nullptr);
        WinPostMsg(hwndT, UM_B, nullptr, nullptr);
        WinPostMsg(hwndT, WM_QUIT, nullptr, nullptr);
        WinPostMsg(hwndT, UM_C, nullptr, nullptr);
        gate.count_down();
        QMSG qmsg;
        while (WinGetMsg(tpm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(tpm.hab, &qmsg);
        EXPECT_EQ(qmsg.msg, (ULONG)WM_QUIT);
        EXPECT_EQ(qmsg.hwnd, hwndT);
        loopEnded = true;
        recorder().clear();  // WM_DESTROY as the queue goes is not part of this
    });
    t.join();
    EXPECT_TRUE(loopEnded);
}

// The starter's pattern: a window procedure runs a nested loop that waits
// for one posted message (UM_READY, not dispatched) while every other
// message is dispatched or answered; the outer loop then goes on.
TEST_F(Messages, NestedLoopWaitsForOnePostedMessageAndDispatchesTheRest) {
    ULONG readyValue = 0;
    std::thread worker;
    Behaviour a{"A", [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (msg != UM_GATE) return std::nullopt;
                    worker = std::thread([hwnd] {
                        PmScope wpm;
                        WinSendMsg(hwnd, UM_A, nullptr, nullptr);
                        WinPostMsg(hwnd, UM_B, nullptr, nullptr);
                        WinPostMsg(hwnd, UM_READY, mp(42), nullptr);
                        WinPostMsg(hwnd, UM_C, nullptr, nullptr);
                        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
                    });
                    HAB hab = WinQueryAnchorBlock(hwnd);
                    QMSG qmsg;
                    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
                        if (qmsg.msg == UM_READY) {
                            readyValue = LONGFROMMP(qmsg.mp1);
                            break;
                        }
                        WinDispatchMsg(hab, &qmsg);
                    }
                    return MRFROMLONG(0);
                }};
    HWND hwndA = createRecorder(a);
    recorder().clear();
    WinPostMsg(hwndA, UM_GATE, nullptr, nullptr);
    QMSG qmsg;
    while (WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(pm.hab, &qmsg);
    worker.join();
    EXPECT_EQ(readyValue, 42u);
    // WinPostMsg(hwndA, UM_GATE) and this thread's loop until WM_QUIT: the
    // nested loop takes UM_READY without dispatching it.
    const std::vector<Seen> nestedLoop{
        {"A", UM_GATE, Posted}, {"A", UM_A, Sent}, {"A", UM_B, Posted}, {"A", UM_C, Posted}};
    EXPECT_SEQUENCE(recorder().take(), nestedLoop);
    WinDestroyWindow(hwndA);
}

// A send waiting on a window that its thread destroys before answering
// returns 0 with PMERR_WINDOW_DESTROYED; the window never sees it.
TEST_F(Messages, SendToAWindowDestroyedWhileTheSenderWaitsFails) {
    HWND hwndVictim = 0;
    Behaviour victim{"V"};
    std::latch inGate(1);
    Behaviour tb{"T", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                     if (msg == UM_GATE) {
                         inGate.count_down();
                         awaitIncomingSend();
                         WinDestroyWindow(hwndVictim);
                     }
                     return std::nullopt;
                 }};
    HWND hwndT = 0;
    LoopThread t([&](HAB) {
        hwndT = createRecorder(tb);
        hwndVictim = createRecorder(victim);
    });
    recorder().clear();
    WinPostMsg(hwndT, UM_GATE, nullptr, nullptr);
    inGate.wait();
    EXPECT_EQ(WinSendMsg(hwndVictim, UM_A, nullptr, nullptr), nullptr);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_WINDOW_DESTROYED);
    WinPostMsg(hwndT, WM_QUIT, nullptr, nullptr);
    t.join();
    // WinPostMsg(hwndT, UM_GATE), whose procedure destroys V while this
    // thread's WinSendMsg(hwndVictim, UM_A) waits, then WM_QUIT to T.
    const std::vector<Seen> victimGoesFirst{{"T", UM_GATE, Posted}, {"V", WM_DESTROY, Sent}, {"T", WM_DESTROY, Sent}};
    EXPECT_SEQUENCE(recorder().take(), victimGoesFirst);
}

// A send waiting on a thread that ends before answering returns 0 with
// PMERR_QUEUE_DESTROYED, whether the thread destroys its queue or simply
// returns.
TEST_F(Messages, SendToAThreadThatEndsWhileTheSenderWaitsFails) {
    for (bool destroyQueue : {true, false}) {
        SCOPED_TRACE(destroyQueue ? "WinDestroyMsgQueue" : "thread returns");
        std::promise<HWND> created;
        std::thread t([&] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            Behaviour b{"B"};
            created.set_value(createRecorder(b));
            awaitIncomingSend();
            if (destroyQueue) {
                WinDestroyMsgQueue(hmq);
                WinTerminate(hab);
            }
        });
        HWND hwndB = created.get_future().get();
        EXPECT_EQ(WinSendMsg(hwndB, UM_A, nullptr, nullptr), nullptr);
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), destroyQueue ? PMERR_WINDOW_DESTROYED : PMERR_QUEUE_DESTROYED);
        t.join();
        EXPECT_FALSE(WinIsWindow(pm.hab, hwndB));
        EXPECT_EQ(WinSendMsg(hwndB, UM_A, nullptr, nullptr), nullptr);
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HWND);
    }
}

// WinPostMsg to window 0 queues on the caller's own queue; WinPeekMsg
// looks without waiting and only removes with PM_REMOVE; filters select by
// window and by message range.
TEST_F(Messages, PeekAndFilters) {
    Behaviour a{"A"}, b{"B"};
    HWND hwndA = createRecorder(a), hwndB = createRecorder(b);
    QMSG qmsg;
    EXPECT_FALSE(WinPeekMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    WinPostMsg(hwndA, UM_A, nullptr, nullptr);
    WinPostMsg(hwndB, UM_B, nullptr, nullptr);
    WinPostMsg(NULLHANDLE, UM_C, nullptr, nullptr);

    ASSERT_TRUE(WinPeekMsg(pm.hab, &qmsg, hwndB, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, UM_B);
    ASSERT_TRUE(WinPeekMsg(pm.hab, &qmsg, NULLHANDLE, UM_C, UM_C, PM_REMOVE));
    EXPECT_EQ(qmsg.hwnd, NULLHANDLE);
    ASSERT_TRUE(WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, UM_A);
    ASSERT_TRUE(WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.msg, UM_B);
    EXPECT_FALSE(WinPeekMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    WinDestroyWindow(hwndA);
    WinDestroyWindow(hwndB);
}

// Many threads posting and sending to one receiver at once: every post
// arrives once, in each sender's order, and every send gets its own answer.
TEST_F(Messages, ManySendersAtOnce) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<ULONG>> received(kThreads);
    Behaviour r{"R", [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                    if (msg == UM_A) received[LONGFROMMP(mp1)].push_back(LONGFROMMP(mp2));
                    if (msg == UM_B) return MRFROMLONG(LONGFROMMP(mp2) + 1);
                    return std::nullopt;
                }};
    r.ignore = {UM_A, UM_B, WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS};
    HWND hwndR = 0;
    LoopThread receiver([&](HAB) { hwndR = createRecorder(r); });
    std::vector<std::thread> senders;
    std::atomic<int> wrongAnswers{0};
    for (int s = 0; s < kThreads; ++s)
        senders.emplace_back([&, s] {
            PmScope spm;
            for (int i = 0; i < kEach; ++i) {
                WinPostMsg(hwndR, UM_A, mp(s), mp(i));
                if (LONGFROMMR(WinSendMsg(hwndR, UM_B, mp(s), mp(i))) != (ULONG)i + 1) ++wrongAnswers;
            }
        });
    for (auto &s : senders) s.join();
    WinPostMsg(hwndR, WM_QUIT, nullptr, nullptr);
    receiver.join();
    EXPECT_EQ(wrongAnswers, 0);
    for (int s = 0; s < kThreads; ++s) {
        ASSERT_EQ(received[s].size(), (size_t)kEach);
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(received[s][i], (ULONG)i);
    }
}

}  // namespace
