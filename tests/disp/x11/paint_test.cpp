// What the windows painted is on the X screen, stacked as the desktop
// stacks them; uncovered parts come back from the windows' surfaces.
#include <algorithm>

#include "scene.h"

using namespace x11test;

namespace {

constexpr unsigned long kRed = 0xff0000, kGreen = 0x00ff00;
constexpr unsigned long kNeither = ~0ul;  // a probe that must show neither window

struct Probe {
    const char *what;
    int x, y;  // X screen
    unsigned long expected;
};

// Waits until every probe shows what it should; reports the ones that do not.
::testing::AssertionResult screenShows(const std::vector<Probe> &probes) {
    auto matches = [](const Probe &p) {
        unsigned long seen = screenPixel(p.x, p.y);
        return p.expected == kNeither ? seen != kRed && seen != kGreen : seen == p.expected;
    };
    if (eventually([&] { return std::all_of(probes.begin(), probes.end(), matches); }))
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "after 10 s:";
    for (const Probe &p : probes) {
        if (matches(p)) continue;
        failure << "\n  " << p.what << " (" << p.x << ", " << p.y << ") is 0x" << std::hex << screenPixel(p.x, p.y);
        if (p.expected == kNeither)
            failure << ", a window's colour";
        else
            failure << ", not 0x" << p.expected;
        failure << std::dec;
    }
    return failure;
}

}  // namespace

// Red at X (100, 200)-(300, 400), green over it at (200, 300)-(400, 500).
// The edges are exact: one pixel outside a window is not its colour.
TEST_F(X11Test, WindowsShowWhatTheyPaintedInTheirZOrder) {
    Scene scene({{"Red", kRed, 100, 368, 200, 200}, {"Green", kGreen, 200, 268, 200, 200}});
    ASSERT_TRUE(screenShows({
        {"red's top left pixel", 100, 200, kRed},
        {"red's right column", 299, 250, kRed},
        {"red's bottom left pixel", 100, 399, kRed},
        {"where green covers red", 250, 350, kGreen},
        {"green's bottom right pixel", 399, 499, kGreen},
        {"left of red", 99, 250, kNeither},
        {"above red", 150, 199, kNeither},
        {"right of red, above green", 300, 250, kNeither},
        {"below green", 350, 500, kNeither},
        {"right of green", 400, 450, kNeither},
    }));
    std::vector<XWindow> stack = ourWindows();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1], findWindow("Green")) << "green is the topmost X window";

    // Activating red raises it; what green covered comes back from red's
    // surface, without asking red to paint again.
    log().clear();
    ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, scene.hwnd(0)));
    EXPECT_TRUE(screenShows({
        {"where red now covers green", 250, 350, kRed},
        {"red's bottom right pixel", 299, 399, kRed},
        {"green's uncovered part", 350, 450, kGreen},
    }));
    for (const Msg &m : log().all())
        EXPECT_FALSE(m.hwnd == scene.hwnd(0) && m.msg == WM_PAINT) << "red was asked to paint again";
    stack = ourWindows();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1], findWindow("Red")) << "red is the topmost X window";

    // Hiding red uncovers green again.
    ASSERT_TRUE(WinShowWindow(scene.hwnd(0), FALSE));
    EXPECT_TRUE(screenShows({
        {"green where red was", 250, 350, kGreen},
        {"where only red was", 150, 250, kNeither},
    }));
}

// Repainting part of a window shows exactly that part anew, at its place.
TEST_F(X11Test, RepaintingPartOfAWindowShowsThatPart) {
    Scene scene({{"Repainted", kRed, 100, 368, 200, 200}});
    ASSERT_TRUE(screenShows({{"before", 150, 300, kRed}}));
    // Window x 50-99, y 50-99 from the bottom: X rows 100-149 of the
    // window, screen (150, 300)-(200, 350).
    RECTL part{50, 50, 100, 100};
    scene.recolour(0, kGreen, &part);
    EXPECT_TRUE(screenShows({
        {"the part's top left pixel", 150, 300, kGreen},
        {"the part's bottom right pixel", 199, 349, kGreen},
        {"left of it", 149, 300, kRed},
        {"right of it", 200, 349, kRed},
        {"above it", 150, 299, kRed},
        {"below it", 199, 350, kRed},
    }));
}
