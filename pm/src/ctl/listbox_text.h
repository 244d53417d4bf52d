// Lines of text as the list box (and the message box) show them.
//
// A line is kept as the bytes it was given; what is drawn is derived from
// it: a tab moves to the next tab stop, a control character shows as its
// control picture, and bytes that are not UTF-8 (a line cut in the middle
// of a character, say) show as U+FFFD. cairo refuses a string that is not
// UTF-8 and stops drawing altogether, so nothing unchecked reaches it.
//
// Widths come from a cache of glyph advances: the controls' font has no
// kerning in cairo's simple text API, so a line is as wide as the sum of
// its glyphs, and measuring a line costs a table look-up per character.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pm::ctl::text {

// Width in pixels of line as drawn in the controls' font. Thread-safe.
double width(std::string_view line);

// A piece of a line to draw: printable UTF-8 and where it starts, in
// pixels from the start of the line.
struct Run {
    double x = 0;
    std::string text;
};

// The runs of line that reach into [from, to) (pixels from the start of
// the line); those wholly outside are left out, so a long line costs only
// what is shown. Thread-safe.
std::vector<Run> layout(std::string_view line, double from = 0, double to = std::numeric_limits<double>::infinity());

// The line with every character that layout would replace replaced, and
// tabs as single blanks: text that cairo draws safely.
std::string printable(std::string_view line);

// The length in bytes of the UTF-8 character that starts at line[i] (1 for
// a byte that does not start a valid one).
size_t characterLength(std::string_view line, size_t i);

}  // namespace pm::ctl::text
