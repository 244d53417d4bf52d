// The text of the controls: shown text (core/shown_text.h: any bytes made
// safe to draw) and how wide a list box line is and where its pieces go,
// tabs at their tab stops.
//
// Widths come from a cache of glyph advances: the controls' font has no
// kerning in cairo's simple text API, so a line is as wide as the sum of
// its glyphs, and measuring a line costs a table look-up per character.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/shown_text.h"

namespace pm::ctl::text {

// The faces the controls draw text in: the system font (proportional) for
// everything, a fixed-pitch face for list boxes that show columns.
enum class Font { System, FixedPitch };

using pm::text::characterLength;
using pm::text::Shown;
using pm::text::shown;

// Width in pixels of line (any bytes) as the list box draws it in the
// font given (the controls' font by default), tabs at their tab stops.
// Thread-safe.
double width(std::string_view line, Font font = Font::System);

// A piece of a line to draw and where it starts, in pixels from the start
// of the line.
struct Run {
    double x = 0;
    Shown text;
};

// The runs of line (any bytes) that reach into [from, to) (pixels from the
// start of the line); those wholly outside are left out, so a long line
// costs only what is shown. Thread-safe.
std::vector<Run> layout(std::string_view line, double from = 0, double to = std::numeric_limits<double>::infinity(),
                        Font font = Font::System);

}  // namespace pm::ctl::text
