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
bool hasOtherCpus(Clock::time_point now);

// One step of a spin: tells the CPU that this is a busy wait.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How the recent spins of one kind of wait on one thread went. Even with
// several CPUs in its mask, the thread waited for may not be running (the
// CPUs are busy with other work, or it was woken onto the waiter's own CPU),
// and a spin then runs out having only used up the CPU, as on one CPU. So a
// spin that ran out makes the next wait block at once, two waits after a
// second miss in a row, and so on up to kMaxSkips, until a spin pays again:
// where spins pay they go on, where they don't they cost little.
//
// The bound is low on purpose: a thread's waits change in kind as its work
// does. A render thread that waited ~100 us between the steps of a drop has
// run out of its spins, and then waits microseconds between the quick
// messages of the drop's end: with at most 8 skips it spins again within 8
// waits. Where spins never pay, one wait in 9 spins for nothing.
class History {
public:
    static constexpr unsigned kMaxSkips = 8;

    // TRUE when this wait should spin (uses up one skip otherwise).
    bool shouldSpin() {
        if (skipsLeft_ == 0) return true;
        --skipsLeft_;
        return false;
    }
    void spinPaid() { skips_ = 0; }
    void spinRanOut() {
        skips_ = skips_ == 0 ? 1 : (skips_ * 2 > kMaxSkips ? kMaxSkips : skips_ * 2);
        skipsLeft_ = skips_;
    }

private:
    unsigned skips_ = 0;      // how many waits the last miss skips
    unsigned skipsLeft_ = 0;  // of those, the ones still to come
};

// Spins until ready() returns TRUE, for at most limit, and only if spinning
// pays: more than one CPU in the mask and, going by history, the recent
// spins of this kind. TRUE when ready() did; FALSE tells the caller to block.
template <class Ready>
bool until(Ready &&ready, Clock::duration limit, History &history) {
    if (ready()) return true;
    Clock::time_point now = Clock::now();
    if (!hasOtherCpus(now) || !history.shouldSpin()) return false;
    const Clock::time_point end = now + limit;
    do {
        // The clock is read every few steps: a read costs more than a step.
        for (int i = 0; i < 16; ++i) {
            if (ready()) {
                history.spinPaid();
                return true;
            }
            relax();
        }
    } while (Clock::now() < end);
    if (ready()) {
        history.spinPaid();
        return true;
    }
    history.spinRanOut();
    return false;
}

}  // namespace pm::spin
