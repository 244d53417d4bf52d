// A frame's minimize and maximize buttons; the maximize button restores a
// maximized frame.
#include "core/fault.h"
#include "ctl/frame.h"
#include "ctl/look.h"
#include "win/desktop.h"
#include "win/window.h"

namespace pm::ctl {

namespace {

// Which button is at x: kMinButton, kMaxButton or 0.
ULONG buttonAt(HWND hwnd, LONG x) {
    // Buttons that are present fill the slots from the left, each kTitleHeight wide: with both
    // styles set slot 0 minimizes and slot 1 maximizes, but with kMaxButton alone slot 0
    // maximizes. An x past the last slot gives 0.
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    ULONG order[2];
    int n = 0;
    if (style & kMinButton) order[n++] = kMinButton;
    if (style & kMaxButton) order[n++] = kMaxButton;
    int i = (int)(x / kTitleHeight);
    return i >= 0 && i < n ? order[i] : 0;
}

// Draws the same slots that buttonAt reads, in the same order and width; change one without the
// other and clicks land on the wrong button.
void paint(HWND hwnd) {
    desk::Paint p;
    if (!desk::beginPaint(hwnd, p)) return;
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    bool maximized = WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED;
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    look::fill(p.cr, 0, 0, p.cx, p.cy, frameIsActive(frame) ? look::kActiveTitle : look::kInactiveTitle);
    int x = 0;
    // Draws one button in the current slot and moves x on to the next, so a style with a single
    // button leaves no gap before it.
    auto button = [&](ULONG which) {
        look::fill(p.cr, x + 2, 2, kTitleHeight - 4, kTitleHeight - 4, look::kDialog);
        look::frame(p.cr, x + 2, 2, kTitleHeight - 4, kTitleHeight - 4, look::kBorder);
        look::setColour(p.cr, look::kWindowText);
        if (which == kMinButton) {
            cairo_rectangle(p.cr, x + 7, kTitleHeight - 9, kTitleHeight - 14, 2);
            cairo_fill(p.cr);
        } else if (maximized) {
            // Two outlines, shifted by 2 across and 2 down, stand for restoring.
            look::frame(p.cr, x + 8, 8, kTitleHeight - 14, kTitleHeight - 14, look::kWindowText);
            look::frame(p.cr, x + 6, 10, kTitleHeight - 14, kTitleHeight - 14, look::kWindowText);
        } else {
            look::frame(p.cr, x + 6, 6, kTitleHeight - 12, kTitleHeight - 12, look::kWindowText);
        }
        x += kTitleHeight;
    };
    if (style & kMinButton) button(kMinButton);
    if (style & kMaxButton) button(kMaxButton);
    desk::endPaint(p);
}

MRESULT minMaxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    switch (msg) {
    case WM_PAINT:
        paint(hwnd);
        return nullptr;
    case WM_BUTTON1UP: {
        HWND frame = WinQueryWindow(hwnd, QW_PARENT);
        bool maximized = WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED;
        // The coordinate is signed; the cast keeps a point left of the window negative.
        ULONG which = buttonAt(hwnd, (SHORT)SHORT1FROMMP(mp1));
        USHORT cmd = which == kMinButton ? SC_MINIMIZE : maximized ? SC_RESTORE : SC_MAXIMIZE;
        // A release beside the buttons leaves which at 0, and the cmd worked out above is then
        // dropped.
        if (which) WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        return MRFROMLONG(TRUE);
    }
    // Claimed here so that they do not reach WinDefWindowProc; the command goes out on release.
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_MOUSEMOVE:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void registerMinMaxClass() {
    registerClass(std::make_shared<const WindowClass>(WindowClass{kMinMaxClass, minMaxProc, 0, 0}));
}

}  // namespace pm::ctl
