// PM_DISPLAY chooses the back end: "x11" (the default when DISPLAY is set)
// or "headless" with a screen of PM_SCREEN pixels (WIDTHxHEIGHT, default
// 1024x768).
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "disp/backend.h"

namespace pm::disp {

namespace {

constexpr int kMaxSide = 16384;

// One side: decimal digits only, 1 to kMaxSide. from_chars reports a value
// too large for an int instead of wrapping it round.
bool parseSide(std::string_view text, int &side) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
    return ec == std::errc() && end == text.data() + text.size() && side > 0 && side <= kMaxSide;
}

bool parseScreen(std::string_view text, int &width, int &height) {
    size_t x = text.find('x');
    return x != std::string_view::npos && parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

}  // namespace

std::unique_ptr<Backend> openBackend() {
    const char *choice = std::getenv("PM_DISPLAY");
    const char *x = std::getenv("DISPLAY");
    if (!choice || !*choice) choice = (x && *x) ? "x11" : nullptr;
    if (!choice) {
        std::fprintf(stderr, "pm: no display: DISPLAY is not set (set PM_DISPLAY=headless to run without one)\n");
        return nullptr;
    }
    if (std::strcmp(choice, "headless") == 0) {
        int width = 1024, height = 768;
        const char *screen = std::getenv("PM_SCREEN");
        if (screen && *screen && !parseScreen(screen, width, height)) {
            std::fprintf(stderr, "pm: PM_SCREEN='%s' is not WIDTHxHEIGHT (each from 1 to %d)\n", screen, kMaxSide);
            return nullptr;
        }
        return openHeadless(width, height);
    }
    if (std::strcmp(choice, "x11") == 0) {
        std::string whyNot;
        auto backend = openX11(x, whyNot);
        if (!backend) std::fprintf(stderr, "pm: cannot use the X display: %s\n", whyNot.c_str());
        return backend;
    }
    std::fprintf(stderr, "pm: PM_DISPLAY='%s' is neither x11 nor headless\n", choice);
    return nullptr;
}

}  // namespace pm::disp
