// {"cmd":"pointer"}, {"cmd":"key"} and {"cmd":"close"}: input that enters
// the layer at desk::input, where the display's own input enters, so that
// it is routed and delivered exactly like a person's.
#include "auto/commands.h"
#include "auto/top_windows.h"
#include "core/utf8.h"
#include "core/error.h"
#include "win/desktop.h"
#include "win/owner_call.h"

namespace pm::automation {

namespace {

using disp::InputEvent;

struct NamedKey {
    std::string_view name;
    ULONG vkey;
    ULONG ch;  // the character the key also types, or 0
};

// Enter is the main keyboard's (VK_NEWLINE); VK_ENTER is the keypad's.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", VK_NEWLINE, '\r'},
    {"Escape", VK_ESC, 0x1B},
    {"Space", VK_SPACE, ' '},
    {"Tab", VK_TAB, '\t'},
    {"Backspace", VK_BACKSPACE, '\b'},
    {"Up", VK_UP, 0},
    {"Down", VK_DOWN, 0},
    {"Left", VK_LEFT, 0},
    {"Right", VK_RIGHT, 0},
    {"Home", VK_HOME, 0},
    {"End", VK_END, 0},
    {"PageUp", VK_PAGEUP, 0},
    {"PageDown", VK_PAGEDOWN, 0},
    {"Insert", VK_INSERT, 0},
    {"Delete", VK_DELETE, 0},
    {"F1", VK_F1, 0},
    {"F2", VK_F2, 0},
    {"F3", VK_F3, 0},
    {"F4", VK_F4, 0},
    {"F5", VK_F5, 0},
    {"F6", VK_F6, 0},
    {"F7", VK_F7, 0},
    {"F8", VK_F8, 0},
    {"F9", VK_F9, 0},
    {"F10", VK_F10, 0},
    {"F11", VK_F11, 0},
    {"F12", VK_F12, 0},
    {"Alt", VK_ALT, 0},
};

// The key event for a key name or a single character.
InputEvent keyEvent(const std::string &name) {
    InputEvent e;
    e.kind = InputEvent::Key;
    for (const NamedKey &k : kNamedKeys)
        if (k.name == name) {
            e.vkey = k.vkey;
            e.ch = k.ch;
            return e;
        }
    char32_t cp;
    if (!utf8::single(name, cp) || cp < 0x20 || cp == 0x7F)
        throw CommandError("unknown key " + quoted(name) +
                           ": use a key name (F3, Enter, Escape, Space, Up, Down, Left, Right, Tab, ...) or one "
                           "printable character");
    if (cp > 0xFFFF) throw CommandError("cannot type " + quoted(name) + ": WM_CHAR carries characters up to U+FFFF");
    e.ch = cp;
    return e;
}

}  // namespace

void injectPointer(InputEvent::Kind kind, int x, int y, int button, ULONG modifiers) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = modifiers;
    desk::input(e);
}

Reply pointerCommand(const Request &r) {
    const std::string &action = r.string("action");
    InputEvent e;
    if (action == "move")
        e.kind = InputEvent::PointerMove;
    else if (action == "down")
        e.kind = InputEvent::ButtonDown;
    else if (action == "up")
        e.kind = InputEvent::ButtonUp;
    else
        throw CommandError("unknown pointer action " + quoted(action) + ": use \"move\", \"down\" or \"up\"");
    e.x = (int)r.integer("x", 0, desk::screenWidth() - 1);
    e.y = (int)r.integer("y", 0, desk::screenHeight() - 1);
    if (e.kind != InputEvent::PointerMove) e.button = (int)r.integer("button", 1, 3);
    e.modifiers = r.modifiers();
    desk::input(e);
    return {};
}

namespace {

// Activates the request's "window". Activation runs on the window's own
// thread and is finished before keys are routed, so they go to the focus
// window it leaves behind.
void activateNamed(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    MRESULT activated = nullptr;
    (void)takeError();
    bool answered = runOnOwner(
        top->queue, [top] { return MRFROMLONG(desk::activate(top)); }, &activated, kOwnerAnswerBound);
    if (!answered) throwIfBusy(r, "window");
    if (!answered || !activated) throw CommandError("window " + quoted(r.string("window")) + " cannot be activated");
}

void pressAndRelease(InputEvent e) {
    desk::input(e);
    e.keyUp = true;
    desk::input(e);
}

}  // namespace

Reply keyCommand(const Request &r) {
    InputEvent e = keyEvent(r.string("key"));
    e.modifiers = r.modifiers();
    activateNamed(r);
    pressAndRelease(e);
    return {};
}

// Each character of the text a key of its own, as a keyboard types it; one
// above U+FFFF as its two UTF-16 halves, the way WM_CHAR carries it.
Reply typeCommand(const Request &r) {
    const std::string &text = r.string("text");
    std::vector<char32_t> chars;
    for (size_t at = 0; at < text.size();) {
        char32_t cp;
        if (!utf8::decode(text, at, cp)) throw CommandError("\"text\" is not UTF-8");
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
            throw CommandError("cannot type control characters: use \"key\" for Enter, Tab, Backspace, ...");
        chars.push_back(cp);
    }
    activateNamed(r);
    for (char32_t cp : chars) {
        InputEvent e;
        e.kind = InputEvent::Key;
        if (cp > 0xFFFF) {
            e.ch = 0xD800 + ((cp - 0x10000) >> 10);
            pressAndRelease(e);
            cp = 0xDC00 + ((cp - 0x10000) & 0x3FF);
        }
        e.ch = cp;
        pressAndRelease(e);
    }
    return {};
}

Reply closeCommand(const Request &r) {
    InputEvent e;
    e.kind = InputEvent::CloseRequest;
    e.hwnd = windowNamedBy(r, "window")->hwnd;
    desk::input(e);
    return {};
}

}  // namespace pm::automation
