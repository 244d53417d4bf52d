// Calling a window procedure on its own thread, for a caller that has the
// thread's state at hand already (a send within the thread, the answer to
// another thread's send, a dispatch). Inline: a send within the thread
// costs about a dozen nanoseconds, and a call into another file for this
// took an eighth of them (the list box takes a million lines one send
// each).
#pragma once

#include <utility>

#include "core/fault.h"
#include "win/trace.h"
#include "win/thread_state.h"
#include "win/window.h"

namespace pm {

namespace detail {

// The call itself: the thread's notes of the procedure running now are
// set for it and put back afterwards.
inline MRESULT runProcedure(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
                            USHORT *errorForCaller) {
    PFNWP proc = w.proc.load(std::memory_order_acquire);
    HWND outerWindow = std::exchange(self.procedureWindow, w.hwnd);
    // Each procedure on the stack has its own error for its caller.
    USHORT outerError = std::exchange(self.errorForCaller, 0);
    bool outerCaller = std::exchange(self.callerIsOtherThread, errorForCaller != nullptr);
    bool outerDispatched = std::exchange(self.procedureDispatched, kind == CallKind::Dispatch);
    ++self.nesting;
    MRESULT result;
    {
        fault::ProgramCall program;
        result = proc(w.hwnd, msg, mp1, mp2);
    }
    --self.nesting;
    self.procedureWindow = outerWindow;
    USHORT mine = std::exchange(self.errorForCaller, outerError);
    self.callerIsOtherThread = outerCaller;
    self.procedureDispatched = outerDispatched;
    if (errorForCaller) *errorForCaller = mine;
    return result;
}

// The trace's record of a call; origin null when the trace was off as the
// message left. Out of line (window.cpp), as is the whole of a call while
// the trace is on, so that the usual call carries nothing of it.
void traceCall(const ThreadState &self, const Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
               const trace::Origin *origin, MRESULT result);
// A call while the trace is on, for a message whose origin is taken here.
MRESULT callTraced(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind,
                   USHORT *errorForCaller);

}  // namespace detail

// callProcedure (window.h) for a caller that has this thread's state.
inline MRESULT callProcedure(ThreadState &self, Window &w, ULONG msg, MPARAM mp1, MPARAM mp2,
                             CallKind kind = CallKind::Send, USHORT *errorForCaller = nullptr,
                             const trace::Origin *origin = nullptr) {
    if (!origin && trace::enabled()) [[unlikely]]
        return detail::callTraced(self, w, msg, mp1, mp2, kind, errorForCaller);
    MRESULT result = detail::runProcedure(self, w, msg, mp1, mp2, kind, errorForCaller);
    if (trace::enabled()) [[unlikely]]
        detail::traceCall(self, w, msg, mp1, mp2, kind, origin, result);
    return result;
}

}  // namespace pm
