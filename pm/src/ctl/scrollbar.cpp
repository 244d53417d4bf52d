/*
 * Keeps a scroll bar's place, range and position, draws it, and turns presses, drags and scroll
 * messages into a new position. Requests to move end in scrollTo, which clamps the position and
 * says whether it changed. Each change of place, range or position recomputes the thumb in
 * placeThumb, and drawing and hit testing read that stored result, so what is seen and what is hit
 * agree. A drag needs a press on the thumb first, and lasts until release.
 */
#include "ctl/scrollbar.h"

#include <algorithm>

#include "ctl/look.h"

namespace pm::ctl {

void ScrollBar::place(int x, int y, int length) {
    length = std::max(length, 0);
    if (x == x_ && y == y_ && length == length_) return;
    x_ = x;
    y_ = y;
    length_ = length;
    placeThumb();
}

void ScrollBar::setRange(long total, long visible) {
    total = std::max(total, 0L);
    visible = std::max(visible, 0L);
    if (total == total_ && visible == visible_) return;
    total_ = total;
    visible_ = visible;
    // A smaller range can pull the position back: at position 80 of total 100 and visible 20, a
    // new total of 50 leaves at most 30, so the position becomes 30.
    position_ = std::clamp(position_, 0L, maxPosition());
    placeThumb();
}

bool ScrollBar::scrollTo(long pos) {
    pos = std::clamp(pos, 0L, maxPosition());
    if (pos == position_) return false;
    position_ = pos;
    placeThumb();
    return true;
}

bool ScrollBar::scrollAsAsked(MPARAM mp2, long line) {
    // At least 1, so that a page still moves when nothing is visible.
    long page = std::max(visible_, 1L);
    switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP:
        return scrollBy(-line);
    case SB_LINEDOWN:
        return scrollBy(line);
    case SB_PAGEUP:
        return scrollBy(-page);
    case SB_PAGEDOWN:
        return scrollBy(page);
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
        return scrollTo(SHORT1FROMMP(mp2));
    default:
        return false;
    }
}

bool ScrollBar::contains(int x, int y) const {
    if (orientation_ == Orientation::Vertical) return x >= x_ && x < x_ + kThickness && y >= y_ && y < y_ + length_;
    return y >= y_ && y < y_ + kThickness && x >= x_ && x < x_ + length_;
}

void ScrollBar::placeThumb() {
    // A list being filled asks here at every line it is given: the
    // divisions are left out where their results are known (the thumb at
    // its smallest, the position at the start).
    const long track = trackLength();
    // The thumb is at least 8 pixels long, or as long as the track where that is shorter, which
    // keeps the clamp's bounds in order below.
    const long smallest = std::min(8L, track);
    if (total_ <= 0) {
        thumbLength_ = (int)track;
    } else if (track * visible_ < smallest * total_) {
        // The test is the division below multiplied out: with track 100, visible 10 and total
        // 1000, 1000 is less than 8000, so the thumb is 8 long.
        thumbLength_ = (int)smallest;
    } else {
        // Track 100, visible 30 and total 120 give 25. When everything is visible the result
        // reaches or passes the track and is clamped to it.
        long len = track * visible_ / total_;
        thumbLength_ = (int)std::clamp(len, smallest, track);
    }
    long room = track - thumbLength_;
    // Maps the position onto the room left beside the thumb: room 75, position 45 of 90 gives 37.
    // The tests before it also keep maxPosition from being a zero divisor.
    thumbStart_ = position_ == 0 || maxPosition() == 0 || room <= 0 ? 0 : (int)(room * position_ / maxPosition());
}

ScrollBar::Hit ScrollBar::hitTest(int x, int y) const {
    if (!contains(x, y)) return Hit::None;
    int a = along(x, y);
    // The arrows come first, so on a bar too short for a track every hit is an arrow, and the back
    // one wins where they overlap.
    if (a < kThickness) return Hit::LineBack;
    if (a >= length_ - kThickness) return Hit::LineForward;
    int t = a - kThickness;
    if (t < thumbStart()) return Hit::PageBack;
    if (t >= thumbStart() + thumbLength()) return Hit::PageForward;
    return Hit::Thumb;
}

bool ScrollBar::press(int x, int y, long line) {
    switch (hitTest(x, y)) {
    case Hit::LineBack:
        return scrollBy(-line);
    case Hit::LineForward:
        return scrollBy(line);
    case Hit::PageBack:
        return scrollBy(-std::max(visible_, 1L));
    case Hit::PageForward:
        return scrollBy(std::max(visible_, 1L));
    case Hit::Thumb:
        holding_ = true;
        // Remembers where within the thumb it was gripped, so that the first drag doesn't make it
        // jump to the pointer.
        holdOffset_ = along(x, y) - kThickness - thumbStart();
        return false;
    case Hit::None:
        return false;
    }
    return false;
}

bool ScrollBar::drag(int x, int y) {
    if (!holding_) return false;
    long room = trackLength() - thumbLength();
    if (room <= 0) return false;
    long start = std::clamp((long)(along(x, y) - kThickness - holdOffset_), 0L, room);
    // The reverse of placeThumb's mapping, rounded to the nearest: room 75, range 90 and start 38
    // give 46, where plain division would give 45. A start equal to room gives exactly
    // maxPosition.
    return scrollTo((start * maxPosition() + room / 2) / room);
}

void ScrollBar::draw(cairo_t *cr) const {
    bool vertical = orientation_ == Orientation::Vertical;
    double w = vertical ? kThickness : length_, h = vertical ? length_ : kThickness;
    look::fill(cr, x_, y_, w, h, look::kScrollTrack);
    look::frame(cr, x_, y_, w, h, look::kBorder);
    // The two arrow buttons.
    auto arrow = [&](double bx, double by, bool back) {
        look::fill(cr, bx + 1, by + 1, kThickness - 2, kThickness - 2, look::kDialog);
        look::setColour(cr, look::kWindowText);
        double c = kThickness / 2.0, s = 3.5;
        if (vertical) {
            // Flips the triangle: its tip points to the start of the bar for the back arrow and to
            // the end for the other.
            double dir = back ? -1 : 1;
            cairo_move_to(cr, bx + c - s, by + c - dir * s / 2);
            cairo_line_to(cr, bx + c + s, by + c - dir * s / 2);
            cairo_line_to(cr, bx + c, by + c + dir * s / 2);
        } else {
            double dir = back ? -1 : 1;
            cairo_move_to(cr, bx + c - dir * s / 2, by + c - s);
            cairo_line_to(cr, bx + c - dir * s / 2, by + c + s);
            cairo_line_to(cr, bx + c + dir * s / 2, by + c);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    if (vertical) {
        arrow(x_, y_, true);
        arrow(x_, y_ + length_ - kThickness, false);
        // The same offsets along the axis as hitTest uses; change them together.
        look::fill(cr, x_ + 2, y_ + kThickness + thumbStart(), kThickness - 4, thumbLength(), look::kScrollThumb);
    } else {
        arrow(x_, y_, true);
        arrow(x_ + length_ - kThickness, y_, false);
        look::fill(cr, x_ + kThickness + thumbStart(), y_ + 2, thumbLength(), kThickness - 4, look::kScrollThumb);
    }
}

}  // namespace pm::ctl
