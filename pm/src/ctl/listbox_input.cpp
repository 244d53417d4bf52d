// The list box's keys, pointer and scroll messages.
//
// Keys move the selection and scroll it into view; Left and Right scroll
// sideways. A press on a row selects it and takes the focus; holding the
// button and moving drags the selection along. The scroll bars take
// presses on their arrows and track, and drags of their thumbs.
#include <algorithm>

#include "ctl/listbox.h"
#include "win/desktop.h"
#include "win/window.h"

namespace pm::ctl::listbox {

namespace {

// A pointer position from mp1 (window coordinates, y upwards) in the list
// box's top-left coordinates.
struct Point {
    int x, y;
};
Point pointFrom(const ListBox &lb, MPARAM mp1) {
    // The SHORT casts keep the sign, since a captured pointer can be left of or below the window.
    // With cy 100, y 99 becomes 0 (the top row of pixels) and y -5 becomes 104.
    return {(SHORT)SHORT1FROMMP(mp1), lb.cy - 1 - (SHORT)SHORT2FROMMP(mp1)};
}

// The row under y, which may lie above or below the items area.
LONG rowAt(const ListBox &lb, int y) {
    // Tested apart because the division below rounds toward zero: a few pixels above the area
    // would otherwise count as the top row, and dragging upwards would not scroll.
    if (y < lb.content.y) return lb.top() - 1;
    return lb.top() + (y - lb.content.y) / look::kLineHeight;
}

void releaseCapture(HWND hwnd) {
    // Capture held by another window is left alone.
    if (desk::captureWindow() == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

}  // namespace

MRESULT onChar(ListBox &lb, MPARAM mp1, MPARAM mp2) {
    USHORT flags = SHORT1FROMMP(mp1);
    if ((flags & KC_KEYUP) || !(flags & KC_VIRTUALKEY)) return MRFROMLONG(FALSE);
    Damage damage;
    bool handled = true, changed = false, enter = false;
    const LONG n = lb.count(), now = lb.selected, page = std::max(lb.fullRows() - 1, LONG{1});
    // With nothing selected, a step selects the top row.
    const LONG from = now < 0 ? lb.top() : now, step = now < 0 ? 0 : 1;
    LONG target = now;
    switch (SHORT2FROMMP(mp2)) {
    case VK_UP:
        target = from - step;
        break;
    case VK_DOWN:
        target = from + step;
        break;
    case VK_PAGEUP:
        target = from - step * page;
        break;
    case VK_PAGEDOWN:
        target = from + step * page;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = n - 1;
        break;
    case VK_LEFT:
        damage.all = lb.horz.scrollBy(-kHorzStep);
        break;
    case VK_RIGHT:
        damage.all = lb.horz.scrollBy(kHorzStep);
        break;
    case VK_ENTER:
    case VK_NEWLINE:
        enter = true;
        break;
    default:
        handled = false;
        break;
    }
    if (n > 0 && target != now) changed = setSelection(lb, std::clamp(target, LONG{0}, n - 1), damage);
    invalidate(lb, damage);
    if (changed) notify(lb, LN_SELECT);
    if (enter) notify(lb, LN_ENTER);
    return MRFROMLONG(handled ? TRUE : FALSE);
}

MRESULT onButton(ListBox &lb, ULONG msg, MPARAM mp1) {
    if (msg == WM_BUTTON1UP) {
        lb.tracking = Tracking::None;
        lb.vert.release();
        lb.horz.release();
        releaseCapture(lb.hwnd);
        return MRFROMLONG(TRUE);
    }
    if (desk::focusWindow() != lb.hwnd) desk::setFocus(lb.hwnd);
    Damage damage;
    bool changed = false, enter = false, capture = false;
    Point p = pointFrom(lb, mp1);
    lb.tracking = Tracking::None;
    if (lb.vertShown && lb.vert.contains(p.x, p.y)) {
        damage.all = lb.vert.press(p.x, p.y, 1);
        if (lb.vert.holding()) lb.tracking = Tracking::VertBar;
    } else if (lb.horzShown && lb.horz.contains(p.x, p.y)) {
        damage.all = lb.horz.press(p.x, p.y, kHorzStep);
        if (lb.horz.holding()) lb.tracking = Tracking::HorzBar;
    } else if (lb.content.contains(p.x, p.y)) {
        LONG row = rowAt(lb, p.y);
        if (row < lb.count()) {
            changed = setSelection(lb, row, damage);
            enter = msg == WM_BUTTON1DBLCLK;
        }
        lb.tracking = Tracking::Items;
    }
    capture = lb.tracking != Tracking::None;
    if (capture) WinSetCapture(HWND_DESKTOP, lb.hwnd);
    invalidate(lb, damage);
    if (changed) notify(lb, LN_SELECT);
    if (enter) notify(lb, LN_ENTER);
    return MRFROMLONG(TRUE);
}

MRESULT onMouseMove(ListBox &lb, MPARAM mp1) {
    Damage damage;
    bool changed = false;
    Point p = pointFrom(lb, mp1);
    switch (lb.tracking) {
    case Tracking::None:
        return MRFROMLONG(FALSE);
    case Tracking::VertBar:
        damage.all = lb.vert.drag(p.x, p.y);
        break;
    case Tracking::HorzBar:
        damage.all = lb.horz.drag(p.x, p.y);
        break;
    case Tracking::Items:
        if (lb.count() > 0) changed = setSelection(lb, std::clamp(rowAt(lb, p.y), LONG{0}, lb.count() - 1), damage);
        break;
    }
    invalidate(lb, damage);
    if (changed) notify(lb, LN_SELECT);
    return MRFROMLONG(TRUE);
}

MRESULT onScroll(ListBox &lb, ULONG msg, MPARAM mp2) {
    bool vertical = msg == WM_VSCROLL;
    ScrollBar &bar = vertical ? lb.vert : lb.horz;
    if (bar.scrollAsAsked(mp2, vertical ? 1 : kHorzStep)) invalidate(lb, Damage{.all = true});
    return MRFROMLONG(0);
}

}  // namespace pm::ctl::listbox
