// Activation, the keyboard focus and the pointer capture.
#include <algorithm>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/procedure.h"

namespace pm::desk {

namespace {
// Guarded by treeMutex().
HWND active = 0, focus = 0, capture = 0;
bool captureTakesKeys = false;  // keys go to the capture window too (a drag)

// A change of activation and focus on this thread, however deep: keys held
// for want of a window go once the outermost one is complete, to where the
// focus ended, not to a window it passed through (focusing a child of an
// inactive window activates the window first).
class FocusChange {
public:
    FocusChange() { ++depth_; }
    ~FocusChange() {
        if (--depth_ == 0) deliverHeldKeys();
    }
    FocusChange(const FocusChange &) = delete;
    FocusChange &operator=(const FocusChange &) = delete;

private:
    static thread_local int depth_;
};
thread_local int FocusChange::depth_ = 0;
}  // namespace

HWND activeWindow() {
    std::lock_guard lock(treeMutex());
    return active;
}

HWND focusWindow() {
    std::lock_guard lock(treeMutex());
    return focus;
}

HWND captureWindow() {
    std::lock_guard lock(treeMutex());
    return capture;
}

HWND keyCaptureWindow() {
    std::lock_guard lock(treeMutex());
    return captureTakesKeys ? capture : 0;
}

bool setCapture(HWND hwnd, bool withKeys) {
    if (hwnd && !findWindow(hwnd)) return false;
    {
        std::lock_guard lock(treeMutex());
        capture = hwnd;
        captureTakesKeys = hwnd && withKeys;
    }
    if (auto *b = backend()) b->setPointerGrab(hwnd != 0);
    if (hwnd && withKeys) deliverHeldKeys();
    return true;
}

void forgetWindow(HWND hwnd) {
    bool grabbed = false;
    {
        std::lock_guard lock(treeMutex());
        if (active == hwnd) active = 0;
        if (focus == hwnd) focus = 0;
        if (capture == hwnd) {
            capture = 0;
            captureTakesKeys = false;
            grabbed = true;
        }
    }
    if (grabbed && backend()) backend()->setPointerGrab(false);
}

namespace {

// Whether a top-level window can be activated now. Tree lock held.
bool takesActivationLocked(const Window &w) {
    return !w.destroying.load() && !w.noActivate && (w.style & WS_VISIBLE) && !(w.style & WS_MINIMIZED) && w.cx > 0 &&
           w.cy > 0;
}

}  // namespace

void activateNext(const std::shared_ptr<Window> &gone) {
    std::shared_ptr<Window> owner = gone->owner ? windowTable().find(gone->owner) : nullptr;
    if (owner) owner = topLevelOf(owner);
    std::shared_ptr<Window> next;
    HWND oldFocus = 0;
    {
        std::lock_guard lock(treeMutex());
        // A destroyed window has been forgotten already: the caller knows
        // it was active.
        if (active != gone->hwnd && !(active == 0 && gone->destroying.load())) return;
        if (owner && owner != gone && owner->parent.lock() == desktopRoot() && takesActivationLocked(*owner))
            next = owner;
        // Windows before icons, which float above them.
        for (bool icon : {false, true})
            for (auto it = desktopRoot()->children.begin(); !next && it != desktopRoot()->children.end(); ++it)
                if (*it != gone && (*it)->desktopIcon == icon && takesActivationLocked(**it)) next = *it;
        if (!next) {
            active = 0;
            oldFocus = focus;
        }
    }
    if (next) {
        if (next->queue == currentThread().queue)
            activate(next);
        else
            WinPostMsg(next->hwnd, kActivateAfterMsg, MPFROMHWND(gone->hwnd), nullptr);
        return;
    }
    // Nothing to take the keys: they wait rather than reach a window the
    // user cannot see.
    if (oldFocus && isSelfOrAncestor(gone->hwnd, oldFocus)) {
        std::lock_guard lock(treeMutex());
        if (focus == oldFocus)
            focus = 0;
        else
            oldFocus = 0;
    } else {
        oldFocus = 0;
    }
    if (!gone->destroying.load()) sendMessage(gone->hwnd, WM_ACTIVATE, MPFROMSHORT(FALSE), nullptr);
    if (oldFocus && windowTable().find(oldFocus)) sendMessage(oldFocus, WM_SETFOCUS, nullptr, MPFROMSHORT(FALSE));
}

void activateAfter(HWND hwnd, HWND gone) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    if (!w) return;
    HWND now = activeWindow();
    if (now && now != gone) return;
    std::shared_ptr<Window> top = topLevelOf(w);
    bool takes;
    {
        std::lock_guard lock(treeMutex());
        takes = top && takesActivationLocked(*top);
    }
    if (takes) activate(top);
}

std::shared_ptr<Window> nextToActivate(bool forward) {
    std::lock_guard lock(treeMutex());
    std::vector<std::shared_ptr<Window>> order;
    size_t at = 0;
    for (const auto &w : desktopRoot()->children) {
        if (w->hwnd == active) at = order.size();
        if (w->hwnd == active || takesActivationLocked(*w)) order.push_back(w);
    }
    if (order.size() < 2) return nullptr;
    // The active window is topmost: forward goes to the bottom one (it
    // comes up, and the rest shift down), back to the one just below.
    return forward ? order[(at + order.size() - 1) % order.size()] : order[(at + 1) % order.size()];
}

// Makes top the active window, raised above the others (restored first
// if it is minimized); the window that was active gets WM_ACTIVATE FALSE,
// top gets WM_ACTIVATE TRUE, and the focus moves into top unless it is
// there already.
bool activate(const std::shared_ptr<Window> &top) {
    FocusChange change;
    bool minimized;
    {
        std::lock_guard lock(treeMutex());
        minimized = top->style & WS_MINIMIZED;
    }
    // A minimized window that is activated comes back first.
    if (minimized) {
        fault::LayerCall layer;
        return WinSetWindowPos(top->hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
    }
    HWND old;
    {
        std::lock_guard lock(treeMutex());
        if (top->destroying.load()) return fail(PMERR_INVALID_HWND, false);
        old = active;
        if (old == top->hwnd) return true;
        active = top->hwnd;
        auto &siblings = desktopRoot()->children;
        auto it = std::find(siblings.begin(), siblings.end(), top);
        if (it != siblings.end()) std::rotate(siblings.begin(), it, it + 1);
        keepLayersLocked(siblings);
    }
    topLevelsChanged();
    if (old) sendMessage(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(top->hwnd));
    sendMessage(top->hwnd, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(old));
    if (!isSelfOrAncestor(top->hwnd, focusWindow())) setFocus(top->hwnd);
    return true;
}

// Gives hwnd the keyboard focus (0: nobody), activating its top-level
// window first; the window losing it gets WM_SETFOCUS FALSE, hwnd gets
// WM_SETFOCUS TRUE.
bool setFocus(HWND hwnd) {
    FocusChange change;
    std::shared_ptr<Window> w;
    if (hwnd) {
        w = findWindow(hwnd);
        if (!w) return false;
        std::shared_ptr<Window> top = topLevelOf(w);
        if (top && !top->noActivate && top->hwnd != activeWindow() && !activate(top)) return false;
    }
    HWND old;
    {
        std::lock_guard lock(treeMutex());
        old = focus;
        if (old == hwnd) return true;
        focus = hwnd;
    }
    if (old && windowTable().find(old)) sendMessage(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
    if (hwnd) sendMessage(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
    return true;
}

}  // namespace pm::desk

using namespace pm;

extern "C" BOOL WinSetFocus(HWND, HWND hwndNewFocus) {
    PM_WIN_FAULT_POINT("WinSetFocus", FALSE);
    if (!currentThread().queue) return fail(PMERR_NO_MSG_QUEUE, FALSE);
    return desk::setFocus(hwndNewFocus) ? TRUE : FALSE;
}

extern "C" HWND WinQueryFocus(HWND) { return desk::focusWindow(); }

/* Activates the top-level window that hwnd is or belongs to. */
extern "C" BOOL WinSetActiveWindow(HWND, HWND hwnd) {
    PM_WIN_FAULT_POINT("WinSetActiveWindow", FALSE);
    if (!currentThread().queue) return fail(PMERR_NO_MSG_QUEUE, FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    std::shared_ptr<Window> top = desk::topLevelOf(w);
    if (!top) return fail(PMERR_INVALID_HWND, FALSE);
    return desk::activate(top) ? TRUE : FALSE;
}

extern "C" HWND WinQueryActiveWindow(HWND) { return desk::activeWindow(); }

/* Sends all pointer input to hwnd (0: release) wherever the pointer is. */
extern "C" BOOL WinSetCapture(HWND, HWND hwnd) { return desk::setCapture(hwnd, false) ? TRUE : FALSE; }

extern "C" HWND WinQueryCapture(HWND) { return desk::captureWindow(); }
