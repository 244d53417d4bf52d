// _beginthread and _endthread: the routine runs on a thread of its own with
// its argument and a usable stack, and the thread ends when the routine
// returns or calls _endthread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "pm/dos.h"
#include "pm/testing.h"

#include <gtest/gtest.h>
#include "bounds.h"

namespace {

constexpr auto bound = testbounds::kWait;

struct RunRecord {
    int value = 0;
    std::thread::id ranOn;
    std::promise<void> done;
};

void recordRun(void *p) {
    auto *r = static_cast<RunRecord *>(p);
    r->value *= 2;
    r->ranOn = std::this_thread::get_id();
    r->done.set_value();
}

TEST(BeginThread, RunsTheRoutineWithItsArgumentOnANewThread) {
    RunRecord a, b;
    a.value = 21;
    b.value = 50;
    int ida = _beginthread(recordRun, nullptr, 0xE000, &a);
    int idb = _beginthread(recordRun, nullptr, 0xE000, &b);
    EXPECT_GT(ida, 0);
    EXPECT_GT(idb, 0);
    EXPECT_NE(ida, idb);
    ASSERT_EQ(a.done.get_future().wait_for(bound), std::future_status::ready);
    ASSERT_EQ(b.done.get_future().wait_for(bound), std::future_status::ready);
    EXPECT_EQ(a.value, 42);
    EXPECT_EQ(b.value, 100);
    EXPECT_NE(a.ranOn, std::this_thread::get_id());
    EXPECT_NE(b.ranOn, std::this_thread::get_id());
}

// Recursion with a large local array in each frame, every byte touched.
__attribute__((noinline)) unsigned useStack(size_t bytes) {
    constexpr size_t frame = 16 * 1024;
    volatile unsigned char local[frame];
    for (size_t i = 0; i < frame; i += 64) local[i] = (unsigned char)(i + bytes);
    unsigned sum = bytes > frame ? useStack(bytes - frame) : 0;
    for (size_t i = 0; i < frame; i += 64) sum += local[i];
    return sum;
}

struct StackRun {
    size_t bytes;
    std::promise<unsigned> sum;
};

void runOnStack(void *p) {
    auto *r = static_cast<StackRun *>(p);
    r->sum.set_value(useStack(r->bytes));
}

struct StackCase {
    unsigned stackSize;
    size_t bytesUsed;
};

TEST(BeginThread, StackHoldsWhatTheCallerAskedForAndMore) {
    const StackCase cases[] = {
        {0xE000, 256 * 1024},
        {0, 256 * 1024},
        {8u << 20, 7u << 20},
    };
    for (const auto &c : cases) {
        StackRun run{c.bytesUsed, {}};
        auto sum = run.sum.get_future();
        ASSERT_GT(_beginthread(runOnStack, nullptr, c.stackSize, &run), 0);
        ASSERT_EQ(sum.wait_for(bound), std::future_status::ready) << c.stackSize;
        EXPECT_NE(sum.get(), 0u);
    }
}

// Told when the thread is gone: thread-local objects are destroyed only
// when the thread ends.
struct ExitNotice {
    std::promise<void> *ended = nullptr;
    ~ExitNotice() {
        if (ended) ended->set_value();
    }
};

struct EndRun {
    bool callEndthread;
    std::atomic<bool> before{false}, after{false};
    std::promise<void> ended;
};

void endingRoutine(void *p) {
    auto *r = static_cast<EndRun *>(p);
    thread_local ExitNotice notice;
    notice.ended = &r->ended;
    r->before = true;
    if (r->callEndthread) _endthread();
    r->after = true;  // reached only when the routine goes on to its end
}

TEST(BeginThread, ThreadEndsOnReturnOrAtEndthread) {
    for (bool callEndthread : {false, true}) {
        EndRun run;
        run.callEndthread = callEndthread;
        auto ended = run.ended.get_future();
        ASSERT_GT(_beginthread(endingRoutine, nullptr, 0xE000, &run), 0);
        ASSERT_EQ(ended.wait_for(bound), std::future_status::ready) << callEndthread;
        EXPECT_TRUE(run.before);
        // After _endthread nothing of the routine runs; after a return all did.
        EXPECT_EQ(run.after.load(), !callEndthread);
    }
}

TEST(BeginThread, ArmedFaultFailsWithoutStartingAThread) {
    ASSERT_TRUE(PmFaultArm("_beginthread", 1, 0));
    RunRecord r;
    r.value = 1;
    EXPECT_EQ(_beginthread(recordRun, nullptr, 0xE000, &r), -1);
    EXPECT_EQ(PmFaultPending(), 0u);

    // The next call is not armed and runs; the failed one never did.
    RunRecord s;
    s.value = 3;
    ASSERT_GT(_beginthread(recordRun, nullptr, 0xE000, &s), 0);
    ASSERT_EQ(s.done.get_future().wait_for(bound), std::future_status::ready);
    EXPECT_EQ(s.value, 6);
    EXPECT_EQ(r.value, 1);
}

TEST(BeginThread, NoRoutineIsRefused) { EXPECT_EQ(_beginthread(nullptr, nullptr, 0xE000, nullptr), -1); }

}  // namespace
