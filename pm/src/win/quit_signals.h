// SIGTERM, SIGINT and SIGHUP as the program's own end.
//
// The thread that creates the process's first message queue is the one
// the program ends from. From then on each of these signals becomes a
// WM_QUIT posted to that thread's queue, so the program ends the way it
// ends when the user closes it: its loop returns, its windows are
// destroyed, its own clean-up runs and exit() removes the channel's socket.
// A second signal while it ends, or a signal when that thread has no
// queue any more, does what the signal does by default: the process is
// killed at once. A signal that is ignored or handled already when the
// first queue is made (nohup, a handler of the program's) is left alone.
#pragma once

#include <memory>

#include "pm/base.h"

namespace pm {

class MessageQueue;

namespace quit_signals {

// Called by WinCreateMsgQueue for every new queue: the first one sets up
// the signals for its thread; later queues of that thread take its place.
void queueCreated(ULONG tid, const std::shared_ptr<MessageQueue> &queue);

}  // namespace quit_signals
}  // namespace pm
