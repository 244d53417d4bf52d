// The frame window (WC_FRAME): title bar, system menu, min/max buttons,
// sizing border, icon, accelerators and task list entry around a client
// window (FID_CLIENT), which it keeps filling its inside.
#include "core/fault.h"
#include "ctl/frame.h"

#include "core/error.h"
#include "ctl/classes.h"
#include "ctl/look.h"
#include "ctl/menu.h"
#include "ctl/pointer.h"
#include "win/desktop.h"
#include "win/pointer_shape.h"
#include "res/resources.h"
#include "win/window.h"
#include "win/control_data.h"

namespace pm::ctl {

namespace {

// Null for a window that has no frame data, which is why callers test it.
std::shared_ptr<FrameData> dataOf(HWND hwnd) { return controlOf<FrameData>(hwnd, WC_FRAME); }

int borderOf(ULONG fl) { return fl & FCF_SIZEBORDER ? kSizeBorder : kThinBorder; }

// Places the frame's parts: the title row at the top (system menu, title
// bar, min/max buttons), the client below it, inside the border.
void layout(HWND hwnd) {
    auto data = dataOf(hwnd);
    if (!data) return;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    int b = borderOf(data->flCreate);
    LONG cx = r.xRight, cy = r.yTop;
    // Window coordinates have their origin at the bottom left, so the title row is measured down
    // from cy. Were the frame 200 high, the border 4 and the title 20, titleY would be 176.
    LONG titleY = cy - b - kTitleHeight;
    bool hasTitleRow = data->flCreate & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX);
    LONG left = b, right = cx - b;
    // A part that does not exist is skipped. The size is held at 0 or more, since a frame smaller
    // than its borders would give negative ones.
    auto place = [&](ULONG id, LONG x, LONG y, LONG w, LONG h) {
        if (HWND child = childWithId(hwnd, id))
            WinSetWindowPos(child, NULLHANDLE, x, y, std::max<LONG>(w, 0), std::max<LONG>(h, 0),
                            SWP_MOVE | SWP_SIZE | SWP_SHOW);
    };
    if (data->flCreate & FCF_SYSMENU) {
        place(FID_SYSMENU, left, titleY, kTitleHeight, kTitleHeight);
        left += kTitleHeight;
    }
    int buttons = (data->flCreate & FCF_MINBUTTON ? 1 : 0) + (data->flCreate & FCF_MAXBUTTON ? 1 : 0);
    if (buttons) {
        place(FID_MINMAX, right - buttons * kTitleHeight, titleY, buttons * kTitleHeight, kTitleHeight);
        right -= buttons * kTitleHeight;
    }
    // Placed after the system menu and the buttons have moved left and right inward, so it gets
    // the width between them.
    if (data->flCreate & FCF_TITLEBAR) place(FID_TITLEBAR, left, titleY, right - left, kTitleHeight);
    // With the same numbers the client is 200 - 8 - 20 = 172 high; from 4 it reaches up to 176,
    // just where the title row starts.
    place(FID_CLIENT, b, b, cx - 2 * b, cy - 2 * b - (hasTitleRow ? kTitleHeight : 0));
}

void createParts(HWND hwnd, const FRAMECDATA *fcd) {
    ULONG fl = fcd ? fcd->flCreateFlags : 0;
    auto data = std::make_shared<FrameData>();
    data->flCreate = fl;
    auto w = windowTable().find(hwnd);
    // Attached before any part is created, so that messages reaching the frame meanwhile find its
    // data through dataOf().
    setControl(*w, data);
    auto part = [&](PCSZ cls, ULONG id, ULONG style) {
        // The frame is both parent and owner. Parts start with no size; layout() places them by
        // their ids.
        WinCreateWindow(hwnd, cls, "", style, 0, 0, 0, 0, hwnd, HWND_TOP, id, nullptr, nullptr);
    };
    if (fl & FCF_TITLEBAR) part(WC_TITLEBAR, FID_TITLEBAR, 0);
    if (fl & FCF_SYSMENU) part(WC_MENU, FID_SYSMENU, 0);
    if (fl & (FCF_MINBUTTON | FCF_MAXBUTTON))
        part(kMinMaxClass, FID_MINMAX, (fl & FCF_MINBUTTON ? kMinButton : 0) | (fl & FCF_MAXBUTTON ? kMaxButton : 0));
    if (fcd && fl & FCF_ICON) {
        KeepLastError keep;  // a frame without its icon is still a frame
        data->pointer = WinLoadPointer(HWND_DESKTOP, fcd->hmodResources, fcd->idResources);
    }
    // The same idResources names both the icon and the accelerator table. The entries are copied
    // into the frame's data.
    if (fcd && fl & FCF_ACCELTABLE)
        if (const PMACCELRES *t = res::findAccelTable(fcd->hmodResources, fcd->idResources))
            data->accels.assign(t->paccel, t->paccel + t->cAccel);
    {
        std::lock_guard lock(treeMutex());
        w->taskList = fl & FCF_TASKLIST;
    }
    if (data->pointer) {
        // Made before the lock is taken, so that treeMutex() is held just for the assignment.
        auto surface = pointerSurface(data->pointer, 32);
        std::lock_guard lock(treeMutex());
        w->icon = surface;
    }
}

// Turns a key that one of the frame's accelerators names into its command.
bool translateAccel(HWND hwnd, PQMSG qmsg) {
    auto data = dataOf(hwnd);
    if (!data || !qmsg || qmsg->msg != WM_CHAR) return false;
    USHORT flags = SHORT1FROMMP(qmsg->mp1);
    USHORT ch = SHORT1FROMMP(qmsg->mp2), vk = SHORT2FROMMP(qmsg->mp2);
    // Asked first and for key releases too, since systemKey() follows Alt from press to release; a
    // return before this call would let it miss a key. On a match the message is rewritten in
    // place, and TRUE means that qmsg now holds the command.
    if (USHORT command = systemKey(hwnd, flags, vk)) {
        qmsg->hwnd = hwnd;
        qmsg->msg = WM_SYSCOMMAND;
        qmsg->mp1 = MPFROMSHORT(command);
        qmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return true;
    }
    if (flags & KC_KEYUP) return false;
    for (const ACCEL &a : data->accels) {
        bool keyMatches = a.fs & AF_VIRTUALKEY ? (flags & KC_VIRTUALKEY) && vk == a.key
                                               : (flags & KC_CHAR) && std::tolower(ch) == std::tolower(a.key);
        // Modifiers must agree exactly, both ways: an entry for Ctrl+F5 does not answer to
        // Ctrl+Shift+F5. The first entry that matches wins.
        bool modsMatch = ((a.fs & AF_SHIFT) != 0) == ((flags & KC_SHIFT) != 0) &&
                         ((a.fs & AF_CONTROL) != 0) == ((flags & KC_CTRL) != 0) &&
                         ((a.fs & AF_ALT) != 0) == ((flags & KC_ALT) != 0);
        if (!keyMatches || !modsMatch) continue;
        qmsg->hwnd = hwnd;
        qmsg->msg = a.fs & AF_SYSCOMMAND ? WM_SYSCOMMAND : WM_COMMAND;
        qmsg->mp1 = MPFROMSHORT(a.cmd);
        qmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return true;
    }
    // The keys the system menu shows beside its items (Alt+F4: Close),
    // where the frame's own table does not use them; not for an item that
    // is disabled, as it cannot be chosen.
    const bool altOnly = (flags & (KC_ALT | KC_SHIFT | KC_CTRL)) == KC_ALT;
    if (USHORT command = altOnly && flags & KC_VIRTUALKEY ? systemMenuAltKey(vk) : 0) {
        HWND menu = childWithId(hwnd, FID_SYSMENU);
        // For a disabled item the message stays the WM_CHAR it was. A frame without a system menu
        // has nothing to ask and still gets the command.
        if (menu && WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(command, TRUE), MPFROMSHORT(MIA_DISABLED)))
            return false;
        qmsg->hwnd = hwnd;
        qmsg->msg = WM_SYSCOMMAND;
        qmsg->mp1 = MPFROMSHORT(command);
        qmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return true;
    }
    return false;
}

void paintBorder(HWND hwnd) {
    desk::Paint paint;
    if (!desk::beginPaint(hwnd, paint)) return;
    // Fills the whole window; CS_CLIPCHILDREN, set when the class is registered, keeps the fill
    // off the title bar, client and other parts.
    look::fill(paint.cr, 0, 0, paint.cx, paint.cy, look::kDialog);
    look::frame(paint.cr, 0, 0, paint.cx, paint.cy, frameIsActive(hwnd) ? look::kActiveTitle : look::kBorder);
    desk::endPaint(paint);
}

void systemCommand(HWND hwnd, USHORT cmd) {
    switch (cmd) {
    case SC_CLOSE:
        WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        break;
    case SC_MINIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE | SWP_ACTIVATE);
        break;
    case SC_RESTORE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
        break;
    case SC_MOVE:
        beginTrack(hwnd, 0);
        break;
    case SC_SIZE:
        beginTrack(hwnd, kRight | kBottom);
        break;
    case SC_SYSMENU:
        openSystemMenu(hwnd);
        break;
    case kScBringUpNext:
        if (auto next = desk::nextToActivate(true)) desk::activate(next);
        break;
    case kScSendToBack:
        if (auto next = desk::nextToActivate(false)) {
            // Read before next is activated, as afterwards it would name next itself. With no
            // other window to activate, nothing is sent to the back.
            HWND active = desk::activeWindow();
            desk::activate(next);
            if (active) WinSetWindowPos(active, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
        }
        break;
    default:
        break;
    }
}

// A frame that is minimized shows as its icon, unless a window manager
// keeps it; restored or hidden, the icon goes.
void followMinimized(HWND hwnd) {
    auto data = dataOf(hwnd);
    if (!data) return;
    ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
    bool wantIcon = (style & WS_MINIMIZED) && (style & WS_VISIBLE) && desk::backend() &&
                    !desk::backend()->windowManagerKeepsMinimized();
    if (wantIcon && !data->icon) {
        KeepLastError keep;  // the program minimized; an icon it cannot get is not its failure
        data->icon = showIcon(hwnd);
    } else if (!wantIcon && data->icon) {
        // The handle is cleared before the icon window is destroyed, so a message that arrives
        // during the destruction does not find a dying window in data->icon.
        WinDestroyWindow(std::exchange(data->icon, 0));
    }
}

// Focus into the frame: to the window inside that had it last, else the
// client.
void focusInside(HWND hwnd, FrameData &data) {
    // The remembered window may have been destroyed or moved to another parent since, so both are
    // checked before it is used.
    HWND to = data.lastFocus && WinIsWindow(0, data.lastFocus) && isSelfOrAncestor(hwnd, data.lastFocus)
                  ? data.lastFocus
                  : childWithId(hwnd, FID_CLIENT);
    // A frame that is given the focus calls this from WM_SETFOCUS; handing the focus to itself
    // would lead straight back here.
    if (to && to != hwnd) desk::setFocus(to);
}

// Which edges a press at (x, y) on the border grabs.
int edgesAt(HWND hwnd, LONG x, LONG y) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    const int grip = kSizeBorder + kTitleHeight;  // corners reach along the edges
    int edges = 0;
    if (x < grip) edges |= kLeft;
    if (x >= r.xRight - grip) edges |= kRight;
    if (y < grip) edges |= kBottom;
    if (y >= r.yTop - grip) edges |= kTop;
    // Away from the corners only the nearest edge moves.
    if (x >= kSizeBorder && x < r.xRight - kSizeBorder) edges &= kBottom | kTop;
    if (y >= kSizeBorder && y < r.yTop - kSizeBorder) edges &= kLeft | kRight;
    return edges;
}

desk::PointerShape sizingPointer(int edges) {
    using Shape = desk::PointerShape;
    const bool across = edges & (kLeft | kRight), along = edges & (kBottom | kTop);
    if (across && along) {
        // Falling means the diagonal from top left to bottom right, on which both of these corners
        // lie; the other two corners get the rising shape.
        const bool falling = ((edges & kLeft) && (edges & kTop)) || ((edges & kRight) && (edges & kBottom));
        return falling ? Shape::SizeFalling : Shape::SizeRising;
    }
    return across ? Shape::SizeAcross : Shape::SizeAlong;
}

void track(HWND hwnd, FrameData &data) {
    POINTL now;
    WinQueryMsgPos(0, &now);
    // Measured from where the drag began, not from the last move, so a stretch stopped at the
    // smallest size leaves no error behind when the pointer comes back.
    LONG dx = now.x - data.start.x, dy = now.y - data.start.y;
    SWP s = data.startPos;
    const LONG minSize = 3 * kTitleHeight;
    if (data.track == FrameData::Track::Move) {
        WinSetWindowPos(hwnd, NULLHANDLE, s.x + dx, s.y + dy, 0, 0, SWP_MOVE);
        return;
    }
    LONG x = s.x, y = s.y, cx = s.cx, cy = s.cy;
    // The left edge moves while the right one stays, so x and cx change by the same amount. With
    // cx at 100 and minSize at 60, a dx of 70 is cut to 40: x grows by 40 and cx ends at 60.
    if (data.edges & kLeft) dx = std::min(dx, cx - minSize), x += dx, cx -= dx;
    if (data.edges & kRight) cx = std::max(cx + dx, minSize);
    // The bottom edge is the one at y, so dragging it moves the window's origin; the top edge
    // changes the height alone.
    if (data.edges & kBottom) dy = std::min(dy, cy - minSize), y += dy, cy -= dy;
    if (data.edges & kTop) cy = std::max(cy + dy, minSize);
    WinSetWindowPos(hwnd, NULLHANDLE, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

MRESULT framePointer(HWND hwnd, ULONG msg, MPARAM mp1) {
    auto data = dataOf(hwnd);
    if (!data) return nullptr;
    switch (msg) {
    case WM_BUTTON1DOWN:
        if (data->flCreate & FCF_SIZEBORDER && !(WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MAXIMIZED))
            if (int edges = edgesAt(hwnd, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1))) beginTrack(hwnd, edges);
        return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE: {
        if (data->track != FrameData::Track::None) track(hwnd, *data);
        // Over a border that sizes the window, the pointer says which way.
        int edges = data->track == FrameData::Track::Size ? data->edges
                    : data->track == FrameData::Track::None && data->flCreate & FCF_SIZEBORDER &&
                            !(WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MAXIMIZED)
                        ? edgesAt(hwnd, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1))
                        : 0;
        if (edges) desk::setMovePointer(sizingPointer(edges));
        return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP:
        endTrack(hwnd);
        return MRFROMLONG(TRUE);
    }
    return nullptr;
}

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    switch (msg) {
    case WM_CREATE:
        createParts(hwnd, (const FRAMECDATA *)mp1);
        return MRFROMLONG(FALSE);
    case WM_SIZE:
    case WM_UPDATEFRAME:
        layout(hwnd);
        return nullptr;
    case WM_PAINT:
        paintBorder(hwnd);
        return nullptr;
    case WM_SETWINDOWPARAMS: {
        // The default procedure goes first, so that the title bar and icon are redrawn after the
        // new text is stored.
        MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
        if (HWND title = childWithId(hwnd, FID_TITLEBAR)) WinInvalidateRect(title, nullptr, FALSE);
        if (auto data = dataOf(hwnd); data && data->icon) WinInvalidateRect(data->icon, nullptr, FALSE);
        return r;
    }
    case WM_SHOW:
        followMinimized(hwnd);
        return nullptr;
    case WM_SYSVALUECHANGED:
        // A maximized frame fills the screen, also after the screen's size
        // changed: maximizing again fits it to the new one.
        if (SHORT1FROMMP(mp1) == SV_CXSCREEN && WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MAXIMIZED)
            WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
        return nullptr;
    case WM_ACTIVATE: {
        auto data = dataOf(hwnd);
        // On losing activation the focus window is remembered if it is inside this frame; on
        // gaining it, focusInside() goes back there, unless the focus is already inside.
        if (data && !SHORT1FROMMP(mp1)) {
            HWND focus = desk::focusWindow();
            if (focus && isSelfOrAncestor(hwnd, focus)) data->lastFocus = focus;
        } else if (data && !isSelfOrAncestor(hwnd, desk::focusWindow())) {
            focusInside(hwnd, *data);
        }
        // The border's colour depends on frameIsActive(), so either change needs a repaint.
        WinInvalidateRect(hwnd, nullptr, TRUE);
        return nullptr;
    }
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2))
            if (auto data = dataOf(hwnd)) focusInside(hwnd, *data);
        return nullptr;
    case WM_TRANSLATEACCEL:
        return MRFROMLONG(translateAccel(hwnd, (PQMSG)mp1));
    case WM_SYSCOMMAND:
        systemCommand(hwnd, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_QUERYICON:
        return MRFROMLONG(frameIcon(hwnd));
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_MOUSEMOVE:
        return framePointer(hwnd, msg, mp1);
    case WM_DESTROY:
        if (auto data = dataOf(hwnd)) {
            if (data->pointer) WinDestroyPointer(data->pointer);
            // Zeroed so that frameIcon() no longer hands out the destroyed pointer.
            data->pointer = 0;
            if (data->icon) WinDestroyWindow(std::exchange(data->icon, 0));
        }
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void beginTrack(HWND hwndFrame, int edges) {
    auto data = dataOf(hwndFrame);
    if (!data) return;
    // No edges means that the whole window moves, as SC_MOVE asks with 0.
    data->track = edges ? FrameData::Track::Size : FrameData::Track::Move;
    data->edges = edges;
    WinQueryMsgPos(0, &data->start);
    WinQueryWindowPos(hwndFrame, &data->startPos);
    // With the capture, moves and the button's release reach the frame even when the pointer has
    // left it.
    WinSetCapture(HWND_DESKTOP, hwndFrame);
}

void endTrack(HWND hwndFrame) {
    auto data = dataOf(hwndFrame);
    if (!data || data->track == FrameData::Track::None) return;
    // One last step takes in the pointer's final position, which may have had no WM_MOUSEMOVE of
    // its own.
    track(hwndFrame, *data);
    // Set before the capture is released, so that a mouse message arriving then no longer moves
    // the window.
    data->track = FrameData::Track::None;
    // Releases only the frame's own capture, not one that another window has taken since.
    if (desk::captureWindow() == hwndFrame) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

USHORT systemKey(HWND hwndFrame, USHORT flags, USHORT vk) {
    auto data = dataOf(hwndFrame);
    if (!data) return 0;
    bool virtualKey = flags & KC_VIRTUALKEY, up = flags & KC_KEYUP;
    bool alt = flags & KC_ALT, shift = flags & KC_SHIFT, ctrl = flags & KC_CTRL;
    // Alt opens the system menu when it is released with no other key pressed in between. For Alt
    // down, F4 down, F4 up, Alt up, the F4 press clears altAlone and the release gives 0; for Alt
    // down, Alt up it gives SC_SYSMENU.
    if (virtualKey && vk == VK_ALT) {
        if (!up) {
            data->altAlone = true;
            return 0;
        }
        return std::exchange(data->altAlone, false) ? SC_SYSMENU : 0;
    }
    // Returns before altAlone is cleared, so Shift or Ctrl pressed along with Alt does not count
    // as another key.
    if (virtualKey && (vk == VK_SHIFT || vk == VK_CTRL)) return 0;
    if (!up) data->altAlone = false;
    if (up || !virtualKey || ctrl) return 0;
    if (alt && vk == VK_SPACE) return SC_SYSMENU;
    if (!alt && shift && vk == VK_ESC) return SC_SYSMENU;
    if (!alt && !shift && vk == VK_F10) return SC_SYSMENU;
    // Shift turns the direction round, and VK_BACKTAB counts as Tab with Shift. Esc below runs the
    // opposite way: without Shift it sends to the back.
    if (alt && (vk == VK_TAB || vk == VK_BACKTAB)) return shift || vk == VK_BACKTAB ? kScSendToBack : kScBringUpNext;
    if (alt && vk == VK_ESC) return shift ? kScBringUpNext : kScSendToBack;
    return 0;
}

// 0 for a frame without an icon. The frame keeps ownership and destroys the pointer in WM_DESTROY,
// so callers must not destroy it or use it after that.
HPOINTER frameIcon(HWND hwndFrame) {
    auto data = dataOf(hwndFrame);
    return data ? data->pointer : 0;
}

bool frameIsActive(HWND hwndFrame) { return desk::activeWindow() == hwndFrame; }

void registerFrameClass() {
    // Eight bytes of window words at QWL_USER for the program.
    registerClass(std::make_shared<const WindowClass>(
        WindowClass{WC_FRAME, frameProc, CS_FRAME | CS_CLIPCHILDREN, sizeof(void *)}));
}

}  // namespace pm::ctl
