/*
 * Converts between UTF-8 bytes and code points. decode is the strict reader: it sets at and cp
 * only once the whole sequence has passed its checks. single and appendAsUtf8 build on it, the
 * latter encoding with append each byte that decode refuses.
 */
#include "core/utf8.h"

namespace pm::utf8 {

bool decode(std::string_view text, size_t &at, char32_t &cp) {
    if (at >= text.size()) return false;
    auto byte = [&](size_t i) { return (unsigned char)text[i]; };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        cp = lead;
        ++at;
        return true;
    }
    size_t length;
    char32_t value, least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return false;  // a continuation byte or 0xF8..0xFF
    }
    if (text.size() - at < length) return false;
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // least catches overlong forms: 0xC0 0xAF gives 0x2F, below 0x80, and is refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    at += length;
    return true;
}

void append(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

bool single(std::string_view text, char32_t &cp) {
    size_t at = 0;
    // Empty text already fails in decode. When bytes follow the first code point the result is
    // FALSE, though cp has been set.
    return decode(text, at, cp) && at == text.size();
}

size_t appendAsUtf8(std::string_view text, size_t at, std::string &out, size_t max) {
    const size_t start = out.size();
    // Asks for four free bytes, the longest sequence, before the next length is known: with max 10
    // the loop goes on at size 6 and stops at 7. What out held on entry counts towards max.
    while (at < text.size() && (out.size() == start || out.size() + 4 <= max)) {
        size_t from = at;
        char32_t cp;
        if (decode(text, at, cp))
            out.append(text.substr(from, at - from));
        else
            append(out, (unsigned char)text[at++]);
    }
    return at;
}

}  // namespace pm::utf8
