// A thread's state in the layer, its number, and the process's counters
// for tests and the automation channel.
#include "win/thread_state.h"

#include <atomic>

#include "core/stats.h"
#include "pm/testing.h"
#include "win/anchor.h"
#include "win/idle.h"
#include "win/window.h"

namespace pm {

namespace {
std::atomic<ULONG> nextTid{1};
}

ThreadState::ThreadState() : tid(nextTid.fetch_add(1, std::memory_order_relaxed)) {}

// A thread that ends without WinDestroyMsgQueue / WinTerminate: its windows
// and queue go without messages (no window procedure runs during thread
// exit), and every thread waiting on a send to it is released.
ThreadState::~ThreadState() {
    if (queue) destroyThreadQueue(*this, false);
    if (hab) anchorTable().remove(hab);
}

void destroyThreadQueue(ThreadState &self, bool withMessages) {
    std::shared_ptr<MessageQueue> queue = self.queue;
    // A thread that is ending answers nothing more: release its senders at
    // once. One that destroys its queue still serves while its windows get
    // WM_DESTROY.
    if (!withMessages) queue->close();
    // Top-level windows of this thread first: destroying them takes their
    // children along. What is left are children of other threads' windows.
    for (;;) {
        std::vector<HWND> hwnds = queue->windows();
        if (hwnds.empty()) break;
        std::shared_ptr<Window> victim;
        for (HWND hwnd : hwnds) {
            std::shared_ptr<Window> w = windowTable().find(hwnd);
            if (!w) {
                queue->removeWindow(hwnd);
                continue;
            }
            std::shared_ptr<Window> parent;
            {
                std::lock_guard lock(treeMutex());
                parent = w->parent.lock();
            }
            if (!parent || parent->isRoot() || parent->queue != queue) {
                victim = w;
                break;
            }
        }
        if (!victim) victim = windowTable().find(hwnds.front());
        if (!victim) continue;
        if (withMessages)
            destroyWindow(victim);
        else
            dropWindow(victim);
    }
    queue->close();
    self.timers.stopAll();
    queueTable().remove(queue->hmq());
    self.queue.reset();
    liveQueues().fetch_sub(1, std::memory_order_relaxed);
    idle::queueEnds();
}

}  // namespace pm

using namespace pm;

extern "C" ULONG PmThreadId(void) { return currentThread().tid; }

extern "C" void PmQueryStats(PPMSTATS pstats) {
    if (!pstats) return;
    pstats->cThreads = liveQueues().load(std::memory_order_relaxed);
    pstats->cWindows = (ULONG)windowTable().size();
    pstats->cBeeps = stats::beeps.load(std::memory_order_relaxed);
    pstats->cAlarms = stats::alarms.load(std::memory_order_relaxed);
    pstats->cStrHandles = stats::strHandles.load(std::memory_order_relaxed);
    pstats->cDragInfos = stats::dragInfos.load(std::memory_order_relaxed);
    pstats->cDragTransfers = stats::dragTransfers.load(std::memory_order_relaxed);
}
