// A program of its own for the browser tests: one top-level window,
// painted in one colour, that answers keys typed into it
//
//   b  rings the bell (WinAlarm)
//   t  changes its title to one with markup and accents in it
//   q  ends the program
//   h  stops taking input for three seconds (a thread at long work)
//
// A move with button 2 held starts a drag (DrgDrag) of one image; the
// window's right half admits it, the left half refuses, and the title
// says how it ended ("dropped at X,Y" or "not dropped").
//
// It shows the pointer input it gets in its title ("button 2 down at
// 10,20", "wheel up", "button 1 double-click"), so that the bell, titles
// and every kind of input can be seen to go through the page; and a new
// screen size when the display tells it ("screen 800x500").
#include <pm/ctl.h>
#include <pm/dos.h>
#include <pm/drg.h>
#include <pm/win.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "win/desktop.h"

namespace {

const char kClass[] = "WebProbe";
const char kTitle[] = "<b>Probe</b> & ünïcode";
const LONG kLeft = 100, kWidth = 300;  // where the window is on the screen
bool pressed = false;                  // button 2 is down and no drag began yet

void showInput(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    char text[64];
    if (msg == WM_VSCROLL) {
        std::snprintf(text, sizeof text, "wheel %s", SHORT2FROMMP(mp2) == SB_LINEUP ? "up" : "down");
    } else {
        int button = (int)(msg - WM_BUTTON1DOWN) / 3 + 1, kind = (int)(msg - WM_BUTTON1DOWN) % 3;
        std::snprintf(text, sizeof text, "button %d %s at %d,%d", button,
                      kind == 0   ? "down"
                      : kind == 1 ? "up"
                                  : "double-click",
                      (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1));
    }
    WinSetWindowText(hwnd, text);
}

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
    case WM_BUTTON2DOWN:
        pressed = true;
        showInput(hwnd, msg, mp1, mp2);
        return (MRESULT)TRUE;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK:
    case WM_VSCROLL:
        if (msg == WM_BUTTON2UP) pressed = false;
        showInput(hwnd, msg, mp1, mp2);
        return (MRESULT)TRUE;
    case WM_MOUSEMOVE: {
        if (!pressed) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        pressed = false;
        PDRAGINFO info = DrgAllocDraginfo(1);
        DRAGIMAGE image{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 0, 0};
        HWND target = info ? DrgDrag(hwnd, info, &image, 1, VK_ENDDRAG, nullptr) : 0;
        if (!target) WinSetWindowText(hwnd, "not dropped");
        if (info) DrgFreeDraginfo(info);
        return (MRESULT)TRUE;
    }
    case DM_DRAGOVER: {
        LONG x = (SHORT)SHORT1FROMMP(mp2);
        return MRFROM2SHORT(x >= kLeft + kWidth / 2 ? DOR_DROP : DOR_NODROP, 0);
    }
    case DM_DROP: {
        PDRAGINFO info = (PDRAGINFO)mp1;
        char text[64];
        std::snprintf(text, sizeof text, "dropped at %d,%d", info->xDrop, info->yDrop);
        WinSetWindowText(hwnd, text);
        DrgFreeDraginfo(info);
        return nullptr;
    }
    case WM_SYSVALUECHANGED: {
        char text[64];
        std::snprintf(text, sizeof text, "screen %dx%d", (int)WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                      (int)WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
        WinSetWindowText(hwnd, text);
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
        case 'h':
            std::this_thread::sleep_for(std::chrono::seconds(3));
            WinSetWindowText(hwnd, "awake");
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
    HWND hwnd =
        WinCreateWindow(HWND_DESKTOP, kClass, "Probe", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    if (!hwnd || !WinSetWindowPos(hwnd, HWND_TOP, kLeft, 100, kWidth, 200,
                                  SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE))
        return 4;
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
