// Looking at the headless screen and acting on it as a person would: the
// screen's pixels, the colours the controls draw as the screen holds them,
// and pointer and key input entering where the display's does.
#pragma once

#include <cairo.h>
#include <pm/win.h>

#include <ostream>

#include "ctl/look.h"
#include "win/desktop.h"

namespace pmtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
    // Darker than mid-grey: text and its smoothed edges on a light ground.
    bool dark() const { return r + g + b < 3 * 128; }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

// Colours blended on the screen may differ from the ideal by rounding.
bool near(const Rgb &a, const Rgb &b, int tolerance = 2);

// A colour as the screen holds it when cairo draws it: 16 bits per channel,
// the top 8 kept.
Rgb rgbOf(double r, double g, double b);
inline Rgb rgbOf(pm::look::Colour c) { return rgbOf(c.r, c.g, c.b); }

// The whole screen as it is at construction, top-left coordinates.
class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    // The pixel at (x, y); rgb(-1,-1,-1) off the screen.
    Rgb at(int x, int y) const;
    // The rightmost / leftmost column in [x0, x1) with a dark pixel in rows
    // [y0, y1); -1 when there is none.
    int lastDark(int x0, int x1, int y0, int y1) const;
    int firstDark(int x0, int x1, int y0, int y1) const;
    bool anyDark(int x0, int x1, int y0, int y1) const { return lastDark(x0, x1, y0, y1) >= 0; }
    // How many pixels of the rectangle at (x, y) of cx by cy are dark / are
    // exactly colour.
    int darkIn(int x, int y, int cx, int cy) const;
    int countIn(int x, int y, int cx, int cy, Rgb colour) const;
    // How many pixels of the rectangle pass the test.
    template <typename Test>
    int countIn(int x, int y, int cx, int cy, Test test) const {
        int n = 0;
        for (int j = y; j < y + cy; ++j)
            for (int i = x; i < x + cx; ++i) n += test(at(i, j)) ? 1 : 0;
        return n;
    }
    bool writePng(const char *path) const;

private:
    cairo_surface_t *surface_;
};

// The colour of one screen pixel now, top-left coordinates.
Rgb screenPixel(int x, int y);

// A window's rectangle on the screen, top-left coordinates.
struct Place {
    int x, y, cx, cy;
};
Place placeOf(HWND hwnd);

// Input as from the display, top-left screen coordinates. Nothing is
// dispatched: the messages wait in the queues they went to.
void pointer(pm::disp::InputEvent::Kind kind, int x, int y, int button = 1, ULONG mods = 0);
void pointerMove(int x, int y, ULONG mods = 0);
void buttonDown(int x, int y, int button = 1, ULONG mods = 0);
void buttonUp(int x, int y, int button = 1, ULONG mods = 0);
// A move to the point, a press and a release there.
void click(int x, int y, ULONG mods = 0, int button = 1);
// A move to the point and two presses and releases there.
void doubleClick(int x, int y, ULONG mods = 0);
// A press at the first point, the pointer in four steps to the second, a
// release there; what the calling thread has waiting is dispatched after
// each step.
void drag(HAB hab, int x0, int y0, int x1, int y1);
// notches > 0: away from the user (up); lines: the display's lines a
// notch (0: it gives none).
void wheel(int x, int y, int notches, int lines = 0);
void key(ULONG vkey, ULONG ch = 0, ULONG mods = 0);  // down and up

// Dispatches what the calling thread has waiting until nothing is left.
// TRUE when one of the messages was WM_QUIT, which would have ended the
// thread's loop.
bool drain(HAB hab);

}  // namespace pmtest
