// A program of its own for the browser tests: one top-level window,
// painted in one colour, that answers keys typed into it
//
//   b  rings the bell (WinAlarm)
//   t  changes its title to one with markup and accents in it
//   q  ends the program
//
// so that the bell and titles can be seen to reach the page.
#include <pm/ctl.h>
#include <pm/win.h>

#include "desk/desktop.h"

namespace {

const char kClass[] = "WebProbe";
const char kTitle[] = "<b>Probe</b> & ünïcode";

MRESULT probeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_PAINT: {
        pm::desk::Paint paint;
        if (pm::desk::beginPaint(hwnd, paint)) {
            cairo_set_source_rgb(paint.cr, 0.2, 0.6, 0.3);
            cairo_paint(paint.cr);
            pm::desk::endPaint(paint);
        }
        return nullptr;
    }
    case WM_CHAR: {
        USHORT flags = SHORT1FROMMP(mp1);
        if (!(flags & KC_CHAR) || (flags & KC_KEYUP)) return nullptr;
        switch (SHORT1FROMMP(mp2)) {
        case 'b':
            WinAlarm(HWND_DESKTOP, WA_WARNING);
            break;
        case 't':
            WinSetWindowText(hwnd, kTitle);
            break;
        case 'q':
            WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
            break;
        }
        return (MRESULT)TRUE;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

int main() {
    HAB hab = WinInitialize(0);
    if (!hab) return 2;
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    if (!hmq || !WinRegisterClass(hab, kClass, probeProc, 0, 0)) return 3;
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, kClass, "Probe", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    if (!hwnd || !WinSetWindowPos(hwnd, HWND_TOP, 100, 100, 300, 200,
                                  SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE))
        return 4;
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
