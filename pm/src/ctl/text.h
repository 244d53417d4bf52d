// Text as the layer shows it: any bytes turned into text that is safe to
// draw, to measure and to hand to the display or the automation channel.
//
// The bytes a window, record or list box item holds are kept as they are
// (they come from the user's files); what is shown is derived from them:
//   - valid UTF-8 shows as itself;
//   - any other byte shows as its Latin-1 character, so an old Latin-1
//     "caf\xE9" reads "café";
//   - the C0 controls U+0000 to U+001F show as their control pictures
//     (U+2400 to U+241F: "\n" shows as "␊"), DEL as "␡" (U+2421); the C1
//     controls U+0080 to U+009F (also a lone byte 0x80 to 0x9F), which
//     have no pictures, show as "�" (U+FFFD);
//   - a tab is a blank in one-line text and moves to the next tab stop in
//     a list box line (layout, width).
//
// cairo refuses a string that is not UTF-8 and from then on draws and
// measures nothing at all with that context, so look:: takes only Shown
// text: raw bytes cannot reach it.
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

// Shown text: UTF-8 without control characters. Made only by shown() (and
// by the layout of this module), so holding one means it is safe to draw.
class Shown {
public:
    Shown() = default;

    const std::string &str() const { return s_; }
    const char *c_str() const { return s_.c_str(); }
    size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }

    // The bytes [from, to) with both ends moved back to the start of the
    // character they fall in, so that a cut never splits a character.
    Shown slice(size_t from, size_t to = std::string::npos) const;

    Shown operator+(const Shown &other) const { return Shown(s_ + other.s_); }
    bool operator==(const Shown &other) const = default;

private:
    explicit Shown(std::string s) : s_(std::move(s)) {}
    friend Shown shown(std::string_view bytes);
    friend struct Builder;
    std::string s_;
};

// bytes as one line of text: see above; tabs become blanks.
Shown shown(std::string_view bytes);

// bytes as a name that other programs show (a file's): as shown(), and the
// bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) too show as "ï¿½" (U+FFFD), so that no part of
// the name reads in another order than it is written (U+202E before
// "txt.exe" would show "exe.txt").
Shown shownAsName(std::string_view bytes);

// Width in pixels of line (any bytes) as the list box draws it in the
// controls' font, tabs at their tab stops. Thread-safe.
double width(std::string_view line);

// A piece of a line to draw and where it starts, in pixels from the start
// of the line.
struct Run {
    double x = 0;
    Shown text;
};

// The runs of line (any bytes) that reach into [from, to) (pixels from the
// start of the line); those wholly outside are left out, so a long line
// costs only what is shown. Thread-safe.
std::vector<Run> layout(std::string_view line, double from = 0, double to = std::numeric_limits<double>::infinity());

// The length in bytes of the character that starts at line[i]: that of a
// valid UTF-8 sequence, else 1 (the byte shows as a character of its own).
size_t characterLength(std::string_view line, size_t i);

}  // namespace pm::ctl::text
