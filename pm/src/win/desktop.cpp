// The screen, the back end, the list of top-level windows and hit testing.
#include "win/desktop.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/bell.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/fault.h"
#include "core/shown_text.h"
#include "pm/ctl.h"
#include "win/pointer_shape.h"
#include "win/thread_state.h"

namespace pm::desk {

namespace {

std::mutex openMutex;
std::atomic<disp::Backend *> current{nullptr};

std::mutex publishMutex;  // orders the back end's updates; taken before the tree lock
std::vector<disp::TopLevel> &published() {
    static auto *list = new std::vector<disp::TopLevel>;
    return *list;
}

}  // namespace

disp::Backend *backend() { return current.load(std::memory_order_acquire); }

bool openDisplay(std::unique_ptr<disp::Backend> (*open)()) {
    if (backend()) return true;
    std::lock_guard lock(openMutex);
    if (backend()) return true;
    std::unique_ptr<disp::Backend> opened = open();
    if (!opened) return false;
    // The display lives as long as the process.
    current.store(opened.release(), std::memory_order_release);
    setBell([](ULONG, ULONG) { backend()->bell(); });
    return true;
}

int screenWidth() { return backend() ? backend()->screenWidth() : 0; }
int screenHeight() { return backend() ? backend()->screenHeight() : 0; }
int screenScale() { return backend() ? std::max(backend()->screenScale(), 1) : 1; }

namespace {

// A surface at the new scale that shows what the old one showed. Not
// under the tree lock: a painting thread holds the surface's lock while it
// asks about windows.
std::shared_ptr<disp::Surface> rescaled(disp::Surface &old, int scale) {
    auto surface = std::make_shared<disp::Surface>(old.cx, old.cy, scale);
    std::lock_guard lock(old.mutex);
    cairo_surface_flush(old.image);
    cairo_t *cr = cairo_create(surface->image);
    cairo_set_source_surface(cr, old.image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface->image);
    return surface;
}

}  // namespace

void screenChanged() {
    const LONG width = screenWidth(), height = screenHeight();
    const int scale = screenScale();
    std::vector<std::pair<HWND, std::shared_ptr<MessageQueue>>> told;
    struct Rescale {
        std::shared_ptr<Window> window;
        std::shared_ptr<disp::Surface> was, now;
    };
    std::vector<Rescale> rescales;
    {
        std::lock_guard lock(treeMutex());
        for (const auto &w : desktopRoot()->children)
            if (w->surface && w->surface->scale != scale) rescales.push_back({w, w->surface, nullptr});
    }
    for (Rescale &r : rescales) r.now = rescaled(*r.was, scale);
    {
        // Moving a top-level window changes only where its surface shows:
        // nothing on its own thread needs to know at once (it is told
        // below), so it is done here, whatever thread the display calls on.
        std::lock_guard lock(treeMutex());
        for (const Rescale &r : rescales)
            if (r.window->surface == r.was) r.window->surface = r.now;  // else sized meanwhile, at the new scale
        for (const auto &w : desktopRoot()->children) {
            told.emplace_back(w->hwnd, w->queue);
            if (w->style & WS_MINIMIZED) continue;
            if (w->style & WS_MAXIMIZED) {
                // Kept at the top-left corner until its frame, told below,
                // fits it to the new size.
                w->x = 0;
                w->y = height - w->cy;
                continue;
            }
            if (w->x + w->cx > width) w->x = std::max<LONG>(0, width - w->cx);
            // The top edge (with the title bar) stays reachable, also for
            // a window taller than the screen.
            if (w->y + w->cy > height) w->y = height - w->cy;
        }
    }
    topLevelsChanged();
    for (const Rescale &r : rescales) invalidate(r.window, nullptr, true);
    for (const auto &[hwnd, queue] : told)
        if (queue)
            queue->post(QMSG{hwnd,
                             WM_SYSVALUECHANGED,
                             MPFROMSHORT(SV_CXSCREEN),
                             MPFROMSHORT(SV_CYSCREEN),
                             millisecondsSinceStart(),
                             {0, 0},
                             0});
}

bool isTopLevel(const Window &w) {
    auto parent = w.parent.lock();
    return parent && parent == desktopRoot();
}

std::shared_ptr<Window> topLevelOf(const std::shared_ptr<Window> &w) {
    std::lock_guard lock(treeMutex());
    std::shared_ptr<Window> at = w;
    while (at) {
        auto parent = at->parent.lock();
        if (!parent) return nullptr;
        if (parent == desktopRoot()) return at;
        at = parent;
    }
    return nullptr;
}

RECTL screenRectLocked(const Window &w) {
    LONG x = w.x, y = w.y;
    for (auto parent = w.parent.lock(); parent && !parent->isRoot(); parent = parent->parent.lock()) {
        x += parent->x;
        y += parent->y;
    }
    return {x, y, x + w.cx, y + w.cy};
}

bool isShowingLocked(const Window &w) {
    const Window *at = &w;
    std::shared_ptr<Window> keep;
    for (;;) {
        if (!(at->style & WS_VISIBLE) || (at->style & WS_MINIMIZED)) return false;
        keep = at->parent.lock();
        if (!keep) return false;
        if (keep == desktopRoot()) return true;
        if (keep->isRoot()) return false;  // the object tree is never shown
        at = keep.get();
    }
}

void topLevelsChanged() {
    std::lock_guard publish(publishMutex);
    std::vector<disp::TopLevel> list;
    int height = screenHeight();
    {
        std::lock_guard lock(treeMutex());
        for (const auto &w : desktopRoot()->children) {
            disp::TopLevel t;
            t.hwnd = w->hwnd;
            t.x = w->x;
            t.y = height - (w->y + w->cy);
            t.cx = w->cx;
            t.cy = w->cy;
            t.visible = (w->style & WS_VISIBLE) != 0;
            t.minimized = (w->style & WS_MINIMIZED) != 0;
            t.maximized = (w->style & WS_MAXIMIZED) != 0;
            t.taskList = w->taskList;
            t.keepAbove = w->keepAbove;
            t.fileDropKinds = w->fileDropKinds;
            t.fileDropPattern = w->fileDropPattern;
            t.title = text::shown(w->text).str();
            if (!w->progress.empty()) t.title += " \u2014 " + w->progress;
            t.surface = w->surface;
            t.icon = w->icon;
            list.push_back(std::move(t));
        }
    }
    published() = list;
    if (auto *b = backend()) b->topLevelsChanged(list);
}

void setProgress(HWND top, std::string text) {
    std::shared_ptr<Window> w = windowTable().find(top);
    if (!w) return;
    std::shared_ptr<Window> titleBar;
    int by;
    {
        std::lock_guard lock(treeMutex());
        if (w->progress == text || !isTopLevel(*w)) return;
        by = w->progress.empty() ? 1 : text.empty() ? -1 : 0;
        w->progress = std::move(text);
        for (const auto &child : w->children)
            if (child->id == FID_TITLEBAR) titleBar = child;
    }
    if (titleBar) invalidate(titleBar, nullptr, false);
    topLevelsChanged();
    progressChanged(by);
}

std::string progressOf(HWND hwnd) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    std::shared_ptr<Window> top = w ? topLevelOf(w) : nullptr;
    if (!top) return {};
    std::lock_guard lock(treeMutex());
    return top->progress;
}

std::vector<disp::TopLevel> topLevels() {
    std::lock_guard publish(publishMutex);
    return published();
}

namespace {
std::mutex overlayMutex;  // orders the back end's overlay updates
Overlay &currentOverlay() {
    static auto *o = new Overlay;
    return *o;
}
}  // namespace

void setOverlay(const Overlay &o) {
    std::lock_guard lock(overlayMutex);
    currentOverlay() = o;
    if (auto *b = backend()) b->overlayChanged(o.surface, o.x, o.y);
}

Overlay overlay() {
    std::lock_guard lock(overlayMutex);
    return currentOverlay();
}

cairo_surface_t *composeScreen() {
    int width = std::max(screenWidth(), 1), height = std::max(screenHeight(), 1), scale = screenScale();
    cairo_surface_t *screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * scale, height * scale);
    cairo_surface_set_device_scale(screen, scale, scale);
    cairo_t *cr = cairo_create(screen);
    cairo_set_source_rgb(cr, 0.0, 0.36, 0.47);  // the desktop's own colour
    cairo_paint(cr);
    std::vector<disp::TopLevel> windows = topLevels();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!it->visible || it->minimized || !it->surface) continue;
        std::lock_guard paint(it->surface->mutex);
        cairo_surface_flush(it->surface->image);
        cairo_set_source_surface(cr, it->surface->image, it->x, it->y);
        cairo_paint(cr);
    }
    if (Overlay o = overlay(); o.surface) {
        std::lock_guard paint(o.surface->mutex);
        cairo_set_source_surface(cr, o.surface->image, o.x, o.y);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    return screen;
}

namespace {

// The deepest visible descendant of parent at (x, y), given in parent's
// coordinates; parent itself when no child is there. Tree lock held.
std::shared_ptr<Window> deepestAt(const std::shared_ptr<Window> &parent, LONG x, LONG y) {
    for (const auto &child : parent->children) {
        if (!(child->style & WS_VISIBLE) || (child->style & WS_MINIMIZED)) continue;
        if (x >= child->x && x < child->x + child->cx && y >= child->y && y < child->y + child->cy)
            return deepestAt(child, x - child->x, y - child->y);
    }
    return parent;
}

}  // namespace

std::shared_ptr<Window> windowAt(LONG x, LONG y) {
    std::lock_guard lock(treeMutex());
    std::shared_ptr<Window> found = deepestAt(desktopRoot(), x, y);
    return found == desktopRoot() ? nullptr : found;
}

namespace {
std::mutex filesOverMutex;
FilesOver filesOverNow;
}  // namespace

void setFilesOver(FilesOver f) {
    std::lock_guard lock(filesOverMutex);
    filesOverNow = f;
}

FilesOver filesOver() {
    std::lock_guard lock(filesOverMutex);
    return filesOverNow;
}

}  // namespace pm::desk

using namespace pm;

/* The screen's size and a few other system values. */
extern "C" LONG WinQuerySysValue(HWND, LONG iSysValue) {
    PM_WIN_FAULT_POINT("WinQuerySysValue", 0);
    switch (iSysValue) {
    case SV_CXSCREEN:
        return desk::screenWidth();
    case SV_CYSCREEN:
        return desk::screenHeight();
    case SV_CXICON:
    case SV_CYICON:
        return 32;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK:
        return desk::kDoubleClickDistance;
    case SV_DBLCLKTIME:
        return desk::kDoubleClickMs;
    case SV_CYTITLEBAR:
        return desk::kTitleBarHeight;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return desk::kThinBorder;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return desk::kSizeBorder;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL:
        return desk::kScrollBarThickness;
    default:
        return fail(PMERR_INVALID_PARAMETER, 0);
    }
}

/* The window under a point given in hwnd's coordinates: a child of hwnd,
 * or with fChildren the deepest descendant there. */
extern "C" HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren) {
    if (!pptl) return fail(PMERR_INVALID_PARAMETER, NULLHANDLE);
    std::shared_ptr<Window> w = findWindow(hwnd, true);
    if (!w) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    for (const auto &child : w->children) {
        if (!(child->style & WS_VISIBLE) || (child->style & WS_MINIMIZED)) continue;
        LONG x = pptl->x, y = pptl->y;
        if (x >= child->x && x < child->x + child->cx && y >= child->y && y < child->y + child->cy) {
            if (!fChildren) return child->hwnd;
            return desk::deepestAt(child, x - child->x, y - child->y)->hwnd;
        }
    }
    return NULLHANDLE;
}
