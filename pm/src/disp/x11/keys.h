// What an X key means to the layer: a virtual key, a character, or both.
#pragma once

#include <X11/X.h>

#include "pm/base.h"

namespace pm::disp::x11 {

struct Key {
    ULONG vkey = 0;  // a VK_ code, or 0
    ULONG ch = 0;    // Unicode, or 0
};

// sym is the keysym that XLookupString chose for the key and the state of
// the modifiers; text is what it typed (for keypad digits), length bytes.
Key translateKey(KeySym sym, const char *text, int length);

}  // namespace pm::disp::x11
