// The headless display: top-level windows live only in their image
// surfaces; a screenshot composes them in z-order.
#include "disp/headless.h"

#include "core/stats.h"

namespace pm::disp {

Headless::Headless(int width, int height) : width_(width), height_(height) {}

void Headless::topLevelsChanged(const std::vector<TopLevel> &topmostFirst) {
    std::lock_guard lock(mutex_);
    windows_ = topmostFirst;
}

void Headless::present(HWND, const std::shared_ptr<Surface> &, int, int, int, int) {}

void Headless::bell() {}

cairo_surface_t *Headless::compose() const {
    cairo_surface_t *screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_t *cr = cairo_create(screen);
    cairo_set_source_rgb(cr, 0.0, 0.36, 0.47);  // the desktop's own colour
    cairo_paint(cr);
    std::vector<TopLevel> windows;
    {
        std::lock_guard lock(mutex_);
        windows = windows_;
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!it->visible || it->minimized || !it->surface) continue;
        std::lock_guard paint(it->surface->mutex);
        cairo_surface_flush(it->surface->image);
        cairo_set_source_surface(cr, it->surface->image, it->x, it->y);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    return screen;
}

std::unique_ptr<Backend> openHeadless(int width, int height) { return std::make_unique<Headless>(width, height); }

}  // namespace pm::disp
