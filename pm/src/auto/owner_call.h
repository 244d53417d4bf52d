// Running layer work on the thread that owns a window, from the channel's
// thread.
//
// The channel's thread has no message queue, on purpose: a queue would
// count as one of the program's threads in "stats" and, never waiting in
// WinGetMsg, would keep "idle" from ever being true. Work that must run on
// a thread with a queue (activating a window sends WM_ACTIVATE and
// WM_SETFOCUS) therefore goes to the window's own thread as a sent
// message, the way the layer marshals any change to another thread's
// windows, and the reply comes back to a private mailbox.
#pragma once

#include <functional>

#include "win/window.h"

namespace pm::automation {

// Runs work on the thread of window's queue, which answers it like a sent
// message (inside WinGetMsg, or inside a WinSendMsg of its own that is
// waiting), and waits for it. FALSE when that thread's queue is gone, or
// goes before it answers.
bool callOnOwnerThread(const Window &window, std::function<MRESULT()> work, MRESULT &result);

}  // namespace pm::automation
