// What the tests of the list box and the message box look at and do: the
// screen's pixels, and pointer and key input entering where the display's
// does.
#pragma once

#include <cairo.h>

#include <ostream>

#include "pm/win.h"

namespace lboxtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
    bool dark() const { return r + g + b < 3 * 128; }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

// A look-alike of a colour of the controls' palette, as the screen holds it.
Rgb rgbOf(double r, double g, double b);
template <typename C>
Rgb rgbOf(const C &c) {
    return rgbOf(c.r, c.g, c.b);
}

// The whole screen as it is at construction, top-left coordinates.
class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;
    Rgb at(int x, int y) const;
    // The rightmost / leftmost column in [x0, x1) with a dark pixel in rows
    // [y0, y1); -1 when there is none.
    int lastDark(int x0, int x1, int y0, int y1) const;
    int firstDark(int x0, int x1, int y0, int y1) const;
    bool anyDark(int x0, int x1, int y0, int y1) const { return lastDark(x0, x1, y0, y1) >= 0; }

private:
    cairo_surface_t *surface_;
};

// A window's rectangle on the screen, top-left coordinates.
struct Place {
    int x, y, cx, cy;
};
Place placeOf(HWND hwnd);

// Input as from the display, top-left screen coordinates.
void pointerMove(int x, int y);
void buttonDown(int x, int y);
void buttonUp(int x, int y);
void click(int x, int y);
void wheel(int x, int y, int notches);  // > 0: away from the user (up)
void key(ULONG vkey, ULONG ch = 0, ULONG modifiers = 0);

// Dispatches what the calling thread has waiting until nothing is left.
void pump(HAB hab);

}  // namespace lboxtest
