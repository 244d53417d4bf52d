// Asking a window's own thread to run something from another thread, with
// a bound: what the automation channel does to look at a control, whose
// state stays with its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "bounds.h"
#include "support.h"
#include "win/window.h"
#include "win/owner_call.h"

using namespace pmtest;
using namespace std::chrono_literals;

namespace {

constexpr ULONG UM_BLOCK = WM_USER + 1;

// A thread with a loop and one window, whose procedure blocks on UM_BLOCK
// until release() (a thread busy with something long).
class Owner {
public:
    Owner() : thread_([this](HAB) { hwnd = createRecorder(behaviour_); }) { queue = pm::findWindow(hwnd)->queue; }
    ~Owner() {
        release();
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    }
    void block() {
        WinPostMsg(hwnd, UM_BLOCK, nullptr, nullptr);
        blocked_.get_future().wait();
    }
    void release() {
        if (!released_.exchange(true)) unblock_.set_value();
    }
    ULONG tid() const { return thread_.tid(); }

    HWND hwnd = 0;
    std::shared_ptr<pm::MessageQueue> queue;

private:
    std::promise<void> blocked_, unblock_;
    std::atomic<bool> released_{false};
    Behaviour behaviour_{"Owner", [this](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                             if (msg != UM_BLOCK) return std::nullopt;
                             blocked_.set_value();
                             unblock_.get_future().wait();
                             return MRESULT(nullptr);
                         }};
    LoopThread thread_;
};

// Runs f on a new thread that has no queue (as the channel's thread) or
// one with a queue, and waits for it.
void onCaller(bool withQueue, const std::function<void()> &f) {
    if (withQueue) {
        onOtherThread(f);
        return;
    }
    std::thread t(f);
    t.join();
}

// An owner that waits in its loop runs the work on its own thread and the
// caller gets its answer, whether the caller has a queue or not.
TEST(OwnerCall, AnOwnerInItsLoopRunsTheWorkAndAnswers) {
    PmScope pm;
    Owner owner;
    for (bool withQueue : {false, true}) {
        SCOPED_TRACE(withQueue ? "caller with a queue" : "caller without a queue");
        std::atomic<ULONG> ranOn{0};
        bool ok = false;
        MRESULT result = nullptr;
        onCaller(withQueue, [&] {
            ok = pm::runOnOwner(
                owner.queue,
                [&] {
                    ranOn = PmThreadId();
                    return MRFROMLONG(42);
                },
                &result, testbounds::kWait);
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(LONGFROMMR(result), 42u);
        EXPECT_EQ(ranOn.load(), owner.tid());
    }
}

// An owner busy for longer than the bound: the caller gives up at the
// bound with PMERR_OWNER_BUSY, and the work never runs, not even once the
// owner is free again.
TEST(OwnerCall, ABusyOwnerFailsTheCallAtTheBoundAndNeverRunsIt) {
    PmScope pm;
    for (bool withQueue : {false, true}) {
        SCOPED_TRACE(withQueue ? "caller with a queue" : "caller without a queue");
        Owner owner;
        owner.block();
        std::atomic<bool> ran{false};
        bool ok = true;
        ERRORID error = 0;
        auto started = std::chrono::steady_clock::now();
        onCaller(withQueue, [&] {
            ok = pm::runOnOwner(
                owner.queue,
                [&] {
                    ran = true;
                    return MRESULT(nullptr);
                },
                nullptr, 200ms);
            error = ERRORIDERROR(WinGetLastError(0));
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, (ERRORID)PMERR_OWNER_BUSY);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
        owner.release();
        // Once the owner has answered a send after the release, everything
        // queued before it has had its turn.
        WinSendMsg(owner.hwnd, WM_NULL, nullptr, nullptr);
        EXPECT_FALSE(ran.load());
    }
}

// Asked of a window that is not there: the caller learns it at once.
TEST(OwnerCall, ReadingOnTheOwnerOfNoWindowFails) {
    PmScope pm;
    bool ran = false;
    EXPECT_FALSE(pm::readOnOwner(0x7777, [&] { ran = true; }));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(0)), (ERRORID)PMERR_INVALID_HWND);
    EXPECT_FALSE(ran);
}

}  // namespace
