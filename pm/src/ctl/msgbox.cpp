// WinMessageBox: a box with a caption, a text and buttons, modal for the
// calling thread.
//
// The box is a top-level window of the calling thread. WinMessageBox runs
// its own loop until a button is chosen: the thread goes on answering what
// other threads send to it (WinGetMsg does that) and dispatching what its
// other windows are posted (painting, private messages), but input for
// its other windows (pointer, keys, the wheel, close requests) is dropped
// by WinGetMsg itself, before accelerators are translated, and a press
// there brings the box forward (the application-modal rule; see the
// thread state's modal window).
//
// A WM_QUIT that the loop takes ends the box as Escape would (Cancel where
// there is one, else OK) and is posted again once the box is gone, so the
// thread's own loop still ends.
//
// A box is always answerable: one that opens on a thread that runs a drag
// (a drag-over handler's report) ends that drag first, which would hold
// the pointer and the keys (its opening hook, drg::messageBoxOpens), and every box keeps
// above the program's other windows while it is open, whichever thread
// shows it (the desktop's layers, desk::keepLayersLocked).
#include <algorithm>
#include <atomic>

#include "core/clock.h"
#include "core/error.h"
#include "core/fault.h"
#include "ctl/msgbox.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/window.h"

namespace pm::ctl::msgbox {

namespace {

std::atomic<OpeningHook> openingHook{nullptr};

// Names the box as the thread's modal window for its lifetime; boxes nest.
class ModalScope {
public:
    ModalScope(ThreadState &self, HWND hwnd) : self_(self), previous_(self.modal) { self_.modal = hwnd; }
    ~ModalScope() { self_.modal = previous_; }
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

private:
    ThreadState &self_;
    HWND previous_;
};

struct Outcome {
    ULONG result = MBID_ERROR;
    std::optional<QMSG> quit;  // a WM_QUIT the loop took
};

Outcome runModal(ThreadState &self, MsgBox &box, HWND hwndBox) {
    ModalScope modal(self, hwndBox);
    Outcome outcome;
    QMSG qmsg;
    for (;;) {
        if (box.result) {
            outcome.result = *box.result;
            return outcome;
        }
        if (!WinGetMsg(self.hab, &qmsg, NULLHANDLE, 0, 0)) {
            if (qmsg.msg == WM_QUIT) {
                outcome.quit = qmsg;
                outcome.result = box.result.value_or(box.dismissal());
            }
            box.result = outcome.result;
            return outcome;
        }
        if (qmsg.hwnd == hwndBox && qmsg.msg >= WM_MOUSEFIRST && qmsg.msg <= WM_MOUSELAST) box.pointer = qmsg.ptl;
        box.loopDispatching = true;
        WinDispatchMsg(self.hab, &qmsg);
        box.loopDispatching = false;
    }
}

// Where the box goes: centred over its owner, or on the screen; always on
// the screen. PM coordinates.
POINTL placement(HWND hwndOwner, int cx, int cy) {
    int sw = desk::screenWidth(), sh = desk::screenHeight();
    LONG midX = sw / 2, midY = sh / 2;
    if (std::shared_ptr<Window> owner = hwndOwner ? windowTable().find(hwndOwner) : nullptr) {
        std::lock_guard lock(treeMutex());
        if (desk::isShowingLocked(*owner)) {
            RECTL r = desk::screenRectLocked(*owner);
            midX = (r.xLeft + r.xRight) / 2;
            midY = (r.yBottom + r.yTop) / 2;
        }
    }
    LONG x = std::clamp<LONG>(midX - cx / 2, 0, std::max(sw - cx, 0));
    LONG y = std::clamp<LONG>(midY - cy / 2, 0, std::max(sh - cy, 0));
    return {x, y};
}

// Gives the activation back to where it was, if the box still had it.
void restoreFocus(HWND hwndFocus, HWND hwndActive) {
    if (desk::activeWindow()) return;
    if (hwndFocus && windowTable().find(hwndFocus)) {
        desk::setFocus(hwndFocus);
    } else if (std::shared_ptr<Window> w = hwndActive ? windowTable().find(hwndActive) : nullptr) {
        desk::activate(w);
    }
}

// A window argument: 0 or HWND_DESKTOP for none, else a live window.
bool validWindowArg(HWND hwnd) { return !hwnd || hwnd == HWND_DESKTOP || findWindow(hwnd); }

}  // namespace

void setOpeningHook(OpeningHook hook) { openingHook.store(hook, std::memory_order_release); }

}  // namespace pm::ctl::msgbox

using namespace pm;
using namespace pm::ctl::msgbox;

/* Shows a message box and waits, on the calling thread, until the user
 * chooses one of its buttons; returns that button's MBID_ value, or
 * MBID_ERROR when the box could not be shown. The box is centred over
 * hwndOwner when that is a window shown on the screen, else on the screen.
 * Styles: MB_OK, MB_OKCANCEL, MB_CANCEL or MB_ENTER, with MB_MOVEABLE
 * for a box that can be moved by its title bar; hwndParent and idWindow
 * are accepted and have no effect. */
extern "C" ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                               ULONG flStyle) {
    PM_WIN_FAULT_POINT("WinMessageBox", MBID_ERROR);
    fault::LayerCall layer;
    ThreadState &self = currentThread();
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, (ULONG)MBID_ERROR);
    if (!validWindowArg(hwndParent) || !validWindowArg(hwndOwner)) return MBID_ERROR;
    if (hwndOwner == HWND_DESKTOP) hwndOwner = NULLHANDLE;

    std::shared_ptr<MsgBox> box;
    try {
        box = std::make_shared<MsgBox>(pszCaption ? pszCaption : "Error", pszText ? pszText : "", flStyle);
        box->buttons = buttonsFor(flStyle);
        if (box->buttons.empty()) return fail(PMERR_INVALID_PARAMETER, (ULONG)MBID_ERROR);
        layout(*box, desk::screenWidth(), desk::screenHeight());
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, (ULONG)MBID_ERROR);
    }
    int cx, cy;
    cx = box->cx;
    cy = box->cy;
    POINTL at = placement(hwndOwner, cx, cy);
    if (OpeningHook hook = openingHook.load(std::memory_order_acquire)) hook();
    HWND hwndFocus = desk::focusWindow(), hwndActive = desk::activeWindow();
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_MSGBOX, box->caption.c_str(), 0, at.x, at.y, cx, cy, hwndOwner,
                                HWND_TOP, idWindow, &box, nullptr);
    if (!hwnd) return MBID_ERROR;

    opened(box);
    WinSetWindowPos(hwnd, HWND_TOP, at.x, at.y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    desk::setFocus(hwnd);
    Outcome outcome = runModal(self, *box, hwnd);
    closed(box);

    if (std::shared_ptr<Window> w = windowTable().find(hwnd)) destroyWindow(w);
    restoreFocus(hwndFocus, hwndActive);
    if (outcome.quit) {
        QMSG q = *outcome.quit;
        if (q.hwnd && !windowTable().find(q.hwnd)) q.hwnd = NULLHANDLE;
        q.time = millisecondsSinceStart();
        self.queue->post(q);
    }
    return outcome.result;
}
