// Timers: WinStartTimer, WinStopTimer, and the WM_TIMER that WinGetMsg and
// WinPeekMsg make of a timer that is due (see win/timer.h).
#include "win/timer.h"

#include <algorithm>

#include "core/clock.h"
#include "core/error.h"
#include "core/fault.h"
#include "win/queue.h"
#include "win/thread_state.h"
#include "win/window.h"

namespace pm {

void ThreadTimers::start(HWND hwnd, ULONG id, std::chrono::milliseconds interval) {
    Clock::time_point due = Clock::now() + interval;
    for (Timer &t : timers_)
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            return;
        }
    timers_.push_back({hwnd, id, interval, due});
}

bool ThreadTimers::stop(HWND hwnd, ULONG id) {
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

bool ThreadTimers::takeDue(const MessageFilter &filter, QMSG &qmsg, bool remove) {
    Clock::time_point now = Clock::now();
    Timer *first = nullptr;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->hwnd && !windowTable().find(it->hwnd)) {
            it = timers_.erase(it);
            continue;
        }
        if (it->due <= now && filter.matches(it->hwnd, WM_TIMER) && (!first || it->due < first->due)) first = &*it;
        ++it;
    }
    if (!first) return false;
    qmsg = QMSG{first->hwnd, WM_TIMER, MPFROMSHORT(first->id), nullptr, millisecondsSinceStart(), {0, 0}, 0};
    if (remove) first->due = now + first->interval;
    return true;
}

std::optional<ThreadTimers::Clock::time_point> ThreadTimers::nextDue(const MessageFilter &filter) const {
    std::optional<Clock::time_point> next;
    for (const Timer &t : timers_)
        if (filter.matches(t.hwnd, WM_TIMER) && (!next || t.due < *next)) next = t.due;
    return next;
}

namespace {

constexpr ULONG kMaxTimerId = 0x7FFF;

// The calling thread's state when hab is its anchor block, it has a queue
// and hwnd (when given) is one of its windows; else null, the error set.
ThreadState *timerOwner(HAB hab, HWND hwnd, ULONG idTimer) {
    ThreadState &self = currentThread();
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, (ThreadState *)nullptr);
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, (ThreadState *)nullptr);
    if (idTimer == 0 || idTimer > kMaxTimerId) return fail(PMERR_INVALID_PARAMETER, (ThreadState *)nullptr);
    if (hwnd) {
        std::shared_ptr<Window> w = findWindow(hwnd);
        if (!w) return nullptr;
        if (w->queue != self.queue) return fail(PMERR_WRONG_THREAD, (ThreadState *)nullptr);
    }
    return &self;
}

}  // namespace

}  // namespace pm

using namespace pm;

/* Starts timer idTimer (1 to 0x7FFF) of hwnd, a window of the calling
 * thread (0: of the thread itself): a WM_TIMER with mp1 = idTimer every
 * dtTimeout milliseconds, taken when the thread asks for its next message
 * and has nothing posted to take first. Starting a timer that runs
 * already starts it again with the new interval. idTimer, or 0 on error. */
extern "C" ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    PM_WIN_FAULT_POINT("WinStartTimer", 0UL);
    ThreadState *self = timerOwner(hab, hwnd, idTimer);
    if (!self) return 0;
    self->timers.start(hwnd, idTimer, std::chrono::milliseconds(dtTimeout));
    return idTimer;
}

/* Stops a timer WinStartTimer started: no WM_TIMER of it comes any more.
 * FALSE, with PMERR_INVALID_PARAMETER, when it does not run. */
extern "C" BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer) {
    PM_WIN_FAULT_POINT("WinStopTimer", FALSE);
    ThreadState *self = timerOwner(hab, hwnd, idTimer);
    if (!self) return FALSE;
    if (!self->timers.stop(hwnd, idTimer)) return fail(PMERR_INVALID_PARAMETER, FALSE);
    return TRUE;
}
