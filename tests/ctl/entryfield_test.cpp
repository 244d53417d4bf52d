// The entry field under the user's hands: keys entering where the
// display's input enters, the text, caret and selection read back, and
// the EM_ messages.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <string>
#include <vector>

#include "ctl/entryfield.h"
#include "screen.h"
#include "support.h"

using namespace pmtest;

namespace {

class EntryField : public testing::Test {
protected:
    void SetUp() override {
        owner = createRecorder(ownerBehaviour, HWND_DESKTOP);
        WinSetWindowPos(owner, HWND_TOP, 100, 100, 300, 40, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
        field = WinCreateWindow(owner, WC_ENTRYFIELD, "", WS_VISIBLE | ES_MARGIN, 0, 0, 300, 22, owner, HWND_TOP, 7,
                                nullptr, nullptr);
        ASSERT_TRUE(field);
        WinSetFocus(HWND_DESKTOP, field);
        drain(pm.hab);
    }
    void TearDown() override {
        if (owner) WinDestroyWindow(owner);
    }
    pm::ctl::entryfield::Snapshot now() { return pm::ctl::entryfield::snapshot(field).value(); }

    PmScope pm;
    int changes = 0;  // EN_CHANGE the owner got
    Behaviour ownerBehaviour{"Owner", [this](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                                 if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == 7 && SHORT2FROMMP(mp1) == EN_CHANGE)
                                     ++changes;
                                 return std::nullopt;
                             }};
    HWND owner = 0, field = 0;
};

struct Key {
    ULONG vk, ch, mods;
};
Key vk(ULONG v, ULONG mods = 0) { return {v, 0, mods}; }
std::vector<Key> typed(const std::u32string &s) {
    std::vector<Key> keys;
    for (char32_t c : s) {
        if (c > 0xFFFF) {
            keys.push_back({0, 0xD800 + ((c - 0x10000) >> 10), 0});
            c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
        keys.push_back({0, c, 0});
    }
    return keys;
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What each run of keys makes of the text, the caret and the selection
// (offsets in bytes: "é" is two, "€" three, the clef four).
TEST_F(EntryField, KeysEditTheText) {
    const ULONG S = KC_SHIFT;
    struct Case {
        const char *what;
        const char *start;  // the text set first (the caret then at its end)
        std::vector<Key> keys;
        std::string text;
        size_t caret, anchor;
    };
    const Case cases[] = {
        {"typing", "", typed(U"Smith 12"), "Smith 12", 8, 8},
        {"typing UTF-8", "", typed(U"Müller €5 \U0001D11E"),
         "M\xC3\xBCller \xE2\x82\xAC"
         "5 \xF0\x9D\x84\x9E",
         17, 17},
        {"Backspace", "abc", {vk(VK_BACKSPACE)}, "ab", 2, 2},
        {"Backspace takes a whole character", "a\xC3\xA9", {vk(VK_BACKSPACE)}, "a", 1, 1},
        {"Backspace at the start", "abc", {vk(VK_HOME), vk(VK_BACKSPACE)}, "abc", 0, 0},
        {"Delete", "abc", {vk(VK_HOME), vk(VK_DELETE)}, "bc", 0, 0},
        {"Delete at the end", "abc", {vk(VK_DELETE)}, "abc", 3, 3},
        {"Home, typing in front", "bc", std::vector<Key>{vk(VK_HOME)} + typed(U"a"), "abc", 1, 1},
        {"Left over a character of two bytes", "x\xC3\xA9", std::vector<Key>{vk(VK_LEFT)} + typed(U"y"), "xy\xC3\xA9",
         2, 2},
        {"Right at the end stays", "ab", {vk(VK_RIGHT)}, "ab", 2, 2},
        {"Shift+Left selects", "abcd", {vk(VK_LEFT, S), vk(VK_LEFT, S)}, "abcd", 2, 4},
        {"Shift+Home selects to the start", "abcd", {vk(VK_LEFT), vk(VK_HOME, S)}, "abcd", 0, 3},
        {"typing replaces the selection", "abcd",
         std::vector<Key>{vk(VK_HOME), vk(VK_RIGHT, S), vk(VK_RIGHT, S)} + typed(U"X"), "Xcd", 1, 1},
        {"Backspace deletes the selection", "abcd", {vk(VK_LEFT, S), vk(VK_LEFT, S), vk(VK_BACKSPACE)}, "ab", 2, 2},
        {"Delete deletes the selection", "abcd", {vk(VK_HOME), vk(VK_END, S), vk(VK_DELETE)}, "", 0, 0},
        {"Left ends a selection at its start", "abcd", {vk(VK_LEFT, S), vk(VK_LEFT, S), vk(VK_LEFT)}, "abcd", 2, 2},
        {"Right ends it at its end", "abcd", {vk(VK_HOME), vk(VK_RIGHT, S), vk(VK_RIGHT)}, "abcd", 1, 1},
        {"Space", "a", std::vector<Key>{{VK_SPACE, ' ', 0}} + typed(U"b"), "a b", 3, 3},
        {"control characters and Ctrl+letter type nothing", "a", {{0, 0x07, 0}, {0, 'x', KC_CTRL}}, "a", 1, 1},
        {"Enter, Escape and F3 are left to the owner",
         "a",
         {{VK_NEWLINE, '\r', 0}, {VK_ESC, 0x1B, 0}, vk(VK_F3)},
         "a",
         1,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WinSetWindowText(field, c.start);
        drain(pm.hab);
        for (const Key &k : c.keys) key(k.vk, k.ch, k.mods);
        drain(pm.hab);
        pm::ctl::entryfield::Snapshot s = now();
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ((std::vector<size_t>{s.caret, s.anchor}), (std::vector<size_t>{c.caret, c.anchor}));
        char buffer[64];
        WinQueryWindowText(field, sizeof buffer, buffer);
        EXPECT_EQ(buffer, c.text);
    }
}

// The text limit: typing past it types nothing and sounds the alarm; a
// text set longer is cut after its last whole character.
TEST_F(EntryField, KeepsToItsTextLimit) {
    WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(4), nullptr);
    WinSetWindowText(field, "ab\xE2\x82\xAC");  // five bytes: the euro sign does not fit
    EXPECT_EQ(now().text, "ab");
    const ULONG alarms = statsNow().cAlarms;
    changes = 0;
    for (char c : std::string("cde")) key(0, (ULONG)c);
    drain(pm.hab);
    EXPECT_EQ(now().text, "abcd");
    EXPECT_EQ(statsNow().cAlarms, alarms + 1);
    EXPECT_EQ(changes, 2);
}

// EM_SETSEL and EM_QUERYSEL, offsets past the end meaning the end, and
// EM_CLEAR.
TEST_F(EntryField, SelectionMessages) {
    WinSetWindowText(field, "Jones 3400");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYSEL, nullptr, nullptr)), LONGFROMMR(MRFROM2SHORT(10, 10)));
    WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(9, 2), nullptr);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYSEL, nullptr, nullptr)), LONGFROMMR(MRFROM2SHORT(2, 9)));
    EXPECT_EQ((std::vector<size_t>{now().caret, now().anchor}), (std::vector<size_t>{2, 9}));
    WinSendMsg(field, EM_CLEAR, nullptr, nullptr);
    EXPECT_EQ(now().text, "Jo0");
    WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 500), nullptr);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(field, EM_QUERYSEL, nullptr, nullptr)), LONGFROMMR(MRFROM2SHORT(0, 3)));
}

// The clipboard keys: what each copies, cuts or pastes, with the
// clipboard's text before and after. A paste takes the first line only,
// leaves out control characters, and is cut on a character's end to the
// text limit with the alarm.
TEST_F(EntryField, ClipboardKeysCopyCutAndPaste) {
    const ULONG C = KC_CTRL, S = KC_SHIFT;
    const Key selectFirstFive[] = {vk(VK_HOME),     vk(VK_RIGHT, S), vk(VK_RIGHT, S),
                                   vk(VK_RIGHT, S), vk(VK_RIGHT, S), vk(VK_RIGHT, S)};
    struct Case {
        const char *what;
        const char *start, *clipboard;
        bool selectFive;  // Home, then Shift+Right five times
        Key key;
        const char *text, *clipboardAfter;
        ULONG alarms;
    };
    const Case cases[] = {
        {"Ctrl+C copies the selection", "Jones 3400", "old", true, {0, 'c', C}, "Jones 3400", "Jones", 0},
        {"Ctrl+Insert copies it too", "Jones 3400", "old", true, vk(VK_INSERT, C), "Jones 3400", "Jones", 0},
        {"no selection, nothing copied", "Jones 3400", "old", false, {0, 'c', C}, "Jones 3400", "old", 0},
        {"Ctrl+X cuts", "Jones 3400", "old", true, {0, 'x', C}, " 3400", "Jones", 0},
        {"Shift+Delete cuts", "Jones 3400", "old", true, vk(VK_DELETE, S), " 3400", "Jones", 0},
        {"Ctrl+V pastes at the caret", "Row ", "Smith", false, {0, 'v', C}, "Row Smith", "Smith", 0},
        {"Shift+Insert pastes over the selection", "Jones 3400", "Smith", true, vk(VK_INSERT, S), "Smith 3400", "Smith",
         0},
        {"the first line, no control characters",
         "",
         "M\xC3\xBCller\t42\nSecond row",
         false,
         {0, 'V', C},
         "M\xC3\xBCller42",
         "M\xC3\xBCller\t42\nSecond row",
         0},
        {"cut to the limit on a character's end",
         "0123456789012345678901234567",
         "ab\xE2\x82\xAC",
         false,
         {0, 'v', C},
         "0123456789012345678901234567ab",
         "ab\xE2\x82\xAC",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setClipboardText(pm.hab, c.clipboard);
        WinSetWindowText(field, c.start);
        drain(pm.hab);
        if (c.selectFive)
            for (const Key &k : selectFirstFive) key(k.vk, k.ch, k.mods);
        const ULONG alarms = statsNow().cAlarms;
        key(c.key.vk, c.key.ch, c.key.mods);
        drain(pm.hab);
        EXPECT_EQ(now().text, c.text);
        EXPECT_EQ(clipboardText(pm.hab), c.clipboardAfter);
        EXPECT_EQ(statsNow().cAlarms, alarms + c.alarms);
    }
}

// What the field draws: the text, the selection highlighted, and with the
// focus a caret; a text longer than the field scrolls to keep the caret in
// view.
TEST_F(EntryField, DrawsItsTextAndScrollsToTheCaret) {
    WinSendMsg(field, EM_SETTEXTLIMIT, MPFROMSHORT(200), nullptr);
    WinSetWindowText(field, std::string(80, 'W').c_str());
    drain(pm.hab);
    const Place p = placeOf(field);
    {
        // The caret at the end: the text's end shows at the right, its
        // start scrolled off to the left.
        Screen screen;
        EXPECT_TRUE(screen.anyDark(p.x + p.cx - 30, p.x + p.cx - 4, p.y + 3, p.y + p.cy - 3));
    }
    key(VK_HOME);
    key(VK_END, 0, KC_SHIFT);
    drain(pm.hab);
    Screen screen;
    EXPECT_EQ(screen.at(p.x + p.cx / 2, p.y + 4), rgbOf(pm::look::kHighlight));
    EXPECT_EQ(now().caret, 80u);
    EXPECT_EQ(now().anchor, 0u);
}

}  // namespace
