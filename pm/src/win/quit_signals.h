// SIGTERM, SIGINT and SIGHUP as the program's own end.
//
// The first thread that initialises the window services is the one the
// program ends from. From then on each of these signals becomes a WM_QUIT
// posted to that thread's message queue, so the program ends the way it
// ends when the user closes it: its loop returns, its windows are
// destroyed, its own clean-up runs and exit() removes the channel's socket.
// A second signal while it ends, or a signal when that thread has no
// queue, does what the signal does by default: the process is killed at
// once. When that thread has not taken the WM_QUIT and called WinTerminate
// within a bound (pm::kOwnerAnswerBound) after the first one, a thread of
// the program does not answer: the process ends then with quick_exit,
// which runs only what was registered with at_quick_exit, and exit code
// 128 plus the signal's number. A signal that is ignored or handled already at that first
// initialisation (nohup, a handler of the program's) is left alone.
//
// The signals are blocked in that thread, and so in the threads it starts:
// a thread of the layer's own takes them with sigwaitinfo, so that no
// handler runs at some arbitrary point of a thread (the thread sanitizer
// runs a handler only when its thread next calls into the C library, and
// a signal that the kernel gave to a thread asleep in a wait it does not
// see was never taken while a message box was up). A thread that was running before and does not block them has a
// handler that passes each on to that thread. A child made with fork gets
// the default actions back, unblocked; one started with posix_spawn or
// system() inherits the blocked mask unless it is given one of its own.
#pragma once

#include <memory>

#include "pm/base.h"

namespace pm {

class MessageQueue;

namespace quit_signals {

// Called by WinInitialize for every thread that begins to use the window
// services: the first one sets up the signals for itself.
void threadInitialized(ULONG tid);

// Called by WinTerminate: once that first thread has ended its use of the
// window services, the program's end is no longer bounded.
void threadTerminated(ULONG tid);

// Called by WinCreateMsgQueue for every new queue: a queue of that first
// thread is the one the WM_QUIT goes to.
void queueCreated(ULONG tid, const std::shared_ptr<MessageQueue> &queue);

}  // namespace quit_signals
}  // namespace pm
