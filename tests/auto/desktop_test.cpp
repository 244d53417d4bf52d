// The channel driving the real layer on the headless display: the windows
// it reports, the input it injects reaching window procedures on their own
// threads, idle, screenshots and the counters.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <tuple>
#include <pm/dos.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include "harness.h"
#include "pm/testing.h"

using namespace autotest;

namespace {

// Most tests start WindowThread objects, whose window procedures record what they receive, then
// send JSON requests through a Client and compare both sides: the reply and the recorded messages.
// Injected input is posted, so a test waits for idle between sending a request and reading a
// record, and clears the records before each new round. Screenshots are checked by reading the PNG
// back and probing single pixels. The tests share one desktop, so the window list, the active
// window and the counters come out right only if each test's windows are gone when it ends. The
// screen size test instead runs a separate program for each size.
constexpr int kScreenWidth = 640, kScreenHeight = 480;  // PM_SCREEN of the test environment

// Returns a copy, so a temporary reply may be passed in. A reply without a "windows" array is
// recorded as a failure and gives an empty list, which lets the caller go on.
json::Array windowsOf(const json::Value &reply) {
    const json::Value *list = reply.find("windows");
    if (!list || !list->asArray()) {
        ADD_FAILURE() << "no windows in " << json::write(reply);
        return {};
    }
    return *list->asArray();
}

// The pointer leads into the caller's array and is good only as long as that array lives. With
// equal titles the first one wins, which in a "windows" reply is the topmost; no match gives null.
const json::Value *windowTitled(const json::Array &windows, const std::string &title) {
    for (const json::Value &w : windows)
        if (text(w, "title") == title) return &w;
    return nullptr;
}

// A window missing from the list is a test failure of its own, not just false. Otherwise an
// EXPECT_FALSE on the result would also pass when the window is gone.
bool isActive(Client &client, const std::string &title) {
    json::Array windows = windowsOf(client.call(R"({"cmd":"windows"})"));
    const json::Value *w = windowTitled(windows, title);
    if (!w) ADD_FAILURE() << "no window " << title << " in the windows reply";
    return w && flag(*w, "active");
}

// The 30 seconds are a limit for slow machines, not a delay. The ASSERT leaves only this helper,
// so a calling test continues after a failure here.
void expectIdle(Client &client) {
    json::Value reply = client.call(R"({"cmd":"idle","timeout_ms":30000})");
    ASSERT_TRUE(isOk(reply)) << errorOf(reply);
}

// A procedure's view of one message, for failure output.
std::string describe(const std::vector<Seen> &seen) {
    std::ostringstream out;
    for (const Seen &s : seen) {
        // A message without a name is printed as its number in hex. The stream's base is sticky,
        // hence the switch back to decimal afterwards.
        PCSZ name = PmMessageName(s.msg);
        out << "(" << s.window << ", ";
        if (name)
            out << name;
        else
            out << "0x" << std::hex << s.msg << std::dec;
        out << (s.posted ? ", posted" : ", sent") << ") ";
    }
    return out.str();
}

// Keeps order and duplicates, so callers can check both the exact number of messages and their
// sequence. The filter is needed because windows also receive messages a test does not care about,
// such as painting.
std::vector<Seen> only(const std::vector<Seen> &seen, std::initializer_list<ULONG> messages) {
    std::vector<Seen> kept;
    for (const Seen &s : seen)
        if (std::find(messages.begin(), messages.end(), s.msg) != messages.end()) kept.push_back(s);
    return kept;
}

// What "windows" says of one window.
struct Row {
    std::string title, cls;
    int x, y, cx, cy;
    bool visible, active, minimized, maximized;
    // Compares every field, so one wrong flag or coordinate is enough to fail a test that compares
    // rows.
    bool operator==(const Row &) const = default;
};

// Lets the test framework print a readable row when a comparison fails; a state is named only when
// it is set.
std::ostream &operator<<(std::ostream &os, const Row &r) {
    return os << "{" << r.title << ", " << r.cls << ", " << r.x << "," << r.y << " " << r.cx << "x" << r.cy
              << (r.visible ? ", visible" : "") << (r.active ? ", active" : "") << (r.minimized ? ", minimized" : "")
              << (r.maximized ? ", maximized" : "") << "}";
}

// The rows stay in the order of the reply, so comparing whole vectors checks the stacking order
// along with each window's data.
std::vector<Row> rows(Client &client) {
    std::vector<Row> list;
    for (const json::Value &w : windowsOf(client.call(R"({"cmd":"windows"})")))
        list.push_back({text(w, "title"), text(w, "class"), (int)number(w, "x"), (int)number(w, "y"),
                        (int)number(w, "cx"), (int)number(w, "cy"), flag(w, "visible"), flag(w, "active"),
                        flag(w, "minimized"), flag(w, "maximized")});
    return list;
}

// Top-level windows come topmost first, at their top-left corners on the
// screen, with their class, state and current title.
TEST(Desktop, WindowsAreListedTopmostFirstWithTheirPlaceAndState) {
    // The final false creates the fourth window hidden. It must still be listed, with "visible"
    // false.
    WindowThread t({
        {"AutoTest.Plain", "Alpha", 20, 30, 200, 100},
        {"AutoTest.Other", "Beta", 100, 80, 150, 120},
        {"AutoTest.Plain", "Gamma", 0, 440, 640, 40},
        {"AutoTest.Plain", "Hidden", 300, 200, 50, 40, 1, 1, 1, false},
    });
    Client client;
    // Each went on top as it was placed; none was activated.
    EXPECT_EQ(rows(client), (std::vector<Row>{
                                {"Hidden", "AutoTest.Plain", 300, 200, 50, 40, false, false, false, false},
                                {"Gamma", "AutoTest.Plain", 0, 440, 640, 40, true, false, false, false},
                                {"Beta", "AutoTest.Other", 100, 80, 150, 120, true, false, false, false},
                                {"Alpha", "AutoTest.Plain", 20, 30, 200, 100, true, false, false, false},
                            }));

    // Activating raises; maximizing fills the screen; a new title shows.
    t.run([&] {
        // The flags alone decide what each call does: the zero positions and sizes are ignored
        // without SWP_MOVE or SWP_SIZE, and NULLHANDLE names no window to be placed behind.
        WinSetWindowPos(t.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE);
        WinSetWindowPos(t.hwnd(1), NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
        WinSetWindowPos(t.hwnd(2), NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
        WinSetWindowText(t.hwnd(3), "Renamed");
    });
    // The order before was Hidden, Gamma, Beta, Alpha. Activation moves Alpha to the front and the
    // rest keep their places, so neither maximizing nor minimizing restacks a window. Gamma stays
    // "visible" and keeps its old rectangle while minimized.
    EXPECT_EQ(rows(client), (std::vector<Row>{
                                {"Alpha", "AutoTest.Plain", 20, 30, 200, 100, true, true, false, false},
                                {"Renamed", "AutoTest.Plain", 300, 200, 50, 40, false, false, false, false},
                                {"Gamma", "AutoTest.Plain", 0, 440, 640, 40, true, false, true, false},
                                {"Beta", "AutoTest.Other", 0, 0, kScreenWidth, kScreenHeight, true, false, false, true},
                            }));
    // Requests find a window by its current title, so after the renaming the old one matches
    // nothing.
    json::Value reply = client.call(R"({"cmd":"close","window":"Hidden"})");
    EXPECT_EQ(errorOf(reply), "no window titled \"Hidden\"");
}

// The classes of the standard windows go by what they are. Their names
// are the layer's to register; this runs only while they are still free.
TEST(Desktop, StandardClassesAreReportedByKind) {
    WindowThread t({{"#pm.other", "Something else", 340, 10, 100, 100}});
    // The standard classes are the layer's: a program cannot register them.
    t.run([&] {
        EXPECT_FALSE(WinRegisterClass(WinQueryAnchorBlock(t.hwnd(0)), WC_FRAME, WinDefWindowProc, 0, 0));
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(0)), PMERR_CLASS_RESERVED);
        for (auto [cls, title, x] : {std::tuple{WC_FRAME, "A frame", 10}, std::tuple{WC_MENU, "A menu", 120}}) {
            HWND hwnd = WinCreateWindow(HWND_DESKTOP, cls, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
            WinSetWindowText(hwnd, title);
            WinSetWindowPos(hwnd, HWND_TOP, x, 10, 100, 100, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        }
    });
    Client client;
    json::Array windows = windowsOf(client.call(R"({"cmd":"windows"})"));
    struct Case {
        const char *title, *cls;
    } cases[] = {{"A frame", "frame"}, {"A menu", "menu"}, {"Something else", "#pm.other"}};
    EXPECT_EQ(windows.size(), std::size(cases));
    for (const Case &c : cases) {
        const json::Value *w = windowTitled(windows, c.title);
        ASSERT_NE(w, nullptr) << c.title;
        EXPECT_EQ(text(*w, "class"), c.cls) << c.title;
    }
}

// Pointer input goes to the window under the pointer (the topmost where
// windows overlap, and a press raises its window), as the messages a
// person's hands would give, in that window's coordinates, on its thread.
TEST(Desktop, PointerInputReachesTheWindowUnderItOnItsThread) {
    WindowThread left({{"AutoTest.Plain", "Left", 40, 40, 200, 150}});
    WindowThread right({{"AutoTest.Plain", "Right", 180, 100, 200, 150}});  // on top; overlap 180..239 x 100..189
    // The rows depend on their order, because a press changes the stacking for those after it. The
    // request's x and y count from the screen's top left; wx is x minus the window's left edge, wy
    // is the height - 1 - (y - top). For the first row that is 60 - 40 = 20 and 150 - 1 - (50 -
    // 40) = 139. The button 2 release at 370,240 goes to Right although the press went to Left:
    // the window under the pointer gets it, not the one that was pressed.
    struct Case {
        const char *request;
        const char *window;  // null: no window gets it
        ULONG msg;
        int wx, wy;  // window coordinates, PM's: y counts up from the bottom
        ULONG mods;
    } cases[] = {
        {R"({"cmd":"pointer","action":"move","x":60,"y":50})", "Left", WM_MOUSEMOVE, 20, 139, 0},
        {R"({"cmd":"pointer","action":"down","x":200,"y":120,"button":3})", "Right", WM_BUTTON3DOWN, 20, 129, 0},
        {R"({"cmd":"pointer","action":"up","x":200,"y":120,"button":3})", "Right", WM_BUTTON3UP, 20, 129, 0},
        {R"({"cmd":"pointer","action":"down","x":50,"y":180,"button":1})", "Left", WM_BUTTON1DOWN, 10, 9, 0},
        {R"({"cmd":"pointer","action":"up","x":50,"y":180,"button":1})", "Left", WM_BUTTON1UP, 10, 9, 0},
        // The press on Left raised it above Right.
        {R"({"cmd":"pointer","action":"down","x":220,"y":170,"button":2,"mods":["shift"]})", "Left", WM_BUTTON2DOWN,
         180, 19, KC_SHIFT},
        {R"({"cmd":"pointer","action":"up","x":370,"y":240,"button":2,"mods":["ctrl","alt"]})", "Right", WM_BUTTON2UP,
         190, 9, KC_CTRL | KC_ALT},
        {R"({"cmd":"pointer","action":"move","x":639,"y":479})", nullptr, 0, 0, 0, 0},
    };
    Client client;
    // Lets the messages from creating and painting the windows pass before the first round.
    expectIdle(client);
    for (const Case &c : cases) {
        left.clear();
        right.clear();
        json::Value reply = client.call(c.request);
        ASSERT_TRUE(isOk(reply)) << c.request << ": " << errorOf(reply);
        // The reply may come before the window procedure has run; only after idle is the record
        // complete.
        expectIdle(client);
        // The list holds more than the cases expect, so a stray move or a press wrongly turned
        // into a double click shows up as an extra message.
        std::initializer_list<ULONG> pointerMessages = {WM_MOUSEMOVE, WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON2DOWN,
                                                        WM_BUTTON2UP, WM_BUTTON3DOWN, WM_BUTTON3UP, WM_BUTTON1DBLCLK};
        std::vector<Seen> atLeft = only(left.seen(), pointerMessages), atRight = only(right.seen(), pointerMessages);
        if (!c.window) {
            EXPECT_TRUE(atLeft.empty() && atRight.empty())
                << c.request << ": " << describe(atLeft) << describe(atRight);
            continue;
        }
        bool toLeft = std::string(c.window) == "Left";
        const std::vector<Seen> &got = toLeft ? atLeft : atRight;
        // The window not aimed at must see no pointer message at all, also where the two overlap.
        EXPECT_TRUE((toLeft ? atRight : atLeft).empty()) << c.request;
        ASSERT_EQ(got.size(), 1u) << c.request << ": " << describe(got);
        EXPECT_EQ(got[0].msg, c.msg) << c.request;
        EXPECT_EQ(got[0].tid, toLeft ? left.tid() : right.tid()) << c.request;
        EXPECT_TRUE(got[0].posted) << c.request << ": input comes through the window's queue";
        // The position is two signed 16-bit halves of mp1, x in the low one and y in the high one.
        // The macros return them unsigned, hence the casts.
        EXPECT_EQ((SHORT)SHORT1FROMMP(got[0].mp1), c.wx) << c.request;
        EXPECT_EQ((SHORT)SHORT2FROMMP(got[0].mp1), c.wy) << c.request;
        // The modifier keys travel in the high half of mp2, as KC_ flags.
        EXPECT_EQ(SHORT2FROMMP(got[0].mp2), c.mods) << c.request;
    }
}

// A key activates the window it is typed at, then goes to the focus
// window there as a press and a release, each a WM_CHAR on its thread.
TEST(Desktop, KeysActivateTheirWindowAndReachItsFocusWindow) {
    WindowThread keys({{"AutoTest.Plain", "Keys", 20, 20, 200, 150}});
    WindowThread other({{"AutoTest.Plain", "Other", 300, 200, 200, 150}});
    struct Case {
        const char *key;
        const char *mods;  // the "mods" field, or null
        // A key with no virtual key code has vkey 0 and lacks KC_VIRTUALKEY; one that types no
        // character has ch 0 and lacks KC_CHAR. Enter, Escape, Space and Tab carry both. A
        // character arrives as its code point: the two UTF-8 bytes C3 A9 become 0xE9.
        ULONG vkey, ch, flags;
    } cases[] = {
        {"F3", nullptr, VK_F3, 0, KC_VIRTUALKEY},
        {"Enter", nullptr, VK_NEWLINE, '\r', KC_VIRTUALKEY | KC_CHAR},
        {"Escape", nullptr, VK_ESC, 0x1B, KC_VIRTUALKEY | KC_CHAR},
        {"Space", nullptr, VK_SPACE, ' ', KC_VIRTUALKEY | KC_CHAR},
        {"Tab", nullptr, VK_TAB, '\t', KC_VIRTUALKEY | KC_CHAR},
        {"Up", nullptr, VK_UP, 0, KC_VIRTUALKEY},
        {"Down", nullptr, VK_DOWN, 0, KC_VIRTUALKEY},
        {"Left", nullptr, VK_LEFT, 0, KC_VIRTUALKEY},
        {"Right", nullptr, VK_RIGHT, 0, KC_VIRTUALKEY},
        {"x", nullptr, 0, 'x', KC_CHAR},
        {"\xC3\xA9", nullptr, 0, 0xE9, KC_CHAR},
        {"F3", R"(["ctrl","shift"])", VK_F3, 0, KC_VIRTUALKEY | KC_CTRL | KC_SHIFT},
        {"a", R"(["alt"])", 0, 'a', KC_CHAR | KC_ALT},
    };
    Client client;
    for (const Case &c : cases) {
        // Each round starts with Other active. Without this, Keys would still be active from the
        // round before and the key would have nothing to activate.
        other.run([&] { WinSetWindowPos(other.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE); });
        expectIdle(client);
        // Must come after the idle wait: activating Other deactivates Keys, and that WM_ACTIVATE
        // would otherwise be counted below.
        keys.clear();
        other.clear();
        // The key is written as a JSON string with quotes and escapes, while mods is already JSON
        // and is pasted in as it stands. The F3 row with modifiers gives
        // {"cmd":"key","window":"Keys","key":"F3","mods":["ctrl","shift"]}.
        std::string request = std::string(R"({"cmd":"key","window":"Keys","key":)") + json::write(json::Value(c.key)) +
                              (c.mods ? std::string(R"(,"mods":)") + c.mods : "") + "}";
        json::Value reply = client.call(request);
        ASSERT_TRUE(isOk(reply)) << request << ": " << errorOf(reply);
        expectIdle(client);
        EXPECT_TRUE(isActive(client, "Keys")) << request;
        std::vector<Seen> seen = keys.seen();
        std::vector<Seen> activated = only(seen, {WM_ACTIVATE});
        ASSERT_EQ(activated.size(), 1u) << request << ": " << describe(seen);
        // The low half of mp1 tells activation from deactivation, so the single message must be
        // the activating one.
        EXPECT_EQ(SHORT1FROMMP(activated[0].mp1), TRUE);
        EXPECT_EQ(activated[0].tid, keys.tid());
        std::vector<Seen> chars = only(seen, {WM_CHAR});
        ASSERT_EQ(chars.size(), 2u) << request << ": " << describe(seen);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(chars[i].tid, keys.tid());
            EXPECT_TRUE(chars[i].posted) << request << ": keys come through the window's queue";
            // The press and the release differ only in KC_KEYUP; modifiers are set on both.
            // Ctrl+Shift+F3 gives KC_VIRTUALKEY, KC_CTRL and KC_SHIFT first, then the same with
            // KC_KEYUP added. The character is in the low half of mp2 and the virtual key in the
            // high half.
            EXPECT_EQ(SHORT1FROMMP(chars[i].mp1), c.flags | (i == 1 ? KC_KEYUP : 0)) << request << " " << i;
            EXPECT_EQ(SHORT1FROMMP(chars[i].mp2), c.ch) << request;
            EXPECT_EQ(SHORT2FROMMP(chars[i].mp2), c.vkey) << request;
        }
        EXPECT_TRUE(only(other.seen(), {WM_CHAR}).empty()) << request;
    }

    // Inside an active window, the key goes to the child that has the focus.
    HWND child = keys.addChild(0, {"AutoTest.Child", "Child", 10, 10, 50, 30});
    // Keys is still active from the last round, so the request has no activation to do that could
    // move the focus away from the child.
    keys.run([&] { WinSetFocus(HWND_DESKTOP, child); });
    // Drops the two WM_CHAR messages of the last round, which would break the count of two below.
    keys.clear();
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"key","window":"Keys","key":"F3"})")));
    expectIdle(client);
    std::vector<Seen> chars = only(keys.seen(), {WM_CHAR});
    ASSERT_EQ(chars.size(), 2u) << describe(keys.seen());
    EXPECT_EQ(chars[0].window, "Child");
    EXPECT_EQ(SHORT2FROMMP(chars[0].mp2), VK_F3);
}

// "type" types each character as a key of its own, in order, to the
// window with the focus; one above U+FFFF as its two UTF-16 halves.
TEST(Desktop, TypeSendsEachCharacterAsAKey) {
    WindowThread keys({{"AutoTest.Plain", "Keys", 20, 20, 200, 150}});
    Client client;
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"type","window":"Keys","text":"a\u00e9 \ud83d\ude00"})")));
    expectIdle(client);
    std::vector<USHORT> typed;
    for (const Seen &c : only(keys.seen(), {WM_CHAR})) {
        EXPECT_TRUE(c.posted);
        EXPECT_EQ(SHORT1FROMMP(c.mp1) & ~KC_KEYUP, KC_CHAR);
        if (!(SHORT1FROMMP(c.mp1) & KC_KEYUP)) typed.push_back(SHORT1FROMMP(c.mp2));
    }
    EXPECT_EQ(typed, (std::vector<USHORT>{'a', 0xE9, ' ', 0xD83D, 0xDE00}));
    EXPECT_TRUE(isActive(client, "Keys"));
}

// A key that cannot be typed is refused before anything happens: the
// window is not activated.
TEST(Desktop, UnknownKeysAreRefusedWithoutActivating) {
    WindowThread keys({{"AutoTest.Plain", "Keys", 20, 20, 200, 150}});
    WindowThread other({{"AutoTest.Plain", "Other", 300, 200, 200, 150}});
    other.run([&] { WinSetWindowPos(other.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE); });
    struct Case {
        const char *request, *error;
    } cases[] = {
        {R"({"cmd":"key","window":"Keys"})", "missing field \"key\""},
        {R"({"cmd":"key","window":"Keys","key":3})", "field \"key\" must be a string"},
        {R"({"cmd":"key","window":"Keys","key":""})", "unknown key \"\""},
        {R"({"cmd":"key","window":"Keys","key":"f3"})", "unknown key \"f3\""},
        {R"({"cmd":"key","window":"Keys","key":"ab"})", "unknown key \"ab\""},
        {R"({"cmd":"key","window":"Keys","key":"\u0007"})", "unknown key \"\\u0007\""},
        {R"({"cmd":"key","window":"Keys","key":"\ud83d\ude00"})",
         "cannot type \"\xF0\x9F\x98\x80\": WM_CHAR carries characters up to U+FFFF"},
        {R"({"cmd":"key","window":"Keys","key":"F3","mods":["super"]})", "unknown modifier \"super\""},
        {R"({"cmd":"type","window":"Keys"})", "missing field \"text\""},
        {R"({"cmd":"type","window":"Keys","text":"ab\ncd"})", "cannot type control characters"},
        {R"({"cmd":"type","window":"Keys","text":"\u0085"})", "cannot type control characters"},
    };
    Client client;
    for (const Case &c : cases) {
        json::Value reply = client.call(c.request);
        EXPECT_FALSE(isOk(reply)) << c.request;
        EXPECT_EQ(errorOf(reply).rfind(c.error, 0), 0u) << c.request << ": " << errorOf(reply);
    }
    expectIdle(client);
    EXPECT_TRUE(isActive(client, "Other"));
    EXPECT_FALSE(isActive(client, "Keys"));
    EXPECT_TRUE(only(keys.seen(), {WM_ACTIVATE, WM_CHAR}).empty()) << describe(keys.seen());
}

// "close" is the window manager's close request: the system menu's Close
// (WM_SYSCOMMAND SC_CLOSE) for that window only, on its thread.
TEST(Desktop, CloseArrivesAsTheSystemMenusClose) {
    WindowThread a({{"AutoTest.Plain", "Stays", 20, 20, 100, 100}});
    WindowThread b({{"AutoTest.Plain", "Goes", 200, 20, 100, 100}});
    Client client;
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"close","window":"Goes"})")));
    expectIdle(client);
    std::vector<Seen> commands = only(b.seen(), {WM_SYSCOMMAND});
    ASSERT_EQ(commands.size(), 1u) << describe(b.seen());
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp1), SC_CLOSE);
    // The source in mp2 must say menu, so that a procedure cannot tell the request from a choice
    // made in the system menu.
    EXPECT_EQ(SHORT1FROMMP(commands[0].mp2), CMDSRC_MENU);
    EXPECT_EQ(commands[0].tid, b.tid());
    EXPECT_TRUE(only(a.seen(), {WM_SYSCOMMAND}).empty());
}

// Idle is reached once every thread with a queue waits for messages, with
// its windows painted; a thread busy in a window procedure keeps it off
// until it returns.
TEST(Desktop, IdleWaitsForEveryThreadToWaitForMessages) {
    WindowThread busy({{"AutoTest.Plain", "Busy", 20, 20, 100, 100}});
    WindowThread calm({{"AutoTest.Plain", "Calm", 200, 20, 100, 100}});
    Client client;
    expectIdle(client);
    // Exactly one WM_PAINT each by the time idle is reported: the first painting is done, and not
    // repeated.
    EXPECT_EQ(only(busy.seen(), {WM_PAINT}).size(), 1u) << describe(busy.seen());
    EXPECT_EQ(only(calm.seen(), {WM_PAINT}).size(), 1u) << describe(calm.seen());

    std::promise<void> release;
    // Opens the latch when the test is left, by whatever way, because the busy thread would
    // otherwise wait for ever. It is declared after busy and so destroyed before it, which frees
    // the thread before its WindowThread is torn down. The done flag guards against a second
    // set_value, which would throw.
    struct Releaser {
        std::promise<void> &p;
        bool done = false;
        void operator()() {
            if (!done) p.set_value();
            done = true;
        }
        ~Releaser() { (*this)(); }
    } releaser{release};
    // A shared_future can be copied, so the posted function holds its own and does not refer to a
    // local variable of the test.
    std::shared_future<void> latch = release.get_future().share();
    // Posted rather than run, because the function does not return until the latch is opened
    // further down.
    busy.post([latch] { latch.wait(); });

    json::Value reply = client.call(R"({"cmd":"idle","timeout_ms":100})");
    EXPECT_FALSE(isOk(reply));
    EXPECT_EQ(errorOf(reply), "still busy after 100 ms");
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"windows"})")));  // the channel itself is not held up

    releaser();
    expectIdle(client);
    // A timeout of 0 allows no waiting, yet succeeds when the desktop is idle already.
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":0})")));
}

struct Rgb {
    int r, g, b;
};

// The stride is in bytes and may include padding, so the row is found by bytes before the pixel is
// indexed. Assumes one of cairo's 32-bit formats, with red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7. The point must lie inside the image.
Rgb pixelAt(cairo_surface_t *image, int x, int y) {
    const unsigned char *row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t p = ((const uint32_t *)row)[x];
    return {(int)((p >> 16) & 0xFF), (int)((p >> 8) & 0xFF), (int)(p & 0xFF)};
}

// Checks probe pixels of the PNG at path: "R" red, "G" green, "D" the
// desktop's own colour.
void expectPixels(const std::string &path, std::initializer_list<std::tuple<int, int, char>> probes) {
    cairo_surface_t *image = cairo_image_surface_create_from_png(path.c_str());
    // cairo does not return null when loading fails but a surface in an error state, so the status
    // has to be checked before its data is used.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(image), kScreenWidth);
    EXPECT_EQ(cairo_image_surface_get_height(image), kScreenHeight);
    // cairo requires a flush before the pixel data is read directly.
    cairo_surface_flush(image);
    for (auto [x, y, want] : probes) {
        Rgb got = pixelAt(image, x, y);
        // Red and green must match exactly, while the desktop's green and blue may be off by 1
        // from 92 and 120. A letter other than R or G is taken as the desktop.
        bool match = want == 'R'   ? got.r == 255 && got.g == 0 && got.b == 0
                     : want == 'G' ? got.r == 0 && got.g == 255 && got.b == 0
                                   : got.r == 0 && std::abs(got.g - 92) <= 1 && std::abs(got.b - 120) <= 1;
        EXPECT_TRUE(match) << path << " at " << x << "," << y << ": want " << want << ", got " << got.r << "," << got.g
                           << "," << got.b;
    }
    cairo_surface_destroy(image);
}

// A screenshot is the screen as a person sees it: every window's own
// painting at its place, the topmost in front, the desktop around them.
TEST(Desktop, ScreenshotShowsWhatTheWindowsPaintedInZOrder) {
    // The last three numbers are the red, green and blue the window paints itself with, from 0 to
    // 1.
    WindowThread red({{"AutoTest.Plain", "Red", 100, 100, 200, 120, 1, 0, 0}});      // 100..299 x 100..219
    WindowThread green({{"AutoTest.Plain", "Green", 250, 150, 150, 100, 0, 1, 0}});  // 250..399 x 150..249, on top
    Client client;
    expectIdle(client);
    std::string first = scratchDir() + "/first.png";
    json::Value reply = client.call(R"({"cmd":"screenshot","path":)" + json::write(json::Value(first)) + "}");
    ASSERT_TRUE(isOk(reply)) << errorOf(reply);
    EXPECT_EQ(number(reply, "width"), kScreenWidth);
    EXPECT_EQ(number(reply, "height"), kScreenHeight);
    // The probes sit on both sides of the edges, so a shift by one pixel is caught: Red spans x
    // 100 to 299, hence 299 is red and 300 desktop. The windows overlap in 250..299 x 150..219,
    // where Green must win; 249,150 is still red.
    expectPixels(first, {{100, 100, 'R'},
                         {99, 100, 'D'},
                         {100, 99, 'D'},
                         {299, 100, 'R'},
                         {300, 100, 'D'},
                         {249, 150, 'R'},
                         {250, 150, 'G'},
                         {299, 219, 'G'},
                         {399, 249, 'G'},
                         {400, 249, 'D'},
                         {399, 250, 'D'},
                         {120, 219, 'R'},
                         {120, 220, 'D'},
                         {0, 0, 'D'},
                         {639, 479, 'D'}});

    red.run([&] { WinSetWindowPos(red.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE); });
    expectIdle(client);
    std::string second = scratchDir() + "/second.png";
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"screenshot","path":)" + json::write(json::Value(second)) + "}")));
    // Red is now in front, so both corners of the overlap turn red. The pixels just outside it, at
    // x 300 and at y 220, stay green.
    expectPixels(second, {{250, 150, 'R'}, {299, 219, 'R'}, {300, 150, 'G'}, {250, 220, 'G'}});
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string &dir) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list. Sorting makes two listings
    // comparable, as readdir promises no order.
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string screenshotOf(const std::string &path) {
    return R"({"cmd":"screenshot","path":)" + json::write(json::Value(path)) + "}";
}

// A screenshot that cannot be written is an error that names the reason,
// and leaves whatever is at its path as it was (and nothing else beside
// it): a FIFO there is not opened, so the channel goes on answering.
TEST(Desktop, ScreenshotThatCannotBeWrittenIsAnErrorAndTouchesNothing) {
    const std::string dir = scratchDir() + "/refused";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/a-directory").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir + "/a-fifo").c_str(), 0600), 0);
    {
        // Binding creates the socket file, and closing the descriptor does not remove it, so a
        // socket remains at that path.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string name = dir + "/a-socket";
        // Socket paths have a small fixed size; strictly less leaves room for the terminating null
        // that strcpy writes.
        ASSERT_LT(name.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, name.c_str());
        ASSERT_EQ(::bind(fd, (sockaddr *)&address, sizeof address), 0) << std::strerror(errno);
        ::close(fd);
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next step.
    std::ofstream(dir + "/a-file") << "kept";
    ASSERT_EQ(::symlink("a-file", (dir + "/a-link").c_str()), 0);

    // The link is refused even though it points to a regular file, since the link itself is judged
    // and not its target. Two of the paths do not exist at all, because a parent is missing or is
    // a file.
    struct Case {
        std::string path, error;
    } cases[] = {
        {dir + "/missing/shot.png", "No such file or directory"},
        {dir + "/a-directory", "Is a directory"},
        {dir + "/", "Is a directory"},
        {dir + "/a-fifo", "Not a regular file"},
        {dir + "/a-socket", "Not a regular file"},
        {dir + "/a-link", "Not a regular file"},
        {dir + "/a-file/shot.png", "Not a directory"},
    };
    // Device, inode and mode together show whether the same object is still there; a file put in
    // its place would have another inode. lstat looks at the link itself.
    auto identity = [](const std::string &path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return std::tuple(st.st_dev, st.st_ino, st.st_mode);
    };
    std::vector<std::string> before = namesIn(dir);
    Client client;
    for (const Case &c : cases) {
        struct stat st {};
        bool exists = ::lstat(c.path.c_str(), &st) == 0;
        // Taken before the request so that there is something to compare with; a path that does
        // not exist is skipped afterwards.
        auto was = exists ? identity(c.path) : std::tuple<dev_t, ino_t, mode_t>{};
        json::Value reply = client.call(screenshotOf(c.path));
        EXPECT_FALSE(isOk(reply)) << c.path;
        EXPECT_EQ(errorOf(reply), "cannot write " + json::write(json::Value(c.path)) + ": " + c.error);
        if (exists) {
            EXPECT_EQ(identity(c.path), was) << c.path;
        }
    }
    // Comparing all the names also catches a temporary file left behind by a failed attempt.
    EXPECT_EQ(namesIn(dir), before);
    EXPECT_EQ(slurp(dir + "/a-file"), "kept");
    // Opening a FIFO for writing blocks until somebody reads from it, so an answer here shows that
    // the channel did not get stuck on one.
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"stats"})")));
}

// A screenshot over a regular file replaces it whole, keeping its
// permissions; one that fails while it is being written (here the
// process may write files of 100 bytes only) leaves the old file as it was.
TEST(Desktop, ScreenshotReplacesAFileOnlyOnceItIsWritten) {
    const std::string dir = scratchDir() + "/replaced", path = dir + "/shot.png";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(path) << "the old picture";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    Client client;

    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit limit{}, small{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    small = limit;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    json::Value failed = client.call(screenshotOf(path));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_EQ(::sigaction(SIGXFSZ, &saved, nullptr), 0);
    EXPECT_FALSE(isOk(failed));
    EXPECT_EQ(errorOf(failed), "cannot write " + json::write(json::Value(path)) + ": File too large");
    EXPECT_EQ(slurp(path), "the old picture");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"shot.png"});

    json::Value written = client.call(screenshotOf(path));
    ASSERT_TRUE(isOk(written)) << errorOf(written);
    EXPECT_EQ(slurp(path).substr(0, 8), "\x89PNG\r\n\x1a\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"shot.png"});
}

// The counters follow the threads and windows as they come and go.
TEST(Desktop, StatsCountThreadsWindowsAndBeeps) {
    Client client;
    auto stats = [&] {
        json::Value reply = client.call(R"({"cmd":"stats"})");
        EXPECT_TRUE(isOk(reply)) << errorOf(reply);
        return reply;
    };
    // The counts are compared with this starting point, since threads and windows may exist before
    // the test adds its own.
    json::Value before = stats();
    // These must be zero outright, so anything an earlier test in the same process left open shows
    // up here.
    for (const char *field : {"strhandles", "draginfos", "dragtransfers", "alarms"})
        EXPECT_EQ(number(before, field), 0) << field;
    double threads = number(before, "threads"), windows = number(before, "windows");
    {
        WindowThread one({{"AutoTest.Plain", "One", 0, 0, 50, 50}, {"AutoTest.Plain", "Two", 60, 0, 50, 50}});
        json::Value reply = stats();
        EXPECT_EQ(number(reply, "threads"), threads + 1);
        EXPECT_EQ(number(reply, "windows"), windows + 2);
        {
            WindowThread two({{"AutoTest.Plain", "Three", 120, 0, 50, 50}});
            two.addChild(0, {"AutoTest.Child", "Three's child", 5, 5, 10, 10});
            reply = stats();
            // The second thread adds one window and its child. Children count here, although
            // "windows" lists top-level windows only: 2 + 2 = 4.
            EXPECT_EQ(number(reply, "threads"), threads + 2);
            EXPECT_EQ(number(reply, "windows"), windows + 4);
        }
        // Asked without waiting for idle, so the end of a WindowThread has to be complete, with
        // thread and windows gone, when its scope is left.
        reply = stats();
        EXPECT_EQ(number(reply, "threads"), threads + 1);
        EXPECT_EQ(number(reply, "windows"), windows + 2);
    }
    EXPECT_EQ(DosBeep(440, 10), NO_ERROR);
    EXPECT_EQ(DosBeep(880, 10), NO_ERROR);
    json::Value after = stats();
    EXPECT_EQ(number(after, "threads"), threads);
    EXPECT_EQ(number(after, "windows"), windows);
    // Beeps add up and never go down, so only the difference from the start can be checked.
    EXPECT_EQ(number(after, "beeps"), number(before, "beeps") + 2);
}

}  // namespace

namespace {

// PM_SCREEN is WIDTHxHEIGHT in decimal digits, each side 1 to 16384;
// anything else, a value too large for a number above all (which must not
// wrap round to a size that looks right), keeps the layer from starting
// and says why.
TEST(Desktop, ScreenSizesThatAreNotWidthByHeightAreRefused) {
    struct Case {
        std::string screen;
        bool starts;
    };
    const Case cases[] = {
        {"800x600", true},          {"16384x1", true},
        {"4294968320x768", false},  // 2^32 + 1024
        {"1024x4294967297", false}, {"99999999999999999999999x768", false},
        {"16385x768", false},       {"0x768", false},
        {"-1024x768", false},       {"+1024x768", false},
        {" 1024x768", false},       {"1024x768 ", false},
        {"1024x", false},           {"1024", false},
    };
    for (const Case &c : cases) {
        Outcome o =
            runProgram({AUTO_EXIT_PROBE, "start"}, {"PM_DISPLAY=headless", "PM_AUTOMATION=", "PM_SCREEN=" + c.screen});
        EXPECT_EQ(o.status, c.starts ? 0 : 2) << c.screen << ": " << o.err;
        if (!c.starts) {
            EXPECT_NE(o.err.find("PM_SCREEN='" + c.screen + "' is not WIDTHxHEIGHT"), std::string::npos) << o.err;
        }
    }
}

}  // namespace
