// Spinning waits spin only where the thread may run on more than one CPU.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>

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
        EXPECT_FALSE(pm::spin::pays(later));
        int looks = 0;
        EXPECT_FALSE(pm::spin::until([&] { return ++looks > 1000; }, 24h));
        EXPECT_EQ(looks, 1);
        if (cpus.size() < 2) return;
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0], cpus[1]}));
        EXPECT_FALSE(pm::spin::pays(later)) << "the answer is kept for a while";
        EXPECT_TRUE(pm::spin::pays(later + 1h));
    }).join();
    if (cpus.size() < 2) GTEST_SKIP() << "this process may use one CPU only";
    std::thread([&] {
        ASSERT_TRUE(restrictCallingThreadTo({cpus[0], cpus[1]}));
        int looks = 0;
        EXPECT_TRUE(pm::spin::until([&] { return ++looks > 1000; }, 24h));
        EXPECT_EQ(looks, 1001);
    }).join();
}

}  // namespace
