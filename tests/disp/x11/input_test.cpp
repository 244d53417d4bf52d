// Input from the X server (XTest through xdotool) reaches the window
// procedures as the layer's messages, on the windows' own thread: button
// presses with window coordinates counted from the bottom, double-clicks,
// the wheel, keys to the focus window, motion during a capture, and the
// window manager's close request.
#include "scene.h"  // first: gtest before Xlib

#include <X11/Xutil.h>

#include <algorithm>

using namespace x11test;

namespace {

// X (100, 468)-(400, 668).
const Layout kTarget{"Target", 0x4060ff, 100, 100, 300, 200};

std::vector<Msg> messagesOf(const std::vector<Msg> &all, HWND hwnd, std::initializer_list<ULONG> kinds) {
    std::vector<Msg> out;
    for (const Msg &m : all)
        if (m.hwnd == hwnd && std::find(kinds.begin(), kinds.end(), m.msg) != kinds.end()) out.push_back(m);
    return out;
}

constexpr std::initializer_list<ULONG> kButtonMessages = {WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK,
                                                          WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON2DBLCLK,
                                                          WM_BUTTON3DOWN, WM_BUTTON3UP, WM_BUTTON3DBLCLK};

std::vector<ULONG> kindsOf(const std::vector<Msg> &list) {
    std::vector<ULONG> out;
    for (const Msg &m : list) out.push_back(m.msg);
    return out;
}

// Maps each keysym to a keycode that has none.
bool addKeysyms(std::initializer_list<const char *> names) {
    int low, high, perCode;
    XDisplayKeycodes(display(), &low, &high);
    KeySym *map = XGetKeyboardMapping(display(), (KeyCode)low, high - low + 1, &perCode);
    if (!map) return false;
    auto name = names.begin();
    for (int code = low; code <= high && name != names.end(); ++code) {
        bool unused = std::all_of(map + (code - low) * perCode, map + (code - low + 1) * perCode,
                                  [](KeySym s) { return s == NoSymbol; });
        if (!unused) continue;
        KeySym sym = XStringToKeysym(*name++);
        XChangeKeyboardMapping(display(), code, 1, &sym, 1);
    }
    XFree(map);
    XSync(display(), False);
    return name == names.end();
}

}  // namespace

// X numbers the right button 3 and the middle one 2; the layer calls the
// right button 2 (the drag button) and the middle one 3.
TEST_F(X11Test, ButtonClicksReachTheWindowOnItsThreadWithWindowCoordinates) {
    Scene scene({kTarget});
    struct Case {
        const char *what;
        int wx, wy;  // window coordinates, from the lower left
        int xButton;
        ULONG down, up;
    } cases[] = {
        {"middle, left button", 150, 100, 1, WM_BUTTON1DOWN, WM_BUTTON1UP},
        {"lower left pixel, left button", 0, 0, 1, WM_BUTTON1DOWN, WM_BUTTON1UP},
        {"upper right pixel, right button", 299, 199, 3, WM_BUTTON2DOWN, WM_BUTTON2UP},
        {"upper left part, middle button", 20, 180, 2, WM_BUTTON3DOWN, WM_BUTTON3UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        ASSERT_TRUE(movePointer(xAt(kTarget, c.wx), yAt(kTarget, c.wy)));
        ASSERT_TRUE(xdotool({"click", std::to_string(c.xButton)}));
        std::vector<Msg> buttons = messagesOf(log().waitUntil([&](const std::vector<Msg> &all) {
            return messagesOf(all, scene.hwnd(0), kButtonMessages).size() >= 2;
        }),
                                              scene.hwnd(0), kButtonMessages);
        ASSERT_EQ(kindsOf(buttons), (std::vector<ULONG>{c.down, c.up})) << describe(log().all());
        for (const Msg &m : buttons) {
            EXPECT_EQ(SHORT1FROMMP(m.mp1), c.wx);
            EXPECT_EQ(SHORT2FROMMP(m.mp1), c.wy);
            EXPECT_EQ(m.tid, scene.tid()) << "not on the window's own thread";
        }
    }
}

// Two clicks in quick succession at one place: the second press is a
// double-click.
TEST_F(X11Test, TwoQuickClicksMakeADoubleClick) {
    Scene scene({kTarget});
    ASSERT_TRUE(movePointer(xAt(kTarget, 40), yAt(kTarget, 60)));
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "50", "1"}));
    std::vector<Msg> buttons = messagesOf(log().waitUntil([&](const std::vector<Msg> &all) {
        return messagesOf(all, scene.hwnd(0), kButtonMessages).size() >= 4;
    }),
                                          scene.hwnd(0), kButtonMessages);
    EXPECT_EQ(kindsOf(buttons), (std::vector<ULONG>{WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1DBLCLK, WM_BUTTON1UP}))
        << describe(log().all());
    for (const Msg &m : buttons) EXPECT_EQ(m.mp1, MPFROM2SHORT(40, 60));
}

// A notch of the wheel away from the user scrolls three lines up.
TEST_F(X11Test, WheelNotchesScrollTheWindowUnderThePointer) {
    Scene scene({kTarget});
    ASSERT_TRUE(movePointer(xAt(kTarget, 150), yAt(kTarget, 100)));
    struct Case {
        int xButton;
        USHORT command;
    } cases[] = {{4, SB_LINEUP}, {5, SB_LINEDOWN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xButton);
        log().clear();
        ASSERT_TRUE(xdotool({"click", std::to_string(c.xButton)}));
        std::vector<Msg> scrolls = messagesOf(log().waitUntil([&](const std::vector<Msg> &all) {
            return messagesOf(all, scene.hwnd(0), {WM_VSCROLL}).size() >= 3;
        }),
                                              scene.hwnd(0), {WM_VSCROLL});
        ASSERT_EQ(scrolls.size(), 3u) << describe(log().all());
        for (const Msg &m : scrolls) EXPECT_EQ(SHORT2FROMMP(m.mp2), c.command);
    }
}

// Keys go to the focus window, not to the window under the pointer (where
// the X server sends them when no window manager sets its focus).
TEST_F(X11Test, KeysReachTheFocusWindowAsWmChar) {
    Scene scene({{"Under the pointer", 0x808080, 50, 400, 300, 200}, {"Focus", 0x408040, 500, 400, 300, 200}});
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, scene.hwnd(1)));
    XSetInputFocus(display(), PointerRoot, RevertToPointerRoot, CurrentTime);
    // Keys that the server's keyboard lacks get keycodes of their own
    // before the test; xdotool would otherwise lend one for the moment of
    // the key and take it back before a client can look the key up.
    ASSERT_TRUE(addKeysyms({"eacute", "EuroSign", "U263A"}));
    ASSERT_TRUE(movePointer(200, 268));
    constexpr USHORT kFlags = KC_CHAR | KC_VIRTUALKEY | KC_SHIFT | KC_CTRL | KC_ALT | KC_KEYUP;
    struct Case {
        const char *keys;  // as xdotool names them
        USHORT flags;
        USHORT ch, vkey;
    } cases[] = {
        {"F3", KC_VIRTUALKEY, 0, VK_F3},
        {"F12", KC_VIRTUALKEY, 0, VK_F12},
        {"a", KC_CHAR, 'a', 0},
        {"shift+b", KC_CHAR | KC_SHIFT, 'B', 0},
        {"ctrl+c", KC_CHAR | KC_CTRL, 'c', 0},
        {"alt+x", KC_CHAR | KC_ALT, 'x', 0},
        {"Return", KC_CHAR | KC_VIRTUALKEY, '\r', VK_ENTER},
        {"KP_Enter", KC_CHAR | KC_VIRTUALKEY, '\r', VK_ENTER},
        {"space", KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE},
        {"Escape", KC_VIRTUALKEY, 0, VK_ESC},
        {"Tab", KC_VIRTUALKEY, 0, VK_TAB},
        {"BackSpace", KC_VIRTUALKEY, 0, VK_BACKSPACE},
        {"Delete", KC_VIRTUALKEY, 0, VK_DELETE},
        {"Home", KC_VIRTUALKEY, 0, VK_HOME},
        {"Next", KC_VIRTUALKEY, 0, VK_PAGEDOWN},
        {"Up", KC_VIRTUALKEY, 0, VK_UP},
        {"eacute", KC_CHAR, 0xe9, 0},
        {"EuroSign", KC_CHAR, 0x20ac, 0},
        {"U263A", KC_CHAR, 0x263a, 0},  // a keysym that carries its Unicode character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log().clear();
        ASSERT_TRUE(xdotool({"key", c.keys}));
        auto isChar = [](const Msg &m) { return m.msg == WM_CHAR; };
        auto isUp = [](const Msg &m) { return (SHORT1FROMMP(m.mp1) & KC_KEYUP) != 0; };
        auto isIt = [&](const Msg &m) { return SHORT1FROMMP(m.mp2) == c.ch && SHORT2FROMMP(m.mp2) == c.vkey; };
        // Done when the key went down and every key that went down is up.
        std::vector<Msg> all = log().waitUntil([&](const std::vector<Msg> &list) {
            std::vector<Msg> chars;
            std::copy_if(list.begin(), list.end(), std::back_inserter(chars), isChar);
            auto ups = std::count_if(chars.begin(), chars.end(), isUp);
            return ups * 2 == (long)chars.size() &&
                   std::any_of(chars.begin(), chars.end(), [&](const Msg &m) { return isIt(m) && !isUp(m); });
        });
        std::vector<Msg> chars;
        std::copy_if(all.begin(), all.end(), std::back_inserter(chars), isChar);
        auto down = std::find_if(chars.begin(), chars.end(), [&](const Msg &m) { return isIt(m) && !isUp(m); });
        ASSERT_NE(down, chars.end()) << "no WM_CHAR for the key going down:\n" << describe(all);
        EXPECT_EQ(SHORT1FROMMP(down->mp1) & kFlags, c.flags) << describe(chars);
        // A key comes up as it went down ('B' even when Shift is up first).
        EXPECT_TRUE(std::any_of(chars.begin(), chars.end(), [&](const Msg &m) { return isIt(m) && isUp(m); }))
            << "no WM_CHAR with KC_KEYUP for the key going up:\n"
            << describe(all);
        for (const Msg &m : chars) {
            EXPECT_EQ(m.hwnd, scene.hwnd(1)) << "a key went elsewhere than to the focus window";
            EXPECT_EQ(m.tid, scene.tid());
        }
    }
}

// While a window has the capture, motion keeps coming to it from outside
// all of our windows.
TEST_F(X11Test, CapturedPointerMotionComesFromOutsideTheWindows) {
    Scene scene({kTarget});
    ASSERT_TRUE(movePointer(xAt(kTarget, 150), yAt(kTarget, 100)));
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, scene.hwnd(0)));
    // The grab is taken on the X thread soon after WinSetCapture returns:
    // move back and forth over the bare screen until motion arrives.
    auto outside = [&](const Msg &m) {
        return m.hwnd == scene.hwnd(0) && m.msg == WM_MOUSEMOVE && (SHORT)SHORT1FROMMP(m.mp1) >= 500;
    };
    int step = 0;
    bool seen = eventually([&] {
        ++step;
        if (!movePointer(600 + step % 2, 100)) return true;
        std::vector<Msg> all = log().all();
        return std::any_of(all.begin(), all.end(), outside);
    });
    EXPECT_TRUE(seen) << "no WM_MOUSEMOVE from outside the window during the capture:\n" << describe(log().all());
    std::vector<Msg> all = log().all();
    auto move = std::find_if(all.begin(), all.end(), outside);
    ASSERT_NE(move, all.end());
    EXPECT_EQ(move->tid, scene.tid());
    EXPECT_EQ((SHORT)SHORT2FROMMP(move->mp1), 767 - 100 - kTarget.y) << "y counts from the window's bottom";
    EXPECT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
}

// The window manager's close request (WM_DELETE_WINDOW, as a task bar or
// a keyboard shortcut sends it) is the system menu's Close.
TEST_F(X11Test, WindowManagerCloseRequestArrivesAsSysCommandClose) {
    Scene scene({kTarget});
    XWindow w = None;
    ASSERT_TRUE(eventually([&] { return (w = findWindow(kTarget.title)) != None; }));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)atom("WM_DELETE_WINDOW");
    e.xclient.data.l[1] = CurrentTime;
    ASSERT_TRUE(XSendEvent(display(), w, False, NoEventMask, &e));
    XFlush(display());
    std::vector<Msg> commands = messagesOf(log().waitUntil([&](const std::vector<Msg> &all) {
        return !messagesOf(all, scene.hwnd(0), {WM_SYSCOMMAND}).empty();
    }),
                                           scene.hwnd(0), {WM_SYSCOMMAND});
    ASSERT_EQ(commands.size(), 1u) << describe(log().all());
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), SC_CLOSE);
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_MENU);
    EXPECT_EQ(commands[0].tid, scene.tid());
}
