// Arbitrary bytes as a text the layer shows (a table name, a row): what is
// shown must be well-formed UTF-8 without control characters, whole
// characters wherever it is cut, and the list box's layout of the bytes
// must draw only such text, at increasing places, with a finite width.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/utf8.h"
#include "ctl/text.h"

namespace {

void Check(bool f) {
    if (!f) abort();
}

void CheckShown(const pm::ctl::text::Shown &s) {
    std::string_view text = s.str();
    size_t at = 0;
    char32_t cp;
    while (at < text.size()) {
        Check(pm::utf8::decode(text, at, cp));
        Check(cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0));
    }
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A slice of a text already checked is the bytes of a part of it that
// begins within a character before from and ends at a character's start:
// whole characters, so checked too.
void CheckSlice(const pm::ctl::text::Shown &whole, size_t from, const pm::ctl::text::Shown &slice) {
    const std::string &w = whole.str(), &s = slice.str();
    if (s.empty()) return;
    size_t at = std::min(from, w.size());
    while (at > 0 && at + 3 > from && w.compare(at, s.size(), s) != 0) --at;
    Check(w.compare(at, s.size(), s) == 0);
    Check(!Continuation((unsigned char)s[0]));
    Check(at + s.size() == w.size() || !Continuation((unsigned char)w[at + s.size()]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view bytes((const char *)data, size);
    pm::ctl::text::Shown shown = pm::ctl::text::shown(bytes);
    CheckShown(shown);
    Check(shown.size() >= size);  // every byte shows as a character
    for (size_t i = 0; i <= shown.size() && i < 64; ++i) CheckSlice(shown, i, shown.slice(i, shown.size() - i));
    double width = pm::ctl::text::width(bytes);
    Check(std::isfinite(width) && width >= 0);
    double x = -1;
    for (const pm::ctl::text::Run &run : pm::ctl::text::layout(bytes)) {
        CheckShown(run.text);
        Check(run.x > x && run.x <= width);
        x = run.x;
    }
    return 0;
}
