// Waiting by spinning, where it can pay.
//
// A waiter that spins instead of sleeping in the kernel saves the
// microseconds of a wake-up, but only while the thread it waits for runs at
// the same time on another CPU. When the waiter may only run on one CPU (an
// affinity mask of one, as `taskset -c 0` or a small container gives) the
// thread it waits for shares that CPU and cannot run while it spins: each
// spin then only delays what it waits for, so it is skipped.
#pragma once

#include <chrono>

namespace pm::spin {

using Clock = std::chrono::steady_clock;

// TRUE when the calling thread's affinity mask holds more than one CPU. The
// answer is kept per thread and asked of the kernel again once it is older
// than a moment, so a changed mask (taskset -p) is seen soon and a wait
// pays one clock read (now) for the check.
bool pays(Clock::time_point now);

// One step of a spin: tells the CPU that this is a busy wait.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until ready() returns TRUE, for at most limit, and only if spinning
// pays. TRUE when ready() did; FALSE tells the caller to block.
template <class Ready>
bool until(Ready &&ready, Clock::duration limit) {
    if (ready()) return true;
    Clock::time_point now = Clock::now();
    if (!pays(now)) return false;
    const Clock::time_point end = now + limit;
    do {
        // The clock is read every few steps: a read costs more than a step.
        for (int i = 0; i < 16; ++i) {
            if (ready()) return true;
            relax();
        }
    } while (Clock::now() < end);
    return ready();
}

}  // namespace pm::spin
