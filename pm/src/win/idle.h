// Whether the whole program is idle: every thread with a queue waits in
// WinGetMsg with nothing pending. The automation channel waits for this.
#pragma once

#include <chrono>

#include "win/queue.h"

namespace pm::idle {

void enterWait(MessageQueue &queue);
void leaveWait(MessageQueue &queue);

// Blocks until the program is idle, or the timeout passes (FALSE).
bool waitUntilIdle(std::chrono::milliseconds timeout);

}  // namespace pm::idle
