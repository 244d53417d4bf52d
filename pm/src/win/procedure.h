// Calling a window procedure, and sending within the layer.
#pragma once

#include "win/trace.h"
#include "win/window.h"

namespace pm {

struct ThreadState;

// How a message reaches a window procedure: sent (from this thread or
// another) or dispatched from the queue (posted, or a WM_PAINT due). The
// trace names it "send" or "dispatch".
enum class CallKind { Send, Dispatch };

// Calls the window's procedure on this (its owner's) thread and traces the
// call as kind. A message another thread sent passes errorForCaller, which
// receives what the procedure passed to setErrorForCaller (0 if nothing),
// and the origin the sender's thread took for the trace (else it is taken
// here).
MRESULT callProcedure(Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind = CallKind::Send,
                      USHORT *errorForCaller = nullptr, const trace::Origin *origin = nullptr);
// The same for a caller that has this thread's state at hand already.
MRESULT callProcedure(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind = CallKind::Send,
                      USHORT *errorForCaller = nullptr, const trace::Origin *origin = nullptr);

// For a window procedure that fails a message: the error goes to whoever
// sent it. A sender on this thread finds it in its WinGetLastError at once;
// one on another thread finds it there after the reply, and this thread's
// own last error stays as it was.
void setErrorForCaller(USHORT code);

// Sends without the public entry's fault point; what the layer's own code
// uses.
MRESULT sendMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace pm
