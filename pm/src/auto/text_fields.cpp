#include "auto/text_fields.h"

#include "core/hex.h"
#include "core/shown_text.h"

namespace pm::automation {

namespace {

std::string hexOf(std::string_view bytes) {
    std::string out;
    hex::append(out, bytes);
    return out;
}

}  // namespace

void putText(json::Object &o, const std::string &name, std::string_view bytes) {
    putText(o, name, bytes, pm::text::shown(bytes).str());
}

void putText(json::Object &o, const std::string &name, std::string_view bytes, std::string drawn) {
    bool same = drawn == bytes;
    o.emplace_back(name, std::move(drawn));
    if (!same) o.emplace_back(name + "_hex", hexOf(bytes));
}

void putTexts(json::Object &o, const std::string &name, const std::vector<std::string> &bytes) {
    json::Array drawn;
    drawn.reserve(bytes.size());
    bool same = true;
    for (const std::string &b : bytes) {
        std::string d = pm::text::shown(b).str();
        same = same && d == b;
        drawn.emplace_back(std::move(d));
    }
    o.emplace_back(name, std::move(drawn));
    if (same) return;
    json::Array raw;
    raw.reserve(bytes.size());
    for (const std::string &b : bytes) raw.emplace_back(hexOf(b));
    o.emplace_back(name + "_hex", std::move(raw));
}

bool namedBy(std::string_view bytes, std::string_view asked) {
    return bytes == asked || pm::text::shown(bytes).str() == asked;
}

}  // namespace pm::automation
