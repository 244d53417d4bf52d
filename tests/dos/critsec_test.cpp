// The process-wide critical section: one thread inside at a time, nesting
// per thread, underflow refused.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "pm/dos.h"

#include <gtest/gtest.h>
#include "bounds.h"

namespace {

constexpr auto bound = testbounds::kWait;

TEST(CritSec, KeepsOtherThreadsOutUntilTheLastExit) {
    std::mutex logMutex;
    std::vector<std::string> log;
    auto note = [&](const char *s) {
        std::lock_guard lock(logMutex);
        log.push_back(s);
    };

    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);  // nested
    std::promise<void> aboutToEnter;
    auto other = std::async(std::launch::async, [&] {
        aboutToEnter.set_value();
        APIRET rc = DosEnterCritSec();
        note("other inside");
        return rc == NO_ERROR && DosExitCritSec() == NO_ERROR;
    });
    ASSERT_EQ(aboutToEnter.get_future().wait_for(bound), std::future_status::ready);
    note("first exit");
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);
    note("last exit");
    ASSERT_EQ(DosExitCritSec(), NO_ERROR);

    ASSERT_EQ(other.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(log, (std::vector<std::string>{"first exit", "last exit", "other inside"}));
}

// Unsynchronised data guarded only by the critical section: a lost update
// shows as a wrong total, and ThreadSanitizer reports any access the
// critical section does not order.
TEST(CritSec, GuardsSharedDataAcrossThreads) {
    long counter = 0;
    bool occupied = false;
    bool overlapped = false;
    constexpr int threads = 4, rounds = 2000;
    std::vector<std::future<void>> workers;
    for (int t = 0; t < threads; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < rounds; ++i) {
                // The work runs after an inner exit: still inside.
                DosEnterCritSec();
                DosEnterCritSec();
                DosExitCritSec();
                if (occupied) overlapped = true;
                occupied = true;
                long v = counter;
                // A yield inside widens the window for a lost update; on a
                // loaded machine each costs a time slice of the holder, so
                // only some rounds yield (all did: 8,000 slices ran past
                // the bound at a load of 31 on 15 cores).
                if (i % 16 == 0) std::this_thread::yield();
                counter = v + 1;
                occupied = false;
                DosExitCritSec();
            }
        }));
    for (auto &w : workers) ASSERT_EQ(w.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(counter, threads * rounds);
    EXPECT_FALSE(overlapped);
}

TEST(CritSec, ExitWithoutEnterUnderflows) {
    EXPECT_EQ(DosExitCritSec(), ERROR_CRITSEC_UNDERFLOW);
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    EXPECT_EQ(DosExitCritSec(), NO_ERROR);
    EXPECT_EQ(DosExitCritSec(), ERROR_CRITSEC_UNDERFLOW);

    // Another thread cannot leave on behalf of the holder.
    ASSERT_EQ(DosEnterCritSec(), NO_ERROR);
    auto other = std::async(std::launch::async, [] { return DosExitCritSec(); });
    ASSERT_EQ(other.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(other.get(), ERROR_CRITSEC_UNDERFLOW);
    EXPECT_EQ(DosExitCritSec(), NO_ERROR);
}

TEST(CritSec, ThreadThatEndsInsideLeavesIt) {
    std::thread([] { ASSERT_EQ(DosEnterCritSec(), NO_ERROR); }).join();
    auto again = std::async(std::launch::async, [] {
        APIRET rc = DosEnterCritSec();
        return rc == NO_ERROR && DosExitCritSec() == NO_ERROR;
    });
    ASSERT_EQ(again.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(again.get());
}

}  // namespace
