// Invalid regions, WM_PAINT and painting into a top-level window's surface.
//
// An invalid window has a non-empty update rectangle and is listed in its
// thread's queue; WinGetMsg hands out WM_PAINT for it once no sent or
// posted message waits. Painting makes it valid again.
#include <algorithm>

#include "core/error.h"
#include "core/fault.h"
#include "desk/desktop.h"
#include "win/thread_state.h"

namespace pm::desk {

namespace {

// Coordinates are bottom-left based, so a rectangle whose top isn't above its bottom has no area,
// and neither has an inverted one.
bool isEmpty(const RECTL &r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }

// The bounding rectangle, which may cover more than the two together. Empty ones are passed over,
// since a zero rectangle would otherwise stretch the result to the origin: with {50, 50, 60, 60}
// it would give {0, 0, 60, 60}.
RECTL unite(const RECTL &a, const RECTL &b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
            std::max(a.yTop, b.yTop)};
}

RECTL intersect(const RECTL &a, const RECTL &b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    return isEmpty(r) ? RECTL{0, 0, 0, 0} : r;
}

// Tree lock held. Collects the windows whose update grew.
void invalidateLocked(const std::shared_ptr<Window> &w, const RECTL &rect, bool includeChildren,
                      std::vector<std::shared_ptr<Window>> &marked) {
    // Clipped to the window, so update never reaches outside it. When nothing is left, the
    // children aren't visited either.
    RECTL part = intersect(rect, {0, 0, w->cx, w->cy});
    if (isEmpty(part)) return;
    w->update = unite(w->update, part);
    marked.push_back(w);
    if (!includeChildren) return;
    for (const auto &child : w->children) {
        if (!(child->style & WS_VISIBLE)) continue;
        // Moves the part into the child's coordinates: a left edge of 30 becomes 10 in a child at
        // x 20. The call then clips it to the child.
        RECTL inChild{part.xLeft - child->x, part.yBottom - child->y, part.xRight - child->x, part.yTop - child->y};
        invalidateLocked(child, inChild, true, marked);
    }
}

}  // namespace

void invalidate(const std::shared_ptr<Window> &w, const RECTL *rect, bool includeChildren) {
    std::vector<std::shared_ptr<Window>> marked;
    {
        std::lock_guard lock(treeMutex());
        // The root and windows that aren't showing gather no update.
        if (w->isRoot() || !isShowingLocked(*w)) return;
        invalidateLocked(w, rect ? *rect : RECTL{0, 0, w->cx, w->cy}, includeChildren, marked);
    }
    // The queues are told after the tree lock is released; the shared pointers in marked keep the
    // windows alive until then.
    for (const auto &m : marked) m->queue->markPaint(m->hwnd);
}

// On true the surface's mutex is held and paint.cr is ready, and the same thread must call
// endPaint to let go of it. On false nothing is locked and there is nothing to end.
bool beginPaint(HWND hwnd, Paint &paint) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return false;
    if (w->queue != currentThread().queue) return fail(PMERR_WRONG_THREAD, false);
    std::shared_ptr<Window> top = topLevelOf(w);
    RECTL update;
    struct Box {
        int x, y, width, height;  // top-left coordinates in the window
    };
    std::vector<Box> children;
    {
        std::lock_guard lock(treeMutex());
        // Taken and cleared under one lock, so later invalidations start from an empty rectangle.
        update = w->update;
        w->update = {0, 0, 0, 0};
        paint.cx = w->cx;
        paint.cy = w->cy;
        if (top && isShowingLocked(*w) && top->surface) {
            RECTL mine = screenRectLocked(*w), theirs = screenRectLocked(*top);
            paint.surfaceX = mine.xLeft - theirs.xLeft;
            // Screen y grows upwards and surface y downwards: a frame top at 500 and a window top
            // at 460 put the window 40 pixels down.
            paint.surfaceY = theirs.yTop - mine.yTop;
            paint.surface = top->surface;
            // The children's boxes are copied while the tree is locked, as the clip is built after
            // it is released. They are flipped too: in a window 100 high, a child at y 10 and 20
            // high starts at 70.
            for (const auto &child : w->children)
                if (child->style & WS_VISIBLE && !(child->style & WS_MINIMIZED))
                    children.push_back({child->x, w->cy - (child->y + child->cy), child->cx, child->cy});
        }
    }
    // Done even when there turns out to be nothing to paint; a window left listed would be handed
    // WM_PAINT again.
    w->queue->unmarkPaint(hwnd);
    paint.window = w;
    if (!paint.surface || isEmpty(update)) {
        paint.surface.reset();
        return false;
    }
    paint.x = update.xLeft;
    paint.y = w->cy - update.yTop;
    paint.width = update.xRight - update.xLeft;
    paint.height = update.yTop - update.yBottom;
    // Taken only after the tree lock is released, so waiting for another painter of this surface
    // doesn't hold up the window tree.
    paint.surface->mutex.lock();
    paint.cr = cairo_create(paint.surface->image);
    // From here on the painter draws in its own window's coordinates, from the top-left corner.
    cairo_translate(paint.cr, paint.surfaceX, paint.surfaceY);
    // The window minus its visible children...
    cairo_rectangle(paint.cr, 0, 0, paint.cx, paint.cy);
    for (const Box &c : children) cairo_rectangle(paint.cr, c.x, c.y, c.width, c.height);
    cairo_set_fill_rule(paint.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(paint.cr);
    // Back to cairo's default rule, so the window procedure's own paths fill as usual.
    cairo_set_fill_rule(paint.cr, CAIRO_FILL_RULE_WINDING);
    // ...and of that only what is invalid.
    cairo_rectangle(paint.cr, paint.x, paint.y, paint.width, paint.height);
    cairo_clip(paint.cr);
    return true;
}

void endPaint(Paint &paint) {
    // Makes a second call do nothing, since cr is cleared below.
    if (!paint.cr) return;
    cairo_destroy(paint.cr);
    paint.cr = nullptr;
    cairo_surface_flush(paint.surface->image);
    // Unlocked before present, because a back end takes this mutex to read the image and it can't
    // be locked twice by one thread.
    paint.surface->mutex.unlock();
    std::shared_ptr<Window> top = topLevelOf(paint.window);
    if (auto *b = backend(); b && top)
        b->present(top->hwnd, paint.surface, paint.surfaceX + paint.x, paint.surfaceY + paint.y, paint.width,
                   paint.height);
    paint.surface.reset();
}

}  // namespace pm::desk

using namespace pm;

/* Marks part of a window (window coordinates; NULL: all of it) for
 * repainting. */
extern "C" BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren) {
    PM_WIN_FAULT_POINT("WinInvalidateRect", FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    // A window that isn't showing is left unmarked, and the call still returns TRUE.
    desk::invalidate(w, prcl, fIncludeChildren);
    return TRUE;
}

/* Marks the window valid: no WM_PAINT is due for it. */
extern "C" BOOL WinValidateRect(HWND hwnd, const RECTL *, BOOL) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard lock(treeMutex());
        // Children keep their own update rectangles.
        w->update = {0, 0, 0, 0};
    }
    w->queue->unmarkPaint(hwnd);
    return TRUE;
}

// Only looks: the update stays due. prcl may be NULL when just the answer is wanted.
extern "C" BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(treeMutex());
    if (prcl) *prcl = w->update;
    return desk::isEmpty(w->update) ? FALSE : TRUE;
}
