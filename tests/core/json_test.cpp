// The JSON reader and writer over tables of good and bad text.
#include "core/json.h"

#include <gtest/gtest.h>

namespace json = pm::json;

namespace {

// Text that must read, and how it writes back out (compact, members in
// their order, escapes only where needed).
TEST(Json, ReadsGoodTextAndWritesItBackCompactly) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"0", "0"},
        {"-0", "0"},
        {"42", "42"},
        {"-17", "-17"},
        {"1.5", "1.5"},
        {"1e3", "1000"},
        {"2.5E-1", "0.25"},
        {"9007199254740993", "9007199254740992"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"\"\"", "\"\""},
        {R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
        {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {R"("\u0001\u001f")", R"("\u0001\u001f")"},
        {R"("\u00e9\u20AC")", "\"\xC3\xA9\xE2\x82\xAC\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"[]", "[]"},
        {"[ 1 , [ 2 , [ ] ] ]", "[1,[2,[]]]"},
        {"{}", "{}"},
        {"\t{\"cmd\" : \"windows\" }\r\n", R"({"cmd":"windows"})"},
        {R"({"b":1,"a":[true,null,{"c":"d"}]})", R"({"b":1,"a":[true,null,{"c":"d"}]})"},
    };
    for (const Case &c : cases) {
        // Fresh for each case, so the check below shows that a successful parse leaves it empty.
        std::string error;
        std::optional<json::Value> v = json::parse(c.in, error);
        // An ASSERT, since v is dereferenced further down.
        ASSERT_TRUE(v) << c.in << ": " << error;
        EXPECT_EQ(error, "") << c.in;
        EXPECT_EQ(json::write(*v), c.out) << c.in;
    }
}

// Text that must be refused, with the reason and the byte where reading
// stopped.
TEST(Json, RefusesBadTextSayingWhereAndWhy) {
    // Bytes count from 0. Where something is missing, the position is where it should have stood:
    // "1." stops at 2. Where a whole item is at fault, it is the item's start: "1e400" gives 0, a
    // lone surrogate gives its backslash, and a repeated member gives the opening quote of the
    // second name, byte 7. Bad hex digits are reported at the first of the four places, even when
    // a later one is wrong.
    struct Case {
        // A std::string and not a char pointer, because one case has a NUL inside, which would
        // otherwise end the text after the letter a.
        std::string in;
        std::string error;
    } cases[] = {
        {"", "at byte 0: unexpected end of text"},
        {"   ", "at byte 3: unexpected end of text"},
        {"nul", "at byte 0: expected a value"},
        {"True", "at byte 0: expected a value"},
        {"NaN", "at byte 0: expected a value"},
        {"+1", "at byte 0: expected a value"},
        {"01", "at byte 1: leading zero in a number"},
        {"1.", "at byte 2: expected a digit after '.'"},
        {".5", "at byte 0: expected a value"},
        {"1e", "at byte 2: expected a digit in the exponent"},
        {"-", "at byte 1: expected a digit"},
        {"1e400", "at byte 0: number out of range"},
        {"\"abc", "at byte 4: unterminated string"},
        {"\"a\nb\"", "at byte 2: control character in a string"},
        {R"("\x")", "at byte 1: unknown escape in a string"},
        {R"("\u12")", "at byte 3: expected four hex digits after \\u"},
        {R"("\u12G4")", "at byte 3: expected four hex digits after \\u"},
        {R"("\ude00")", "at byte 1: lone low surrogate"},
        {R"("\ud83d")", "at byte 1: high surrogate without its low half"},
        {R"("\ud83d\u0041")", "at byte 1: high surrogate without its low half"},
        {"\"\xC3\"", "at byte 1: invalid UTF-8 in a string"},
        {"\"\xC0\xAF\"", "at byte 1: invalid UTF-8 in a string"},          // overlong '/'
        {"\"\xED\xA0\x80\"", "at byte 1: invalid UTF-8 in a string"},      // a surrogate
        {"\"\xF4\x90\x80\x80\"", "at byte 1: invalid UTF-8 in a string"},  // past U+10FFFF
        {"\"\xFF\"", "at byte 1: invalid UTF-8 in a string"},
        {"[1,]", "at byte 3: expected a value"},
        {"[1 2]", "at byte 3: expected ',' or ']'"},
        {"{\"a\":1,}", "at byte 7: expected a member name in quotes"},
        {"{\"a\" 1}", "at byte 5: expected ':'"},
        {"{\"a\":1 \"b\":2}", "at byte 7: expected ',' or '}'"},
        {"{a:1}", "at byte 1: expected a member name in quotes"},
        {R"({"a":1,"a":2})", "at byte 7: duplicate member name"},
        {"{} {}", "at byte 3: unexpected text after the value"},
        {"[1] x", "at byte 4: unexpected text after the value"},
        {std::string("\"a\0b\"", 5), "at byte 2: control character in a string"},
        {"// comment\n{}", "at byte 0: expected a value"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(json::parse(c.in, error)) << c.in;
        EXPECT_EQ(error, c.error) << c.in;
    }
}

// Nesting is bounded: the deepest allowed reads, one more level is refused
// (and a very deep text neither overflows the stack nor takes long).
TEST(Json, NestingIsBounded) {
    // Builds depth openers followed by as many closers: depth 3 gives [[[]]].
    auto nested = [](int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); };
    std::string error;
    // The innermost, empty array counts as a level too.
    EXPECT_TRUE(json::parse(nested(json::kMaxDepth, '[', ']'), error)) << error;
    EXPECT_FALSE(json::parse(nested(json::kMaxDepth + 1, '[', ']'), error));
    // The openers at bytes 0 to kMaxDepth - 1 are accepted, so the one refused stands at byte
    // kMaxDepth.
    EXPECT_EQ(error, "at byte " + std::to_string(json::kMaxDepth) + ": nested too deeply");

    // Objects count against the same bound. Each level takes five bytes here, so the position is
    // not kMaxDepth and only the reason is compared.
    std::string objects;
    for (int i = 0; i < json::kMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(json::kMaxDepth + 1, '}');
    EXPECT_FALSE(json::parse(objects, error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;

    // A million levels get the same refusal, because reading stops at the bound and not at the
    // innermost array.
    EXPECT_FALSE(json::parse(nested(1000000, '[', ']'), error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

// What the channel builds writes as valid JSON whatever bytes a window
// title holds: bad UTF-8 becomes U+FFFD, control characters are escaped,
// and the result reads back.
TEST(Json, WritesAnyStringAsValidJson) {
    // Replacement goes byte by byte where a sequence is invalid: the three bytes of an encoded
    // surrogate become three U+FFFD, each EF BF BD. A sequence cut short after its lead byte gives
    // one, and the valid character before it is kept. 0x7F is not escaped, as JSON requires that
    // only below 0x20.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\0!", 5), "\"nul\\u0000!\""},
        {"\x7F", "\"\x7F\""},
        {"caf\xE9", "\"caf\xEF\xBF\xBD\""},                            // Latin-1, not UTF-8
        {"\xC3\xA9\xC3", "\"\xC3\xA9\xEF\xBF\xBD\""},                  // cut short
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
    };
    for (const Case &c : cases) {
        std::string written = json::write(json::Value(c.in));
        EXPECT_EQ(written, c.out);
        std::string error;
        // The reader refuses invalid UTF-8 and bare control characters, so reading back checks
        // both repairs.
        EXPECT_TRUE(json::parse(written, error)) << written << ": " << error;
    }
}

// Builds a value in code, writes it, reads it and compares. Equality has to hold between numbers
// built from int, unsigned or double and the same numbers read from text.
TEST(Json, NumbersAndMembersReadBackAsBuilt) {
    json::Value built(json::Object{
        {"x", -12},
        {"ratio", 0.1},
        {"big", 4294967295u},
        {"list", json::Array{1, "two", false, nullptr}},
    });
    std::string text = json::write(built);
    // 0.1 is written in its short form and still reads back equal; 4294967295, the largest 32-bit
    // unsigned value, is written in full without an exponent.
    EXPECT_EQ(text, R"({"x":-12,"ratio":0.1,"big":4294967295,"list":[1,"two",false,null]})");
    std::string error;
    std::optional<json::Value> back = json::parse(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, built);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_NE(back->find("x"), nullptr);
    EXPECT_EQ(*back->find("x")->asNumber(), -12);
    EXPECT_EQ(back->find("nothing"), nullptr);
    // Looking up a member in something that is no object gives nullptr, just as a missing member
    // does.
    EXPECT_EQ(json::Value(1).find("x"), nullptr);
    // JSON has no form for infinity, so null is written and the text stays valid.
    EXPECT_EQ(json::write(json::Value(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
