// Shown text: any bytes turned into text that is safe to draw, to measure
// and to hand to the display or the automation channel.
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
//   - a tab is a blank in one-line text; a list box line moves it to the
//     next tab stop (ctl/text.h).
//
// cairo refuses a string that is not UTF-8 and from then on draws and
// measures nothing at all with that context, so the drawing code takes
// only Shown text: raw bytes cannot reach it.
#pragma once

#include <string>
#include <string_view>

namespace pm::text {

// One character of a byte string: the code point it shows as (0 for a tab)
// and how many bytes it takes. Made only by characterAt.
class Character {
public:
    char32_t shown() const { return shown_; }
    size_t length() const { return length_; }
    bool isTab() const { return shown_ == 0; }

private:
    Character(char32_t shown, size_t length) : shown_(shown), length_(length) {}
    friend Character characterAt(std::string_view bytes, size_t i);
    char32_t shown_;
    size_t length_;
};

// The character that starts at bytes[i] (i < bytes.size()).
Character characterAt(std::string_view bytes, size_t i);

// The length in bytes of the character that starts at line[i]: that of a
// valid UTF-8 sequence, else 1 (the byte shows as a character of its own).
inline size_t characterLength(std::string_view line, size_t i) { return characterAt(line, i).length(); }

// Shown text: UTF-8 without control characters. Made only by shown() and
// from Characters, so holding one means it is safe to draw.
class Shown {
public:
    Shown() = default;
    explicit Shown(Character c) { append(c); }

    const std::string &str() const { return s_; }
    const char *c_str() const { return s_.c_str(); }
    size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }

    // Appends what c shows as (a tab as a blank).
    void append(Character c);

    // The bytes [from, to) with both ends moved back to the start of the
    // character they fall in, so that a cut never splits a character.
    Shown slice(size_t from, size_t to = std::string::npos) const;

    Shown operator+(const Shown &other) const { return Shown(s_ + other.s_); }
    bool operator==(const Shown &other) const = default;

private:
    explicit Shown(std::string s) : s_(std::move(s)) {}
    friend Shown shown(std::string_view bytes);
    friend Shown shownAsName(std::string_view bytes);
    std::string s_;
};

// bytes as one line of text: see above; tabs become blanks.
Shown shown(std::string_view bytes);

// bytes as a name that other programs show (a file's): as shown(), and the
// bidirectional formatting characters (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) too show as "�" (U+FFFD), so that no part of
// the name reads in another order than it is written (U+202E before
// "txt.exe" would show "exe.txt").
Shown shownAsName(std::string_view bytes);

}  // namespace pm::text
