// PM_DISPLAY chooses the back end: "x11" (the default when DISPLAY is set)
// or "headless" with a screen of PM_SCREEN pixels (WIDTHxHEIGHT, default
// 1024x768).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disp/backend.h"

namespace pm::disp {

namespace {

bool parseScreen(const char *text, int &width, int &height) {
    char extra;
    return std::sscanf(text, "%dx%d%c", &width, &height, &extra) == 2 && width > 0 && height > 0 &&
           width <= 16384 && height <= 16384;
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
            std::fprintf(stderr, "pm: PM_SCREEN='%s' is not WIDTHxHEIGHT\n", screen);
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
