// PM_DISPLAY chooses the back end: "x11", "headless" or "web", the last two
// with a screen of PM_SCREEN pixels (WIDTHxHEIGHT, default 1024x768).
// Without PM_DISPLAY it is x11 where DISPLAY names a display that opens,
// else web.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "front/display_choice.h"

#include "disp/web/backend.h"
#include "disp/x11/backend.h"

namespace pm::front {

using disp::Backend;
using disp::openHeadless;
using disp::openWeb;
using disp::openX11;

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

// The screen of the headless and web displays; false after saying why.
// fixed: PM_SCREEN gives it (else the web display's follows the browser).
bool screenSize(int &width, int &height, bool *fixed = nullptr) {
    width = 1024, height = 768;
    const char *screen = std::getenv("PM_SCREEN");
    if (fixed) *fixed = screen && *screen;
    if (screen && *screen && !parseScreen(screen, width, height)) {
        std::fprintf(stderr, "pm: PM_SCREEN='%s' is not WIDTHxHEIGHT (each from 1 to %d)\n", screen, kMaxSide);
        return false;
    }
    return true;
}

// The web display, with the line that says where to point a browser;
// reason (may be empty) says why it was chosen.
std::unique_ptr<Backend> web(const std::string &reason) {
    int width, height;
    bool fixed;
    if (!screenSize(width, height, &fixed)) return nullptr;
    std::string url, whyNot;
    auto backend = openWeb(width, height, fixed, url, whyNot);
    if (!backend) {
        std::fprintf(stderr, "pm: cannot serve the web display: %s\n", whyNot.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "pm: display: web, open %s in a browser%s%s\n", url.c_str(), reason.empty() ? "" : " ",
                 reason.c_str());
    return backend;
}

}  // namespace

std::unique_ptr<Backend> openChosenBackend() {
    const char *choice = std::getenv("PM_DISPLAY");
    const char *x = std::getenv("DISPLAY");
    if (!choice || !*choice) {
        // x11 where there is a working X display, else the browser.
        if (!x || !*x) return web("(DISPLAY is not set)");
        std::string whyNot;
        if (auto backend = openX11(x, whyNot)) {
            std::fprintf(stderr, "pm: display: x11 on %s\n", x);
            return backend;
        }
        return web("(no X display: " + whyNot + ")");
    }
    if (std::strcmp(choice, "headless") == 0) {
        int width, height;
        if (!screenSize(width, height)) return nullptr;
        return openHeadless(width, height);
    }
    if (std::strcmp(choice, "web") == 0) return web("");
    if (std::strcmp(choice, "x11") == 0) {
        std::string whyNot;
        auto backend = openX11(x, whyNot);
        if (!backend) std::fprintf(stderr, "pm: cannot use the X display: %s\n", whyNot.c_str());
        return backend;
    }
    std::fprintf(stderr, "pm: PM_DISPLAY='%s' is none of x11, headless and web\n", choice);
    return nullptr;
}

}  // namespace pm::front
