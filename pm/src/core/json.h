// A small JSON reader and writer: the automation channel's requests and
// replies, and the web display's messages to and from its page.
//
// The reader is strict (RFC 8259 and nothing more: no comments, no trailing
// commas, no NaN, no duplicate keys, UTF-8 only, lone surrogates refused)
// and bounded: arrays and objects nest at most kMaxDepth deep. Objects
// keep their members in the order they were written, so replies read in
// the order the channel builds them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pm::json {

class Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T n) : v_((double)n) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char *s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    Kind kind() const { return (Kind)v_.index(); }
    bool isNull() const { return kind() == Kind::Null; }

    // The value as that kind, or null when it is another kind.
    const bool *asBool() const { return std::get_if<bool>(&v_); }
    const double *asNumber() const { return std::get_if<double>(&v_); }
    const std::string *asString() const { return std::get_if<std::string>(&v_); }
    const Array *asArray() const { return std::get_if<Array>(&v_); }
    const Object *asObject() const { return std::get_if<Object>(&v_); }

    // An object's member, or null (also when this is no object).
    const Value *find(std::string_view key) const;

    bool operator==(const Value &other) const { return v_ == other.v_; }

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v_;
};

inline constexpr int kMaxDepth = 64;

// Parses text, which must hold exactly one value (white space around it
// allowed). On failure returns nothing and says why in error, with the
// byte offset where reading stopped.
std::optional<Value> parse(std::string_view text, std::string &error);

// The value as compact JSON text. Strings that are not valid UTF-8 get
// U+FFFD for each bad byte; numbers that are whole and exactly
// representable print without a fraction; NaN and infinities print as null.
std::string write(const Value &value);

// The same text appended to out, and a string value's text (quotes and
// escapes) appended to out, so that a writer building a longer text makes
// no string of its own for each value.
void append(std::string &out, const Value &value);
void appendString(std::string &out, std::string_view s);

// The end of the run of printable ASCII bytes of s from at, other than the
// quote and the backslash: the bytes a string holds as they stand.
size_t plainRun(std::string_view s, size_t at);

// The characters a string holds as a backslash and one letter ("\n" for a
// line feed), each with its letter. The writer never needs "\/" (a slash
// is a plain byte); the reader takes it.
inline constexpr std::pair<char, char> kShortEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'\b', 'b'},
                                                          {'\f', 'f'}, {'\n', 'n'},  {'\r', 'r'}, {'\t', 't'}};

// The same both ways, looked up at once (0 where there is none); here in
// full, as the writer and the reader look up every escape.
namespace detail {
constexpr std::array<char, 128> escapeTable(bool byLetter) {
    std::array<char, 128> table{};
    for (auto [c, letter] : kShortEscapes) table[(unsigned char)(byLetter ? letter : c)] = byLetter ? c : letter;
    return table;
}
inline constexpr std::array<char, 128> kLetterOf = escapeTable(false);
inline constexpr std::array<char, 128> kCharOf = escapeTable(true);
}  // namespace detail

// The letter for c, or 0 when c is written otherwise.
inline char escapeLetter(char32_t c) { return c < detail::kLetterOf.size() ? detail::kLetterOf[c] : 0; }

// The character a letter after a backslash stands for, or 0 when it is
// none of them.
inline char escapedBy(char letter) {
    unsigned char l = (unsigned char)letter;
    return l < detail::kCharOf.size() ? detail::kCharOf[l] : 0;
}

}  // namespace pm::json
