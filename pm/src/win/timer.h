// The timers of one thread (WinStartTimer, WinStopTimer).
//
// A timer belongs to the thread of its window and lives in that thread's
// state, which only that thread touches. Its WM_TIMER is made when the
// thread looks for a message and the timer is due, as a WM_PAINT is: none
// piles up in the queue, and a stopped timer brings nothing more. A thread
// that has a timer running waits in WinGetMsg only until the timer is due.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "pm/win.h"

namespace pm {

struct MessageFilter;

class ThreadTimers {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the timer (hwnd, id), or starts it again with the new interval
    // when it runs already: due first one interval from now.
    void start(HWND hwnd, ULONG id, std::chrono::milliseconds interval);
    // FALSE when there is no such timer.
    bool stop(HWND hwnd, ULONG id);
    // The timers of windows that are going.
    void stopAll() { timers_.clear(); }

    // The WM_TIMER of the timer that has been due longest among those the
    // filter passes; with remove, that timer is next due one interval from
    // now. FALSE when none is due. The timers of destroyed windows go here.
    bool takeDue(const MessageFilter &filter, QMSG &qmsg, bool remove);
    // When the first of the timers the filter passes is due, if any.
    std::optional<Clock::time_point> nextDue(const MessageFilter &filter) const;

private:
    struct Timer {
        HWND hwnd;
        ULONG id;
        Clock::duration interval;
        Clock::time_point due;
    };
    std::vector<Timer> timers_;
};

}  // namespace pm
