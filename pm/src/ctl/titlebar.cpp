// The title bar (WC_TITLEBAR): shows its frame's text, in the active
// colours while the frame is active; dragging it moves the frame, a
// double-click maximizes or restores it.
#include "core/fault.h"
#include "ctl/frame.h"
#include "ctl/classes.h"
#include "ctl/look.h"
#include "win/desktop.h"
#include "win/window.h"

namespace pm::ctl {

namespace {

void paint(HWND hwnd) {
    desk::Paint p;
    if (!desk::beginPaint(hwnd, p)) return;
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    bool active = frameIsActive(frame);
    look::fill(p.cr, 0, 0, p.cx, p.cy, active ? look::kActiveTitle : look::kInactiveTitle);
    char title[512];
    WinQueryWindowText(frame, sizeof title, title);
    look::setColour(p.cr, look::kTitleText);
    look::selectFont(p.cr, true);
    // Long work under way shows after the title, as it does in the task list.
    std::string shown = text::shown(title).str();
    if (std::string progress = desk::progressOf(frame); !progress.empty()) shown += " \u2014 " + progress;
    look::drawTextCentred(p.cr, 4, 0, p.cx - 8, p.cy, text::shown(shown));
    desk::endPaint(p);
}

MRESULT titleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    switch (msg) {
    case WM_PAINT:
        paint(hwnd);
        return nullptr;
    case WM_BUTTON1DOWN:
        if (!(WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED)) beginTrack(frame, 0);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK: {
        bool maximized = WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED;
        WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(maximized ? SC_RESTORE : SC_MAXIMIZE),
                   MPFROM2SHORT(CMDSRC_OTHER, TRUE));
        return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP:
        endTrack(frame);
        return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void registerTitleBarClass() {
    registerClass(std::make_shared<const WindowClass>(WindowClass{WC_TITLEBAR, titleBarProc, 0, 0}));
    registerMinMaxClass();
    registerIconClass();
}

}  // namespace pm::ctl
