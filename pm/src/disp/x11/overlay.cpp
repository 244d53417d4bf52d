// The overlay on X: one override-redirect window (the window manager
// leaves it alone) that shows the overlay's surface where its pixels are
// at least half opaque (the shape extension cuts it to them), lets all
// input through (an empty input shape), and stays above our windows. A
// move of the same surface only moves the window: the X server shows again
// what it uncovers, from our windows' exposures.
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "disp/x11/connection.h"

namespace pm::disp::x11 {

namespace {

constexpr uint32_t kOpaqueEnough = 0x80;

}  // namespace

void Connection::showOverlay(const Work::Overlay &o) {
    if (!o.surface) {
        if (overlayMapped_) XUnmapWindow(dpy_, overlay_);
        overlayMapped_ = false;
        overlaySurface_.reset();
        return;
    }
    if (overlay_ == None) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixmap = None;
        a.event_mask = ExposureMask;
        overlay_ = XCreateWindow(dpy_, RootWindow(dpy_, screen_), o.x, o.y, (unsigned)o.surface->cx,
                                 (unsigned)o.surface->cy, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
        XShapeCombineRectangles(dpy_, overlay_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    if (o.surface != overlaySurface_) {
        overlaySurface_ = o.surface;
        XMoveResizeWindow(dpy_, overlay_, o.x, o.y, (unsigned)o.surface->cx, (unsigned)o.surface->cy);
        // The shape: one rectangle per run of opaque enough pixels.
        std::vector<XRectangle> runs;
        {
            Surface &s = *o.surface;
            std::lock_guard lock(s.mutex);
            const unsigned char *bytes = cairo_image_surface_get_data(s.image);
            const int stride = cairo_image_surface_get_stride(s.image);
            for (int y = 0; y < s.cy; ++y) {
                const auto *row = (const uint32_t *)(bytes + (size_t)y * stride);
                for (int x = 0; x < s.cx;) {
                    if ((row[x] >> 24) < kOpaqueEnough) {
                        ++x;
                        continue;
                    }
                    int start = x;
                    while (x < s.cx && (row[x] >> 24) >= kOpaqueEnough) ++x;
                    runs.push_back({(short)start, (short)y, (unsigned short)(x - start), 1});
                }
            }
        }
        XShapeCombineRectangles(dpy_, overlay_, ShapeBounding, 0, 0, runs.data(), (int)runs.size(), ShapeSet, YXBanded);
        if (overlayMapped_) drawOverlay();
    } else {
        XMoveWindow(dpy_, overlay_, o.x, o.y);
    }
    if (!overlayMapped_) {
        XMapRaised(dpy_, overlay_);
        overlayMapped_ = true;
    }
}

// The surface's colours, without the premultiplied alpha, into the window.
void Connection::drawOverlay() {
    if (!overlaySurface_ || overlay_ == None) return;
    Surface &s = *overlaySurface_;
    XImage *image = XCreateImage(dpy_, DefaultVisual(dpy_, screen_), (unsigned)DefaultDepth(dpy_, screen_), ZPixmap, 0,
                                 nullptr, (unsigned)s.cx, (unsigned)s.cy, 32, 0);
    if (!image) return;
    image->data = (char *)std::malloc((size_t)image->bytes_per_line * s.cy);
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    const Visual &visual = *DefaultVisual(dpy_, screen_);
    auto channel = [](unsigned long mask, uint32_t v8) {
        int bits = std::popcount(mask), shift = mask ? std::countr_zero(mask) : 0;
        unsigned long v = bits >= 8 ? (unsigned long)v8 << (bits - 8) : v8 >> (8 - bits);
        return (v << shift) & mask;
    };
    {
        std::lock_guard lock(s.mutex);
        const unsigned char *bytes = cairo_image_surface_get_data(s.image);
        const int stride = cairo_image_surface_get_stride(s.image);
        for (int y = 0; y < s.cy; ++y) {
            const auto *row = (const uint32_t *)(bytes + (size_t)y * stride);
            for (int x = 0; x < s.cx; ++x) {
                uint32_t p = row[x], a = p >> 24;
                auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(c * 255 / a, 255) : 0; };
                XPutPixel(image, x, y,
                          channel(visual.red_mask, un((p >> 16) & 0xff)) |
                              channel(visual.green_mask, un((p >> 8) & 0xff)) |
                              channel(visual.blue_mask, un(p & 0xff)));
            }
        }
    }
    XPutImage(dpy_, overlay_, gc_, image, 0, 0, 0, 0, (unsigned)s.cx, (unsigned)s.cy);
    XDestroyImage(image);
}

}  // namespace pm::disp::x11
