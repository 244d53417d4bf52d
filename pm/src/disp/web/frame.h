// What a viewer has yet to see, and the binary message that shows it.
//
// A frame message is little-endian: the byte 'F', a 16-bit count of
// rectangles, then for each its x, y, width and height (16 bits each, in
// device pixels), the length of its PNG image (32 bits) and that image.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "disp/rect.h"

namespace pm::disp::web {

// A rectangle of the screen, top-left origin (the same as the X back end's).
using Rect = disp::Rect;

// The parts of the screen that changed since a viewer was last sent them:
// a few rectangles, merged where they overlap or touch, and all of them
// into one when there would be too many, so that it never grows.
class Damage {
public:
    static constexpr size_t kMaxRects = 16;

    void add(const Rect &r);
    void add(const Damage &other);
    bool empty() const { return rects_.empty(); }
    const std::vector<Rect> &rects() const { return rects_; }
    std::vector<Rect> take();

private:
    std::vector<Rect> rects_;
};

// The frame message for rects (the layer's pixels) of screen, an RGB24
// image surface whose device scale says how many device pixels each of
// them has; the rectangles are clipped to it. Empty when encoding failed.
std::string encodeFrame(cairo_surface_t *screen, const std::vector<Rect> &rects);

}  // namespace pm::disp::web
