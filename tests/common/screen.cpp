/*
 * Gives tests eyes and hands on the headless screen. Reading goes through a composed copy of the
 * whole screen, whose pixels are fetched one by one and compared or counted. Acting builds display
 * events and feeds them to pm::desk::input; click, doubleClick and drag are made of the single
 * pointer events. Input only queues messages, so a test must drain its queue, as drag does after
 * each step, before looking for the effect.
 */
#include "screen.h"

#include <cstdlib>

namespace pmtest {

std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

bool near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// 0.5 becomes 32768 in 16 bits and 128 after the shift; 1.0 becomes 65535 and then 255.
Rgb rgbOf(double r, double g, double b) {
    auto channel = [](double v) { return (int)(v * 65535 + 0.5) >> 8; };
    return {channel(r), channel(g), channel(b)};
}

// A snapshot: later drawing does not show in it. The surface is owned here and released by the
// destructor.
Screen::Screen() : surface_(pm::desk::composeScreen()) {}
Screen::~Screen() { cairo_surface_destroy(surface_); }

Rgb Screen::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) || y >= cairo_image_surface_get_height(surface_))
        return {-1, -1, -1};
    // Rows lie a stride apart, which may exceed the width in bytes. Each pixel is read as a native
    // 32-bit word with red in bits 16 to 23, so 0xFF8000 gives 255, 128, 0.
    const unsigned char *row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t px = ((const uint32_t *)row)[x];
    return {(int)(px >> 16 & 0xFF), (int)(px >> 8 & 0xFF), (int)(px & 0xFF)};
}

// Walks columns from the right, so the first hit is the answer; x1 and y1 are themselves excluded.
int Screen::lastDark(int x0, int x1, int y0, int y1) const {
    for (int x = x1 - 1; x >= x0; --x)
        for (int y = y0; y < y1; ++y)
            if (at(x, y).dark()) return x;
    return -1;
}

int Screen::firstDark(int x0, int x1, int y0, int y1) const {
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (at(x, y).dark()) return x;
    return -1;
}

int Screen::darkIn(int x, int y, int cx, int cy) const {
    return countIn(x, y, cx, cy, [](Rgb c) { return c.dark(); });
}

// The lambda selects the template overload, so this does not call itself.
int Screen::countIn(int x, int y, int cx, int cy, Rgb colour) const {
    return countIn(x, y, cx, cy, [colour](Rgb c) { return c == colour; });
}

bool Screen::writePng(const char *path) const {
    return cairo_surface_write_to_png(surface_, path) == CAIRO_STATUS_SUCCESS;
}

// Composes the whole screen for each call; hold one Screen to read several pixels of the same
// moment.
Rgb screenPixel(int x, int y) { return Screen().at(x, y); }

// Maps the window's bottom-left corner to the desktop, then flips it: on a screen 480 high, a
// bottom at 100 and a height of 50 give y 330.
Place placeOf(HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    POINTL origin{0, 0};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &origin, 1);
    return {origin.x, pm::desk::screenHeight() - (origin.y + swp.cy), swp.cx, swp.cy};
}

void pointer(pm::disp::InputEvent::Kind kind, int x, int y, int button, ULONG mods) {
    pm::disp::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = mods;
    pm::desk::input(e);
}

void pointerMove(int x, int y, ULONG mods) { pointer(pm::disp::InputEvent::PointerMove, x, y, 0, mods); }
void buttonDown(int x, int y, int button, ULONG mods) { pointer(pm::disp::InputEvent::ButtonDown, x, y, button, mods); }
void buttonUp(int x, int y, int button, ULONG mods) { pointer(pm::disp::InputEvent::ButtonUp, x, y, button, mods); }

void click(int x, int y, ULONG mods, int button) {
    pointerMove(x, y, mods);
    buttonDown(x, y, button, mods);
    buttonUp(x, y, button, mods);
}

void doubleClick(int x, int y, ULONG mods) {
    pointerMove(x, y, mods);
    for (int i = 0; i < 2; ++i) {
        buttonDown(x, y, 1, mods);
        buttonUp(x, y, 1, mods);
    }
}

void drag(HAB hab, int x0, int y0, int x1, int y1) {
    pointerMove(x0, y0);
    buttonDown(x0, y0);
    drain(hab);
    for (int i = 1; i <= 4; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 15 the stops are 11, 12, 13 and 15.
        pointerMove(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
        drain(hab);
    }
    buttonUp(x1, y1);
    drain(hab);
}

// Sends one event for each notch, with the direction in button: -3 gives three events with -1, and
// 0 gives none.
void wheel(int x, int y, int notches, int lines) {
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        pm::disp::InputEvent e;
        e.kind = pm::disp::InputEvent::Wheel;
        e.x = x;
        e.y = y;
        e.button = notches > 0 ? 1 : -1;
        e.lines = lines;
        pm::desk::input(e);
    }
}

void key(ULONG vkey, ULONG ch, ULONG mods) {
    pm::disp::InputEvent e;
    e.kind = pm::disp::InputEvent::Key;
    e.vkey = vkey;
    e.ch = ch;
    e.modifiers = mods;
    pm::desk::input(e);
    // The same event goes in again as the release, with equal key, character and modifiers.
    e.keyUp = true;
    pm::desk::input(e);
}

// Peeking does not stop at WM_QUIT as WinGetMsg does, so messages behind it are dispatched as
// well. The WM_QUIT is taken off the queue, which leaves the result as its one trace.
bool drain(HAB hab) {
    QMSG qmsg;
    bool quit = false;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
        if (qmsg.msg == WM_QUIT) quit = true;
        WinDispatchMsg(hab, &qmsg);
    }
    return quit;
}

}  // namespace pmtest

// fontconfig keeps the font patterns that cairo's text looks up for the
// life of the process and frees them only in FcFini, which nothing calls:
// not a leak of ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
