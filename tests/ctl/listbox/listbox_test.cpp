// The list box's items: what it shows and where, what it answers about
// them, long lines, many lines, awkward characters, its size.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bounds.h"
#include "ctl/text.h"
#include "listbox_fixture.h"

using namespace lboxtest;
using namespace pmtest;

namespace {

using pm::ctl::listbox::Snapshot;

// Items inserted at the end show in order, one per row from the top, each
// drawn from the left edge as wide as its text; rows past the last item
// stay blank; the owner learns nothing until the user acts.
TEST_F(ListBoxTest, ItemsShowInOrderOneRowEach) {
    make(LS_NOADJUSTPOS);
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(std::string(3 * (i + 1), 'W'));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(insert(texts[i]), (LONG)i);
    drain(pm.hab);

    EXPECT_EQ(send(LM_QUERYITEMCOUNT), 5);
    EXPECT_EQ(snapshot().items, texts);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(text(i), texts[i]);
    Screen screen;
    int left = contentLeft();
    for (int r = 0; r < 5; ++r) {
        int last = screen.lastDark(left, left + 390, rowTop(r), rowTop(r) + kRow);
        double expected = left + 3 + pm::look::textWidth(pm::ctl::text::shown(texts[r]));
        EXPECT_NEAR(last, expected, 2.5) << "row " << r;
        EXPECT_NEAR(screen.firstDark(left, left + 390, rowTop(r), rowTop(r) + kRow), left + 3, 1) << "row " << r;
    }
    EXPECT_FALSE(screen.anyDark(left, left + 390, rowTop(5), rowTop(11)));
    EXPECT_EQ(screen.at(left + 200, rowTop(1) + 8), rgbOf(pm::look::kWindow));
    EXPECT_TRUE(notifications.empty());
}

// Where LM_INSERTITEM puts an item, what it returns, and how the
// selection follows the items it was on.
TEST_F(ListBoxTest, InsertPositionsAndErrors) {
    make(LS_NOADJUSTPOS);
    struct Step {
        const char *text;
        SHORT where;
        LONG returned;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"delta", LIT_END, 0, {"delta"}},
        {"alpha", 0, 0, {"alpha", "delta"}},
        {"Charlie", LIT_SORTASCENDING, 1, {"alpha", "Charlie", "delta"}},
        {"echo", LIT_SORTASCENDING, 3, {"alpha", "Charlie", "delta", "echo"}},
        {"bravo", 1, 1, {"alpha", "bravo", "Charlie", "delta", "echo"}},
        {"nowhere", 9, LIT_ERROR, {"alpha", "bravo", "Charlie", "delta", "echo"}},
        {"zulu", LIT_END, 5, {"alpha", "bravo", "Charlie", "delta", "echo", "zulu"}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(insert(s.text, s.where), s.returned) << s.text;
        EXPECT_EQ(snapshot().items, s.after) << s.text;
    }
    EXPECT_EQ(send(LM_INSERTITEM, MPFROMSHORT(LIT_END), nullptr), LIT_ERROR);

    // The selection stays on its item while others come and go before it.
    EXPECT_EQ(send(LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE)), TRUE);
    EXPECT_EQ(text(selection()), "delta");
    insert("aardvark", 0);
    EXPECT_EQ(text(selection()), "delta");
    EXPECT_EQ(send(LM_DELETEITEM, MPFROMSHORT(0)), 6);  // what is left
    EXPECT_EQ(text(selection()), "delta");
    EXPECT_EQ(send(LM_DELETEITEM, MPFROMSHORT(3)), 5);
    EXPECT_EQ(selection(), LIT_NONE);
    EXPECT_EQ(send(LM_DELETEITEM, MPFROMSHORT(5)), LIT_ERROR);
    EXPECT_EQ(snapshot().items, (std::vector<std::string>{"alpha", "bravo", "Charlie", "echo", "zulu"}));
    EXPECT_EQ(send(LM_SETITEMTEXT, MPFROMSHORT(1), MPFROMP("beta")), TRUE);
    EXPECT_EQ(text(1), "beta");
    EXPECT_EQ(send(LM_DELETEALL), TRUE);
    EXPECT_EQ(send(LM_QUERYITEMCOUNT), 0);
    EXPECT_EQ(top(), LIT_NONE);
    drain(pm.hab);
    Screen screen;
    EXPECT_FALSE(screen.anyDark(contentLeft(), contentLeft() + 390, rowTop(0), rowTop(11)));
}

// LM_QUERYITEMTEXT copies at most the buffer's size less one and always
// ends with a zero; it writes nothing past the buffer.
TEST_F(ListBoxTest, QueryTextCutsToTheBuffer) {
    make(LS_NOADJUSTPOS);
    insert("Customers");
    struct Case {
        USHORT room;
        LONG returned;
        const char *text;
    };
    const Case cases[] = {{1, 0, ""},         {2, 1, "C"},          {4, 3, "Cus"},
                          {9, 8, "Customer"}, {10, 9, "Customers"}, {64, 9, "Customers"}};
    for (const Case &c : cases) {
        char buffer[80];
        std::fill(std::begin(buffer), std::end(buffer), 'X');
        EXPECT_EQ(send(LM_QUERYITEMTEXT, MPFROM2SHORT(0, c.room), buffer), c.returned) << c.room;
        EXPECT_STREQ(buffer, c.text) << c.room;
        EXPECT_EQ(buffer[c.room], 'X') << "written past a buffer of " << c.room;
    }
    EXPECT_EQ(send(LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(0)), 9);
    EXPECT_EQ(send(LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(1)), LIT_ERROR);
    char buffer[8] = "XXXXXXX";
    EXPECT_EQ(send(LM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof buffer), buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// LM_SEARCHSTRING: from after the start item round to it, either way,
// matching a substring, a prefix or the whole item, with or without case
// (lower-cased beyond ASCII too, items compared as they show: the Latin-1
// byte E9 is "\u00e9"); LSS_SELECT selects what it finds.
TEST_F(ListBoxTest, SearchStringFindsItemsAndGoesRound) {
    make(LS_NOADJUSTPOS);
    for (const char *t : {"Smith 1200", "Jones 3400", "smithers", "Caf\xC3\xA9 \xCE\xA3", "caf\xE9", "Smith"})
        insert(t);
    const USHORT sub = LSS_SUBSTRING, back = LSS_BACKWARD, cs = LSS_CASESENSITIVE;
    struct Case {
        const char *text;
        USHORT flags;
        SHORT start;
        LONG found;
    };
    const Case cases[] = {
        {"smith", sub, LIT_FIRST, 0},
        {"smith", sub, 0, 2},
        {"smith", sub, 5, 0},  // round the end
        {"smith", sub, 2, 5},
        {"smith", sub | back, 2, 0},
        {"smith", sub | back, 0, 5},  // round the start
        {"smith", sub | back, LIT_FIRST, 5},
        {"smith", sub | cs, LIT_FIRST, 2},
        {"SMITH", 0, LIT_FIRST, 5},  // the whole item
        {"smi", LSS_PREFIX, 0, 2},
        {"ers", LSS_PREFIX, LIT_FIRST, LIT_NONE},
        {"CAF\xC3\x89 \xCF\x83", sub, LIT_FIRST, 3},
        {"CAF\xC3\x89", sub, 3, 4},  // a Latin-1 byte as its character
        {"Caf\xC3\xA9 \xCE\xA3", sub | cs, LIT_FIRST, 3},
        {"Caf\xC3\xA9 \xCF\x83", sub | cs, LIT_FIRST, LIT_NONE},
        {"zzz", sub, LIT_FIRST, LIT_NONE},
        {"", sub, 1, 2},               // the empty text is in every item
        {"smith", sub, 6, LIT_ERROR},  // no such item
    };
    for (const Case &c : cases)
        EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(c.flags, c.start), (MPARAM)c.text), c.found)
            << c.text << " flags " << c.flags << " from " << c.start;
    EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(sub, LIT_FIRST), nullptr), LIT_ERROR);
    EXPECT_EQ(pmtest::lastError(), PMERR_INVALID_PARAMETER);

    // From the selection (LIT_CURSOR), selecting what it finds.
    EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(sub | LSS_SELECT, LIT_CURSOR), (MPARAM) "smith"), 0);
    EXPECT_EQ(selection(), 0);
    EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(sub | LSS_SELECT, LIT_CURSOR), (MPARAM) "smith"), 2);
    EXPECT_EQ(selection(), 2);
    EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(sub | LSS_SELECT | back, LIT_CURSOR), (MPARAM) "smith"), 0);
    EXPECT_EQ(selection(), 0);
    EXPECT_EQ(send(LM_SEARCHSTRING, MPFROM2SHORT(sub, LIT_CURSOR), (MPARAM) "smith"), 2);
    EXPECT_EQ(selection(), 0);
}

// The face's row height and character width, for sizing a window to its
// items: a fixed-pitch row of n characters is n widths wide.
TEST_F(ListBoxTest, ReportsItsRowHeightAndCharacterWidth) {
    make(LS_NOADJUSTPOS | LS_FIXEDPITCH);
    EXPECT_EQ(send(LM_QUERYITEMHEIGHT), kRow);
    const LONG cx = send(LM_QUERYCHARWIDTH);
    EXPECT_EQ(cx, (LONG)std::ceil(pm::ctl::text::width("W", pm::ctl::text::Font::FixedPitch)));
    EXPECT_GE(cx * 10, (LONG)pm::ctl::text::width("WWWWWWWWWW", pm::ctl::text::Font::FixedPitch));
}

// A line of 500 characters is kept whole and reached with the horizontal
// scroll bar: dragging its thumb to the far end scrolls the line until its
// last characters (four full blocks) stand at the right edge.
TEST_F(ListBoxTest, LongLineReachableWithTheHorizontalScrollBar) {
    make(LS_NOADJUSTPOS | LS_HORZSCROLL);
    std::string blocks;
    for (int i = 0; i < 4; ++i) blocks += "\u2588";
    std::string longLine = std::string(496, ' ') + blocks;  // 500 characters
    insert("short");
    insert(longLine);
    drain(pm.hab);
    EXPECT_EQ(text(1).size(), longLine.size());
    EXPECT_EQ(snapshot().items[1], longLine);

    Place b = box();
    const int left = contentLeft(), right = b.x + b.cx - 1;  // no vertical bar: two items fit
    const int barY = b.y + b.cy - 1 - 14;                    // the horizontal bar's top
    {
        Snapshot s = snapshot();
        ASSERT_TRUE(s.horzBar);
        EXPECT_FALSE(s.vertBar);
        EXPECT_EQ(s.xScroll, 0);
        EXPECT_GT(s.xScrollMax, 1500);
        Screen screen;
        EXPECT_FALSE(screen.anyDark(left, right, rowTop(1), rowTop(2)));  // blanks only
        EXPECT_TRUE(screen.anyDark(left, right, rowTop(0), rowTop(1)));
    }
    // The thumb starts right after the left arrow.
    int thumbX = left + 14 + 3, y = barY + 7;
    pointerMove(thumbX, y);
    buttonDown(thumbX, y);
    drain(pm.hab);  // the press takes the capture before the pointer leaves
    pointerMove(thumbX + 200, y);
    pointerMove(right + 300, y);  // past the end: the capture follows
    buttonUp(right + 300, y);
    drain(pm.hab);

    Snapshot s = snapshot();
    EXPECT_EQ(s.xScroll, s.xScrollMax);
    Screen screen;
    int blocksWidth = (int)pm::look::textWidth(pm::ctl::text::shown(blocks));
    int end = screen.lastDark(left, right, rowTop(1), rowTop(2));
    EXPECT_NEAR(end, right - 1 - 3, 2);  // the line ends kPad short of the edge
    EXPECT_EQ(screen.at(end - blocksWidth / 2, rowTop(1) + kRow / 2), (Rgb{0, 0, 0}));
    EXPECT_FALSE(screen.anyDark(left, right, rowTop(0), rowTop(1)));  // "short" scrolled away
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

// 100,000 items: all there, the End key shows the last ones with the last
// at the bottom row, and only whole rows count: the top index is the count
// less the rows that fit.
TEST_F(ListBoxTest, HundredThousandItems) {
    make(LS_NOADJUSTPOS);
    constexpr LONG kCount = 100000;
    char line[32];
    for (LONG i = 0; i < kCount; ++i) {
        std::snprintf(line, sizeof line, "Line %06d", (int)i);
        ASSERT_EQ(insert(line), i);
    }
    EXPECT_EQ(send(LM_QUERYITEMCOUNT), kCount);
    click(contentLeft() + 10, rowTop(0) + 8);
    drain(pm.hab);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), lb);
    key(VK_END);
    drain(pm.hab);

    const LONG rows = (200 - 2) / kRow;  // whole rows inside the border
    EXPECT_EQ(top(), kCount - rows);
    EXPECT_EQ(selection(), kCount - 1);
    Snapshot s = snapshot();
    EXPECT_EQ(s.items.size(), (size_t)kCount);
    EXPECT_EQ(s.items.back(), "Line 099999");
    EXPECT_EQ(s.visibleLines, rows);
    EXPECT_EQ(text(65535), "Line 065535");  // as far as the SHORT-packed query reaches
    Screen screen;
    EXPECT_EQ(screen.at(contentLeft() + 300, rowTop(rows - 1) + 2), rgbOf(pm::look::kHighlight));
    EXPECT_EQ(screen.at(contentLeft() + 300, rowTop(rows - 2) + 2), rgbOf(pm::look::kWindow));
    key(VK_HOME);
    drain(pm.hab);
    EXPECT_EQ(top(), 0);
    EXPECT_EQ(selection(), 0);
}

// Tabs, control characters and bytes that are not UTF-8 are drawn as
// blanks and stand-ins: nothing breaks the drawing of the rows after them,
// and the texts come back byte for byte.
TEST_F(ListBoxTest, AwkwardCharactersDrawHarmlessly) {
    make(LS_NOADJUSTPOS | LS_HORZSCROLL);
    const std::vector<std::string> texts = {"\tX",
                                            "bell\x07 and del\x7f",
                                            "cut \xe2\x82",
                                            "\xff\xfe not UTF-8",
                                            "\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac",
                                            "after them all"};
    for (const std::string &t : texts) insert(t);
    drain(pm.hab);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(text(i), texts[i]);
    EXPECT_EQ(snapshot().items, texts);
    Screen screen;
    int left = contentLeft();
    for (int r = 0; r < (int)texts.size(); ++r)
        EXPECT_TRUE(screen.anyDark(left, left + 390, rowTop(r), rowTop(r) + kRow)) << "row " << r;
    // The tab moves X to the first tab stop, eight digits in.
    int tabStop = left + 3 + (int)(8 * pm::look::textWidth(pm::ctl::text::shown("0")));
    EXPECT_GE(screen.firstDark(left, left + 390, rowTop(0), rowTop(1)), tabStop);
    EXPECT_LE(screen.firstDark(left, left + 390, rowTop(0), rowTop(1)), tabStop + 2);
    // The last row is drawn like any plain one.
    EXPECT_NEAR(screen.lastDark(left, left + 390, rowTop(5), rowTop(6)),
                left + 3 + pm::look::textWidth(pm::ctl::text::shown(texts[5])), 2.5);
}

// Without LS_NOADJUSTPOS the list box gives back the part of a row at its
// bottom and keeps its top edge; with it, it keeps the size it was given.
TEST_F(ListBoxTest, HeightAdjustsToWholeRowsUnlessNoAdjustPos) {
    struct Case {
        ULONG style;
        LONG cy, y;  // PM: the bottom edge moves up
    };
    const Case cases[] = {{0, 2 + 12 * kRow, 200 - (2 + 12 * kRow)}, {LS_NOADJUSTPOS, 200, 0}};
    for (const Case &c : cases) {
        make(c.style);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(lb, &swp));
        EXPECT_EQ(swp.cy, c.cy) << std::hex << c.style;
        EXPECT_EQ(swp.y, c.y) << std::hex << c.style;
        EXPECT_EQ(swp.y + swp.cy, 200);
        WinDestroyWindow(owner);
        owner = 0;
    }
}

// A list that scrolls already, as a long table fills it: the thumb shrinks
// on the screen as lines come in below the last row shown, a line put
// among the rows shown appears at once, and a line wider than all others
// brings the horizontal bar.
TEST_F(ListBoxTest, AListThatScrollsShowsWhatItsNewLinesChange) {
    make(LS_NOADJUSTPOS | LS_HORZSCROLL);
    Place b = box();
    const int barX = b.x + b.cx - 1 - 14 + 7, trackTop = b.y + 1 + 14, trackEnd = b.y + b.cy - 1 - 14;
    auto thumbPixels = [&] {
        Screen screen;
        int n = 0;
        for (int y = trackTop; y < trackEnd; ++y) n += screen.at(barX, y) == rgbOf(pm::look::kScrollThumb);
        return n;
    };
    for (int i = 0; i < 20; ++i) insert("Line " + std::to_string(i));
    drain(pm.hab);
    ASSERT_TRUE(snapshot().vertBar);
    const int thumbAt20 = thumbPixels();
    EXPECT_GT(thumbAt20, 60);

    for (int i = 20; i < 200; ++i) insert("Line " + std::to_string(i));
    drain(pm.hab);
    const int thumbAt200 = thumbPixels();
    EXPECT_LT(thumbAt200, thumbAt20 / 4);
    EXPECT_GT(thumbAt200, 0);

    const int left = contentLeft(), right = left + 300;
    const std::string wide = "WWWWWWWWWWWWWWWWWWWW";
    {
        Screen screen;
        EXPECT_LT(screen.lastDark(left, right, rowTop(1), rowTop(2)),
                  left + 3 + pm::look::textWidth(pm::ctl::text::shown(wide)) - 20);
    }
    EXPECT_EQ(insert(wide, 1), 1);
    drain(pm.hab);
    {
        Screen screen;
        EXPECT_NEAR(screen.lastDark(left, right, rowTop(1), rowTop(2)),
                    left + 3 + pm::look::textWidth(pm::ctl::text::shown(wide)), 2.5);
        EXPECT_NEAR(screen.lastDark(left, right, rowTop(2), rowTop(3)),
                    left + 3 + pm::look::textWidth(pm::ctl::text::shown("Line 1")), 2.5);  // moved down a row
    }

    EXPECT_FALSE(snapshot().horzBar);
    insert(std::string(300, 'm'));
    drain(pm.hab);
    EXPECT_TRUE(snapshot().horzBar);
    Screen screen;
    EXPECT_EQ(screen.at(left + 100, b.y + b.cy - 1 - 7), rgbOf(pm::look::kScrollTrack));
}

// Items inserted anywhere, replaced and deleted many times over keep
// exactly their texts, also after the list has packed away what the old
// texts left behind: empty ones, short ones and one too long to share its
// memory with others. The horizontal bar follows the widest line left.
TEST_F(ListBoxTest, TextsSurviveManyReplacementsAndDeletions) {
    make(LS_NOADJUSTPOS | LS_HORZSCROLL);
    std::vector<std::string> model;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto textOf = [&](int i) {
        switch (next(4)) {
        case 0:
            return std::string();
        case 1:
            return "row " + std::to_string(i);
        default:
            return std::string(40 + next(200), (char)('a' + next(26))) + std::to_string(i);
        }
    };
    for (int i = 0; i < 3000; ++i) {
        std::string t = textOf(i);
        LONG at = (LONG)next((unsigned)model.size() + 1);
        ASSERT_EQ(insert(t, (SHORT)at), at);
        model.insert(model.begin() + at, t);
    }
    const std::string huge(100000, 'H');
    ASSERT_EQ(insert(huge, 1500), 1500);
    model.insert(model.begin() + 1500, huge);
    ASSERT_EQ(snapshot().items, model);
    EXPECT_TRUE(snapshot().horzBar);

    for (int round = 0; round < 4; ++round)
        for (size_t i = 0; i < model.size(); ++i) {
            if (model[i] == huge) continue;
            model[i] = textOf((int)i + round);
            ASSERT_EQ(send(LM_SETITEMTEXT, MPFROMSHORT(i), MPFROMP(model[i].c_str())), TRUE);
        }
    EXPECT_EQ(snapshot().items, model);
    for (int i = 0; i < 2000; ++i) {
        LONG at = (LONG)next((unsigned)model.size());
        if (model[at] == huge) continue;
        ASSERT_EQ(send(LM_DELETEITEM, MPFROMSHORT(at)), (LONG)model.size() - 1);
        model.erase(model.begin() + at);
    }
    EXPECT_EQ(snapshot().items, model);
    for (size_t i = 0; i < model.size(); i += 97) EXPECT_EQ(text((LONG)i), model[i].substr(0, 599));

    auto at = std::find(model.begin(), model.end(), huge) - model.begin();
    EXPECT_EQ(send(LM_DELETEITEM, MPFROMSHORT(at)), (LONG)model.size() - 1);
    model.erase(model.begin() + at);
    EXPECT_EQ(snapshot().items, model);
    EXPECT_TRUE(snapshot().horzBar);  // lines of some 240 characters are still there
    while (!model.empty()) {
        send(LM_DELETEITEM, MPFROMSHORT(0));
        model.erase(model.begin());
        if (model.size() == 1000) {
            EXPECT_EQ(snapshot().items, model);
        }
    }
    EXPECT_EQ(send(LM_QUERYITEMCOUNT), 0);
    EXPECT_FALSE(snapshot().horzBar);
    EXPECT_EQ(insert("again"), 0);
    EXPECT_EQ(snapshot().items, (std::vector<std::string>{"again"}));
}

// Another thread asks for snapshots while the owner thread fills the list,
// looking at its queue after each item: every snapshot, taken on the
// owner thread between two messages, is a prefix of the final list.
TEST_F(ListBoxTest, SnapshotsFromAnotherThreadSeeWholeItems) {
    make(LS_NOADJUSTPOS);
    constexpr int kCount = 5000;
    std::atomic<bool> done{false}, finished{false};
    std::vector<size_t> sizes;
    bool prefixes = true;
    std::thread reader([&] {
        while (!done.load() || sizes.empty()) {
            std::optional<Snapshot> s = pm::ctl::listbox::snapshot(lb);
            if (!s) break;
            sizes.push_back(s->items.size());
            for (size_t i = 0; i < s->items.size(); ++i)
                if (s->items[i] != "item " + std::to_string(i)) prefixes = false;
        }
        finished = true;
    });
    for (int i = 0; i < kCount; ++i) {
        insert("item " + std::to_string(i));
        drain(pm.hab);
    }
    done = true;
    // The reader's last question waits for this thread's loop.
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
        drain(pm.hab);
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_FALSE(sizes.empty());
    EXPECT_TRUE(prefixes);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    EXPECT_EQ(snapshot().items.size(), (size_t)kCount);
    EXPECT_FALSE(pm::ctl::listbox::snapshot(owner).has_value());  // not a list box
}

// The owner thread makes list boxes one after another and destroys each
// while another thread keeps reading it: the reader sees each box's own
// items while it lives and nothing once it is being destroyed, never a
// box that is gone (a reader keeps the box it found last at hand). The
// owner answers the reader's questions in its loop while it waits for the
// reader, which posts it a WM_NULL after each step.
TEST_F(ListBoxTest, AReaderOnAnotherThreadNeverSeesADestroyedBox) {
    make(LS_NOADJUSTPOS);
    struct Round {
        int k = -1;
        HWND hwnd = 0;
        bool alive = false, seen = false, checkedGone = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    Round round;
    bool finished = false;
    std::vector<std::string> faults;  // what the reader saw that it must not
    auto label = [](int k) { return "box " + std::to_string(k); };
    std::thread reader([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                return finished || (round.alive && !round.seen) || (!round.alive && round.hwnd && !round.checkedGone);
            });
            if (finished) return;
            const Round now = round;
            lock.unlock();
            auto check = [&](const std::optional<Snapshot> &s) {
                if (!s) return false;
                if (s->total != (size_t)now.k + 1 ||
                    std::any_of(s->items.begin(), s->items.end(),
                                [&](const std::string &t) { return t != label(now.k); }))
                    faults.push_back(label(now.k) + " read as another box");
                return true;
            };
            if (now.alive) {
                if (!check(pm::ctl::listbox::snapshot(now.hwnd))) faults.push_back(label(now.k) + " missing");
                lock.lock();
                round.seen = true;
                lock.unlock();
                WinPostMsg(owner, WM_NULL, nullptr, nullptr);
                // Read on while the owner destroys it: live until gone, then
                // gone for good.
                auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
                while (check(pm::ctl::listbox::snapshot(now.hwnd)))
                    if (std::chrono::steady_clock::now() > deadline) {
                        faults.push_back(label(now.k) + " never went");
                        break;
                    }
            } else {
                if (pm::ctl::listbox::snapshot(now.hwnd))
                    faults.push_back(label(now.k) + " read after it was destroyed");
                lock.lock();
                round.checkedGone = true;
                lock.unlock();
                WinPostMsg(owner, WM_NULL, nullptr, nullptr);
            }
            lock.lock();
        }
    });
    // Runs this thread's loop until done() holds, bounded.
    auto awaitReader = [&](std::unique_lock<std::mutex> &lock, auto done) {
        auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            lock.unlock();
            QMSG qmsg;
            if (WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(pm.hab, &qmsg);
            lock.lock();
        }
        return true;
    };
    constexpr int kRounds = 40;
    for (int k = 0; k < kRounds; ++k) {
        HWND box = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 200, 100, owner, HWND_TOP,
                                   100 + k, nullptr, nullptr);
        ASSERT_NE(box, NULLHANDLE);
        for (int i = 0; i <= k; ++i) WinSendMsg(box, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(label(k).c_str()));
        std::unique_lock lock(mutex);
        round = Round{k, box, true};
        changed.notify_all();
        ASSERT_TRUE(awaitReader(lock, [&] { return round.seen; }));
        lock.unlock();
        ASSERT_TRUE(WinDestroyWindow(box));
        EXPECT_EQ(WinSendMsg(box, LM_QUERYITEMCOUNT, nullptr, nullptr), nullptr);
        lock.lock();
        round.alive = false;
        changed.notify_all();
        ASSERT_TRUE(awaitReader(lock, [&] { return round.checkedGone; }));
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    reader.join();
    EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace
