// Damage bookkeeping and frame encoding. The images are PNG: the screen
// is flat colours, lines and text, which PNG keeps exactly and small (a
// lossy codec blurs text and costs more on such pictures).
#include "disp/web_frame.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace pm::disp::web {

namespace {

bool touches(const Rect &a, const Rect &b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// Low byte first, whatever the host's byte order: 300 goes out as 0x2c 0x01. Bits above the 16th
// are dropped.
void put16(std::string &out, unsigned v) {
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
}

void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += (char)((v >> (8 * i)) & 0xff);
}

// Cairo calls this with each run of PNG bytes; closure is the string given to
// cairo_surface_write_to_png_stream.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append((const char *)data, length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};

}  // namespace

void Damage::add(const Rect &r) {
    if (r.empty()) return;
    Rect grown = r;
    // Whatever the new one touches joins it, until nothing more does.
    for (bool merged = true; merged;) {
        // The scan restarts after each merge: the erase invalidates the iterator, and the grown
        // rectangle may now touch one already passed. With 0..10 and 20..30 stored, adding 10..20
        // on the same rows leaves a single 0..30.
        merged = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            if (!touches(*it, grown)) continue;
            grown = grown.united(*it);
            rects_.erase(it);
            merged = true;
            break;
        }
    }
    rects_.push_back(grown);
    // Too many separate parts collapse into their bounding box, which may cover undamaged pixels
    // but bounds the list.
    if (rects_.size() > kMaxRects) {
        Rect all;
        for (const Rect &x : rects_) all = all.united(x);
        rects_.assign(1, all);
    }
}

void Damage::add(const Damage &other) {
    for (const Rect &r : other.rects_) add(r);
}

std::vector<Rect> Damage::take() {
    std::vector<Rect> out;
    out.swap(rects_);
    return out;
}

// An empty result means failure; even a frame without parts holds 'F' and a count, so
// Viewer::flush can tell them apart and keep the damage.
std::string encodeFrame(cairo_surface_t *screen, const std::vector<Rect> &rects) {
    const int width = cairo_image_surface_get_width(screen), height = cairo_image_surface_get_height(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(screen);
    const unsigned char *pixels = cairo_image_surface_get_data(screen);
    std::string out;
    out += 'F';
    size_t countAt = out.size();
    // Holds the place of the count, known only once parts clipped to nothing are skipped.
    put16(out, 0);
    unsigned count = 0;
    for (const Rect &rect : rects) {
        Rect r = rect.clipped(Rect::ofSize(0, 0, width, height));
        if (r.empty()) continue;
        std::unique_ptr<cairo_surface_t, SurfaceDeleter> part(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.width(), r.height()));
        if (cairo_surface_status(part.get()) != CAIRO_STATUS_SUCCESS) return {};
        unsigned char *to = cairo_image_surface_get_data(part.get());
        const int toStride = cairo_image_surface_get_stride(part.get());
        // Copied by row because the strides differ; both surfaces need 4 bytes per pixel.
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(to + (size_t)y * toStride, pixels + (size_t)(r.y0 + y) * stride + (size_t)r.x0 * 4,
                        (size_t)r.width() * 4);
        // Tells cairo the pixels were written behind its back, before it reads them for the PNG.
        cairo_surface_mark_dirty(part.get());
        std::string png;
        if (cairo_surface_write_to_png_stream(part.get(), append, &png) != CAIRO_STATUS_SUCCESS) return {};
        put16(out, (unsigned)r.x0);
        put16(out, (unsigned)r.y0);
        put16(out, (unsigned)r.width());
        put16(out, (unsigned)r.height());
        put32(out, (uint32_t)png.size());
        out += png;
        ++count;
    }
    // Same byte order as put16.
    out[countAt] = (char)(count & 0xff);
    out[countAt + 1] = (char)(count >> 8);
    return out;
}

}  // namespace pm::disp::web
