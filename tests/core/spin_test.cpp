// Spinning waits spin only where the thread may run on more than one CPU.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/spin.h"

namespace {

using namespace std::chrono_literals;
using pm::spin::Clock;

// The CPUs this process may use, lowest first.
std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

bool restrictCallingThreadTo(const std::vector<int> &cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// On one CPU a spin returns at once, having looked only once; on two it
// spins until what it waits for is there. The answer follows a changed
// mask once it is looked at again (here: a later "now").
TEST(Spin, SpinsOnlyWithMoreThanOneCpu) {
    std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    std::thread([&] {
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0]}));
        auto later = Clock::now() + 1h;
        EXPECT_FALSE(pm::spin::hasOtherCpus(later));
        int looks = 0;
        pm::spin::History history;
        EXPECT_FALSE(pm::spin::until([&] { return ++looks > 1000; }, 24h, history));
        EXPECT_EQ(looks, 1);
        if (cpus.size() < 2) return;
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0], cpus[1]}));
        EXPECT_FALSE(pm::spin::hasOtherCpus(later)) << "the answer is kept for a while";
        EXPECT_TRUE(pm::spin::hasOtherCpus(later + 1h));
    }).join();
    if (cpus.size() < 2) GTEST_SKIP() << "this process may use one CPU only";
    std::thread([&] {
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0], cpus[1]}));
        int looks = 0;
        pm::spin::History history;
        EXPECT_TRUE(pm::spin::until([&] { return ++looks > 1000; }, 24h, history));
        EXPECT_EQ(looks, 1001);
    }).join();
}

// With more than one CPU, a spin that runs out makes the following waits
// block at once (one after the first miss, two after a second in a row, up
// to a bound), and a spin that pays brings spinning back for every wait.
TEST(Spin, WaitsAfterASpinThatRanOutBlockAtOnceUntilASpinPays) {
    std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2) GTEST_SKIP() << "this process may use one CPU only";
    std::thread([&] {
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0], cpus[1]}));
        pm::spin::History history;
        // What a wait does: "spun" (looked more than once) or "blocked"
        // (looked once), and whether what it waited for came.
        auto wait = [&](bool comes) {
            int looks = 0;
            bool came = pm::spin::until([&] { return ++looks > 1 && comes; }, 1us, history);
            // A wait that blocks at once leaves the waiting to its caller.
            EXPECT_EQ(came, looks > 1 && comes);
            return looks > 1 ? "spun" : "blocked";
        };
        std::vector<std::string> seen;
        for (int i = 0; i < 2; ++i) seen.push_back(wait(true));
        seen.push_back(wait(false));                             // the first miss
        seen.push_back(wait(true));                              // skipped
        seen.push_back(wait(false));                             // the second miss in a row
        for (int i = 0; i < 2; ++i) seen.push_back(wait(true));  // skipped
        seen.push_back(wait(true));                              // pays: spinning is back
        for (int i = 0; i < 2; ++i) seen.push_back(wait(true));
        EXPECT_EQ(seen, (std::vector<std::string>{"spun", "spun", "spun", "blocked", "spun", "blocked", "blocked",
                                                  "spun", "spun", "spun"}));

        // However many spins run out in a row, a wait spins again after at
        // most kMaxSkips waits that block. Each round ends at a spin, itself
        // a miss that doubles the next round (1, 2, 4, ... waits).
        const std::string blocked = "blocked";
        wait(false);
        unsigned skipped = 0;
        for (int round = 0; round < 10; ++round) {
            skipped = 0;
            while (skipped <= pm::spin::History::kMaxSkips && wait(false) == blocked) ++skipped;
        }
        EXPECT_EQ(skipped, pm::spin::History::kMaxSkips);
    }).join();
}

}  // namespace
