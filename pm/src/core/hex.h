// Hexadecimal digits, read and written: bytes shown as text (the
// automation channel's _hex fields, the web display's token, file URIs'
// escapes) and the escapes of JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace pm::hex {

// The value of a hex digit of either case, or -1 for any other character.
// Here in full, as the readers call it once a digit.
inline int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte as two hex digits, lower case unless upper, appended to out.
void appendByte(std::string &out, unsigned char byte, bool upper = false);
// Every byte of bytes so, in lower case.
void append(std::string &out, std::string_view bytes);

}  // namespace pm::hex
