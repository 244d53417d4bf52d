// Whether the whole program is idle: every thread with a queue waits in
// WinGetMsg with nothing pending. The automation channel waits for this.
#pragma once

#include <chrono>

#include "win/queue.h"

namespace pm::idle {

void enterWait(MessageQueue &queue);
void leaveWait(MessageQueue &queue);

// A queue has been created, or destroyed (the threads left may all be
// idle now), on the calling thread.
void queueBegins();
void queueEnds();

// Threads of _beginthread: while one runs without a queue (before it has
// made one, or after it has destroyed it) the program is not idle, since
// that thread may still do what a test waits for (report a failure on
// standard error, write a file, make its queue). runtimeThreadStarting
// comes from the starter, before the thread exists (runtimeThreadNotStarted
// when it could not be made); runtimeThreadBegins and runtimeThreadEnds
// from the thread itself, first and last.
void runtimeThreadStarting();
void runtimeThreadNotStarted();
void runtimeThreadBegins();
void runtimeThreadEnds();

// A modal drag begins or ends. While one runs the program is not idle,
// since the drag waits for more input before it is done.
void dragBegins();
void dragEnds();

// Blocks until the program is idle, or the timeout passes (FALSE). With
// duringDrag, a drag that waits for input counts as idle as well: the
// program has taken every input so far.
bool waitUntilIdle(std::chrono::milliseconds timeout, bool duringDrag = false);

// Blocks until no drag runs, or the timeout passes (FALSE).
bool waitUntilNoDrag(std::chrono::milliseconds timeout);

// A queue's owner has handled input (MessageQueue counts it).
void inputHandled();

// Blocks until every thread has handled the input posted to it before the
// call, or the timeout passes (FALSE): what that input changed (a capture
// taken or released, a window raised) is in place then. Input posted
// after the call, and work that is not input, are not waited for.
bool waitUntilInputHandled(std::chrono::milliseconds timeout);

}  // namespace pm::idle
