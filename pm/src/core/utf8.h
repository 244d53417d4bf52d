// UTF-8 for JSON and the automation channel: checking, decoding and
// encoding code points. Strict: no overlong forms, no surrogates, nothing
// past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pm::utf8 {

// Decodes the code point that starts at text[at] and advances at past it.
// FALSE (at unchanged) when the bytes there are not well-formed UTF-8.
bool decode(std::string_view text, size_t &at, char32_t &cp);

// Appends cp (a scalar value: not a surrogate, at most U+10FFFF).
void append(std::string &out, char32_t cp);

// Appends to out the bytes of text from at on as UTF-8: well-formed
// sequences as they are, every other byte as the Latin-1 character it is
// (the way the layer shows such bytes). Stops before out grows past max
// bytes (at least one character is appended); returns where it stopped.
size_t appendAsUtf8(std::string_view text, size_t at, std::string &out, size_t max = std::string::npos);

// The one code point that text consists of; FALSE for anything else.
bool single(std::string_view text, char32_t &cp);

}  // namespace pm::utf8
