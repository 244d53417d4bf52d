// Arbitrary bytes through the automation channel's JSON reader. What it
// accepts, written back and read again, is the same value and the same
// text; what it refuses, it refuses with "at byte N: why", N inside the
// text. Accepted values nest at most kMaxDepth deep, and that limit is
// exact: the value inside as many arrays as it has room for still reads,
// one more is refused as nested too deeply. And the bytes as a string
// value (a window title, a row) are written as JSON that reads back: the
// same string where they are UTF-8.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/utf8.h"

namespace json = pm::json;

namespace {

void Check(bool f, const char *what) {
    if (!f) {
        fprintf(stderr, "fuzz_json: %s\n", what);
        abort();
    }
}

// How deep the arrays and objects of v nest (0 for a scalar).
int Depth(const json::Value &v) {
    int deepest = 0;
    if (const json::Array *a = v.asArray()) {
        for (const json::Value &item : *a) deepest = std::max(deepest, Depth(item));
        return deepest + 1;
    }
    if (const json::Object *o = v.asObject()) {
        for (const auto &member : *o) deepest = std::max(deepest, Depth(member.second));
        return deepest + 1;
    }
    return 0;
}

// An error names the byte where reading stopped, inside the text or just
// after it, and says why.
void CheckError(const std::string &error, size_t size) {
    static const char kAt[] = "at byte ";
    Check(error.compare(0, sizeof kAt - 1, kAt) == 0, "error without its position");
    char *end = nullptr;
    unsigned long long at = strtoull(error.c_str() + sizeof kAt - 1, &end, 10);
    Check(end != error.c_str() + sizeof kAt - 1 && at <= size, "error position outside the text");
    Check(std::string_view(end).substr(0, 2) == ": " && std::string_view(end).size() > 2, "error without a reason");
}

std::string Nested(const std::string &text, int levels) {
    return std::string((size_t)levels, '[') + text + std::string((size_t)levels, ']');
}

}  // namespace

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text) {
    size_t at = 0;
    char32_t cp;
    while (at < text.size())
        if (!pm::utf8::decode(text, at, cp)) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text((const char *)data, size);
    std::string error;
    std::string asString = json::write(json::Value(text));
    std::optional<json::Value> s = json::parse(asString, error);
    Check(s && s->asString(), "a string written does not read back as a string");
    Check(json::write(*s) == asString, "a string written reads back as another");
    Check(!IsUtf8(text) || *s->asString() == text, "a UTF-8 string written reads back as another");

    std::optional<json::Value> v = json::parse(text, error);
    if (!v) {
        CheckError(error, size);
        return 0;
    }
    Check(error.empty(), "an error for an accepted text");
    int depth = Depth(*v);
    Check(depth <= json::kMaxDepth, "accepted a value nested too deeply");

    std::string written = json::write(*v);
    std::optional<json::Value> again = json::parse(written, error);
    Check(again.has_value(), "what was written does not read back");
    Check(*again == *v, "what was written reads back as another value");
    Check(json::write(*again) == written, "writing is not stable");

    std::optional<json::Value> deepest = json::parse(Nested(written, json::kMaxDepth - depth), error);
    Check(deepest && Depth(*deepest) == json::kMaxDepth, "refused a value nested as deep as allowed");
    std::string tooDeep = Nested(written, json::kMaxDepth - depth + 1);
    Check(!json::parse(tooDeep, error), "accepted a value nested too deeply");
    CheckError(error, tooDeep.size());
    Check(error.find("nested too deeply") != std::string::npos, "too deep, refused for another reason");
    return 0;
}
