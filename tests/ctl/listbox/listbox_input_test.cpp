// The list box under the user's hands: keys, the wheel, the pointer on
// rows and on the scroll bars, all entering where the display's input
// enters.
#include <functional>

#include "listbox_fixture.h"

using namespace lboxtest;
using namespace pmtest;

namespace {

class ListBoxInput : public ListBoxTest {
protected:
    // 50 items in a list box with room for 12 whole rows.
    void SetUp() override {
        make(LS_NOADJUSTPOS | LS_HORZSCROLL);
        for (int i = 0; i < 50; ++i) insert("Row " + std::to_string(i));
        insert(std::string(300, 'm'));  // wider than the list: a horizontal bar
        drain(pm.hab);
        rows = snapshot().visibleLines;
    }
    LONG rows = 0;
};

// Each key moves the selection and scrolls the least that shows it; with
// nothing selected the first step selects the top row.
TEST_F(ListBoxInput, KeysMoveTheSelectionAndScrollItIntoView) {
    ASSERT_EQ(rows, (200 - 2 - 14) / kRow);  // 11: the horizontal bar takes a row's worth
    WinSetFocus(HWND_DESKTOP, lb);
    const LONG last = 50, page = rows - 1;
    struct Step {
        const char *name;
        ULONG vk;
        LONG selected, top;
    };
    const Step steps[] = {
        {"Down from nothing", VK_DOWN, 0, 0},
        {"Down", VK_DOWN, 1, 0},
        {"Page Down", VK_PAGEDOWN, 1 + page, 1 + page - rows + 1},
        {"Page Down", VK_PAGEDOWN, 1 + 2 * page, 1 + 2 * page - rows + 1},
        {"End", VK_END, last, last - rows + 1},
        {"Down at the end", VK_DOWN, last, last - rows + 1},
        {"Page Up", VK_PAGEUP, last - page, last - rows + 1},
        {"Up", VK_UP, last - page - 1, last - page - 1},
        {"Home", VK_HOME, 0, 0},
        {"Up at the top", VK_UP, 0, 0},
    };
    for (const Step &s : steps) {
        key(s.vk);
        drain(pm.hab);
        EXPECT_EQ(selection(), s.selected) << s.name;
        EXPECT_EQ(top(), s.top) << s.name;
    }
    // The selected row is drawn highlighted wherever it is on screen.
    key(VK_DOWN);
    key(VK_DOWN);
    drain(pm.hab);
    Screen screen;
    EXPECT_EQ(screen.at(contentLeft() + 200, rowTop(2) + 4), rgbOf(pm::look::kHighlight));
    EXPECT_EQ(screen.at(contentLeft() + 200, rowTop(1) + 4), rgbOf(pm::look::kWindow));
    // Every move was told to the owner.
    EXPECT_EQ(std::count(notifications.begin(), notifications.end(), LN_SELECT), 10);
}

// Left and Right scroll sideways by a step; the wheel scrolls three rows
// a notch (or the display's own setting) and leaves the selection alone.
TEST_F(ListBoxInput, SidewaysKeysAndTheWheelScroll) {
    WinSetFocus(HWND_DESKTOP, lb);
    struct Step {
        const char *name;
        ULONG vk;  // 0: the wheel
        int notches;
        LONG top;
        long xScroll;
        int lines = 0;  // the display's lines a notch; 0: none given
    };
    const Step steps[] = {
        {"Right", VK_RIGHT, 0, 0, 16},
        {"Right", VK_RIGHT, 0, 0, 32},
        {"Left", VK_LEFT, 0, 0, 16},
        {"Left", VK_LEFT, 0, 0, 0},
        {"Left at 0", VK_LEFT, 0, 0, 0},
        {"wheel down 3", 0, -3, 9, 0},
        {"wheel up 1", 0, 1, 6, 0},
        {"wheel up 5", 0, 5, 0, 0},
        {"wheel down 2 by 5", 0, -2, 10, 0, 5},
        {"wheel up 1 by 1", 0, 1, 9, 0, 1},
        {"wheel down 60", 0, -60, 51 - rows, 0},
    };
    Place b = box();
    for (const Step &s : steps) {
        if (s.vk)
            key(s.vk);
        else
            wheel(b.x + 100, b.y + 50, s.notches, s.lines);
        drain(pm.hab);
        EXPECT_EQ(top(), s.top) << s.name;
        EXPECT_EQ(snapshot().xScroll, s.xScroll) << s.name;
    }
    EXPECT_EQ(selection(), LIT_NONE);
    EXPECT_TRUE(notifications.empty() ||
                std::find(notifications.begin(), notifications.end(), LN_SELECT) == notifications.end());
}

// A press on a row selects it and gives the list box the focus; dragging
// with the button down takes the selection along; a double-click tells the
// owner LN_ENTER.
TEST_F(ListBoxInput, PointerSelectsAndTakesTheFocus) {
    WinSetFocus(HWND_DESKTOP, owner);
    ASSERT_NE(WinQueryFocus(HWND_DESKTOP), lb);
    send(LM_SETTOPINDEX, MPFROMLONG(10));
    drain(pm.hab);
    int x = contentLeft() + 40;
    click(x, rowTop(3) + 8);
    drain(pm.hab);
    EXPECT_EQ(selection(), 13);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), lb);
    {
        Screen screen;
        EXPECT_EQ(screen.at(contentLeft() + 200, rowTop(3) + 4), rgbOf(pm::look::kHighlight));
    }
    // Press on row 5, drag to row 8, release: row 8 is selected.
    buttonDown(x, rowTop(5) + 8);
    pointerMove(x, rowTop(8) + 8);
    buttonUp(x, rowTop(8) + 8);
    drain(pm.hab);
    EXPECT_EQ(selection(), 18);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    // Two quick clicks on the same place make a double-click.
    click(x, rowTop(8) + 8);
    click(x, rowTop(8) + 8);
    drain(pm.hab);
    EXPECT_EQ(notifications.back(), LN_ENTER);
    EXPECT_EQ(selection(), 18);
    // Below the last item nothing is selected anew.
    send(LM_SETTOPINDEX, MPFROMLONG(45));  // as far as it goes: 40
    drain(pm.hab);
    EXPECT_EQ(top(), 51 - rows);
    click(x + 100, rowTop(rows) + 3);
    drain(pm.hab);
    EXPECT_EQ(selection(), 18);
    EXPECT_EQ(std::count(notifications.begin(), notifications.end(), LN_SETFOCUS), 1);
}

// The vertical scroll bar: its arrows move a row, its track a page, and
// LM_SETTOPINDEX moves the view as the bar shows it.
TEST_F(ListBoxInput, VerticalScrollBarArrowsAndTrack) {
    Place b = box();
    const int barX = b.x + b.cx - 1 - 14 + 7;  // the middle of the bar
    const int barHeight = 200 - 2 - 14;        // down to the horizontal bar
    const int upArrow = b.y + 1 + 7, downArrow = b.y + 1 + barHeight - 7;
    struct Step {
        const char *name;
        int y;
        LONG top;
    };
    const Step steps[] = {
        {"down arrow", downArrow, 1},
        {"down arrow", downArrow, 2},
        {"up arrow", upArrow, 1},
        {"track below the thumb", downArrow - 20, 1 + rows},
        {"track above the thumb", upArrow + 16, 1},
    };
    for (const Step &s : steps) {
        click(barX, s.y);
        drain(pm.hab);
        EXPECT_EQ(top(), s.top) << s.name;
    }
    EXPECT_EQ(send(LM_SETTOPINDEX, MPFROMLONG(30)), TRUE);
    EXPECT_EQ(top(), 30);
    EXPECT_EQ(send(LM_SETTOPINDEX, MPFROMLONG(51)), FALSE);
    EXPECT_EQ(top(), 30);
    EXPECT_EQ(selection(), LIT_NONE);
}

}  // namespace

namespace {

// Many items, as a viewer of a long table has them (far past what a SHORT
// index reaches; the benchmarks take a million, which under the thread
// sanitizer on a loaded machine would outlast the tests' watchdog): the
// keys, the wheel and the scroll bar's thumb reach every part of the list,
// and the long line gives a horizontal bar.
TEST_F(ListBoxTest, ManyItemsScrollEverywhere) {
    make(LS_NOADJUSTPOS | LS_HORZSCROLL);
    constexpr LONG kCount = 200000;
    char line[32];
    insert(std::string(300, 'm'));
    for (LONG i = 1; i < kCount; ++i) {
        std::snprintf(line, sizeof line, "Line %07d", (int)i);
        insert(line);
    }
    drain(pm.hab);
    const LONG rows = snapshot().visibleLines, last = kCount - rows;
    ASSERT_TRUE(snapshot().horzBar);
    ASSERT_TRUE(snapshot().vertBar);
    click(contentLeft() + 10, rowTop(0) + 8);
    drain(pm.hab);

    Place b = box();
    const int barX = b.x + b.cx - 1 - 14 + 7, trackTop = b.y + 1 + 14, trackBottom = b.y + 200 - 1 - 14 - 14;
    auto dragThumb = [&](int fromY, int toY) {
        pointerMove(barX, fromY);
        buttonDown(barX, fromY);
        drain(pm.hab);
        pointerMove(barX, toY);
        buttonUp(barX, toY);
        drain(pm.hab);
    };
    struct Step {
        const char *name;
        std::function<void()> act;
        LONG top, selected;  // -2: not checked
    };
    const LONG kAny = -2;
    const Step steps[] = {
        {"End", [] { key(VK_END); }, last, kCount - 1},
        {"Page Up", [] { key(VK_PAGEUP); }, last, kCount - rows},
        {"Up", [] { key(VK_UP); }, last - 1, kCount - rows - 1},
        {"wheel up 3", [&] { wheel(b.x + 100, b.y + 50, 3); }, last - 10, kCount - rows - 1},
        {"Home", [] { key(VK_HOME); }, 0, 0},
        {"Page Down", [] { key(VK_PAGEDOWN); }, 0, rows - 1},
        {"wheel down 5", [&] { wheel(b.x + 100, b.y + 50, -5); }, 15, rows - 1},
        {"thumb to the middle", [&] { dragThumb(trackTop + 2, (trackTop + trackBottom) / 2); }, kAny, rows - 1},
        {"thumb past the end", [&] { dragThumb((trackTop + trackBottom) / 2, trackBottom + 100); }, last, rows - 1},
        {"track above the thumb", [&] { click(barX, trackTop + 4); }, last - rows, rows - 1},
    };
    for (const Step &s : steps) {
        s.act();
        drain(pm.hab);
        if (s.top != kAny) {
            EXPECT_EQ(top(), s.top) << s.name;
        } else {
            EXPECT_GT(top(), last * 2 / 5) << s.name;
            EXPECT_LT(top(), last * 3 / 5) << s.name;
        }
        EXPECT_EQ(selection(), s.selected) << s.name;
    }
    pm::ctl::listbox::Snapshot s = snapshot();
    std::snprintf(line, sizeof line, "Line %07d", (int)s.top);
    EXPECT_EQ(s.items[s.top], line);
}

}  // namespace
