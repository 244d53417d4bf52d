// The JSON reader: recursive descent over the text, one function per kind
// of value, each failing with the offset where it stopped.
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/hex.h"
#include "core/json.h"
#include "core/utf8.h"

namespace pm::json {

namespace {

// Turns one text into a Value by moving a single cursor, at_, forward through it. document() reads
// the outermost value; value() looks at the next character and hands over to the function for that
// kind, and object() and array() call value() again for their contents. Each of these starts with
// the cursor on the first character of its item and leaves it just past the last. A failure is
// recorded in error_ by failed() and passed up as an empty optional, after which the reader is not
// used further. The text is only viewed, so it must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Value> document() {
        skipSpace();
        std::optional<Value> v = value(0);
        if (!v) return std::nullopt;
        skipSpace();
        // "1 2" stops here with the cursor at byte 2.
        if (at_ != text_.size()) return failed("unexpected text after the value");
        return v;
    }

    const std::string &error() const { return error_; }

private:
    std::nullopt_t failed(const char *why) {
        // Reports the cursor as it is now, so callers that want to point at the start of an item
        // set at_ back first. The first message is kept. Returning nullopt lets a caller of any
        // optional type fail in one statement.
        if (error_.empty()) error_ = "at byte " + std::to_string(at_) + ": " + why;
        return std::nullopt;
    }

    bool atEnd() const { return at_ >= text_.size(); }
    // The '\0' at the end matches none of the characters the callers look for, which spares them a
    // test for the end. A NUL byte in the text looks the same, so atEnd() is what tells the two
    // apart.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }

    void skipSpace() {
        for (; at_ < text_.size(); ++at_) {
            switch (text_[at_]) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                // Continues the for loop, not the switch, and so moves on to the next byte.
                continue;
            default:
                return;
            }
        }
    }

    bool literal(std::string_view word) {
        // Near the end substr gives a shorter piece, which does not match. What follows the word
        // is left to the caller: "truex" reads as true and then fails at byte 4.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // depth is the number of arrays and objects around this value. The outermost value has 0, so
    // 64 nested arrays are accepted and the 65th is refused, which also bounds the recursion.
    std::optional<Value> value(int depth) {
        switch (peek()) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"': {
            std::optional<std::string> s = string();
            if (!s) return std::nullopt;
            return Value(std::move(*s));
        }
        case 't':
            if (literal("true")) return Value(true);
            break;
        case 'f':
            if (literal("false")) return Value(false);
            break;
        case 'n':
            if (literal("null")) return Value(nullptr);
            break;
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
            break;
        }
        // A misspelt word such as "nul" ends up here too, with the cursor still on its first
        // letter.
        return failed(atEnd() ? "unexpected end of text" : "expected a value");
    }

    std::optional<Value> object(int depth) {
        if (depth > kMaxDepth) return failed("nested too deeply");
        ++at_;  // '{'
        Object members;
        // The names so far, once there are many, so that a wide object is
        // read in linear time; a narrow one is searched as it stands.
        std::unordered_set<std::string> names;
        skipSpace();
        // The empty object is accepted only here. After a comma the loop insists on a name, so
        // {"a":1,} fails at the closing brace.
        if (peek() == '}') {
            ++at_;
            return Value(std::move(members));
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') return failed("expected a member name in quotes");
            size_t nameAt = at_;
            std::optional<std::string> name = string();
            if (!name) return std::nullopt;
            if (!newName(members, names, *name)) {
                // Points the error at the opening quote of the repeated name instead of past its
                // end.
                at_ = nameAt;
                return failed("duplicate member name");
            }
            skipSpace();
            if (peek() != ':') return failed("expected ':'");
            ++at_;
            skipSpace();
            std::optional<Value> v = value(depth);
            if (!v) return std::nullopt;
            members.emplace_back(std::move(*name), std::move(*v));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return Value(std::move(members));
            }
            return failed("expected ',' or '}'");
        }
    }

    // Whether name is none of the members' names so far; then it counts
    // as one of them.
    static bool newName(const Object &members, std::unordered_set<std::string> &names, const std::string &name) {
        constexpr size_t kSearchedUpTo = 8;
        // Up to eight members are compared one by one without filling names; the caller adds the
        // new name to members itself.
        if (members.size() < kSearchedUpTo) {
            for (const auto &member : members)
                if (member.first == name) return false;
            return true;
        }
        // True just once, at the ninth name: the eight earlier ones are put into the set, and from
        // then on the insertion below both tests and records.
        if (names.empty())
            for (const auto &member : members) names.insert(member.first);
        return names.insert(name).second;
    }

    std::optional<Value> array(int depth) {
        if (depth > kMaxDepth) return failed("nested too deeply");
        ++at_;  // '['
        Array items;
        skipSpace();
        // As with objects, only "[]" may close without a value; in "[1,]" value() meets the
        // bracket and fails.
        if (peek() == ']') {
            ++at_;
            return Value(std::move(items));
        }
        for (;;) {
            skipSpace();
            std::optional<Value> v = value(depth);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return Value(std::move(items));
            }
            return failed("expected ',' or ']'");
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<Value> number() {
        size_t start = at_;
        auto digits = [&] {
            size_t from = at_;
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++at_;
            // False when there was no digit, which is how "-", "1." and "1e" are refused.
            return at_ > from;
        };
        if (peek() == '-') ++at_;
        if (peek() == '0') {
            ++at_;
            // "0", "-0" and "0.5" pass, "012" does not.
            if (peek() >= '0' && peek() <= '9') return failed("leading zero in a number");
        } else if (!digits()) {
            return failed("expected a digit");
        }
        if (peek() == '.') {
            ++at_;
            if (!digits()) return failed("expected a digit after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digits()) return failed("expected a digit in the exponent");
        }
        double n = 0;
        // The grammar has been checked above, so this only converts. from_chars ignores the
        // locale, and the decimal point is always '.'.
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, n);
        if (ec != std::errc() || end != text_.data() + at_ || !std::isfinite(n)) {
            // For "1e400" the offset in the message is that of the number's first character.
            at_ = start;
            return failed("number out of range");
        }
        return Value(n);
    }

    std::optional<unsigned> hex4() {
        // Needs at_ to be no greater than the size, or the unsigned difference would wrap.
        if (text_.size() - at_ < 4) return failed("expected four hex digits after \\u");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = hex::digitValue(text_[at_ + i]);
            if (digit < 0) return failed("expected four hex digits after \\u");
            // Each digit shifts the earlier ones up by four bits: "00e9" gives 0xE9. The cursor
            // moves only after all four are good, so an error points at the first of them.
            v = v << 4 | (unsigned)digit;
        }
        at_ += 4;
        return v;
    }

    // After "\u": one code point, from a surrogate pair if it takes two.
    bool unicodeEscape(std::string &out) {
        // The cursor is just past the 'u', so this is the backslash, where surrogate errors are
        // reported.
        size_t start = at_ - 2;
        std::optional<unsigned> high = hex4();
        if (!high) return false;
        char32_t cp = *high;
        if (*high >= 0xDC00 && *high <= 0xDFFF) {
            at_ = start;
            failed("lone low surrogate");
            return false;
        }
        if (*high >= 0xD800 && *high <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") {
                at_ = start;
                failed("high surrogate without its low half");
                return false;
            }
            at_ += 2;
            std::optional<unsigned> low = hex4();
            if (!low) return false;
            if (*low < 0xDC00 || *low > 0xDFFF) {
                at_ = start;
                failed("high surrogate without its low half");
                return false;
            }
            cp = 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
        }
        utf8::append(out, cp);
        return true;
    }

    std::optional<std::string> string() {
        ++at_;  // '"'
        std::string out;
        for (;;) {
            // Takes plain bytes in one go, so what remains is the end of the text, a quote, a
            // control character, a backslash or a byte from 0x80 up.
            size_t run = plainRun(text_, at_);
            out.append(text_.substr(at_, run - at_));
            at_ = run;
            if (atEnd()) return failed("unterminated string");
            unsigned char c = (unsigned char)peek();
            if (c == '"') {
                ++at_;
                return out;
            }
            // A line feed, for instance, must be written as \n in the text.
            if (c < 0x20) return failed("control character in a string");
            if (c == '\\') {
                ++at_;
                char e = peek();
                ++at_;
                if (e == 'u') {
                    if (!unicodeEscape(out)) return std::nullopt;
                } else if (char c = escapedBy(e)) {
                    out += c;
                } else {
                    // Back to the backslash. If the text ends right after it, peek() gave '\0' and
                    // the cursor had gone one past the end, which this also undoes.
                    at_ -= 2;
                    return failed("unknown escape in a string");
                }
                continue;
            }
            size_t from = at_;
            char32_t cp;
            if (!utf8::decode(text_, at_, cp)) return failed("invalid UTF-8 in a string");
            // decode() has moved the cursor over the whole character, whose bytes are copied
            // unchanged.
            out.append(text_.substr(from, at_ - from));
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::optional<Value> parse(std::string_view text, std::string &error) {
    Reader reader(text);
    std::optional<Value> v = reader.document();
    // Clears whatever the caller had in error when the text is good.
    error = v ? std::string() : reader.error();
    return v;
}

}  // namespace pm::json
