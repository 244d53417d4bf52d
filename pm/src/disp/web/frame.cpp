// Damage bookkeeping and frame encoding. The images are PNG: the screen
// is flat colours, lines and text, which PNG keeps exactly and small (a
// lossy codec blurs text and costs more on such pictures). They are
// written with libpng at a low zlib level and without row filters, which
// for this screen takes a fifth of the time of cairo's own PNG writer
// (zlib level 6, adaptive filters) and is about as small for the small
// rectangles most frames carry.
#include "disp/web/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

namespace pm::disp::web {

namespace {

bool touches(const Rect &a, const Rect &b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

void put16(std::string &out, unsigned v) {
    out += (char)(v & 0xff);
    out += (char)((v >> 8) & 0xff);
}

void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += (char)((v >> (8 * i)) & 0xff);
}

constexpr int kZlibLevel = 3;

// r of an RGB24 image (rows of stride bytes) as a PNG, appended to out;
// false when libpng fails.
bool appendPng(std::string &out, const unsigned char *pixels, int stride, const Rect &r) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row((size_t)r.width() * 3);
    // libpng reports its errors by longjmp; nothing here has a destructor
    // to skip between setjmp and the calls that may jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string *>(png_get_io_ptr(p))->append((const char *)data, length);
        },
        nullptr);
    png_set_IHDR(png, info, (png_uint_32)r.width(), (png_uint_32)r.height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = r.y0; y < r.y1; ++y) {
        const auto *from = (const uint32_t *)(pixels + (size_t)y * stride) + r.x0;
        for (int x = 0; x < r.width(); ++x) {
            row[3 * x] = (unsigned char)(from[x] >> 16);
            row[3 * x + 1] = (unsigned char)(from[x] >> 8);
            row[3 * x + 2] = (unsigned char)from[x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void Damage::add(const Rect &r) {
    if (r.empty()) return;
    Rect grown = r;
    // Whatever the new one touches joins it, until nothing more does.
    for (bool merged = true; merged;) {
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

std::string encodeFrame(cairo_surface_t *screen, const std::vector<Rect> &rects) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(screen, &sx, &sy);
    const int scale = std::max((int)sx, 1);
    const int width = cairo_image_surface_get_width(screen), height = cairo_image_surface_get_height(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    cairo_surface_flush(screen);
    const unsigned char *pixels = cairo_image_surface_get_data(screen);
    if (cairo_surface_status(screen) != CAIRO_STATUS_SUCCESS || !pixels) return {};
    std::string out;
    out += 'F';
    size_t countAt = out.size();
    put16(out, 0);
    unsigned count = 0;
    for (const Rect &rect : rects) {
        Rect r = Rect::ofSize(rect.x0 * scale, rect.y0 * scale, rect.width() * scale, rect.height() * scale)
                     .clipped(Rect::ofSize(0, 0, width, height));
        if (r.empty()) continue;
        std::string png;
        if (!appendPng(png, pixels, stride, r)) return {};
        put16(out, (unsigned)r.x0);
        put16(out, (unsigned)r.y0);
        put16(out, (unsigned)r.width());
        put16(out, (unsigned)r.height());
        put32(out, (uint32_t)png.size());
        out += png;
        ++count;
    }
    out[countAt] = (char)(count & 0xff);
    out[countAt + 1] = (char)(count >> 8);
    return out;
}

}  // namespace pm::disp::web
