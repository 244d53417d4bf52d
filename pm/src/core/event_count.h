// An event count: a counter that waiters watch and notifiers move.
//
// A waiter reads the count, looks for work, and waits on the value it read:
// a notify between the look and the wait moves the count and the wait
// returns at once. A notifier makes a system call only when a waiter is
// asleep, and the first notify after the waiter went to sleep takes the
// asleep mark off with it: the notifies that follow while the woken thread
// is on its way back (on one CPU, until the notifier's time slice ends) cost
// no call. One thread at a time waits on a count (a queue's owner). The
// futex is the process's own (the private operations), so the kernel does
// not look it up among shared mappings.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace pm {

class EventCount {
public:
    uint32_t value() const { return count_.load(std::memory_order_acquire); }

    // Moves the count and wakes whoever sleeps on it.
    void notify();

    // Until the count differs from seen.
    void wait(uint32_t seen) const;
    // The same, giving up at deadline: FALSE when it came first.
    bool waitUntil(uint32_t seen, std::chrono::steady_clock::time_point deadline) const;

private:
    bool sleep(uint32_t seen, const std::chrono::steady_clock::time_point *deadline) const;

    std::atomic<uint32_t> count_{0};
    // The value the waiter sleeps on, with kAsleep, set before its last
    // look at the count; 0 once the notify that moves the count off that
    // value has taken it to wake the waiter. A mark of the value alone
    // tells that notify from the earlier ones still on their way: a bare
    // flag cleared by a late notify of an earlier value lost the wake-up of
    // the sleep that set it, and the thread slept for good.
    static constexpr uint64_t kAsleep = uint64_t{1} << 32;
    mutable std::atomic<uint64_t> asleep_{0};
};

}  // namespace pm
