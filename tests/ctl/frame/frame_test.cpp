// The frame as a person uses it: its parts on screen, the client filling
// it, the accelerator, the system menu, moving, sizing, minimizing and
// maximizing with the pointer.
#include <gtest/gtest.h>

#include "ctl/frame.h"
#include "ctl/look.h"
#include "ctl/menu.h"
#include "win/window.h"
#include "screen.h"
#include "support.h"

using namespace pmtest;
using K = pm::disp::InputEvent;

namespace {

// What the frames of these tests saw, through a subclass.
std::vector<std::pair<ULONG, ULONG>> commands;  // (message, command)
PFNWP framePrevious;
MRESULT recordCommands(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND || msg == WM_SYSCOMMAND) commands.push_back({msg, SHORT1FROMMP(mp1)});
    if (msg == WM_COMMAND) return nullptr;
    return framePrevious(hwnd, msg, mp1, mp2);
}

class Frame : public testing::Test {
protected:
    void SetUp() override {
        commands.clear();
        fcd = {sizeof(FRAMECDATA), 0xC83B, 0, 1};
        frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, WS_CLIPCHILDREN | FS_NOBYTEALIGN, 0, 0, 0, 0, 0,
                                HWND_TOP, 1, &fcd, nullptr);
        ASSERT_TRUE(frame);
        framePrevious = WinSubclassWindow(frame, recordCommands);
        client = createRecorder(clientBehaviour, frame, FID_CLIENT);
        WinSetWindowText(frame, "'Drag' Container");
        ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 512, 384, 0x8F));
        WinSetFocus(HWND_DESKTOP, client);
        drain(pm.hab);
    }
    void TearDown() override {
        if (WinIsWindow(pm.hab, frame)) WinDestroyWindow(frame);
    }
    SWP pos(HWND hwnd) {
        SWP s;
        WinQueryWindowPos(hwnd, &s);
        return s;
    }
    PmScope pm;
    Behaviour clientBehaviour{"Client"};
    FRAMECDATA fcd;
    HWND frame = 0, client = 0;
};

// The title row holds the system menu, the title bar and the two buttons;
// the client fills the rest inside the sizing border, and follows a resize.
TEST_F(Frame, PartsAndClientFillTheFrame) {
    for (ULONG id : {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX}) EXPECT_TRUE(WinWindowFromID(frame, id)) << id;
    SWP c = pos(client);
    EXPECT_EQ((std::vector<LONG>{c.x, c.y, c.cx, c.cy}), (std::vector<LONG>{4, 4, 504, 354}));
    SWP title = pos(WinWindowFromID(frame, FID_TITLEBAR));
    EXPECT_EQ((std::vector<LONG>{title.x, title.y, title.cx, title.cy}), (std::vector<LONG>{26, 358, 438, 22}));
    // On screen: the active title colour across the title bar at the top of
    // the frame's rectangle, which sits at the bottom left of the screen.
    EXPECT_TRUE(near(screenPixel(40, 768 - 384 + 6), rgbOf(pm::look::kActiveTitle)));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);

    ASSERT_TRUE(WinSetWindowPos(frame, NULLHANDLE, 0, 0, 300, 200, SWP_SIZE));
    c = pos(client);
    EXPECT_EQ((std::vector<LONG>{c.cx, c.cy}), (std::vector<LONG>{292, 170}));
}

// The title bar shows the frame's text; a frame that is not active shows
// the inactive colour.
TEST_F(Frame, TitleBarShowsTextAndActivation) {
    // White text pixels somewhere in the middle of the title bar.
    bool textSeen = false;
    Screen shot;
    for (int x = 200; x < 320 && !textSeen; ++x)
        for (int y = 768 - 384 + 6; y < 768 - 384 + 20; ++y)
            if (shot.at(x, y) == Rgb{255, 255, 255}) textSeen = true;
    EXPECT_TRUE(textSeen);
    FRAMECDATA other{sizeof(FRAMECDATA), 0x3B, 0, 0};
    HWND second = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 2, &other, nullptr);
    WinSetWindowPos(second, HWND_TOP, 512, 0, 512, 384, 0x8F);
    drain(pm.hab);
    EXPECT_TRUE(near(screenPixel(40, 768 - 384 + 6), rgbOf(pm::look::kInactiveTitle)));
    EXPECT_TRUE(near(screenPixel(600, 768 - 384 + 6), rgbOf(pm::look::kActiveTitle)));
    WinDestroyWindow(second);
}

// A title of bytes that are not UTF-8 shows as its Latin-1 characters,
// exactly as the same title in UTF-8; the frame keeps the bytes.
TEST_F(Frame, TitleOfAnyBytesShowsSafely) {
    auto titlePixels = [&](const char *title) {
        WinSetWindowText(frame, title);
        drain(pm.hab);
        Screen shot;
        int white = 0;
        for (int x = 26; x < 26 + 438; ++x)
            for (int y = 768 - 384 + 4; y < 768 - 384 + 26; ++y) white += shot.at(x, y) == Rgb{255, 255, 255};
        return white;
    };
    int utf8 = titlePixels("Tables of caf\xC3\xA9");
    EXPECT_GT(utf8, 20);
    EXPECT_EQ(titlePixels("Tables of caf\xE9"), utf8);
    char bytes[32];
    EXPECT_EQ(WinQueryWindowText(frame, sizeof bytes, bytes), 14);
    EXPECT_STREQ(bytes, "Tables of caf\xE9");
    EXPECT_GT(titlePixels("After it"), 20) << "titles still draw afterwards";
}

// F3 arrives at the frame as WM_COMMAND 100 from its accelerator table.
TEST_F(Frame, F3BecomesCommand100) {
    key(VK_F3);
    drain(pm.hab);
    EXPECT_EQ(commands, (std::vector<std::pair<ULONG, ULONG>>{{WM_COMMAND, 100}}));
    commands.clear();
    key(VK_F3, 0, KC_SHIFT);  // not in the table
    drain(pm.hab);
    EXPECT_TRUE(commands.empty());
}

// The system menu opens under its button; choosing Close posts
// WM_SYSCOMMAND SC_CLOSE, whose default ends the loop (WM_CLOSE, WM_QUIT).
TEST_F(Frame, SystemMenuClose) {
    int x, y, cx, cy;
    ASSERT_TRUE(pm::ctl::systemMenuButton(frame, x, y, cx, cy));
    EXPECT_EQ((std::vector<int>{x, y, cx, cy}), (std::vector<int>{4, 768 - 384 + 4, 22, 22}));
    click(x + 5, y + 5);
    drain(pm.hab);
    ASSERT_TRUE(pm::ctl::openMenu());
    auto items = pm::ctl::openMenuItems();
    std::vector<std::string> texts;
    for (auto &i : items) texts.push_back(i.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "Close"}));
    auto &close = items.back();
    EXPECT_GE(close.y, y + cy);
    click(close.x + 10, close.y + 5);
    EXPECT_TRUE(drain(pm.hab));  // the loop would end: WM_QUIT
    EXPECT_FALSE(pm::ctl::openMenu());
    EXPECT_EQ(commands, (std::vector<std::pair<ULONG, ULONG>>{{WM_SYSCOMMAND, SC_CLOSE}}));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
}

// A disabled Close is drawn greyed and cannot be chosen: the menu stays
// open and nothing is posted; Escape closes the menu.
TEST_F(Frame, DisabledCloseCannotBeChosen) {
    HWND sysmenu = WinWindowFromID(frame, FID_SYSMENU);
    ASSERT_TRUE(
        WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
    auto items = pm::ctl::systemMenuItems(frame);
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(items.back().disabled);
    int x, y, cx, cy;
    pm::ctl::systemMenuButton(frame, x, y, cx, cy);
    click(x + 5, y + 5);
    drain(pm.hab);
    auto open = pm::ctl::openMenuItems();
    ASSERT_EQ(open.size(), 6u);
    const auto &close = open.back();
    // Greyed: the text's darkest pixel is the disabled colour, not black.
    int darkest = 255;
    Screen shot;
    for (int px = close.x; px < close.x + 60; ++px)
        for (int py = close.y; py < close.y + close.cy; ++py) darkest = std::min(darkest, shot.at(px, py).r);
    EXPECT_GT(darkest, 100);
    click(close.x + 10, close.y + 5);
    drain(pm.hab);
    EXPECT_TRUE(pm::ctl::openMenu());
    EXPECT_TRUE(commands.empty());
    key(VK_ESC);
    drain(pm.hab);
    EXPECT_FALSE(pm::ctl::openMenu());
    // Enabled again, it works.
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
    EXPECT_FALSE(pm::ctl::systemMenuItems(frame).back().disabled);
}

// Dragging the title bar moves the frame; dragging its right border sizes
// it; the client follows.
TEST_F(Frame, MoveAndSizeWithThePointer) {
    drag(pm.hab, 200, 768 - 384 + 10, 250, 768 - 384 - 20);  // right 50, up 30
    SWP f = pos(frame);
    EXPECT_EQ((std::vector<LONG>{f.x, f.y, f.cx, f.cy}), (std::vector<LONG>{50, 30, 512, 384}));
    int right = 50 + 511, middle = 768 - 30 - 192;
    drag(pm.hab, right - 1, middle, right + 39, middle);
    f = pos(frame);
    EXPECT_EQ((std::vector<LONG>{f.x, f.y, f.cx, f.cy}), (std::vector<LONG>{50, 30, 552, 384}));
    EXPECT_EQ(pos(client).cx, 552 - 8);
}

// A press and release that arrive together (routed before the press is
// handled and captures the pointer) end the move they start, on the title
// bar as on the border: the frame stays where it is when the pointer goes
// on without a button held.
TEST_F(Frame, AReleaseRightBehindItsPressEndsTheMoveOrSize) {
    struct Case {
        const char *what;
        int x, y;  // where the click is, top-left screen coordinates
    } cases[] = {{"title bar", 200, 768 - 384 + 10}, {"right border", 511, 768 - 192}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SWP before = pos(frame);
        pointerMove(c.x, c.y);
        buttonDown(c.x, c.y);
        buttonUp(c.x, c.y);
        drain(pm.hab);
        pointerMove(c.x - 60, c.y - 40);
        drain(pm.hab);
        SWP after = pos(frame);
        EXPECT_EQ((std::vector<LONG>{after.x, after.y, after.cx, after.cy}),
                  (std::vector<LONG>{before.x, before.y, before.cx, before.cy}));
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    }
}

// The maximize button fills the screen and restores again; minimize takes
// the frame off the screen.
TEST_F(Frame, MaximizeRestoreMinimize) {
    SWP mm = pos(WinWindowFromID(frame, FID_MINMAX));
    int maxX = mm.x + 22 + 10, buttonY = 768 - 384 + 4 + 10;
    click(maxX, buttonY);
    drain(pm.hab);
    SWP f = pos(frame);
    EXPECT_EQ((std::vector<LONG>{f.x, f.y, f.cx, f.cy}), (std::vector<LONG>{0, 0, 1024, 768}));
    EXPECT_TRUE(f.fl & SWP_MAXIMIZE);
    EXPECT_EQ(pos(client).cx, 1016);
    mm = pos(WinWindowFromID(frame, FID_MINMAX));
    click(mm.x + 22 + 10, 4 + 10);
    drain(pm.hab);
    f = pos(frame);
    EXPECT_EQ((std::vector<LONG>{f.x, f.y, f.cx, f.cy}), (std::vector<LONG>{0, 0, 512, 384}));
    mm = pos(WinWindowFromID(frame, FID_MINMAX));
    click(mm.x + 10, 768 - 384 + 4 + 10);
    drain(pm.hab);
    EXPECT_TRUE(pos(frame).fl & SWP_MINIMIZE);
    EXPECT_FALSE(near(screenPixel(40, 768 - 384 + 6), rgbOf(pm::look::kActiveTitle)));
}

// The icons on the desktop, topmost first, with the frames they stand for.
std::vector<std::pair<HWND, HWND>> desktopIcons() {
    std::vector<HWND> tops;
    {
        std::lock_guard lock(pm::treeMutex());
        for (const auto &w : pm::desktopRoot()->children)
            if (std::string_view(w->className()) == pm::ctl::kIconClass) tops.push_back(w->hwnd);
    }
    std::vector<std::pair<HWND, HWND>> icons;
    for (HWND icon : tops) icons.push_back({icon, pm::ctl::iconFrame(icon)});
    return icons;
}

// Minimized, the frame becomes an icon with its title at the bottom left
// of the screen, which takes activation when nothing else shows; each way
// of restoring brings the frame back where it was, active, with the focus
// in its client, and the icon goes.
TEST_F(Frame, MinimizedItIsAnIconThatGivesItBack) {
    struct Case {
        const char *way;
        std::function<void(HWND icon)> restore;
    } cases[] = {
        {"double-click", [](HWND) { doubleClick(40, 720); }},
        {"Enter", [](HWND) { key(VK_NEWLINE, '\r'); }},
        {"the system menu's Restore",
         [this](HWND) {
             click(40, 720, 0, 2);
             drain(pm.hab);
             ASSERT_TRUE(pm::ctl::openMenu());
             auto items = pm::ctl::openMenuItems();
             ASSERT_EQ(items.front().text, "Restore");
             click(items.front().x + 10, items.front().y + 5);
         }},
        {"WinSetActiveWindow", [this](HWND) { WinSetActiveWindow(HWND_DESKTOP, frame); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        SWP before = pos(frame);
        WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        drain(pm.hab);
        EXPECT_FALSE(WinIsWindowVisible(frame));
        auto icons = desktopIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].second, frame);
        Place at = placeOf(icons[0].first);
        EXPECT_EQ((std::vector<int>{at.x, at.y, at.cx, at.cy}), (std::vector<int>{4, 768 - 60, 88, 56}));
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), icons[0].first);
        EXPECT_TRUE(near(screenPixel(8, 768 - 8), rgbOf(pm::look::kHighlight))) << "the icon's label, selected";
        c.restore(icons[0].first);
        drain(pm.hab);
        SWP after = pos(frame);
        EXPECT_FALSE(after.fl & SWP_MINIMIZE);
        EXPECT_EQ((std::vector<LONG>{after.x, after.y, after.cx, after.cy}),
                  (std::vector<LONG>{before.x, before.y, before.cx, before.cy}));
        EXPECT_TRUE(WinIsWindowVisible(frame));
        EXPECT_TRUE(desktopIcons().empty());
        EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
        EXPECT_FALSE(pm::ctl::openMenu());
    }
}

// Icons line up from the left in the order their frames were minimized;
// a frame that goes takes its icon with it, and the others stay put.
TEST_F(Frame, IconsLineUpInTheOrderOfMinimizing) {
    HWND second =
        WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, WS_CLIPCHILDREN, 0, 0, 0, 0, 0, HWND_TOP, 2, &fcd, nullptr);
    ASSERT_TRUE(second);
    WinSetWindowPos(second, HWND_TOP, 600, 0, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    for (HWND f : {second, frame}) WinSetWindowPos(f, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    drain(pm.hab);
    auto leftOf = [](HWND f) {
        for (auto [icon, of] : desktopIcons())
            if (of == f) return placeOf(icon).x;
        return -1;
    };
    EXPECT_EQ(leftOf(second), 4);
    EXPECT_EQ(leftOf(frame), 96);
    WinDestroyWindow(second);
    drain(pm.hab);
    EXPECT_EQ(desktopIcons().size(), 1u);
    EXPECT_EQ(leftOf(frame), 96);
}

// The keys a desktop user tries for the system menu open it on the active
// frame; Alt that goes with another key does not.
TEST_F(Frame, SystemMenuKeys) {
    struct Case {
        const char *keys;
        std::function<void()> type;
        bool opens;
    } cases[] = {
        {"Alt+Space", [] { key(VK_SPACE, ' ', KC_ALT); }, true},
        {"Shift+Esc", [] { key(VK_ESC, 0, KC_SHIFT); }, true},
        {"F10", [] { key(VK_F10); }, true},
        {"Alt alone", [] { key(VK_ALT); }, true},
        {"Alt with X",
         [] {
             pm::disp::InputEvent e;
             e.kind = K::Key;
             e.vkey = VK_ALT;
             pm::desk::input(e);
             key(0, 'x', KC_ALT);
             e.keyUp = true;
             pm::desk::input(e);
         },
         false},
        {"Esc", [] { key(VK_ESC); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        commands.clear();
        c.type();
        drain(pm.hab);
        EXPECT_EQ(pm::ctl::openMenu() != NULLHANDLE, c.opens);
        key(VK_ESC);
        drain(pm.hab);
        EXPECT_FALSE(pm::ctl::openMenu());
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    }
}

// The system menu shows beside each item the key that chooses it,
// right-aligned, and the frame honours each of those keys; a program's
// own key set with MM_SETITEMTEXT shows in its place.
TEST_F(Frame, TheMenuShowsTheKeysTheFrameHonours) {
    auto openItems = [&] {
        int x, y, cx, cy;
        EXPECT_TRUE(pm::ctl::systemMenuButton(frame, x, y, cx, cy));
        click(x + 5, y + 5);
        drain(pm.hab);
        EXPECT_TRUE(pm::ctl::openMenu());
        return pm::ctl::openMenuItems();
    };
    auto items = openItems();
    std::vector<std::string> keys;
    for (auto &i : items) keys.push_back(i.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alt+F5", "Alt+F7", "Alt+F8", "Alt+F9", "Alt+F10", "Alt+F4"}));
    {
        // Labels start at the left, keys end at the right, 12 pixels in from
        // the menu's edges (the item is inside its border of 1).
        Screen shot;
        for (auto &i : items) {
            SCOPED_TRACE(i.text);
            const int left = i.x - 1, right = i.x + i.cx + 1;
            EXPECT_NEAR(shot.firstDark(i.x, i.x + i.cx, i.y, i.y + i.cy), left + 12, 1);
            EXPECT_NEAR(shot.lastDark(i.x, i.x + i.cx, i.y, i.y + i.cy), right - 12 - 1, 1);
            // Between label and key, a gap of the menu's ground.
            const int labelEnd = left + 12 + (int)pm::look::textWidth(pm::ctl::text::shown(i.text)) + 2;
            const int keyStart = right - 12 - (int)pm::look::textWidth(pm::ctl::text::shown(i.key)) - 2;
            EXPECT_GE(keyStart - labelEnd, 20);
            EXPECT_FALSE(shot.anyDark(labelEnd, keyStart, i.y, i.y + i.cy));
        }
    }
    key(VK_ESC);
    drain(pm.hab);

    struct Case {
        USHORT vk;
        USHORT command;
        std::function<bool()> done;
    } cases[] = {
        {VK_F10, SC_MAXIMIZE, [&] { return (WinQueryWindowULong(frame, QWL_STYLE) & WS_MAXIMIZED) != 0; }},
        {VK_F5, SC_RESTORE, [&] { return pos(frame).cx == 512; }},
        {VK_F7, SC_MOVE, [&] { return pm::desk::captureWindow() == frame; }},
        {VK_F8, SC_SIZE, [&] { return pm::desk::captureWindow() == frame; }},
        {VK_F9, SC_MINIMIZE, [&] { return (WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED) != 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        commands.clear();
        key(c.vk, 0, KC_ALT);
        drain(pm.hab);
        EXPECT_EQ(commands, (std::vector<std::pair<ULONG, ULONG>>{{WM_SYSCOMMAND, c.command}}));
        EXPECT_TRUE(c.done());
        if (pm::desk::captureWindow() == frame) {
            buttonDown(300, 300);
            buttonUp(300, 300);
            drain(pm.hab);
        }
    }
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE);
    drain(pm.hab);
    // A disabled item's key does nothing.
    HWND sysmenu = WinWindowFromID(frame, FID_SYSMENU);
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    commands.clear();
    key(VK_F4, 0, KC_ALT);
    EXPECT_FALSE(drain(pm.hab));
    EXPECT_TRUE(commands.empty());
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
    key(VK_F4, 0, KC_ALT);
    EXPECT_TRUE(drain(pm.hab));  // Close: WM_CLOSE, then WM_QUIT
    EXPECT_EQ(commands, (std::vector<std::pair<ULONG, ULONG>>{{WM_SYSCOMMAND, SC_CLOSE}}));

    EXPECT_TRUE(WinSendMsg(sysmenu, MM_SETITEMTEXT, MPFROMSHORT(SC_CLOSE), MPFROMP("Close\tF3")));
    char text[32];
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMTEXT, MPFROM2SHORT(SC_CLOSE, sizeof text), MPFROMP(text))),
              8);
    EXPECT_STREQ(text, "Close\tF3");
    EXPECT_EQ(pm::ctl::systemMenuItems(frame).back().key, "F3");
    EXPECT_EQ(pm::ctl::systemMenuItems(frame).back().text, "Close");
    EXPECT_FALSE(WinSendMsg(sysmenu, MM_SETITEMTEXT, MPFROMSHORT(0x1234), MPFROMP("Nothing")));
}

// A client made after the frame is sized is laid out by WM_UPDATEFRAME.
TEST_F(Frame, UpdateFrameLaysOutANewClient) {
    WinDestroyWindow(client);
    Behaviour late{"Late"};
    HWND lateClient = createRecorder(late, frame, FID_CLIENT);
    EXPECT_EQ(pos(lateClient).cx, 0);
    WinSendMsg(frame, WM_UPDATEFRAME, nullptr, nullptr);
    SWP c = pos(lateClient);
    EXPECT_EQ((std::vector<LONG>{c.x, c.y, c.cx, c.cy}), (std::vector<LONG>{4, 4, 504, 354}));
    WinDestroyWindow(frame);
}

}  // namespace

namespace {

// Faults armed for the program's calls count only the program's calls: a
// frame making its title bar and buttons does not use them up.
TEST(FrameFaults, TheFramesOwnPartsDoNotCountAsTheProgramsCalls) {
    PmScope pm;
    ASSERT_TRUE(PmFaultArm("WinCreateWindow", 2, 0x1234));
    FRAMECDATA fcd{sizeof(FRAMECDATA), 0xC83B, 0, 1};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(WinWindowFromID(frame, FID_TITLEBAR));
    EXPECT_EQ(PmFaultPending(), 1u);
    EXPECT_EQ(WinCreateWindow(frame, WC_FRAME, nullptr, 0, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr),
              NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), 0x1234);
    WinDestroyWindow(frame);
}

}  // namespace
