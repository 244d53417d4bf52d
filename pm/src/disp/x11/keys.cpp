// X keysyms to virtual keys and characters.
#include "disp/x11/keys.h"

#include <X11/keysym.h>

#include "pm/win.h"

namespace pm::disp::x11 {

namespace {

struct Virtual {
    KeySym sym;
    ULONG vkey;
    ULONG ch;
};

// Keys that have a virtual key; Enter and Space also type a character.
constexpr Virtual kVirtual[] = {
    {XK_Return, VK_ENTER, '\r'},
    {XK_KP_Enter, VK_ENTER, '\r'},
    {XK_space, VK_SPACE, ' '},
    {XK_Escape, VK_ESC, 0},
    {XK_Tab, VK_TAB, 0},
    {XK_ISO_Left_Tab, VK_BACKTAB, 0},
    {XK_BackSpace, VK_BACKSPACE, 0},
    {XK_Delete, VK_DELETE, 0},
    {XK_KP_Delete, VK_DELETE, 0},
    {XK_Insert, VK_INSERT, 0},
    {XK_KP_Insert, VK_INSERT, 0},
    {XK_Home, VK_HOME, 0},
    {XK_KP_Home, VK_HOME, 0},
    {XK_End, VK_END, 0},
    {XK_KP_End, VK_END, 0},
    {XK_Prior, VK_PAGEUP, 0},
    {XK_KP_Prior, VK_PAGEUP, 0},
    {XK_Next, VK_PAGEDOWN, 0},
    {XK_KP_Next, VK_PAGEDOWN, 0},
    {XK_Left, VK_LEFT, 0},
    {XK_KP_Left, VK_LEFT, 0},
    {XK_Up, VK_UP, 0},
    {XK_KP_Up, VK_UP, 0},
    {XK_Right, VK_RIGHT, 0},
    {XK_KP_Right, VK_RIGHT, 0},
    {XK_Down, VK_DOWN, 0},
    {XK_KP_Down, VK_DOWN, 0},
    {XK_Shift_L, VK_SHIFT, 0},
    {XK_Shift_R, VK_SHIFT, 0},
    {XK_Control_L, VK_CTRL, 0},
    {XK_Control_R, VK_CTRL, 0},
    {XK_Alt_L, VK_ALT, 0},
    {XK_Alt_R, VK_ALT, 0},
    {XK_ISO_Level3_Shift, VK_ALT, 0},
};

// Latin-1 keysyms and the currency signs (the euro among them) are their
// characters; others carry theirs above 0x1000000.
ULONG characterOf(KeySym sym) {
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff) || (sym >= 0x20a0 && sym <= 0x20ac))
        return (ULONG)sym;
    if (sym >= 0x1000100 && sym <= 0x110ffff) return (ULONG)(sym - 0x1000000);
    return 0;
}

}  // namespace

Key translateKey(KeySym sym, const char *text, int length) {
    if (sym >= XK_F1 && sym <= XK_F12) return {VK_F1 + (ULONG)(sym - XK_F1), 0};
    for (const Virtual &v : kVirtual)
        if (v.sym == sym) return {v.vkey, v.ch};
    if (ULONG ch = characterOf(sym)) return {0, ch};
    // Keypad digits and operators type what XLookupString says.
    if (length == 1 && text[0] >= 0x20 && text[0] <= 0x7e) return {0, (ULONG)text[0]};
    return {};
}

}  // namespace pm::disp::x11
