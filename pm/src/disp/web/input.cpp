// The page's messages become the layer's input events, as X events do in
// the x11 back end.
#include "disp/web/input.h"

#include <algorithm>
#include <cmath>

#include "core/json.h"
#include "pm/win.h"

namespace pm::disp::web {

namespace {

// One row of the key table below: ch is the character the key types, 0 when it types none.
struct Named {
    std::string_view key;
    ULONG vkey;
    ULONG ch;
};

// DOM key values that have a virtual key; Enter and Space also type a
// character.
constexpr Named kNamed[] = {
    {"Enter", VK_ENTER, '\r'}, {" ", VK_SPACE, ' '},           {"Escape", VK_ESC, 0},
    {"Tab", VK_TAB, 0},        {"Backspace", VK_BACKSPACE, 0}, {"Delete", VK_DELETE, 0},
    {"Insert", VK_INSERT, 0},  {"Home", VK_HOME, 0},           {"End", VK_END, 0},
    {"PageUp", VK_PAGEUP, 0},  {"PageDown", VK_PAGEDOWN, 0},   {"ArrowLeft", VK_LEFT, 0},
    {"ArrowUp", VK_UP, 0},     {"ArrowRight", VK_RIGHT, 0},    {"ArrowDown", VK_DOWN, 0},
    {"Shift", VK_SHIFT, 0},    {"Control", VK_CTRL, 0},        {"Alt", VK_ALT, 0},
    {"AltGraph", VK_ALT, 0},
};

// The one character of a UTF-8 text, or 0 when it holds more or less.
ULONG singleCharacter(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](size_t i) { return (unsigned char)s[i]; };
    // The lead byte gives the length of the sequence; 0 stands for a byte that cannot begin one. A
    // text of another length, such as the name of a key missing from the table, is not a single
    // character.
    size_t length = b(0) < 0x80 ? 1 : (b(0) >> 5) == 6 ? 2 : (b(0) >> 4) == 14 ? 3 : (b(0) >> 3) == 30 ? 4 : 0;
    if (length == 0 || s.size() != length) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. For é (C3 A9) that leaves 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    ULONG c = length == 1 ? b(0) : b(0) & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) c = c << 6 | (b(i) & 0x3f);
    // Control characters and DEL count as no character.
    return c >= 0x20 && c != 0x7f ? c : 0;
}

// Reads a whole number from low to high, both included, out of the field name. A missing field,
// another type, a fraction or a number out of range gives false and leaves out as it was.
bool integer(const json::Value &v, const char *name, long low, long high, long &out) {
    const json::Value *f = v.find(name);
    const double *n = f ? f->asNumber() : nullptr;
    // The range is checked before the cast to long, so a huge double never reaches it.
    if (!n || *n != std::floor(*n) || *n < low || *n > high) return false;
    out = (long)*n;
    return true;
}

ULONG modifiersOf(long mods) {
    ULONG m = 0;
    if (mods & 1) m |= KC_SHIFT;
    if (mods & 2) m |= KC_CTRL;
    if (mods & 4) m |= KC_ALT;
    return m;
}

}  // namespace

// The order of the branches matters: ack and screen return before modifiers are read, and key
// returns before a position is demanded, so width and height bear only on what follows.
std::optional<PageMessage> parsePageMessage(std::string_view text, int width, int height, std::string &why) {
    std::optional<json::Value> v = json::parse(text, why);
    if (!v) return std::nullopt;
    const json::Value *t = v->find("t");
    const std::string *type = t ? t->asString() : nullptr;
    if (!type) {
        why = "no message type";
        return std::nullopt;
    }
    PageMessage m;
    if (*type == "ack") {
        m.kind = PageMessage::Ack;
        return m;
    }
    if (*type == "screen") {
        long w, h;
        if (!integer(*v, "w", 1, kMaxScreenSide, w) || !integer(*v, "h", 1, kMaxScreenSide, h)) {
            why = "bad screen size";
            return std::nullopt;
        }
        m.kind = PageMessage::Screen;
        m.width = (int)w;
        m.height = (int)h;
        if (const json::Value *f = v->find("s")) {
            const double *ratio = f->asNumber();
            // A ratio above 16 refuses the whole message, while one between kMaxScale and 16 is
            // only lowered to kMaxScale.
            if (!ratio || !(*ratio > 0 && *ratio <= 16)) {
                why = "bad pixel ratio";
                return std::nullopt;
            }
            // A ratio below one half rounds to 0 and is raised to 1. The loop then lowers the
            // scale until the longer side fits: 5000 pixels at 4 would be 20000, so the scale
            // becomes 3. It can stop at 1, as both sides were already held to kMaxScreenSide.
            m.scale = std::clamp((int)std::lround(*ratio), 1, kMaxScale);
            while (m.scale > 1 && (long)std::max(m.width, m.height) * m.scale > kMaxScreenSide) --m.scale;
        }
        return m;
    }
    long mods = 0;
    if (v->find("m") && !integer(*v, "m", 0, 7, mods)) {
        why = "bad modifiers";
        return std::nullopt;
    }
    // The kind of m stays Input, its default, for every message from here on.
    InputEvent &e = m.input;
    e.modifiers = modifiersOf(mods);
    if (*type == "key") {
        const json::Value *k = v->find("key");
        const std::string *key = k ? k->asString() : nullptr;
        const json::Value *up = v->find("up");
        // A missing up means the key went down; one that is not a boolean is refused, so the
        // dereference below has a value.
        if (!key || (up && !up->asBool())) {
            why = "bad key";
            return std::nullopt;
        }
        e.kind = InputEvent::Key;
        e.keyUp = up && *up->asBool();
        // F alone is one character long, so it passes both tests and is typed as a letter.
        if (key->size() == 2 && (*key)[0] == 'F' && (*key)[1] >= '1' && (*key)[1] <= '9') {
            e.vkey = VK_F1 + (ULONG)((*key)[1] - '1');
        } else if (key->size() == 3 && (*key)[0] == 'F' && (*key)[1] == '1' && (*key)[2] >= '0' && (*key)[2] <= '2') {
            e.vkey = VK_F10 + (ULONG)((*key)[2] - '0');
        } else {
            for (const Named &n : kNamed)
                if (n.key == *key) {
                    e.vkey = n.vkey;
                    e.ch = n.ch;
                }
            // Shift stays in the modifiers as well.
            if (*key == "Tab" && (mods & 1)) e.vkey = VK_BACKTAB;
            // Only a key without a virtual key is tried as a character, so the ones the table
            // gives Enter and Space are kept.
            if (!e.vkey) e.ch = singleCharacter(*key);
        }
        if (!e.vkey && !e.ch) {
            why = "a key the layer has no meaning for";
            return std::nullopt;
        }
        return m;
    }
    long x, y;
    // The last valid position is one less than the size: x equal to width is refused.
    if (!integer(*v, "x", 0, width - 1, x) || !integer(*v, "y", 0, height - 1, y)) {
        why = "position off the screen";
        return std::nullopt;
    }
    e.x = (int)x;
    e.y = (int)y;
    if (*type == "move") {
        e.kind = InputEvent::PointerMove;
        return m;
    }
    if (*type == "down" || *type == "up") {
        long b;
        if (!integer(*v, "b", 0, 2, b)) {
            why = "bad button";
            return std::nullopt;
        }
        // The layer calls the right button 2 and the middle one 3.
        e.button = b == 0 ? 1 : b == 1 ? 3 : 2;
        e.kind = *type == "down" ? InputEvent::ButtonDown : InputEvent::ButtonUp;
        return m;
    }
    if (*type == "wheel") {
        long d;
        if (!integer(*v, "d", -1, 1, d) || d == 0) {
            why = "bad wheel direction";
            return std::nullopt;
        }
        // Stays 0 when the page names no line count; a count that is sent must be at least 1, so
        // the two cannot be confused.
        long lines = 0;
        if (v->find("l") && !integer(*v, "l", 1, 100, lines)) {
            why = "bad wheel lines";
            return std::nullopt;
        }
        e.kind = InputEvent::Wheel;
        // For a wheel event button carries the direction, with the sign opposite to the page's.
        e.button = d < 0 ? +1 : -1;
        e.lines = (int)lines;
        return m;
    }
    // An unknown type gets this far only with a valid position; without one it has already been
    // refused for that.
    why = "unknown message type";
    return std::nullopt;
}

}  // namespace pm::disp::web
