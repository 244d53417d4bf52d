// A list box filled line after line at its end, the way a table viewer
// reads a long file: whatever comes next (a question, a scroll, a key, a
// paint, a reader on another thread) finds every line in full, exactly as
// in a list box that was asked something after each line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "bounds.h"
#include "listbox_fixture.h"

using namespace lboxtest;
using namespace pmtest;

namespace {

using pm::ctl::listbox::Snapshot;

constexpr LONG kRows = 60;  // "Row 0" to "Row 59", then one wider than the list

class ListBoxFill : public ListBoxTest {
protected:
    // A list box with room for 11 whole rows once the horizontal bar shows,
    // its owner hidden or shown, focused (the keys go to it); filled
    // without a pause, or with a question after each line.
    void fill(bool ownerShown, bool askAfterEachLine) {
        make(LS_NOADJUSTPOS | LS_HORZSCROLL);
        if (!ownerShown) WinShowWindow(owner, FALSE);
        WinSetFocus(HWND_DESKTOP, lb);
        drain(pm.hab);
        for (LONG i = 0; i <= kRows; ++i) {
            std::string line = i < kRows ? "Row " + std::to_string(i) : std::string(300, 'm');
            ASSERT_EQ(insert(line), i);
            if (askAfterEachLine) {
                ASSERT_EQ(top(), 0);
            }
        }
    }
    void done() {
        WinDestroyWindow(owner);
        owner = 0;
        drain(pm.hab);
    }
    // The list box's pixels, row by row.
    std::vector<Rgb> pixels() {
        Screen screen;
        Place b = box();
        std::vector<Rgb> out;
        for (int y = b.y; y < b.y + b.cy; ++y)
            for (int x = b.x; x < b.x + b.cx; ++x) out.push_back(screen.at(x, y));
        return out;
    }
};

// Each point at which a caller or the user can look, right after the last
// line came in, with the owner hidden (as a viewer fills) and shown: what
// it sees is what it sees in a list box asked something after every line,
// and that is the whole list (61 lines, the last wider than the box, so 11
// rows fit and the last top index is 50).
TEST_F(ListBoxFill, EveryLookAfterARunOfAppendsSeesItWhole) {
    const LONG lastTop = kRows + 1 - (200 - 2 - 14) / kRow;
    struct Look {
        const char *name;
        bool needsShown;  // keys go only to a window on the screen
        std::function<std::vector<long>()> look;
        std::vector<long> expected;  // what the first values must be
    };
    const std::vector<Look> looks = {
        {"LM_QUERYITEMCOUNT", false, [this] { return std::vector<long>{send(LM_QUERYITEMCOUNT)}; }, {kRows + 1}},
        {"LM_SETTOPINDEX to the last line, LM_QUERYTOPINDEX",
         false,
         [this] {
             send(LM_SETTOPINDEX, MPFROMLONG(kRows));
             return std::vector<long>{top()};
         },
         {lastTop}},
        {"LM_SELECTITEM of the last line scrolls it into view",
         false,
         [this] {
             send(LM_SELECTITEM, MPFROMLONG(kRows), MPFROMLONG(TRUE));
             return std::vector<long>{selection(), top()};
         },
         {kRows, lastTop}},
        {"the snapshot's bars and ranges",
         false,
         [this] {
             Snapshot s = snapshot();
             return std::vector<long>{(long)s.total,  s.vertBar,          s.horzBar,
                                      s.visibleLines, s.xScrollMax > 300, s.xScrollMax};
         },
         {kRows + 1, true, true, kRows + 1 - lastTop, true}},
        {"the snapshot from another thread",
         false,
         [this] {
             std::optional<Snapshot> s;
             std::atomic<bool> answered{false};
             std::thread reader([&, this] {
                 s = pm::ctl::listbox::snapshot(this->lb);
                 answered = true;
             });
             // This thread answers the reader when it looks at its queue;
             // the filter lets no paint through, which would settle the
             // list on its own.
             auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
             while (!answered.load() && std::chrono::steady_clock::now() < deadline) {
                 QMSG qmsg;
                 WinPeekMsg(pm.hab, &qmsg, NULLHANDLE, WM_USER + 7, WM_USER + 7, PM_NOREMOVE);
                 std::this_thread::yield();
             }
             reader.join();
             if (!s) return std::vector<long>{};
             return std::vector<long>{(long)s->total,  s->vertBar,          s->horzBar,
                                      s->visibleLines, s->xScrollMax > 300, s->xScrollMax};
         },
         {kRows + 1, true, true, kRows + 1 - lastTop, true}},
        {"the horizontal bar scrolled to its end",
         false,
         [this] {
             WinSendMsg(lb, WM_HSCROLL, nullptr, MPFROM2SHORT(32000, SB_SLIDERPOSITION));
             Snapshot s = snapshot();
             return std::vector<long>{s.xScroll == s.xScrollMax, s.xScroll > 300, s.xScroll};
         },
         {true, true}},
        {"WinQueryUpdateRect of the list box",
         false,
         [this] {
             RECTL r{};
             BOOL any = WinQueryUpdateRect(lb, &r);
             return std::vector<long>{any, r.xLeft, r.yBottom, r.xRight, r.yTop};
         },
         {}},
        {"End, then Up",
         true,
         [this] {
             key(VK_END);
             drain(pm.hab);
             std::vector<long> seen{selection(), top()};
             key(VK_UP);
             drain(pm.hab);
             seen.push_back(selection());
             return seen;
         },
         {kRows, lastTop, kRows - 1}},
    };
    for (const Look &look : looks)
        for (bool shown : {true, false}) {
            if (look.needsShown && !shown) continue;
            SCOPED_TRACE(std::string(look.name) + (shown ? ", owner shown" : ", owner hidden"));
            fill(shown, true);
            const std::vector<long> stepByStep = look.look();
            done();
            fill(shown, false);
            const std::vector<long> atOnce = look.look();
            done();
            EXPECT_EQ(atOnce, stepByStep);
            const size_t n = std::min(atOnce.size(), look.expected.size());
            EXPECT_EQ(std::vector<long>(atOnce.begin(), atOnce.begin() + (ptrdiff_t)n), look.expected);
        }
}

// What the screen shows once the run is over: the same pixels as a list
// box asked after each line, with the owner shown all along or shown only
// after the lines are in (the viewer's way): the rows, the thumb of a
// list of 61 lines and the horizontal bar.
TEST_F(ListBoxFill, PaintedAfterARunOfAppendsAsIfLineByLine) {
    for (bool shownAllAlong : {true, false}) {
        SCOPED_TRACE(shownAllAlong ? "owner shown all along" : "owner shown after the lines");
        std::vector<Rgb> seen[2];
        for (bool askAfterEachLine : {true, false}) {
            fill(shownAllAlong, askAfterEachLine);
            if (!shownAllAlong) WinShowWindow(owner, TRUE);
            drain(pm.hab);
            seen[askAfterEachLine] = pixels();
            Place b = box();
            Screen screen;
            // A row of text at the top, the horizontal bar's track at the
            // bottom, the vertical thumb near the top of its track.
            EXPECT_TRUE(screen.anyDark(b.x + 1, b.x + 200, b.y + 1, b.y + 1 + kRow));
            EXPECT_EQ(screen.at(b.x + 100, b.y + b.cy - 1 - 7), rgbOf(pm::look::kScrollTrack));
            EXPECT_EQ(screen.at(b.x + b.cx - 1 - 7, b.y + 1 + 14 + 2), rgbOf(pm::look::kScrollThumb));
            EXPECT_NE(screen.at(b.x + b.cx - 1 - 7, b.y + b.cy - 1 - 14 - 14 - 3), rgbOf(pm::look::kScrollThumb));
            done();
        }
        EXPECT_TRUE(seen[0] == seen[1]);
    }
}

// An owner that destroys the list box when it tells of a selection: the
// list box's procedure is still running then, and the list box's data
// outlives neither the message nor the window; the handle then names
// nothing, and a new list box works as usual.
TEST_F(ListBoxTest, DestroyedByItsOwnerWhileItTellsOfASelection) {
    bool destroyOnSelect = true;
    Behaviour destroyer{"Destroyer", [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                            if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == LN_SELECT && destroyOnSelect) {
                                destroyOnSelect = false;
                                WinDestroyWindow(HWNDFROMMP(mp2));
                            }
                            return std::nullopt;
                        }};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HWND frame = createRecorder(destroyer, HWND_DESKTOP);
        WinSetWindowPos(frame, HWND_TOP, 100, 100, 400, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER);
        HWND box = WinCreateWindow(frame, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 400, 200, frame, HWND_TOP,
                                   FID_CLIENT, nullptr, nullptr);
        for (int i = 0; i < 30; ++i)
            WinSendMsg(box, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(("Row " + std::to_string(i)).c_str()));
        WinSendMsg(box, LM_SELECTITEM, MPFROMSHORT(3), MPFROMLONG(TRUE));
        drain(pm.hab);
        if (round == 0) {
            EXPECT_FALSE(WinIsWindow(pm.hab, box));
            EXPECT_EQ(LONGFROMMR(WinSendMsg(box, LM_QUERYITEMCOUNT, nullptr, nullptr)), 0u);
            EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HWND);
        } else {
            EXPECT_EQ(LONGFROMMR(WinSendMsg(box, LM_QUERYITEMCOUNT, nullptr, nullptr)), 30u);
            EXPECT_EQ(LONGFROMMR(WinSendMsg(box, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), nullptr)), 3u);
        }
        WinDestroyWindow(frame);
        drain(pm.hab);
    }
}

}  // namespace
