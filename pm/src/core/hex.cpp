/*
 * Writes bytes as pairs of hex digits, high half first, onto the end of a string that keeps what
 * it held.
 */
#include "core/hex.h"

namespace pm::hex {

void appendByte(std::string &out, unsigned char byte, bool upper) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

void append(std::string &out, std::string_view bytes) {
    out.reserve(out.size() + 2 * bytes.size());
    // Taken as unsigned char, so a byte such as 0xE9 indexes the digits as 14 and 9, giving "e9".
    for (unsigned char c : bytes) appendByte(out, c);
}

}  // namespace pm::hex
