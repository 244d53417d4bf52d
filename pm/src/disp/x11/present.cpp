// Showing surfaces in their X windows. The parts that presents and
// exposures name are gathered per window, then each is copied out of the
// surface (under its lock, briefly) into an XImage and put into the window,
// a band of rows at a time.
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "disp/x11/connection.h"

namespace pm::disp::x11 {

namespace {

struct ImageDeleter {
    void operator()(XImage *image) const { XDestroyImage(image); }  // frees its data too
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// The most a present copies out of a surface at a time.
constexpr int kBandBytes = 64 * 1024;

constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// One colour channel of a visual: where its bits are.
struct Channel {
    unsigned long mask;
    int shift, bits;
    explicit Channel(unsigned long m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    unsigned long from8(uint32_t value) const {
        unsigned long v = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
        return (v << shift) & mask;
    }
};

// An image of width x height in the screen's format, data allocated with
// malloc as XDestroyImage expects.
Image makeImage(Display *dpy, int screen, int width, int height) {
    Image image(XCreateImage(dpy, DefaultVisual(dpy, screen), (unsigned)DefaultDepth(dpy, screen), ZPixmap, 0, nullptr,
                             (unsigned)width, (unsigned)height, 32, 0));
    if (!image) return nullptr;
    image->data = (char *)std::malloc((size_t)image->bytes_per_line * height);
    if (!image->data) return nullptr;
    return image;
}

// Whether ARGB32 pixels as cairo keeps them in memory are already in the
// image's format.
bool sameLayout(const XImage &image, const Visual &visual) {
    return image.bits_per_pixel == 32 && image.byte_order == kHostByteOrder && visual.red_mask == 0xff0000 &&
           visual.green_mask == 0xff00 && visual.blue_mask == 0xff;
}

}  // namespace

void Connection::damage(HWND hwnd, const std::shared_ptr<Surface> &surface, const Rect &rect) {
    if (!surface || rect.empty()) return;
    Work::Present &p = damage_[hwnd];
    if (p.surface == surface) {
        p.rect = p.rect.united(rect);
    } else {
        p.surface = surface;
        p.rect = rect;
    }
}

bool Connection::flush() {
    for (auto &[hwnd, p] : damage_) {
        auto it = windows_.find(hwnd);
        // A window that is not mapped is painted when it is exposed; a
        // surface that the window no longer has will be replaced by the
        // new one's own present.
        if (it == windows_.end() || !it->second.mapped || it->second.state.surface != p.surface) continue;
        show(it->second, *p.surface, p.rect);
    }
    damage_.clear();
    XFlush(dpy_);
    return XEventsQueued(dpy_, QueuedAlready) > 0;
}

void Connection::show(const XWin &w, Surface &surface, const Rect &rect) {
    Rect r =
        rect.clipped(Rect::ofSize(0, 0, surface.cx, surface.cy)).clipped(Rect::ofSize(0, 0, w.state.cx, w.state.cy));
    if (r.empty()) return;
    // In bands of a few rows: a copy of the whole part would be as large as
    // the window (a frame's worth of memory at start-up, kept by malloc
    // afterwards); a band is put before the next is copied.
    const int bandRows = std::clamp(kBandBytes / (r.width() * 4), 1, r.height());
    Image image = makeImage(dpy_, screen_, r.width(), bandRows);
    if (!image) return;
    const Visual &visual = *DefaultVisual(dpy_, screen_);
    const bool copyRows = sameLayout(*image, visual);
    const Channel red(visual.red_mask), green(visual.green_mask), blue(visual.blue_mask);
    for (int top = r.y0; top < r.y1; top += bandRows) {
        const int rows = std::min(bandRows, r.y1 - top);
        {
            std::lock_guard lock(surface.mutex);
            const unsigned char *bytes = cairo_image_surface_get_data(surface.image);
            const int stride = cairo_image_surface_get_stride(surface.image);
            for (int y = 0; y < rows; ++y) {
                const auto *row = (const uint32_t *)(bytes + (size_t)(top + y) * stride) + r.x0;
                if (copyRows) {
                    std::memcpy(image->data + (size_t)y * image->bytes_per_line, row, (size_t)r.width() * 4);
                    continue;
                }
                for (int x = 0; x < r.width(); ++x) {
                    uint32_t p = row[x];
                    XPutPixel(image.get(), x, y,
                              red.from8((p >> 16) & 0xff) | green.from8((p >> 8) & 0xff) | blue.from8(p & 0xff));
                }
            }
        }
        XPutImage(dpy_, w.id, gc_, image.get(), 0, 0, r.x0, top, (unsigned)r.width(), (unsigned)rows);
    }
}

}  // namespace pm::disp::x11
