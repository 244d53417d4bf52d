#include "core/hex.h"

namespace pm::hex {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendByte(std::string &out, unsigned char byte, bool upper) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

void append(std::string &out, std::string_view bytes) {
    out.reserve(out.size() + 2 * bytes.size());
    for (unsigned char c : bytes) appendByte(out, c);
}

}  // namespace pm::hex
