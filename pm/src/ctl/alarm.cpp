// WinAlarm: the display's bell, counted for tests and the automation
// channel.
#include "core/error.h"
#include "core/fault.h"
#include "core/stats.h"
#include "win/desktop.h"
#include "pm/ctl.h"

using namespace pm;

/* Sounds the alarm of type rgfType (WA_WARNING, WA_NOTE or WA_ERROR) on
 * the display's bell. FALSE with PMERR_INVALID_PARAMETER for another type. */
extern "C" BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType) {
    PM_WIN_FAULT_POINT("WinAlarm", FALSE);
    if (hwndDesktop != HWND_DESKTOP && hwndDesktop != NULLHANDLE) return fail(PMERR_INVALID_HWND, FALSE);
    if (rgfType != WA_WARNING && rgfType != WA_NOTE && rgfType != WA_ERROR) return fail(PMERR_INVALID_PARAMETER, FALSE);
    stats::alarms.fetch_add(1, std::memory_order_relaxed);
    if (disp::Backend *b = desk::backend()) b->bell();
    return TRUE;
}
