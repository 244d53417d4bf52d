// The one entry point of display input, and its routing.
//
//  1. Pointer input goes to the window with the capture, else to the
//     deepest visible window under the pointer; its position is given in
//     that window's coordinates.
//  2. A second press of the same button soon after the first, near it,
//     on the same window, becomes a double-click.
//  3. Keys go to the capture window when it takes keys (a drag), else to
//     the focus window, else to the active window. A key that finds none
//     of them (the active window has just been destroyed and the next one
//     is not yet activated) waits for the next window to be activated or
//     focused, in the order the keys came, instead of being lost.
//  4. A close request goes to the top-level window as the system menu's
//     Close; the window manager's minimize and restore, and a task bar's
//     call for the menu, as the system commands they are.
// Each becomes a message in the queue of the window's own thread.
#include <algorithm>
#include <chrono>
#include <deque>

#include "core/clock.h"
#include "pm/drg.h"
#include "win/desktop.h"
#include "win/pointer_shape.h"
#include "win/thread_state.h"

namespace pm::desk {

namespace {

std::mutex inputMutex;  // input arrives from the back end's and the automation's threads
// Keys that found no window to go to, oldest first (inputMutex): typed
// ahead of the program's own activation of its next window. Beyond this
// many, a key with nowhere to go is dropped.
constexpr size_t kMaxHeldKeys = 32;
std::deque<disp::InputEvent> heldKeys;
struct LastPress {
    HWND hwnd = 0;
    int button = 0;
    int x = 0, y = 0;
    ULONG time = 0;
    bool doubled = false;
} lastPress;

void postInput(const std::shared_ptr<Window> &w, ULONG msg, MPARAM mp1, MPARAM mp2, LONG sx, LONG sy) {
    QMSG qmsg{w->hwnd, msg, mp1, mp2, millisecondsSinceStart(), {sx, sy}, 0};
    if (w->queue->postInput(qmsg)) inputPosted(w->queue);
}

ULONG buttonMessage(int button, bool down, bool dbl) {
    ULONG base = button == 1 ? WM_BUTTON1DOWN : button == 2 ? WM_BUTTON2DOWN : WM_BUTTON3DOWN;
    return dbl ? base + 2 : down ? base : base + 1;
}

// The lines a notch of the wheel scrolls: the display's own setting where
// it gives one, else what desktops commonly use.
constexpr int kWheelLines = 3;
constexpr int kMaxWheelLines = 100;
int wheelLines(const disp::InputEvent &e) { return e.lines > 0 ? std::min(e.lines, kMaxWheelLines) : kWheelLines; }

void pointer(const disp::InputEvent &e) {
    LONG sx = e.x, sy = screenHeight() - 1 - e.y;  // PM screen coordinates
    pointerAt(sx, sy);
    std::shared_ptr<Window> target;
    if (HWND c = captureWindow()) target = windowTable().find(c);
    if (!target) target = windowAt(sx, sy);
    if (!target) return;
    RECTL r;
    {
        std::lock_guard lock(treeMutex());
        r = screenRectLocked(*target);
    }
    SHORT wx = (SHORT)(sx - r.xLeft), wy = (SHORT)(sy - r.yBottom);
    MPARAM mp1 = MPFROM2SHORT(wx, wy), mp2 = MPFROM2SHORT(HT_NORMAL, e.modifiers);
    switch (e.kind) {
    case disp::InputEvent::PointerMove:
        postInput(target, WM_MOUSEMOVE, mp1, mp2, sx, sy);
        break;
    case disp::InputEvent::ButtonDown: {
        ULONG now = millisecondsSinceStart();
        bool dbl;
        {
            std::lock_guard lock(inputMutex);
            dbl = !lastPress.doubled && lastPress.hwnd == target->hwnd && lastPress.button == e.button &&
                  now - lastPress.time <= kDoubleClickMs && std::abs(lastPress.x - e.x) <= kDoubleClickDistance &&
                  std::abs(lastPress.y - e.y) <= kDoubleClickDistance;
            lastPress = {target->hwnd, e.button, e.x, e.y, now, dbl};
        }
        postInput(target, buttonMessage(e.button, true, dbl), mp1, mp2, sx, sy);
        break;
    }
    case disp::InputEvent::ButtonUp:
        postInput(target, buttonMessage(e.button, false, false), mp1, mp2, sx, sy);
        break;
    case disp::InputEvent::Wheel:
        // A notch is several lines, as every scrolling window takes it:
        // one line-scroll each.
        for (int line = 0; line < wheelLines(e); ++line)
            postInput(target, WM_VSCROLL, MPFROMSHORT(0), MPFROM2SHORT(0, e.button > 0 ? SB_LINEUP : SB_LINEDOWN), sx,
                      sy);
        break;
    default:
        break;
    }
}

// Posts the key to the window that takes keys now; false when there is none.
bool postKey(const disp::InputEvent &e) {
    HWND to = keyCaptureWindow();
    if (!to) to = focusWindow();
    if (!to) to = activeWindow();
    std::shared_ptr<Window> w = to ? windowTable().find(to) : nullptr;
    if (!w) return false;
    USHORT flags = (USHORT)e.modifiers;
    if (e.vkey) flags |= KC_VIRTUALKEY;
    if (e.ch) flags |= KC_CHAR;
    if (e.keyUp) flags |= KC_KEYUP;
    postInput(w, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(e.ch, e.vkey), 0, 0);
    return true;
}

// Posts the held keys, oldest first, while there is a window to take them.
void postHeldKeysLocked() {
    while (!heldKeys.empty() && postKey(heldKeys.front())) heldKeys.pop_front();
}

// A key goes after the held ones, so that it never overtakes a key that
// came before it; with nowhere to go it is held too.
void key(const disp::InputEvent &e) {
    std::lock_guard lock(inputMutex);
    postHeldKeysLocked();
    if (heldKeys.empty() && postKey(e)) return;
    if (heldKeys.size() < kMaxHeldKeys) heldKeys.push_back(e);
}

// One WM_FILEDROPPED per file, each with a string handle of its path that
// the receiver deletes; a handle whose message cannot be posted (the
// window went meanwhile) is deleted here.
void filesDropped(const disp::InputEvent &e) {
    std::shared_ptr<Window> w = windowTable().find(e.hwnd);
    if (!w || e.files.empty()) return;
    USHORT count = (USHORT)std::min<size_t>(e.files.size(), 0xFFFF);
    for (USHORT i = 0; i < count; ++i) {
        HSTR path = DrgAddStrHandle(e.files[i].c_str());
        if (!path) continue;
        if (!WinPostMsg(e.hwnd, WM_FILEDROPPED, MPFROMLONG(path), MPFROM2SHORT(i, count))) DrgDeleteStrHandle(path);
    }
}

}  // namespace

void input(const disp::InputEvent &e) {
    switch (e.kind) {
    case disp::InputEvent::Key:
        key(e);
        break;
    case disp::InputEvent::CloseRequest:
        if (std::shared_ptr<Window> w = windowTable().find(e.hwnd))
            postInput(w, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE), 0, 0);
        break;
    case disp::InputEvent::FilesDropped:
        filesDropped(e);
        break;
    case disp::InputEvent::MenuRequest:
    case disp::InputEvent::MinimizeRequest:
    case disp::InputEvent::RestoreRequest: {
        USHORT command = e.kind == disp::InputEvent::MenuRequest       ? SC_SYSMENU
                         : e.kind == disp::InputEvent::MinimizeRequest ? SC_MINIMIZE
                                                                       : SC_RESTORE;
        if (std::shared_ptr<Window> w = windowTable().find(e.hwnd))
            postInput(w, WM_SYSCOMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_OTHER, FALSE), 0, 0);
        break;
    }
    default:
        pointer(e);
        break;
    }
}

void deliverHeldKeys() {
    std::lock_guard lock(inputMutex);
    postHeldKeysLocked();
}

int buttonOf(ULONG msg, bool &down) {
    if (msg < WM_BUTTON1DOWN || msg > WM_BUTTON3DBLCLK) return 0;
    ULONG step = msg - WM_BUTTON1DOWN;
    down = step % 3 != 1;
    return (int)step / 3 + 1;
}

void beforeInputDelivered(const QMSG &qmsg) {
    if (const auto &queue = currentThread().queue) inputTaken(queue.get());
    bool down;
    if (int button = buttonOf(qmsg.msg, down)) {
        ULONG bit = 1u << button;
        ThreadState &self = currentThread();
        self.buttonsDown = down ? self.buttonsDown | bit : self.buttonsDown & ~bit;
    }
    switch (qmsg.msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DBLCLK:
        break;
    default:
        return;
    }
    std::shared_ptr<Window> w = windowTable().find(qmsg.hwnd);
    if (!w) return;
    std::shared_ptr<Window> top = topLevelOf(w);
    // A modal loop on this thread refuses its other windows: the press
    // brings the modal window forward instead.
    if (HWND modal = currentThread().modal; modal && top && top->hwnd != modal) {
        std::shared_ptr<Window> m = windowTable().find(modal);
        if (m && modal != activeWindow()) activate(m);
        return;
    }
    if (top && !top->noActivate && top->hwnd != activeWindow()) activate(top);
}

}  // namespace pm::desk
