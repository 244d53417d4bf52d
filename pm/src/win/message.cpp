// Sent and posted messages: WinSendMsg, WinPostMsg, WinGetMsg, WinPeekMsg,
// WinDispatchMsg.
//
// The send rule: to a window of the calling thread, call its procedure; to
// a window of another thread, queue the message on that thread and wait on
// the caller's own queue until the reply arrives, answering every message
// sent to the caller meanwhile. Posted messages are only ever taken by
// WinGetMsg and WinPeekMsg.
#include <chrono>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/error.h"
#include "core/fault.h"
#include "core/spin.h"
#include "win/trace.h"
#include "win/desktop.h"
#include "win/pointer_shape.h"
#include "win/idle.h"
#include "win/owner_call.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/procedure.h"

namespace pm {

namespace {

// Nested procedures deeper than this are runaway recursion of sends; the
// send fails instead of overflowing the stack.
constexpr int kMaxNesting = 250;

// Answers one message another thread sent to this one.
void answer(ThreadState &self, SentMessage *m) {
    if (m->call) {
        MRESULT r = m->call();
        m->reply(r, 0);
        return;
    }
    thread_local RecentWindow recent;
    std::shared_ptr<Window> w = recent.take(m->hwnd, false);
    if (!w || w->queue != self.queue) {
        m->reply(nullptr, PMERR_WINDOW_DESTROYED);
        return;
    }
    ++self.inSendFrom;
    USHORT error = 0;
    MRESULT r =
        callProcedure(self, *w, m->msg, m->mp1, m->mp2, CallKind::Send, &error, m->origin ? &*m->origin : nullptr);
    --self.inSendFrom;
    m->reply(r, error);
    recent.keep(std::move(w));
}

// Blocks until m is answered, answering what is sent to this thread, which
// waits on queue (its own, or a mailbox when it has none); with a deadline,
// FALSE when that comes first.
bool awaitReply(ThreadState &self, MessageQueue &queue, SentMessage &m,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    for (;;) {
        uint32_t seen = queue.wakeCount();
        if (m.done.load(std::memory_order_acquire)) return true;
        if (SentMessage *incoming = queue.takeSent()) {
            answer(self, incoming);
            continue;
        }
        if (!deadline)
            queue.waitForWake(seen);
        else if (!queue.waitForWakeUntil(seen, *deadline))
            return m.done.load(std::memory_order_acquire);
    }
}

// Answers every message waiting to be answered. TRUE if there was one.
bool answerAll(ThreadState &self) {
    bool any = false;
    while (SentMessage *incoming = self.queue->takeSent()) {
        answer(self, incoming);
        any = true;
    }
    return any;
}

// The WM_PAINT due for the oldest invalid window of this thread that passes
// the filter, if any.
bool takePaint(MessageQueue &queue, const MessageFilter &filter, QMSG &qmsg) {
    HWND hwnd;
    while (queue.nextPaint(hwnd, filter)) {
        if (!windowTable().find(hwnd)) {
            queue.unmarkPaint(hwnd);
            continue;
        }
        qmsg = QMSG{hwnd, WM_PAINT, nullptr, nullptr, millisecondsSinceStart(), {0, 0}, 0};
        return true;
    }
    return false;
}

// A conversation with another thread sends its messages one after another,
// microseconds apart: a paint taken between two of them would keep the
// sender waiting for its next answer as long as the paint takes. So a
// thread that has just answered a sent message and has a paint due looks
// for a following message for a moment first (the spin of a wait, which
// gives up at once where spinning does not pay); the paint comes when the
// conversation pauses, or once it has waited a frame, so that a steady
// stream of sends cannot hold the screen still.
class PaintAfterConversation {
public:
    static constexpr std::chrono::milliseconds kFrame{16};

    // TRUE when a message came within the moment: the caller takes it
    // before the paint.
    bool messageFollows(const MessageQueue &queue, uint32_t seen) {
        spin::Clock::time_point now = spin::Clock::now();
        if (!waitingSince_) waitingSince_ = now;
        if (now - *waitingSince_ >= kFrame) return false;
        return queue.spinForWake(seen, history_);
    }
    void painted() { waitingSince_.reset(); }

private:
    spin::History history_;
    std::optional<spin::Clock::time_point> waitingSince_;  // of the paint held back
};

// Input that a modal loop of this thread refuses: whatever the display or
// the channel queued as input (pointer, keys, the wheel, close requests)
// for a window outside the thread's modal window (a message box) while it
// is up. A press there brings the modal window forward; the message is
// dropped here, before an accelerator could turn a key into a command.
// Takes the input mark off qmsg either way.
bool refusedByModal(ThreadState &self, QMSG &qmsg) {
    bool input = (qmsg.reserved & MessageQueue::kInputMark) != 0;
    qmsg.reserved &= ~MessageQueue::kInputMark;
    if (!input || !self.modal || !qmsg.hwnd || isSelfOrAncestor(self.modal, qmsg.hwnd)) return false;
    desk::beforeInputDelivered(qmsg);
    return true;
}

// What happens to a message on its way out of WinGetMsg / WinPeekMsg: a
// button press activates its window; a key is offered to the accelerator
// tables (WM_TRANSLATEACCEL rewrites the message when one matches).
void deliver(QMSG &qmsg) {
    if (qmsg.msg >= WM_MOUSEFIRST && qmsg.msg <= WM_MOUSELAST) currentThread().lastMsgPos = qmsg.ptl;
    desk::beforeInputDelivered(qmsg);
    if (qmsg.msg == WM_CHAR && qmsg.hwnd) sendMessage(qmsg.hwnd, WM_TRANSLATEACCEL, &qmsg, nullptr);
}

// Checks the anchor block and queue for WinGetMsg and WinPeekMsg.
bool checkLoopCaller(ThreadState &self, HAB hab, PQMSG pqmsg) {
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, false);
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, false);
    if (!pqmsg) return fail(PMERR_INVALID_PARAMETER, false);
    return true;
}

}  // namespace

MRESULT sendMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    thread_local RecentWindow recent;
    std::shared_ptr<Window> w = recent.take(hwnd);
    if (!w) return nullptr;
    ThreadState &self = currentThread();
    if (self.nesting >= kMaxNesting) return fail(PMERR_NESTING_TOO_DEEP, MRESULT(nullptr));
    if (self.queue && w->queue == self.queue) {
        MRESULT r = callProcedure(self, *w, msg, mp1, mp2);
        recent.keep(std::move(w));
        return r;
    }
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, MRESULT(nullptr));

    SentMessage m;
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.replyTo = self.queue;
    if (trace::enabled()) [[unlikely]]
        m.origin = trace::here(msg, mp1, mp2);
    std::shared_ptr<MessageQueue> receiver = w->queue;
    recent.keep(std::move(w));
    if (!receiver->send(&m)) return fail(PMERR_QUEUE_DESTROYED, MRESULT(nullptr));
    ++self.nesting;
    awaitReply(self, *self.queue, m);
    --self.nesting;
    if (m.error) setError(m.error);
    return m.result;
}

bool runOnOwner(const std::shared_ptr<MessageQueue> &queue, std::function<MRESULT()> work, MRESULT *result,
                std::optional<std::chrono::milliseconds> bound) {
    ThreadState &self = currentThread();
    if (queue == self.queue) {
        MRESULT r = work();
        if (result) *result = r;
        return true;
    }
    std::shared_ptr<MessageQueue> replyTo = self.queue;
    if (!replyTo) {
        if (!bound) return fail(PMERR_NO_MSG_QUEUE, false);
        // Not in the queue table: it only receives the reply.
        replyTo = std::make_shared<MessageQueue>(NULLHANDLE, 0);
    }
    SentMessage m;
    m.call = std::move(work);
    m.replyTo = replyTo;
    if (!queue->send(&m)) return fail(PMERR_QUEUE_DESTROYED, false);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (bound) deadline = std::chrono::steady_clock::now() + *bound;
    if (!awaitReply(self, *replyTo, m, deadline)) {
        if (queue->withdraw(&m)) return fail(PMERR_OWNER_BUSY, false);
        awaitReply(self, *replyTo, m);  // taken up just now: it runs
    }
    if (m.error) return fail(m.error, false);
    if (result) *result = m.result;
    return true;
}

bool readOnOwner(HWND hwnd, const std::function<void()> &read) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return false;
    return runOnOwner(
        w->queue,
        [&read] {
            read();
            return MRESULT(nullptr);
        },
        nullptr, kOwnerAnswerBound);
}

}  // namespace pm

using namespace pm;

/* Sends a message and returns the receiver's answer; see the send rule
 * above. 0 with an error when the window does not exist, or is destroyed
 * or loses its thread before it answers. */
extern "C" MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PM_WIN_FAULT_POINT("WinSendMsg", nullptr);
    return sendMessage(hwnd, msg, mp1, mp2);
}

/* Sends a message to the child of hwndDlg with id idItem. */
extern "C" MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PM_WIN_FAULT_POINT("WinSendDlgItemMsg", nullptr);
    HWND hwndItem;
    {
        fault::LayerCall layer;
        hwndItem = WinWindowFromID(hwndDlg, idItem);
    }
    if (!hwndItem) return nullptr;
    return sendMessage(hwndItem, msg, mp1, mp2);
}

/* Queues a message for the window's thread and returns at once. hwnd 0
 * posts to the calling thread's own queue. */
extern "C" BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PM_WIN_FAULT_POINT("WinPostMsg", FALSE);
    thread_local RecentWindow recent;
    std::shared_ptr<Window> w;
    MessageQueue *queue;
    if (hwnd == NULLHANDLE) {
        queue = currentThread().queue.get();
        if (!queue) return fail(PMERR_NO_MSG_QUEUE, FALSE);
    } else {
        w = recent.take(hwnd);
        if (!w) return FALSE;
        queue = w->queue.get();
    }
    QMSG qmsg{hwnd, msg, mp1, mp2, millisecondsSinceStart(), {0, 0}, 0};
    bool posted = trace::enabled() ? trace::postRecorded([&] { return queue->post(qmsg); }, queue->tid(), hwnd,
                                                         w ? w->className() : "", msg, mp1, mp2)
                                   : queue->post(qmsg);
    recent.keep(std::move(w));
    if (!posted) return fail(PMERR_QUEUE_DESTROYED, FALSE);
    return TRUE;
}

/* Waits for the next posted message of the calling thread that passes the
 * filter, answering sent messages meanwhile. FALSE when the message is
 * WM_QUIT (or on a bad argument). */
extern "C" BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
    ThreadState &self = currentThread();
    if (!checkLoopCaller(self, hab, pqmsg)) return FALSE;
    MessageQueue &queue = *self.queue;
    MessageFilter filter{hwndFilter, msgFilterFirst, msgFilterLast};
    thread_local PaintAfterConversation paintAfter;
    bool answered = false;
    for (;;) {
        uint32_t seen = queue.wakeCount();
        bool posted;
        if (SentMessage *incoming = queue.takeNext(*pqmsg, filter, posted)) {
            answer(self, incoming);
            answered = true;
            continue;
        }
        if (posted) {
            if (refusedByModal(self, *pqmsg)) continue;
            deliver(*pqmsg);
            return pqmsg->msg != WM_QUIT;
        }
        if (takePaint(queue, filter, *pqmsg)) {
            if (std::exchange(answered, false) && paintAfter.messageFollows(queue, seen)) continue;
            paintAfter.painted();
            return TRUE;
        }
        if (self.timers.takeDue(filter, *pqmsg, true)) return TRUE;
        // A thread whose timer is still to come has something to do: it
        // waits for it, and does not count as idle meanwhile.
        if (std::optional<ThreadTimers::Clock::time_point> due = self.timers.nextDue(filter)) {
            queue.waitForWakeUntil(seen, *due);
            continue;
        }
        idle::enterWait(queue);
        queue.waitForWake(seen);
        idle::leaveWait(queue);
    }
}

/* Like WinGetMsg without waiting: TRUE when a message was there. */
extern "C" BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl) {
    ThreadState &self = currentThread();
    if (!checkLoopCaller(self, hab, pqmsg)) return FALSE;
    answerAll(self);
    MessageFilter filter{hwndFilter, msgFilterFirst, msgFilterLast};
    bool remove = (fl & PM_REMOVE) != 0;
    while (self.queue->takePosted(*pqmsg, filter, remove)) {
        if (refusedByModal(self, *pqmsg)) {
            // Only the owner takes messages out, so the one looked at is
            // still the first that passes the filter.
            if (!remove) self.queue->takePosted(*pqmsg, filter, true);
            continue;
        }
        if (remove) deliver(*pqmsg);
        return TRUE;
    }
    if (takePaint(*self.queue, filter, *pqmsg)) return TRUE;
    return self.timers.takeDue(filter, *pqmsg, remove) ? TRUE : FALSE;
}

/* Calls the procedure of the message's window, which must belong to the
 * calling thread. A message without a window does nothing. */
extern "C" MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg) {
    PM_WIN_FAULT_POINT("WinDispatchMsg", nullptr);
    ThreadState &self = currentThread();
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, MRESULT(nullptr));
    if (!pqmsg) return fail(PMERR_INVALID_PARAMETER, MRESULT(nullptr));
    if (!pqmsg->hwnd) return nullptr;
    thread_local RecentWindow recent;
    std::shared_ptr<Window> w = recent.take(pqmsg->hwnd);
    if (!w) return nullptr;
    if (w->queue != self.queue) return fail(PMERR_WRONG_THREAD, MRESULT(nullptr));
    const bool move = pqmsg->msg == WM_MOUSEMOVE;
    if (move) desk::moveDispatching();
    MRESULT result = callProcedure(self, *w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2, CallKind::Dispatch);
    if (move) desk::moveDispatched();
    recent.keep(std::move(w));
    return result;
}

/* TRUE while the calling thread answers a message another thread sent. */
extern "C" BOOL WinInSendMsg(HAB) { return currentThread().inSendFrom > 0; }

extern "C" BOOL WinQueryMsgPos(HAB, PPOINTL pptl) {
    if (!pptl) return fail(PMERR_INVALID_PARAMETER, FALSE);
    *pptl = currentThread().lastMsgPos;
    return TRUE;
}

/* What waits in the calling thread's queue: QS_SENDMSG, QS_POSTMSG. */
extern "C" ULONG WinQueryQueueStatus(HWND) {
    ThreadState &self = currentThread();
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, 0UL);
    return self.queue->status();
}
