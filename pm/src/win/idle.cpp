#include "win/idle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "win/anchor.h"

namespace pm::idle {

namespace {

// Never destroyed: a thread of _beginthread that is still ending when the
// process exits notifies through these, so they must outlive the static
// destructors that run on the main thread at exit.
std::mutex &mutex = *new std::mutex;
std::condition_variable &changed = *new std::condition_variable;
std::atomic<int> watchers{0};
std::atomic<int> drags{0};
// Counts every entry into and exit from a wait, of any queue, so that a
// check can tell that no thread changed between its first look and its
// last: without it a thread that wakes, takes its message and is busy
// with it could be seen as still waiting with nothing pending.
std::atomic<uint64_t> transitions{0};
// The queues made and not yet destroyed, and how many of their threads
// wait in WinGetMsg: the program can only have become idle when a thread
// that enters a wait is the last of them to do so, and only then does the
// entry wake the watchers (an entry while other threads are busy, as in
// every step of a conversation between threads, wakes nobody).
std::atomic<int> queues{0};
std::atomic<int> waiting{0};
// Threads of _beginthread that run without a queue, and whether the
// calling thread is one of those counted there.
std::atomic<int> threadsWithoutQueue{0};
thread_local bool isRuntimeThread = false;
thread_local bool countedWithoutQueue = false;

void notifyWatchers() {
    if (watchers.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(mutex);
    changed.notify_all();
}

// Idle: there is a thread with a queue, and every such thread waits in
// WinGetMsg with nothing pending. A program that has no queue yet (it is
// starting) or no more (it is ending) is not idle.
bool allIdle(bool duringDrag) {
    if (!duringDrag && drags.load(std::memory_order_acquire) > 0) return false;
    if (threadsWithoutQueue.load() > 0) return false;
    uint64_t before = transitions.load();
    bool idle = true;
    int queues = 0;
    queueTable().forEach([&](const MessageQueue &q) {
        ++queues;
        if (!q.waitingForMessages.load() || q.status() != 0) idle = false;
    });
    // A thread that entered or left a wait meanwhile: look again once it
    // waits (entering a wait notifies).
    return idle && queues > 0 && transitions.load() == before;
}

}  // namespace

void enterWait(MessageQueue &queue) {
    queue.waitingForMessages.store(true);
    transitions.fetch_add(1);
    // A queue still being made may not be counted yet, which only wakes
    // the watchers more often; one already out of the queue table is still
    // counted until queueEnds, which wakes them itself.
    if (waiting.fetch_add(1) + 1 >= queues.load()) notifyWatchers();
}

// The flag goes before the count moves, and the thread takes its message
// only after both: a check that sees the message gone sees the count moved.
void leaveWait(MessageQueue &queue) {
    queue.waitingForMessages.store(false);
    transitions.fetch_add(1);
    waiting.fetch_sub(1);
}

void queueBegins() {
    queues.fetch_add(1);
    if (!countedWithoutQueue) return;
    countedWithoutQueue = false;
    threadsWithoutQueue.fetch_sub(1);
}

void queueEnds() {
    queues.fetch_sub(1);
    if (isRuntimeThread && !countedWithoutQueue) {
        countedWithoutQueue = true;
        threadsWithoutQueue.fetch_add(1);
    }
    notifyWatchers();
}

void runtimeThreadStarting() { threadsWithoutQueue.fetch_add(1); }

void runtimeThreadNotStarted() {
    threadsWithoutQueue.fetch_sub(1);
    notifyWatchers();
}

void runtimeThreadBegins() {
    isRuntimeThread = true;
    countedWithoutQueue = true;  // counted by its starter
}

// A queue the thread leaves behind is destroyed after this, when its
// state goes: no longer a thread of its own by then, it is not counted.
void runtimeThreadEnds() {
    isRuntimeThread = false;
    if (countedWithoutQueue) {
        countedWithoutQueue = false;
        threadsWithoutQueue.fetch_sub(1);
    }
    notifyWatchers();
}

void dragBegins() { drags.fetch_add(1, std::memory_order_acq_rel); }

void dragEnds() {
    drags.fetch_sub(1, std::memory_order_acq_rel);
    notifyWatchers();
}

bool waitUntilNoDrag(std::chrono::milliseconds timeout) {
    watchers.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(mutex);
    bool ended = changed.wait_for(lock, timeout, [] { return drags.load(std::memory_order_acquire) == 0; });
    lock.unlock();
    watchers.fetch_sub(1, std::memory_order_acq_rel);
    return ended;
}

void inputHandled() { notifyWatchers(); }

bool waitUntilInputHandled(std::chrono::milliseconds timeout) {
    // Each queue with the count of input posted to it by now.
    std::vector<std::pair<uint64_t, uint64_t>> posted;
    queueTable().forEach([&](const MessageQueue &q) { posted.emplace_back(q.serial(), q.inputPostedCount()); });
    auto handled = [&] {
        bool all = true;
        // A queue no longer in the table has gone, with its input.
        queueTable().forEach([&](const MessageQueue &q) {
            for (const auto &[serial, count] : posted)
                if (serial == q.serial() && q.inputHandledCount() < count) all = false;
        });
        return all;
    };
    watchers.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(mutex);
    bool done = changed.wait_for(lock, timeout, handled);
    lock.unlock();
    watchers.fetch_sub(1, std::memory_order_acq_rel);
    return done;
}

bool waitUntilIdle(std::chrono::milliseconds timeout, bool duringDrag) {
    watchers.fetch_add(1, std::memory_order_acq_rel);
    std::unique_lock lock(mutex);
    bool idle = changed.wait_for(lock, timeout, [duringDrag] { return allIdle(duringDrag); });
    lock.unlock();
    watchers.fetch_sub(1, std::memory_order_acq_rel);
    return idle;
}

}  // namespace pm::idle
