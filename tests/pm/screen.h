// Looking at the headless screen and acting on it as a person would.
#pragma once

#include <pm/ctl.h>
#include <pm/win.h>

#include <cstdlib>
#include <ostream>

#include "ctl/look.h"
#include "desk/desktop.h"

namespace pmtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Colours as drawn may differ from the ideal by rounding.
inline bool near(const Rgb &a, const Rgb &b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline Rgb rgbOf(pm::look::Colour c) { return {(int)(c.r * 255 + 0.5), (int)(c.g * 255 + 0.5), (int)(c.b * 255 + 0.5)}; }

// The screen as it is now.
class Screenshot {
public:
    Screenshot() : image_(pm::desk::composeScreen()) {}
    ~Screenshot() { cairo_surface_destroy(image_); }
    Screenshot(const Screenshot &) = delete;
    Screenshot &operator=(const Screenshot &) = delete;
    Rgb at(int x, int y) const {
        const unsigned char *row = cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
        uint32_t px = ((const uint32_t *)row)[x];
        return {(int)(px >> 16 & 0xFF), (int)(px >> 8 & 0xFF), (int)(px & 0xFF)};
    }
    bool writePng(const char *path) const { return cairo_surface_write_to_png(image_, path) == CAIRO_STATUS_SUCCESS; }

private:
    cairo_surface_t *image_;
};

// The colour of a screen pixel, top-left coordinates.
inline Rgb screenPixel(int x, int y) {
    cairo_surface_t *screen = pm::desk::composeScreen();
    const unsigned char *row = cairo_image_surface_get_data(screen) + y * cairo_image_surface_get_stride(screen);
    uint32_t px = ((const uint32_t *)row)[x];
    cairo_surface_destroy(screen);
    return {(int)(px >> 16 & 0xFF), (int)(px >> 8 & 0xFF), (int)(px & 0xFF)};
}

// Dispatches this thread's messages until none is left. TRUE when one of
// them was WM_QUIT, which would have ended the thread's loop.
inline bool drain(HAB hab) {
    QMSG qmsg;
    bool quit = false;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
        if (qmsg.msg == WM_QUIT) quit = true;
        WinDispatchMsg(hab, &qmsg);
    }
    return quit;
}

// Pointer input as the display gives it, top-left screen coordinates.
inline void pointer(pm::disp::InputEvent::Kind kind, int x, int y, int button = 1, ULONG mods = 0) {
    pm::disp::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = mods;
    pm::desk::input(e);
}

inline bool click(HAB hab, int x, int y) {
    pointer(pm::disp::InputEvent::PointerMove, x, y);
    pointer(pm::disp::InputEvent::ButtonDown, x, y);
    pointer(pm::disp::InputEvent::ButtonUp, x, y);
    return drain(hab);
}

inline void drag(HAB hab, int x0, int y0, int x1, int y1) {
    pointer(pm::disp::InputEvent::PointerMove, x0, y0);
    pointer(pm::disp::InputEvent::ButtonDown, x0, y0);
    drain(hab);
    for (int i = 1; i <= 4; ++i) {
        pointer(pm::disp::InputEvent::PointerMove, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
        drain(hab);
    }
    pointer(pm::disp::InputEvent::ButtonUp, x1, y1);
    drain(hab);
}

inline void key(HAB hab, ULONG vkey, ULONG mods = 0) {
    pm::disp::InputEvent e;
    e.kind = pm::disp::InputEvent::Key;
    e.vkey = vkey;
    e.modifiers = mods;
    pm::desk::input(e);
    e.keyUp = true;
    pm::desk::input(e);
    drain(hab);
}

}  // namespace pmtest
