// WinSetWindowPos and the questions about positions.
#include <algorithm>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/owner_call.h"
#include "win/procedure.h"

namespace pm::desk {

namespace {

// Restacks w among its siblings. Tree lock held.
void restack(const std::shared_ptr<Window> &w, HWND behind) {
    auto parent = w->parent.lock();
    if (!parent) return;
    auto &siblings = parent->children;
    // Taking w out first means the search below cannot find w itself, and no position is computed
    // before the erase shifts the list.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    // The front of the list is the top. This stays the answer for HWND_TOP and also when behind is
    // not one of the siblings.
    auto at = siblings.begin();
    if (behind == HWND_BOTTOM) {
        at = siblings.end();
    } else if (behind != HWND_TOP) {
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto &s) { return s->hwnd == behind; });
        if (it != siblings.end()) at = it + 1;
    }
    siblings.insert(at, w);
    if (parent == desktopRoot()) keepLayersLocked(siblings);
}

// What apply did, carried out of the tree lock so that setWindowPos can send messages and repaint
// after releasing it.
struct Change {
    bool sized = false, moved = false, restacked = false, shown = false, hidden = false;
    LONG oldCx = 0, oldCy = 0;
    RECTL oldInParent{};
    bool topLevel = false;
};

// Applies fl to w. Tree lock held.
Change apply(const std::shared_ptr<Window> &w, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Change c;
    c.topLevel = isTopLevel(*w);
    c.oldCx = w->cx;
    c.oldCy = w->cy;
    c.oldInParent = {w->x, w->y, w->x + w->cx, w->y + w->cy};
    // The rectangle is saved only when leaving the normal state. Going from maximized to minimized
    // keeps the earlier one, so a restore returns to the normal size and not to the maximized one.
    if (fl & (SWP_MINIMIZE | SWP_MAXIMIZE) && !(w->style & (WS_MINIMIZED | WS_MAXIMIZED)))
        w->restore = {0, w->cy, w->cx, w->y, w->x, 0, w->hwnd, 0, 0};
    // Minimize wins over maximize, and maximize over restore, when fl holds several. WS_VISIBLE
    // stays set here, though the change is reported as hidden.
    if (fl & SWP_MINIMIZE) {
        w->style = (w->style | WS_MINIMIZED) & ~WS_MAXIMIZED;
        c.hidden = true;
    } else if (fl & SWP_MAXIMIZE) {
        bool wasMinimized = w->style & WS_MINIMIZED;
        w->style = (w->style | WS_MAXIMIZED) & ~WS_MINIMIZED;
        auto parent = w->parent.lock();
        LONG pcx = parent == desktopRoot() ? screenWidth() : parent->cx;
        LONG pcy = parent == desktopRoot() ? screenHeight() : parent->cy;
        // The caller's rectangle is replaced and both flags are forced, so the shared size and
        // move steps below apply the parent's full area.
        x = 0, y = 0, cx = pcx, cy = pcy;
        fl |= SWP_MOVE | SWP_SIZE;
        c.shown = wasMinimized;
    } else if (fl & SWP_RESTORE && w->style & (WS_MINIMIZED | WS_MAXIMIZED)) {
        c.shown = w->style & WS_MINIMIZED;
        w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
        x = w->restore.x, y = w->restore.y, cx = w->restore.cx, cy = w->restore.cy;
        fl |= SWP_MOVE | SWP_SIZE;
    }
    // A negative size becomes 0. Asking for the size the window already has leaves sized false, so
    // no WM_SIZE follows.
    if (fl & SWP_SIZE) {
        cx = std::max<LONG>(cx, 0);
        cy = std::max<LONG>(cy, 0);
        c.sized = cx != w->cx || cy != w->cy;
        w->cx = cx;
        w->cy = cy;
    }
    if (fl & SWP_MOVE) {
        c.moved = x != w->x || y != w->y;
        w->x = x;
        w->y = y;
    }
    // Counts as a change even when the order comes out the same.
    if (fl & SWP_ZORDER) {
        restack(w, behind);
        c.restacked = true;
    }
    if (fl & SWP_SHOW && !(w->style & WS_VISIBLE)) {
        w->style |= WS_VISIBLE;
        c.shown = true;
    }
    if (fl & SWP_HIDE && w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        c.hidden = true;
    }
    const int scale = screenScale();
    // A top-level window gets a new surface when its size or the screen scale no longer fits the
    // old one. At zero width or height the old surface stays.
    if (c.topLevel && w->cx > 0 && w->cy > 0 &&
        (!w->surface || w->surface->cx != w->cx || w->surface->cy != w->cy || w->surface->scale != scale))
        w->surface = std::make_shared<disp::Surface>(w->cx, w->cy, scale);
    return c;
}

bool setWindowPos(const std::shared_ptr<Window> &w, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Change c;
    std::shared_ptr<Window> parent;
    {
        std::lock_guard lock(treeMutex());
        if (w->destroying.load()) return fail(PMERR_INVALID_HWND, false);
        c = apply(w, behind, x, y, cx, cy, fl);
        parent = w->parent.lock();
    }
    // Sent with the tree lock released, because a procedure may call back into functions that take
    // it, such as WinQueryWindowPos. Going from 100x50 to 200x80 passes (100, 50) and then (200,
    // 80).
    if (c.sized) sendMessage(w->hwnd, WM_SIZE, MPFROM2SHORT(c.oldCx, c.oldCy), MPFROM2SHORT(w->cx, w->cy));
    if (c.shown || c.hidden) sendMessage(w->hwnd, WM_SHOW, MPFROMSHORT(c.shown ? TRUE : FALSE), nullptr);
    bool changed = c.sized || c.moved || c.restacked || c.shown || c.hidden;
    if (changed && !(fl & SWP_NOREDRAW)) {
        // A top-level window has its own surface, so a mere move or restack needs no repaint.
        // Other windows get none in apply, so their parent must repaint too.
        if (c.topLevel) {
            if (c.sized || c.shown) invalidate(w, nullptr, true);
        } else if (parent && !parent->isRoot()) {
            // The parent repaints where the window was and where it is now.
            invalidate(parent, &c.oldInParent, false);
            invalidate(w, nullptr, true);
        }
    }
    if (c.topLevel && changed) topLevelsChanged();
    if (c.topLevel && c.hidden) activateNext(w);
    // A window that is still minimized is not activated. For a child, its top-level window is
    // activated instead.
    if (fl & SWP_ACTIVATE && !(w->style & WS_MINIMIZED))
        if (auto top = topLevelOf(w)) activate(top);
    return true;
}

}  // namespace

// Windows with noActivate come first, then those with keepAbove, then the rest. The sort must be
// stable to keep the stacking within each layer: layers 0, 1, 2, 0 for A, B, C, D give C, B, A, D.
// A plain window put on top thus still lands below the upper layers.
void keepLayersLocked(std::vector<std::shared_ptr<Window>> &topmostFirst) {
    auto layer = [](const std::shared_ptr<Window> &w) { return w->noActivate ? 2 : w->keepAbove ? 1 : 0; };
    std::stable_sort(topmostFirst.begin(), topmostFirst.end(),
                     [&](const auto &a, const auto &b) { return layer(a) > layer(b); });
}

}  // namespace pm::desk

using namespace pm;

/* Sizes, moves, restacks, shows, hides, activates, minimizes, maximizes or
 * restores a window as fl says. Runs on the window's own thread, which
 * gets WM_SIZE and WM_SHOW for what changed. */
extern "C" BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    PM_WIN_FAULT_POINT("WinSetWindowPos", FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    MRESULT ok = nullptr;
    // The lambda borrows this call's arguments by reference, so it must not run after runOnOwner
    // returns.
    if (!runOnOwner(
            w->queue, [&] { return MRFROMLONG(desk::setWindowPos(w, hwndInsertBehind, x, y, cx, cy, fl)); }, &ok))
        return FALSE;
    return ok ? TRUE : FALSE;
}

extern "C" BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    fault::LayerCall layer;
    // The zero position, size and sibling have no effect, as fl asks for no move, size or restack.
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

extern "C" BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    if (!pswp) return fail(PMERR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(treeMutex());
    *pswp = SWP{};
    pswp->hwnd = hwnd;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    // A minimized window can report SWP_MINIMIZE and SWP_SHOW together, since minimizing leaves
    // WS_VISIBLE alone.
    if (w->style & WS_MINIMIZED) pswp->fl |= SWP_MINIMIZE;
    if (w->style & WS_MAXIMIZED) pswp->fl |= SWP_MAXIMIZE;
    if (w->style & WS_VISIBLE) pswp->fl |= SWP_SHOW;
    return TRUE;
}

/* The window's own rectangle: (0, 0) to its size. */
extern "C" BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest) {
    if (!prclDest) return fail(PMERR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd, true);
    if (!w) return FALSE;
    if (w == desktopRoot()) {
        *prclDest = {0, 0, desk::screenWidth(), desk::screenHeight()};
        return TRUE;
    }
    std::lock_guard lock(treeMutex());
    *prclDest = {0, 0, w->cx, w->cy};
    return TRUE;
}

extern "C" BOOL WinIsWindowVisible(HWND hwnd) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(treeMutex());
    return desk::isShowingLocked(*w) ? TRUE : FALSE;
}

/* Converts points from hwndFrom's coordinates to hwndTo's (HWND_DESKTOP:
 * the screen). */
extern "C" BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    if (!prgptl || cwpt < 0) return fail(PMERR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<Window> from = findWindow(hwndFrom, true), to = findWindow(hwndTo, true);
    if (!from || !to) return FALSE;
    std::lock_guard lock(treeMutex());
    // The root counts as origin (0, 0). Both origins are read under one lock, so they belong to
    // the same layout. From a window at (100, 50) to one at (30, 20), the point (5, 5) becomes
    // (75, 35).
    RECTL a = from->isRoot() ? RECTL{} : desk::screenRectLocked(*from);
    RECTL b = to->isRoot() ? RECTL{} : desk::screenRectLocked(*to);
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += a.xLeft - b.xLeft;
        prgptl[i].y += a.yBottom - b.yBottom;
    }
    return TRUE;
}
