/*
 * Turns arbitrary bytes into valid UTF-8 text for display. characterAt decodes one character per
 * call and reports how many bytes it used; appendShown walks a string by those lengths and encodes
 * each result with appendUtf8. Since Shown::append uses the same encoder, a Shown holds whole
 * sequences, which slice relies on when it looks for character starts.
 */
#include "core/shown_text.h"

#include <algorithm>

namespace pm::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | cp >> 6);
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | cp >> 12);
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | cp >> 18);
        out += (char)(0x80 | (cp >> 12 & 0x3F));
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

bool isDirectionControl(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// What bytes show as, appended to out; asName: see shownAsName.
void appendShown(std::string &out, std::string_view bytes, bool asName) {
    // Only a lower guess at the size: a lone byte 0xE9 grows to two bytes, a newline to three.
    out.reserve(out.size() + bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        Character c = characterAt(bytes, i);
        char32_t cp = c.isTab() ? U' ' : c.shown();
        appendUtf8(out, asName && isDirectionControl(cp) ? kReplacement : cp);
        i += c.length();
    }
}

}  // namespace

Character characterAt(std::string_view s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    if (c == '\t') return {0, 1};
    if (c < 0x20) return {char32_t(0x2400 + c), 1};  // the control pictures
    if (c == 0x7F) return {0x2421, 1};
    if (c < 0x80) return {c, 1};
    // A byte that does not start a valid sequence is a character of its
    // own: its Latin-1 one.
    auto latin1 = [c]() -> Character { return {c < 0xA0 ? kReplacement : char32_t(c), 1}; };
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return latin1();
    // The shift leaves the lead byte's payload bits. For 0xC3 0xA9, n is 2 and the mask 0x1F gives
    // 3; the next byte then makes 3 << 6 | 0x29 = 0xE9.
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = (unsigned char)s[i + k];
        if ((cc & 0xC0) != 0x80) return latin1();
        cp = cp << 6 | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return latin1();
    // Takes the whole sequence, so 0xC2 0x85 shows as one replacement character, not two.
    if (cp < 0xA0) return {kReplacement, n};  // C1 controls
    return {cp, n};
}

void Shown::append(Character c) { appendUtf8(s_, c.isTab() ? U' ' : c.shown()); }

Shown shown(std::string_view bytes) {
    Shown out;
    appendShown(out.s_, bytes, false);
    return out;
}

Shown shownAsName(std::string_view bytes) {
    Shown out;
    appendShown(out.s_, bytes, true);
    return out;
}

Shown Shown::slice(size_t from, size_t to) const {
    auto start = [&](size_t i) {
        // The clamp turns the default npos into the end of the text, which is already a boundary.
        // In "é" (0xC3 0xA9) index 1 moves back to 0, so slice(0, 1) is empty.
        i = std::min(i, s_.size());
        while (i > 0 && i < s_.size() && ((unsigned char)s_[i] & 0xC0) == 0x80) --i;
        return i;
    };
    size_t a = start(from), b = start(to);
    return Shown(b > a ? s_.substr(a, b - a) : std::string());
}

}  // namespace pm::text
