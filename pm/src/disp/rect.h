// A rectangle in window pixels, top-left origin, right and bottom edges
// exclusive.
#pragma once

#include <algorithm>

namespace pm::disp {

// Half-open box arithmetic for screen areas, in which a box without positive width or height
// counts as empty and united ignores it.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    static Rect ofSize(int x, int y, int cx, int cy) { return {x, y, x + cx, y + cy}; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }

    Rect united(const Rect &o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    // Boxes that do not meet give the all-zero Rect: x 0..4 clipped to 6..9 yields x0 6, x1 4.
    Rect clipped(const Rect &o) const {
        Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.empty() ? Rect{} : r;
    }
};

}  // namespace pm::disp
