// The message box's window (WC_MSGBOX): its title bar, text and buttons,
// the pointer and keys that choose a button, and moving it by its title
// bar.
//
// A button is chosen by pressing and releasing the mouse on it, by Enter
// (the default button), Escape (Cancel, or the only button) and Space (the
// focused button; Tab and the arrow keys move the focus). Choosing sets the
// box's result, which WinMessageBox's loop returns.
#include "core/error.h"
#include "core/fault.h"
#include "ctl/classes.h"
#include "ctl/text.h"
#include "ctl/look.h"
#include "ctl/msgbox.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/control_data.h"

namespace pm::ctl::msgbox {

namespace {

// Sets the result. The loop looks at it after each message it dispatches;
// a result set anywhere else (the box destroyed by another thread, say)
// needs a message to wake the loop.
void choose(MsgBox &box, ULONG id) {
    // The first answer stands: the MBID_ERROR that WM_DESTROY brings later cannot replace a chosen
    // button.
    if (box.result) return;
    box.result = id;
    // While the loop dispatches, it tests the result on its next round anyway. Otherwise it may be
    // waiting inside WinGetMsg, and the empty message makes that call return.
    if (!box.loopDispatching)
        if (auto queue = currentThread().queue) queue->post(QMSG{NULLHANDLE, WM_NULL, nullptr, nullptr, 0, {0, 0}, 0});
}

void repaint(HWND hwnd) {
    if (std::shared_ptr<Window> w = windowTable().find(hwnd)) desk::invalidate(w, nullptr, false);
}

struct Point {
    int x, y;
};
// Turns the message's PM position, counted from the box's lower-left corner, into the top-left
// coordinates of the button rectangles. In a box 120 high, y 0 becomes 119 and y 119 becomes 0.
// The casts keep the sign, since with the capture held the pointer can be outside the box.
Point pointFrom(const MsgBox &box, MPARAM mp1) {
    return {(SHORT)SHORT1FROMMP(mp1), box.cy - 1 - (SHORT)SHORT2FROMMP(mp1)};
}

void drawButton(cairo_t *cr, const MsgBox &box, size_t i) {
    const Button &b = box.buttons[i];
    const Box &r = b.box;
    // The button looks pressed only while the pointer is over it, which is also when a release
    // would choose it.
    bool down = box.held == (int)i && box.heldInside;
    look::fill(cr, r.x, r.y, r.width, r.height, down ? look::kScrollThumb : look::kWindow);
    look::frame(cr, r.x, r.y, r.width, r.height, look::kBorder);
    // A second frame just inside the first marks the button that Enter chooses.
    if (i == box.defaultButton) look::frame(cr, r.x + 1, r.y + 1, r.width - 2, r.height - 2, look::kBorder);
    if (i == box.focusButton && box.active) {
        static const double dash[] = {1.0, 1.0};
        cairo_set_dash(cr, dash, 2, 0);
        look::frame(cr, r.x + 3, r.y + 3, r.width - 6, r.height - 6, look::kWindowText);
        // Back to solid lines, or the frames drawn after this one would be dotted too.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    look::setColour(cr, look::kWindowText);
    look::drawTextCentred(cr, r.x, r.y, r.width, r.height, text::shown(b.label));
}

MRESULT paint(MsgBox &box) {
    desk::Paint p;
    if (!desk::beginPaint(box.hwnd, p)) return MRFROMLONG(0);
    cairo_t *cr = p.cr;
    look::fill(cr, 0, 0, box.cx, box.cy, look::kDialog);
    look::frame(cr, 0, 0, box.cx, box.cy, look::kBorder);
    // The title bar, drawn as a frame draws its own.
    look::fill(cr, kBorder, kBorder, box.cx - 2 * kBorder, kTitleHeight,
               box.active ? look::kActiveTitle : look::kInactiveTitle);
    look::selectFont(cr, true);
    look::setColour(cr, look::kTitleText);
    look::drawTextCentred(cr, kBorder + kMargin, kBorder, box.cx - 2 * (kBorder + kMargin), kTitleHeight,
                          text::shown(box.caption));
    // The text, above the buttons; a text too long for the screen is cut
    // off at the bottom.
    look::selectFont(cr);
    look::setColour(cr, look::kWindowText);
    // In a box 120 high the text runs from 1 + 20 + 12 = 33 to 120 - 1 - 12 - 24 = 83.
    int textTop = kBorder + kTitleHeight + kMargin, textBottom = box.cy - kBorder - kMargin - kButtonHeight;
    cairo_save(cr);
    // The clip cuts a last line that only partly fits, and max keeps the height from going
    // negative in a very low box. The save and restore around it leave the buttons unclipped.
    cairo_rectangle(cr, kBorder, textTop, box.cx - 2 * kBorder, std::max(textBottom - textTop, 0));
    cairo_clip(cr);
    for (size_t i = 0; i < box.lines.size(); ++i) {
        int y = textTop + (int)i * look::kLineHeight;
        if (y >= textBottom) break;
        for (const text::Run &run : text::layout(box.lines[i]))
            look::drawText(cr, kBorder + kMargin + run.x, y, run.text);
    }
    cairo_restore(cr);
    for (size_t i = 0; i < box.buttons.size(); ++i) drawButton(cr, box, i);
    desk::endPaint(p);
    return MRFROMLONG(0);
}

// A press only arms the box: it holds a button or starts a move, never both, and onButtonUp
// decides what comes of it.
MRESULT onButtonDown(MsgBox &box, MPARAM mp1) {
    bool capture = false;
    Point pt = pointFrom(box, mp1);
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        if (!box.buttons[i].box.contains(pt.x, pt.y)) continue;
        box.held = (int)i;
        box.heldInside = true;
        box.focusButton = i;
        capture = true;
    }
    if (!capture && (box.style & MB_MOVEABLE) && pt.y >= kBorder && pt.y < kBorder + kTitleHeight) {
        SWP swp;
        if (WinQueryWindowPos(box.hwnd, &swp)) {
            box.moving = true;
            // The screen position that runModal noted, not mp1: mp1 is relative to the box, which
            // itself moves during the drag.
            box.moveFrom = box.pointer;
            box.boxFrom = {swp.x, swp.y};
            capture = true;
        }
    }
    if (capture) {
        // With the capture, moves and the release still come here once the pointer has left the
        // box.
        WinSetCapture(HWND_DESKTOP, box.hwnd);
        repaint(box.hwnd);
    }
    return MRFROMLONG(TRUE);
}

MRESULT onMouseMove(MsgBox &box, MPARAM mp1) {
    bool redraw = false;
    std::optional<POINTL> moveTo;
    if (box.held >= 0) {
        Point pt = pointFrom(box, mp1);
        bool inside = box.buttons[box.held].box.contains(pt.x, pt.y);
        // Only crossing the button's edge changes its look, so other moves cost no painting.
        redraw = inside != box.heldInside;
        box.heldInside = inside;
    } else if (box.moving) {
        // Reckoned from the start of the move, so no error adds up over many steps. A box at (200,
        // 300) grabbed at (250, 410), with the pointer now at (260, 405), goes to (210, 295).
        moveTo = POINTL{box.boxFrom.x + box.pointer.x - box.moveFrom.x, box.boxFrom.y + box.pointer.y - box.moveFrom.y};
    }
    if (redraw) repaint(box.hwnd);
    if (moveTo) WinSetWindowPos(box.hwnd, NULLHANDLE, moveTo->x, moveTo->y, 0, 0, SWP_MOVE);
    return MRFROMLONG(TRUE);
}

// Chooses the held button if the pointer is still over it; a release elsewhere abandons the press.
// The box outlives the choice, as choose merely sets the result, so the state can still be cleared
// below.
MRESULT onButtonUp(MsgBox &box, MPARAM mp1) {
    bool wasHolding;
    // Noted before the fields are reset, to tell whether a press here took the capture.
    wasHolding = box.held >= 0 || box.moving;
    if (box.held >= 0) {
        Point pt = pointFrom(box, mp1);
        const Button &b = box.buttons[box.held];
        if (b.box.contains(pt.x, pt.y)) choose(box, b.id);
    }
    box.held = -1;
    box.heldInside = false;
    box.moving = false;
    if (wasHolding) {
        // Lets go only of its own capture; another window may have taken it meanwhile.
        if (desk::captureWindow() == box.hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        repaint(box.hwnd);
    }
    return MRFROMLONG(TRUE);
}

MRESULT onChar(MsgBox &box, MPARAM mp1, MPARAM mp2) {
    USHORT flags = SHORT1FROMMP(mp1);
    if (flags & KC_KEYUP) return MRFROMLONG(FALSE);
    // A key may come as a virtual key, a character or both. The part whose flag is missing stays
    // 0, which matches none of the tests below.
    USHORT vk = (flags & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
    USHORT ch = (flags & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
    bool handled = true, moved = false;
    size_t n = box.buttons.size();
    // The focus steps below divide by n, and the choices index the buttons.
    if (n == 0) return MRFROMLONG(FALSE);
    if (vk == VK_ENTER || vk == VK_NEWLINE || ch == '\r') {
        choose(box, box.buttons[box.defaultButton].id);
    } else if (vk == VK_ESC || ch == 0x1B) {
        choose(box, box.dismissal());
    } else if (vk == VK_SPACE || ch == ' ') {
        choose(box, box.buttons[box.focusButton].id);
    } else if (vk == VK_TAB || vk == VK_RIGHT || vk == VK_DOWN) {
        box.focusButton = (box.focusButton + 1) % n;
        moved = true;
    } else if (vk == VK_BACKTAB || vk == VK_LEFT || vk == VK_UP) {
        // Adding n first keeps the unsigned index from going below zero: with three buttons, 0
        // becomes (0 + 3 - 1) % 3 = 2, the last one.
        box.focusButton = (box.focusButton + n - 1) % n;
        moved = true;
    } else {
        handled = false;
    }
    if (moved) repaint(box.hwnd);
    return MRFROMLONG(handled ? TRUE : FALSE);
}

// Ties the MsgBox to its new window. ctlData is the address of WinMessageBox's own shared_ptr,
// which is alive throughout WinCreateWindow. Returning TRUE refuses the creation, and
// WinMessageBox then returns MBID_ERROR.
MRESULT create(HWND hwnd, void *ctlData) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    auto *box = static_cast<std::shared_ptr<MsgBox> *>(ctlData);
    if (!w || !box || !*box) return MRFROMLONG(TRUE);
    (*box)->hwnd = hwnd;
    setControl(*w, *box);
    {
        // The flag and the reordering that puts it into effect happen under one hold of the tree's
        // lock, so no other thread holding it sees one without the other.
        std::lock_guard lock(treeMutex());
        w->keepAbove = true;
        desk::keepLayersLocked(desktopRoot()->children);
    }
    return MRFROMLONG(FALSE);
}

MRESULT msgBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    // Must come before the lookup: until create has run, find has no box for this window.
    if (msg == WM_CREATE) return create(hwnd, mp1);
    // This reference keeps the box alive until the handler returns, even if the window is
    // destroyed during it.
    std::shared_ptr<MsgBox> box = find(hwnd);
    if (!box) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        return paint(*box);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
        return onButtonDown(*box, mp1);
    case WM_BUTTON1UP:
        return onButtonUp(*box, mp1);
    case WM_MOUSEMOVE:
        return onMouseMove(*box, mp1);
    case WM_CHAR:
        return onChar(*box, mp1, mp2);
    case WM_ACTIVATE: {
        // Selects the title bar's colour and whether the focus frame shows; the repaint follows
        // after the switch.
        box->active = SHORT1FROMMP(mp1) != 0;
        break;
    }
    case WM_SYSCOMMAND:
        // The window manager's close request: as Escape.
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            choose(*box, box->dismissal());
        }
        // Other system commands end here as well, without default handling.
        return MRFROMLONG(0);
    case WM_DESTROY: {
        // Has no effect when WinMessageBox itself destroys the window, because runModal returns
        // only with a result set, after a quit too.
        choose(*box, MBID_ERROR);  // destroyed before an answer
        break;
    }
    }
    if (msg == WM_ACTIVATE) repaint(hwnd);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

std::shared_ptr<MsgBox> find(HWND hwnd) { return controlOf<MsgBox>(hwnd, WC_MSGBOX); }

}  // namespace pm::ctl::msgbox

namespace pm::ctl {

void registerMessageBoxClass() {
    registerClass(std::make_shared<const WindowClass>(WindowClass{WC_MSGBOX, msgbox::msgBoxProc, 0, sizeof(void *)}));
}

}  // namespace pm::ctl
