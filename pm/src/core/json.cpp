// JSON values and the writer.
#include "core/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace pm::json {

namespace {

// The bytes plainRun takes, looked up at once.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    // Bytes from 0x80 up stay false, so that the callers stop there and check them as UTF-8.
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

}  // namespace

size_t plainRun(std::string_view s, size_t at) {
    while (at < s.size() && kPlain[(unsigned char)s[at]]) ++at;
    return at;
}

const Value *Value::find(std::string_view key) const {
    const Object *o = asObject();
    if (!o) return nullptr;
    // Searches in stored order and returns the first match. The pointer leads into this value and
    // lasts only until the object is changed or destroyed.
    for (const auto &member : *o)
        if (member.first == key) return &member.second;
    return nullptr;
}

// Alternates between copying a run of plain bytes in one go and handling the single character that
// ended it.
void appendString(std::string &out, std::string_view s) {
    out += '"';
    size_t at = 0;
    while (at < s.size()) {
        size_t run = plainRun(s, at);
        out.append(s.substr(at, run - at));
        at = run;
        if (at == s.size()) break;
        size_t from = at;
        char32_t cp;
        if (!utf8::decode(s, at, cp)) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the bad byte
            // Resumes one byte after the start of the bad sequence, so each bad byte gets its own
            // U+FFFD and a good character right after it is kept.
            at = from + 1;
            continue;
        }
        if (char letter = escapeLetter(cp)) {
            out += '\\';
            out += letter;
        } else if (cp < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", (unsigned)cp);
            out += esc;
        } else {
            out.append(s.substr(from, at - from));
        }
    }
    out += '"';
}

namespace {

void writeNumber(std::string &out, double n) {
    // JSON has no notation for NaN or infinities.
    if (!std::isfinite(n)) {
        out += "null";
        return;
    }
    char text[32];
    std::to_chars_result r;
    // The bound also keeps the cast to long long in range. 3.0 prints as 3 and 0.5 takes the other
    // branch. The longest shortest form of a double has 24 characters, so text is large enough.
    if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0)  // 2^53: every integer below is exact
        r = std::to_chars(text, text + sizeof text, (long long)n);
    else
        r = std::to_chars(text, text + sizeof text, n);  // the shortest text that reads back as n
    out.append(text, r.ptr);
}

void writeValue(std::string &out, const Value &v) {
    // Each dereference below relies on kind() being the variant's index, so the order of Kind must
    // match the order of the variant's alternatives.
    switch (v.kind()) {
    case Value::Kind::Null:
        out += "null";
        break;
    case Value::Kind::Bool:
        out += *v.asBool() ? "true" : "false";
        break;
    case Value::Kind::Number:
        writeNumber(out, *v.asNumber());
        break;
    case Value::Kind::String:
        appendString(out, *v.asString());
        break;
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value &item : *v.asArray()) {
            if (!first) out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case Value::Kind::Object: {
        out += '{';
        bool first = true;
        // Members go out in stored order, and a name that occurs twice is written twice.
        for (const auto &[name, item] : *v.asObject()) {
            if (!first) out += ',';
            first = false;
            appendString(out, name);
            out += ':';
            writeValue(out, item);
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

void append(std::string &out, const Value &value) { writeValue(out, value); }

std::string write(const Value &value) {
    std::string out;
    writeValue(out, value);
    return out;
}

}  // namespace pm::json
