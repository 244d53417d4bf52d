#include "ctl/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ctl/look.h"

namespace pm::ctl::text {

// Makes Shown text from what this module has cleaned.
struct Builder {
    static Shown of(std::string s) { return Shown(std::move(s)); }
    static Shown of(char32_t cp);
};

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kTabColumns = 8;  // a tab stop every eight digits

// One decoded character: the code point to draw (0 for a tab) and how many
// bytes it took.
struct Decoded {
    char32_t shown;
    size_t length;
};

Decoded decode(std::string_view s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    if (c == '\t') return {0, 1};
    if (c < 0x20) return {char32_t(0x2400 + c), 1};  // the control pictures
    if (c == 0x7F) return {0x2421, 1};
    if (c < 0x80) return {c, 1};
    // A byte that does not start a valid sequence is a character of its
    // own: its Latin-1 one.
    auto latin1 = [c]() -> Decoded { return {c < 0xA0 ? kReplacement : char32_t(c), 1}; };
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return latin1();
    char32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = (unsigned char)s[i + k];
        if ((cc & 0xC0) != 0x80) return latin1();
        cp = cp << 6 | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return latin1();
    if (cp < 0xA0) return {kReplacement, n};  // C1 controls
    return {cp, n};
}

void append(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | cp >> 6);
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | cp >> 12);
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | cp >> 18);
        out += (char)(0x80 | (cp >> 12 & 0x3F));
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// A glyph's advance as cairo measures it, rounded to a multiple of 2^-16
// pixel (far finer than anything drawn). Sums of such multiples are exact
// in a double for any line shorter than 2^37 pixels, so a line's width is
// the same in whatever order its advances are added: width adds them in
// chains, layout one by one, and both arrive at the same places (a tab
// after a run stops where layout draws the text behind it).
double measure(char32_t cp) {
    Shown s = Builder::of(cp);
    return std::round(look::textWidth(s) * 65536.0) / 65536.0;
}

// Glyph advances: printable ASCII in a table filled once, the rest in a
// map filled as characters turn up; all of them on the grid of measure.
class Advances {
public:
    Advances() {
        for (char32_t c = 0x20; c < 0x7F; ++c) ascii_[c] = measure(c);
        tabStop_ = kTabColumns * ascii_['0'];
    }
    double of(char32_t cp) {
        if (cp >= 0x20 && cp < 0x7F) return ascii_[cp];
        std::lock_guard lock(mutex_);
        auto it = others_.find(cp);
        if (it != others_.end()) return it->second;
        return others_[cp] = measure(cp);
    }
    // The advance of printable ASCII c (0x20 to 0x7E).
    double ascii(unsigned char c) const { return ascii_[c]; }
    double nextTabStop(double x) const { return (std::floor(x / tabStop_) + 1) * tabStop_; }

private:
    std::array<double, 0x80> ascii_{};
    double tabStop_ = 64;
    std::mutex mutex_;
    std::unordered_map<char32_t, double> others_;
};

Advances &advances() {
    static Advances *table = new Advances;  // used by every thread until the end
    return *table;
}

}  // namespace

Shown Builder::of(char32_t cp) {
    std::string s;
    append(s, cp);
    return Shown(std::move(s));
}

size_t characterLength(std::string_view line, size_t i) { return decode(line, i).length; }

namespace {

bool plainAscii(unsigned char c) { return (unsigned)(c - 0x20) < 0x5F; }

// Whether all eight bytes of v are printable ASCII: none below 0x20, none
// above 0x7E (the classic tests for a byte less than / more than n).
bool plainAscii8(uint64_t v) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t below = (v - ones * 0x20) & ~v & highs;
    uint64_t above = ((v + ones * (127 - 0x7E)) | v) & highs;
    return (below | above) == 0;
}

// Adds to x the advances of the run of printable ASCII that starts at
// p[i], and moves i past it. The run needs no decoding and is checked
// eight bytes at a time; its advances are summed in four chains (a list
// box measures every line it is given, and one chain of additions would
// wait on each sum in turn), which the grid of the advances makes exact.
void addPlainRun(const Advances &a, const unsigned char *p, size_t n, size_t &i, double &x) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (uint64_t v; i + 8 <= n && (std::memcpy(&v, p + i, 8), plainAscii8(v)); i += 8) {
        s0 += a.ascii(p[i]) + a.ascii(p[i + 4]);
        s1 += a.ascii(p[i + 1]) + a.ascii(p[i + 5]);
        s2 += a.ascii(p[i + 2]) + a.ascii(p[i + 6]);
        s3 += a.ascii(p[i + 3]) + a.ascii(p[i + 7]);
    }
    while (i < n && plainAscii(p[i])) s0 += a.ascii(p[i++]);
    x += (s0 + s1) + (s2 + s3);
}

}  // namespace

double width(std::string_view line) {
    Advances &a = advances();
    const auto *p = (const unsigned char *)line.data();
    double x = 0;
    for (size_t i = 0; i < line.size();) {
        addPlainRun(a, p, line.size(), i, x);
        if (i == line.size()) break;
        Decoded d = decode(line, i);
        x = d.shown == 0 ? a.nextTabStop(x) : x + a.of(d.shown);
        i += d.length;
    }
    return x;
}

std::vector<Run> layout(std::string_view line, double from, double to) {
    Advances &a = advances();
    std::vector<Run> runs;
    double runX = 0;
    std::string run;
    bool open = false;
    double x = 0;
    auto close = [&] {
        if (open && !run.empty()) runs.push_back({runX, Builder::of(std::move(run))});
        run.clear();
        open = false;
    };
    for (size_t i = 0; i < line.size() && x < to;) {
        Decoded d = decode(line, i);
        i += d.length;
        if (d.shown == 0) {
            close();
            x = a.nextTabStop(x);
            continue;
        }
        double advance = a.of(d.shown);
        if (x + advance <= from) {  // wholly left of what is shown
            close();
            x += advance;
            continue;
        }
        if (!open) {
            runX = x;
            open = true;
        }
        append(run, d.shown);
        x += advance;
    }
    close();
    return runs;
}

namespace {

bool isDirectionControl(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string clean(std::string_view bytes, bool asName) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        Decoded d = decode(bytes, i);
        append(out, d.shown == 0 ? U' ' : asName && isDirectionControl(d.shown) ? kReplacement : d.shown);
        i += d.length;
    }
    return out;
}

}  // namespace

Shown shown(std::string_view bytes) { return Builder::of(clean(bytes, false)); }

Shown shownAsName(std::string_view bytes) { return Builder::of(clean(bytes, true)); }

Shown Shown::slice(size_t from, size_t to) const {
    auto start = [&](size_t i) {
        i = std::min(i, s_.size());
        while (i > 0 && i < s_.size() && ((unsigned char)s_[i] & 0xC0) == 0x80) --i;
        return i;
    };
    size_t a = start(from), b = start(to);
    return Shown(b > a ? s_.substr(a, b - a) : std::string());
}

}  // namespace pm::ctl::text
