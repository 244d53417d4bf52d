#include "ctl/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ctl/look.h"

namespace pm::ctl::text {

namespace {

using pm::text::Character;
using pm::text::characterAt;

constexpr int kTabColumns = 8;  // a tab stop every eight digits (columns, in the fixed-pitch face)

// A glyph's advance as cairo measures it, rounded to a multiple of 2^-16
// pixel (far finer than anything drawn). Sums of such multiples are exact
// in a double for any line shorter than 2^37 pixels, so a line's width is
// the same in whatever order its advances are added: width adds them in
// chains, layout one by one, and both arrive at the same places (a tab
// after a run stops where layout draws the text behind it).
double measure(Character c, Font font) {
    return std::round(look::textWidth(Shown(c), false, font) * 65536.0) / 65536.0;
}

Character asciiCharacter(char c) { return characterAt(std::string_view(&c, 1), 0); }

// Glyph advances: printable ASCII in a table filled once, the rest in a
// map filled as characters turn up; all of them on the grid of measure.
class Advances {
public:
    explicit Advances(Font font) : font_(font) {
        for (char c = 0x20; c < 0x7F; ++c) ascii_[(unsigned char)c] = measure(asciiCharacter(c), font);
        tabStop_ = kTabColumns * ascii_['0'];
        cell_ = ascii_[' '];
        for (char c = 0x20; c < 0x7F; ++c)
            if (ascii_[(unsigned char)c] != cell_) cell_ = 0;
    }
    double of(Character c) {
        char32_t cp = c.shown();
        if (cp >= 0x20 && cp < 0x7F) return ascii_[cp];
        std::lock_guard lock(mutex_);
        auto it = others_.find(cp);
        if (it != others_.end()) return it->second;
        return others_[cp] = measure(c, font_);
    }
    // The advance of printable ASCII c (0x20 to 0x7E).
    double ascii(unsigned char c) const { return ascii_[c]; }
    // The one advance of every printable ASCII character in a fixed-pitch
    // face; 0 when they differ.
    double cell() const { return cell_; }
    double nextTabStop(double x) const { return (std::floor(x / tabStop_) + 1) * tabStop_; }

private:
    const Font font_;
    std::array<double, 0x80> ascii_{};
    double tabStop_ = 64;
    double cell_ = 0;
    std::mutex mutex_;
    std::unordered_map<char32_t, double> others_;
};

// One table per face, each filled on first use.
Advances &advances(Font font) {
    // used by every thread until the end
    static Advances *system = new Advances(Font::System);
    if (font == Font::System) return *system;
    static Advances *fixedPitch = new Advances(Font::FixedPitch);
    return *fixedPitch;
}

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
    if (a.cell() != 0) {
        // As exact as the sums: a whole multiple of an advance on the grid.
        const size_t from = i;
        for (uint64_t v; i + 8 <= n && (std::memcpy(&v, p + i, 8), plainAscii8(v));) i += 8;
        while (i < n && plainAscii(p[i])) ++i;
        x += (double)(i - from) * a.cell();
        return;
    }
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

double width(std::string_view line, Font font) {
    Advances &a = advances(font);
    const auto *p = (const unsigned char *)line.data();
    double x = 0;
    for (size_t i = 0; i < line.size();) {
        addPlainRun(a, p, line.size(), i, x);
        if (i == line.size()) break;
        Character c = characterAt(line, i);
        x = c.isTab() ? a.nextTabStop(x) : x + a.of(c);
        i += c.length();
    }
    return x;
}

std::vector<Run> layout(std::string_view line, double from, double to, Font font) {
    Advances &a = advances(font);
    std::vector<Run> runs;
    double runX = 0;
    Shown run;
    bool open = false;
    double x = 0;
    auto close = [&] {
        if (open && !run.empty()) runs.push_back({runX, std::move(run)});
        run = Shown();
        open = false;
    };
    for (size_t i = 0; i < line.size() && x < to;) {
        Character c = characterAt(line, i);
        i += c.length();
        if (c.isTab()) {
            close();
            x = a.nextTabStop(x);
            continue;
        }
        double advance = a.of(c);
        if (x + advance <= from) {  // wholly left of what is shown
            close();
            x += advance;
            continue;
        }
        if (!open) {
            runX = x;
            open = true;
        }
        run.append(c);
        x += advance;
    }
    close();
    return runs;
}

}  // namespace pm::ctl::text
