// WinInitialize, the front door of the layer: a thread's first call opens
// the display, starts the automation channel, gives the message trace the
// drag's describers and the message box the drag's letting go, registers
// the system's window classes, each by a direct call into its floor, and
// then makes the thread's anchor block.
#include "auto/automation.h"
#include "core/error.h"
#include "core/fault.h"
#include "ctl/classes.h"
#include "ctl/msgbox.h"
#include "drg/drag.h"
#include "drg/trace_params.h"
#include "front/display_choice.h"
#include "win/anchor.h"
#include "win/desktop.h"
#include "win/quit_signals.h"
#include "win/thread_state.h"

using namespace pm;

/* Starts the calling thread's use of the window services. A thread that
 * has already done so gets its anchor block again. */
extern "C" HAB WinInitialize(ULONG) {
    fault::programThreadStarts();
    PM_WIN_FAULT_POINT("WinInitialize", NULLHANDLE);
    ThreadState &self = currentThread();
    if (self.hab) return self.hab;
    quit_signals::threadInitialized(self.tid);
    if (!desk::openDisplay(front::openChosenBackend)) return fail(PMERR_NO_DISPLAY, NULLHANDLE);
    automation::startFromEnvironment();
    drg::installTraceDescribers();
    ctl::msgbox::setOpeningHook(drg::messageBoxOpens);
    ctl::registerSystemClasses();
    return createAnchor(self);
}
