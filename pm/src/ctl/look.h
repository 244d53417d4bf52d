// How the standard controls look: colours, the font, text measuring and
// drawing. All controls draw through these, so they look alike.
#pragma once

#include <cairo.h>

#include "ctl/text.h"

namespace pm::look {

// Text to draw: only shown text (core/shown_text.h) reaches cairo.
using Text = ctl::text::Shown;

struct Colour {
    double r, g, b;
};

inline constexpr Colour kWindow{1.0, 1.0, 1.0};
inline constexpr Colour kWindowText{0.0, 0.0, 0.0};
inline constexpr Colour kDialog{0.85, 0.85, 0.85};
inline constexpr Colour kBorder{0.45, 0.45, 0.45};
inline constexpr Colour kActiveTitle{0.12, 0.29, 0.53};
inline constexpr Colour kInactiveTitle{0.62, 0.64, 0.67};
inline constexpr Colour kTitleText{1.0, 1.0, 1.0};
inline constexpr Colour kHighlight{0.20, 0.40, 0.75};
inline constexpr Colour kHighlightText{1.0, 1.0, 1.0};
inline constexpr Colour kDisabledText{0.55, 0.55, 0.55};
inline constexpr Colour kScrollTrack{0.92, 0.92, 0.92};
inline constexpr Colour kScrollThumb{0.70, 0.70, 0.70};

inline constexpr double kFontSize = 12.0;  // pixels
inline constexpr int kLineHeight = 16;     // one line of text with its spacing

inline void setColour(cairo_t *cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

using Font = ctl::text::Font;

// Selects the controls' font (a sans-serif face), or the face given, on cr.
void selectFont(cairo_t *cr, bool bold = false, Font font = Font::System);

// Width in pixels of text in the controls' font, or the face given.
// Thread-safe.
double textWidth(const Text &text, bool bold = false, Font font = Font::System);

// Draws text with its top-left corner at (x, y).
void drawText(cairo_t *cr, double x, double y, const Text &text);

// Draws text centred in the box, cut with "..." when it is too wide.
void drawTextCentred(cairo_t *cr, double x, double y, double width, double height, const Text &text);

// Fills a rectangle.
void fill(cairo_t *cr, double x, double y, double width, double height, Colour c);

// A one-pixel frame just inside the rectangle.
void frame(cairo_t *cr, double x, double y, double width, double height, Colour c);

}  // namespace pm::look
