// Anchor blocks (WinInitialize, in front/, makes them), WinTerminate, the
// message queue calls and WinGetLastError.
#include "win/anchor.h"

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/idle.h"
#include "win/quit_signals.h"
#include "win/thread_state.h"
#include "win/window.h"

namespace pm {

HandleTable<Anchor> &anchorTable() {
    static auto *table = new HandleTable<Anchor>(HandleKind::Anchor);
    return *table;
}

HandleTable<MessageQueue> &queueTable() {
    static auto *table = new HandleTable<MessageQueue>(HandleKind::Queue);
    return *table;
}

std::atomic<unsigned> &liveQueues() {
    static std::atomic<unsigned> count{0};
    return count;
}

HAB createAnchor(ThreadState &self) {
    HAB hab = anchorTable().insert(std::make_shared<Anchor>(Anchor{self.tid}));
    if (!hab) return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    self.hab = hab;
    return hab;
}

}  // namespace pm

using namespace pm;

/* Ends the thread's use of the window services; its queue, if it still
 * has one, is destroyed first. */
extern "C" BOOL WinTerminate(HAB hab) {
    PM_WIN_FAULT_POINT("WinTerminate", FALSE);
    ThreadState &self = currentThread();
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, FALSE);
    if (self.queue) destroyThreadQueue(self, true);
    anchorTable().remove(hab);
    self.hab = NULLHANDLE;
    quit_signals::threadTerminated(self.tid);
    return TRUE;
}

/* Creates the calling thread's message queue; one per thread. */
extern "C" HMQ WinCreateMsgQueue(HAB hab, LONG) {
    PM_WIN_FAULT_POINT("WinCreateMsgQueue", NULLHANDLE);
    ThreadState &self = currentThread();
    if (!self.hab) return fail(PMERR_NOT_INITIALIZED, NULLHANDLE);
    if (hab != self.hab) return fail(PMERR_INVALID_HAB, NULLHANDLE);
    if (self.queue) return fail(PMERR_QUEUE_ALREADY_EXISTS, NULLHANDLE);
    auto queue = std::make_shared<MessageQueue>(hab, self.tid);
    HMQ hmq = queueTable().insert(queue);
    if (!hmq) return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    queue->setHmq(hmq);
    quit_signals::queueCreated(self.tid, queue);
    self.queue = std::move(queue);
    liveQueues().fetch_add(1, std::memory_order_relaxed);
    idle::queueBegins();
    return hmq;
}

/* Destroys the calling thread's queue: its windows get WM_DESTROY and go,
 * and every thread still waiting on a send to this thread gets 0 with
 * PMERR_QUEUE_DESTROYED. */
extern "C" BOOL WinDestroyMsgQueue(HMQ hmq) {
    PM_WIN_FAULT_POINT("WinDestroyMsgQueue", FALSE);
    ThreadState &self = currentThread();
    std::shared_ptr<MessageQueue> queue = queueTable().find(hmq);
    if (!queue) return fail(PMERR_INVALID_HMQ, FALSE);
    if (queue != self.queue) return fail(PMERR_WRONG_THREAD, FALSE);
    destroyThreadQueue(self, true);
    return TRUE;
}

/* The anchor block of the thread that owns hwnd. */
extern "C" HAB WinQueryAnchorBlock(HWND hwnd) {
    PM_WIN_FAULT_POINT("WinQueryAnchorBlock", NULLHANDLE);
    if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return currentThread().hab;
    std::shared_ptr<Window> w = findWindow(hwnd);
    return w ? w->queue->hab() : NULLHANDLE;
}

/* Returns and clears the calling thread's last error. */
extern "C" ERRORID WinGetLastError(HAB) { return takeError(); }
