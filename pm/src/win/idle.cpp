#include "win/idle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "win/anchor.h"

namespace pm::idle {

namespace {

std::mutex mutex;
std::condition_variable changed;
std::atomic<int> watchers{0};

void notifyWatchers() {
    if (watchers.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(mutex);
    changed.notify_all();
}

// How many times a thread has left its wait for messages: a look at all
// the queues counts only if no thread started work while it was taken.
std::atomic<uint64_t> wakes{0};

// Idle: there is a thread with a queue, and every such thread waits in
// WinGetMsg with nothing pending. A program that has no queue yet (it is
// starting) or no more (it is ending) is not idle.
//
// The queue is looked at before the thread's waiting: a thread leaves its
// wait before it takes a message, so a queue found empty after that taking
// is always followed by a thread found not waiting (or waiting again, with
// the message done). The other way round, a thread seen waiting just before
// it woke and emptied its queue would pass for idle while it works. And a
// thread that woke while the others were looked at may have posted to a
// queue already found empty: then the look is not taken.
bool allIdle() {
    bool idle = true;
    int queues = 0;
    const uint64_t before = wakes.load();
    queueTable().forEach([&](const MessageQueue &q) {
        ++queues;
        if (q.status() != 0 || !q.waitingForMessages.load()) idle = false;
    });
    return idle && queues > 0 && wakes.load() == before;
}

}  // namespace

void enterWait(MessageQueue &queue) {
    queue.waitingForMessages.store(true, std::memory_order_release);
    notifyWatchers();
}

void leaveWait(MessageQueue &queue) {
    wakes.fetch_add(1);
    queue.waitingForMessages.store(false);
}

bool waitUntilIdle(std::chrono::milliseconds timeout) {
    watchers.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(mutex);
    bool idle = changed.wait_for(lock, timeout, allIdle);
    lock.unlock();
    watchers.fetch_sub(1, std::memory_order_acq_rel);
    return idle;
}

}  // namespace pm::idle
