#include "core/event_count.h"

#include "core/spin.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace pm {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the count is the futex word");

namespace {

uint32_t *futexWord(const std::atomic<uint32_t> &count) {
    return reinterpret_cast<uint32_t *>(const_cast<std::atomic<uint32_t> *>(&count));
}

}  // namespace

void EventCount::notify() {
    // Sequentially consistent, as the waiter's mark and look: either the
    // waiter's look sees the new count or this sees its mark. Only the
    // notify that moves the count off the value the waiter sleeps on wakes
    // it; a mark of an earlier value is stale, and clearing it here could
    // take the mark of a later sleep whose wake-up is still to come.
    const uint32_t was = count_.fetch_add(1);
    uint64_t mark = kAsleep | was;
    if (asleep_.load() == mark && asleep_.compare_exchange_strong(mark, 0))
        syscall(SYS_futex, futexWord(count_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// TRUE when the count moved; FALSE when the deadline came first.
bool EventCount::sleep(uint32_t seen, const std::chrono::steady_clock::time_point *deadline) const {
    timespec at{};
    if (deadline) {
        // steady_clock is CLOCK_MONOTONIC, the clock of FUTEX_WAIT_BITSET.
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (ns < 0) ns = 0;
        at.tv_sec = ns / 1000000000;
        at.tv_nsec = ns % 1000000000;
    }
    for (;;) {
        if (count_.load() != seen) return true;
        // With one CPU in its mask, a thread that sleeps is woken by the
        // next notify and preempts the notifier at once (it has slept, so
        // the scheduler owes it time): a poster and its receiver then take
        // turns per message, two context switches each. Letting the threads
        // that can run go first lets the poster finish its slice, and what
        // it posts meanwhile is taken in one go. With other CPUs the woken
        // thread runs on another one, and a yield would only hold this
        // thread up behind unrelated work when its message comes.
        if (!spin::hasOtherCpus(spin::Clock::now())) {
            sched_yield();
            if (count_.load() != seen) return true;
        }
        asleep_.store(kAsleep | seen);
        // The mark stays when the count moved meanwhile: the notify that
        // moved it takes it off, or it is of a value the count has passed
        // and no notify takes it for a later sleep.
        if (count_.load() != seen) return true;
        long rc = syscall(SYS_futex, futexWord(count_), FUTEX_WAIT_BITSET_PRIVATE, seen, deadline ? &at : nullptr,
                          nullptr, FUTEX_BITSET_MATCH_ANY);
        if (rc != 0 && errno == ETIMEDOUT) return count_.load() != seen;
        // Woken, interrupted, or the count moved before the call: look again.
    }
}

void EventCount::wait(uint32_t seen) const { sleep(seen, nullptr); }

bool EventCount::waitUntil(uint32_t seen, std::chrono::steady_clock::time_point deadline) const {
    return sleep(seen, &deadline);
}

}  // namespace pm
