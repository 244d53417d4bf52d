// A scroll bar drawn inside a control (the container and the list box
// draw their own), with its arrows, track and thumb, and the pointer
// gestures on it.
#pragma once

#include <cairo.h>

#include "pm/win.h"
#include "win/desktop.h"

namespace pm::ctl {

class ScrollBar {
public:
    enum class Orientation { Vertical, Horizontal };
    enum class Hit { None, LineBack, LineForward, PageBack, PageForward, Thumb };

    static constexpr int kThickness = desk::kScrollBarThickness;

    explicit ScrollBar(Orientation orientation) : orientation_(orientation) {}

    // Where the bar is in the control (top-left coordinates): its start and
    // its length along its axis; across it is kThickness wide.
    void place(int x, int y, int length);

    // What it scrolls: the content's size and the visible part's size, in
    // the same unit (pixels or lines). Keeps the position in range.
    void setRange(long total, long visible);

    bool needed() const { return total_ > visible_; }
    long position() const { return position_; }
    long maxPosition() const { return total_ > visible_ ? total_ - visible_ : 0; }
    long visible() const { return visible_; }

    // Moves to pos, clamped to the range; TRUE when it moved.
    bool scrollTo(long pos);
    bool scrollBy(long delta) { return scrollTo(position_ + delta); }
    // Moves as a WM_VSCROLL or WM_HSCROLL with mp2 asks (SB_LINEUP and the
    // others; the slider's position for SB_SLIDERTRACK and
    // SB_SLIDERPOSITION), by line for a line and by the visible part for a
    // page. TRUE when it moved.
    bool scrollAsAsked(MPARAM mp2, long line);

    bool contains(int x, int y) const;
    Hit hitTest(int x, int y) const;

    // A button press at (x, y): moves by a line or a page, or takes hold of
    // the thumb. TRUE when the position changed.
    bool press(int x, int y, long line);
    // The pointer moved while the thumb is held. TRUE when it moved.
    bool drag(int x, int y);
    void release() { holding_ = false; }
    bool holding() const { return holding_; }

    void draw(cairo_t *cr) const;
    // TRUE when draw would paint the same pixels for both bars.
    bool drawsLike(const ScrollBar &other) const {
        return orientation_ == other.orientation_ && x_ == other.x_ && y_ == other.y_ && length_ == other.length_ &&
               thumbStart() == other.thumbStart() && thumbLength() == other.thumbLength();
    }

private:
    int along(int x, int y) const { return orientation_ == Orientation::Vertical ? y - y_ : x - x_; }
    int trackLength() const { return length_ > 2 * kThickness ? length_ - 2 * kThickness : 0; }
    int thumbLength() const { return thumbLength_; }
    int thumbStart() const { return thumbStart_; }  // from the start of the track
    // Works out the thumb's place after any change of place, range or
    // position: drawing, hit tests and drawsLike only read it.
    void placeThumb();

    Orientation orientation_;
    int x_ = 0, y_ = 0, length_ = 0;
    long total_ = 0, visible_ = 0, position_ = 0;
    int thumbLength_ = 0, thumbStart_ = 0;
    bool holding_ = false;
    int holdOffset_ = 0;
};

}  // namespace pm::ctl
