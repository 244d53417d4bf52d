// Invalid regions, WM_PAINT and painting into a top-level window's surface.
//
// An invalid window has a non-empty update region (a few rectangles) and
// is listed in its thread's queue; WinGetMsg hands out WM_PAINT for it once
// no sent or posted message waits. Painting makes it valid again; it draws
// only into the region's rectangles.
#include <algorithm>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"

namespace pm::desk {

namespace {

// Tree lock held. Collects the windows whose update grew.
void invalidateLocked(const std::shared_ptr<Window> &w, const RECTL &rect, bool includeChildren,
                      std::vector<std::shared_ptr<Window>> &marked) {
    RECTL part = intersect(rect, {0, 0, w->cx, w->cy});
    if (isEmpty(part)) return;
    w->update.add(part);
    marked.push_back(w);
    if (!includeChildren) return;
    for (const auto &child : w->children) {
        if (!(child->style & WS_VISIBLE)) continue;
        RECTL inChild{part.xLeft - child->x, part.yBottom - child->y, part.xRight - child->x, part.yTop - child->y};
        invalidateLocked(child, inChild, true, marked);
    }
}

}  // namespace

void invalidate(const std::shared_ptr<Window> &w, const RECTL *rect, bool includeChildren) {
    std::vector<std::shared_ptr<Window>> marked;
    {
        std::lock_guard lock(treeMutex());
        if (w->isRoot() || !isShowingLocked(*w)) return;
        invalidateLocked(w, rect ? *rect : RECTL{0, 0, w->cx, w->cy}, includeChildren, marked);
    }
    for (const auto &m : marked) m->queue->markPaint(m->hwnd);
}

bool beginPaint(HWND hwnd, Paint &paint) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return false;
    if (w->queue != currentThread().queue) return fail(PMERR_WRONG_THREAD, false);
    std::shared_ptr<Window> top = topLevelOf(w);
    UpdateRegion update;
    struct Box {
        int x, y, width, height;  // top-left coordinates in the window
    };
    std::vector<Box> children;
    {
        std::lock_guard lock(treeMutex());
        update = std::move(w->update);
        w->update.clear();
        paint.cx = w->cx;
        paint.cy = w->cy;
        if (top && isShowingLocked(*w) && top->surface) {
            RECTL mine = screenRectLocked(*w), theirs = screenRectLocked(*top);
            paint.surfaceX = mine.xLeft - theirs.xLeft;
            paint.surfaceY = theirs.yTop - mine.yTop;
            paint.surface = top->surface;
            for (const auto &child : w->children)
                if (child->style & WS_VISIBLE && !(child->style & WS_MINIMIZED))
                    children.push_back({child->x, w->cy - (child->y + child->cy), child->cx, child->cy});
        }
    }
    w->queue->unmarkPaint(hwnd);
    paint.window = w;
    if (!paint.surface || update.empty()) {
        paint.surface.reset();
        return false;
    }
    const RECTL &bounds = update.bounds();
    paint.x = bounds.xLeft;
    paint.y = w->cy - bounds.yTop;
    paint.width = bounds.xRight - bounds.xLeft;
    paint.height = bounds.yTop - bounds.yBottom;
    paint.parts.clear();
    for (const RECTL &r : update.parts())
        paint.parts.push_back({r.xLeft, w->cy - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom});
    paint.surface->mutex.lock();
    paint.cr = cairo_create(paint.surface->image);
    cairo_translate(paint.cr, paint.surfaceX, paint.surfaceY);
    // The window minus its visible children...
    cairo_rectangle(paint.cr, 0, 0, paint.cx, paint.cy);
    for (const Box &c : children) cairo_rectangle(paint.cr, c.x, c.y, c.width, c.height);
    cairo_set_fill_rule(paint.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(paint.cr);
    cairo_set_fill_rule(paint.cr, CAIRO_FILL_RULE_WINDING);
    // ...and of that only what is invalid.
    for (const Paint::Part &r : paint.parts) cairo_rectangle(paint.cr, r.x, r.y, r.width, r.height);
    cairo_clip(paint.cr);
    return true;
}

void endPaint(Paint &paint) {
    if (!paint.cr) return;
    cairo_destroy(paint.cr);
    paint.cr = nullptr;
    cairo_surface_flush(paint.surface->image);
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
    desk::invalidate(w, prcl, fIncludeChildren);
    return TRUE;
}

/* Marks the window valid: no WM_PAINT is due for it. */
extern "C" BOOL WinValidateRect(HWND hwnd, const RECTL *, BOOL) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard lock(treeMutex());
        w->update.clear();
    }
    w->queue->unmarkPaint(hwnd);
    return TRUE;
}

extern "C" BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    std::lock_guard lock(treeMutex());
    if (prcl) *prcl = w->update.bounds();
    return w->update.empty() ? FALSE : TRUE;
}
