// What the layer keeps for each thread that calls it.
#pragma once

#include <memory>

#include "win/queue.h"
#include "win/timer.h"

namespace pm {

struct ThreadState {
    ThreadState();
    ~ThreadState();

    ULONG tid;  // the layer's number for this thread, from 1
    HAB hab = 0;
    std::shared_ptr<MessageQueue> queue;
    int nesting = 0;           // window procedures active on this thread's stack
    int inSendFrom = 0;        // of those, ones answering another thread's send
    HWND procedureWindow = 0;  // the window of the innermost of them, 0 when none
    POINTL lastMsgPos{0, 0};   // screen position of the last message taken
    ULONG buttonsDown = 0;     // 1 << button for each button held, as the input taken so far says
    // The top-level window a modal loop of this thread runs for (a message
    // box), or 0. While set, a press on another top-level window of this
    // thread does not activate it, and WinGetMsg and WinPeekMsg drop the
    // input of every window outside it.
    HWND modal = 0;
    // The procedure running now: whether another thread sent it its message,
    // and the error it has for that thread (see setErrorForCaller).
    bool callerIsOtherThread = false;
    USHORT errorForCaller = 0;
    // Whether the procedure running now got its message from the queue
    // through WinDispatchMsg (posted, or a WM_PAINT due) rather than from
    // a send; what a test's recording procedure notes of each message.
    bool procedureDispatched = false;
    ThreadTimers timers;  // WinStartTimer's, of this thread's windows
};

// The calling thread's state, made on first use.
inline ThreadState &currentThread() {
    thread_local ThreadState state;
    return state;
}

// Releases the calling thread's queue and its windows. withMessages: the
// windows get WM_DESTROY (WinDestroyMsgQueue); otherwise they are dropped
// silently (the thread is ending).
void destroyThreadQueue(ThreadState &self, bool withMessages);

}  // namespace pm
