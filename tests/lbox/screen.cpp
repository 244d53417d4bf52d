/*
 * Feeds pointer and key events into the desktop and reads back the composed screen as pixels. The
 * input helpers only hand events to the desktop and dispatch nothing themselves, so a test calls
 * pump afterwards to let its windows handle their messages. A Screen is a snapshot, so a new one
 * is needed to see what those messages changed.
 */
#include "screen.h"

#include "desk/desktop.h"

namespace lboxtest {

std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// 0.3 becomes 19661, and its top byte is 76; scaling by 255 would give about 76.5 and could round
// to 77, failing an exact comparison.
Rgb rgbOf(double r, double g, double b) {
    // As cairo stores a colour: 16 bits per channel, the top 8 kept.
    auto channel = [](double v) { return (int)(v * 65535 + 0.5) >> 8; };
    return {channel(r), channel(g), channel(b)};
}

Screen::Screen() : surface_(pm::desk::composeScreen()) {}
Screen::~Screen() { cairo_surface_destroy(surface_); }

Rgb Screen::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) || y >= cairo_image_surface_get_height(surface_))
        return {-1, -1, -1};
    // Rows are stride bytes apart, which need not equal four times the width.
    const unsigned char *row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t px = ((const uint32_t *)row)[x];
    return {(int)(px >> 16 & 0xFF), (int)(px >> 8 & 0xFF), (int)(px & 0xFF)};
}

// Columns are the outer loop, so the first hit is already the rightmost.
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

Place placeOf(HWND hwnd) {
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    POINTL origin{0, 0};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &origin, 1);
    // Window coordinates grow upwards: with a screen 600 high, origin.y 100 and cy 50, the top
    // edge is 600 - 150 = 450.
    return {origin.x, pm::desk::screenHeight() - (origin.y + swp.cy), swp.cx, swp.cy};
}

namespace {
void pointer(pm::disp::InputEvent::Kind kind, int x, int y, int button) {
    pm::disp::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    pm::desk::input(e);
}
}  // namespace

void pointerMove(int x, int y) { pointer(pm::disp::InputEvent::PointerMove, x, y, 0); }
void buttonDown(int x, int y) { pointer(pm::disp::InputEvent::ButtonDown, x, y, 1); }
void buttonUp(int x, int y) { pointer(pm::disp::InputEvent::ButtonUp, x, y, 1); }

void click(int x, int y) {
    pointerMove(x, y);
    buttonDown(x, y);
    buttonUp(x, y);
}

// Sends one event per notch, with the direction in button; zero notches send nothing.
void wheel(int x, int y, int notches) {
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
        pointer(pm::disp::InputEvent::Wheel, x, y, notches > 0 ? 1 : -1);
}

void key(ULONG vkey, ULONG ch, ULONG modifiers) {
    pm::disp::InputEvent e;
    e.kind = pm::disp::InputEvent::Key;
    e.vkey = vkey;
    e.ch = ch;
    e.modifiers = modifiers;
    pm::desk::input(e);
    e.keyUp = true;
    pm::desk::input(e);
}

void pump(HAB hab) {
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
}

}  // namespace lboxtest

// fontconfig keeps the font patterns that cairo's text looks up for the
// life of the process and frees them only in FcFini, which nothing calls:
// not a leak of ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
