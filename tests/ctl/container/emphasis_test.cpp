// Emphasis: each kind drawn in its own way on the screen, and the records
// that have it reported in container order.
#include "cnr_fixture.h"

using namespace cnrtest;

namespace {

// What the screen shows around one record.
struct Looks {
    bool highlighted;  // the highlight colour behind text and icon
    bool dotted;       // a dotted frame just around the record
    bool outlined;     // a dashed outline with round corners further out
    bool hatched;      // lines over the icon
    bool operator==(const Looks &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Looks &l) {
    return os << "{highlighted " << l.highlighted << ", dotted " << l.dotted << ", outlined " << l.outlined
              << ", hatched " << l.hatched << "}";
}

// Reads the looks of a record whose icon and text lie in icon and text.
Looks looksOf(const Screen &s, const ScreenBox &icon, const ScreenBox &text) {
    Rgb highlight = rgbOf(pm::look::kHighlight);
    ScreenBox whole{std::min(icon.x, text.x), icon.y, std::max(icon.cx, text.cx), text.y + text.cy - icon.y};
    auto fractionDark = [&](int x, int y, int length) { return (double)s.darkIn(x, y, length, 1) / length; };
    Looks l;
    l.highlighted = s.countIn(icon.x, icon.y, icon.cx, icon.cy, highlight) > icon.cx * icon.cy / 3 &&
                    s.countIn(text.x, text.y, text.cx, text.cy, highlight) > text.cx * text.cy / 3;
    // The frame's top edge: every other pixel.
    double dots = fractionDark(whole.x - 2, whole.y - 2, whole.cx + 4);
    l.dotted = dots > 0.35 && dots < 0.65;
    // The outline's top edge: dashes, and no pixel in the very corner.
    double dashes = fractionDark(whole.x, whole.y - 4, whole.cx);
    l.outlined = dashes > 0.45 && dashes < 0.75 && !s.at(whole.x - 4, whole.y - 4).dark();
    // Inside the icon's frame: lines darker than the highlight (which adds
    // up to 344) that may lie behind them.
    auto line = [](Rgb c) { return c.r + c.g + c.b < 300; };
    l.hatched = s.countIn(icon.x + 4, icon.y + 4, icon.cx - 8, icon.cy - 8, line) > (icon.cx - 8) * (icon.cy - 8) / 8;
    return l;
}

}  // namespace

// One record for each emphasis (and one with none, one with all): each
// looks as its emphasis says, and no other way.
TEST_F(CnrTest, EachEmphasisIsDrawnDistinctly) {
    struct Case {
        ULONG flags;
        Looks looks;
    } cases[] = {
        {0, {false, false, false, false}},           {CRA_SELECTED, {true, false, false, false}},
        {CRA_CURSORED, {false, true, false, false}}, {CRA_SOURCE, {false, false, true, false}},
        {CRA_INUSE, {false, false, false, true}},    {CRA_SELECTED | CRA_SOURCE | CRA_INUSE, {true, false, true, true}},
    };
    std::vector<PRECORDCORE> recs = addMany(std::size(cases), "dbase_1:Table");
    WinSetFocus(HWND_DESKTOP, hwndCnr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].flags) {
            ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, recs[i], MPFROM2SHORT(TRUE, cases[i].flags)));
        }
    }
    pump();
    Screen screen;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(looksOf(screen, boxOf(recs[i], CMA_ICON), boxOf(recs[i], CMA_TEXT)), cases[i].looks)
            << "record " << i << " with emphasis 0x" << std::hex << cases[i].flags;

    // The record's own attributes say the same; the cursor is drawn only
    // while the container has the focus.
    EXPECT_EQ(recs[1]->flRecordAttr, CRA_SELECTED);
    EXPECT_EQ(recs[5]->flRecordAttr, CRA_SELECTED | CRA_SOURCE | CRA_INUSE);
    WinSetFocus(HWND_DESKTOP, hwndOwner);
    pump();
    Screen unfocused;
    EXPECT_FALSE(looksOf(unfocused, boxOf(recs[2], CMA_ICON), boxOf(recs[2], CMA_TEXT)).dotted);

    // Emphasis taken off is no longer drawn.
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, recs[5], MPFROM2SHORT(FALSE, CRA_SELECTED | CRA_SOURCE | CRA_INUSE));
    pump();
    Screen after;
    EXPECT_EQ(looksOf(after, boxOf(recs[5], CMA_ICON), boxOf(recs[5], CMA_TEXT)), (Looks{false, false, false, false}));
}

// CM_QUERYRECORDEMPHASIS walks the records that have an emphasis in
// container order, whatever order it was given in; there is one cursor.
TEST_F(CnrTest, EmphasisQueriesFollowContainerOrder) {
    std::vector<PRECORDCORE> r = addMany(8);
    auto set = [&](int i, ULONG flags, bool on = true) {
        ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, r[i], MPFROM2SHORT(on, flags)));
    };
    set(6, CRA_SELECTED);
    set(1, CRA_SELECTED);
    set(4, CRA_SELECTED | CRA_SOURCE);
    set(7, CRA_SOURCE);
    set(2, CRA_INUSE);
    set(3, CRA_CURSORED);
    set(5, CRA_CURSORED);
    set(6, CRA_SELECTED, false);
    struct Case {
        ULONG flag;
        std::vector<int> records;
    } cases[] = {
        {CRA_SELECTED, {1, 4}},           {CRA_SOURCE, {4, 7}}, {CRA_INUSE, {2}}, {CRA_CURSORED, {5}},
        {CRA_SELECTED | CRA_SOURCE, {4}},
    };
    for (const Case &c : cases) {
        std::vector<PRECORDCORE> expected;
        for (int i : c.records) expected.push_back(r[i]);
        EXPECT_EQ(walk(c.flag), expected) << "emphasis 0x" << std::hex << c.flag;
    }
    // From a given record on; nothing after the last.
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, r[1], MPFROMSHORT(CRA_SELECTED)), r[4]);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, r[4], MPFROMSHORT(CRA_SELECTED)), nullptr);
    auto snap = snapshot();
    EXPECT_TRUE(snap.records[4].selected && snap.records[4].source && !snap.records[4].inUse);
    EXPECT_TRUE(snap.records[2].inUse && snap.records[5].cursored && !snap.records[3].cursored);
}

// A part of the container repainted on its own shows exactly what painting
// the whole showed: every record that reaches into the part is drawn
// again, with its emphasis, whichever cells and rows the part crosses.
TEST_F(CnrTest, APartRepaintedShowsWhatTheWholeShowed) {
    std::vector<PRECORDCORE> recs = addMany(12, "dbase_1:Table");
    // In-use emphasis is left out: its diagonal hatch, drawn without
    // antialiasing, is rasterized a pixel apart where a clip's edge cuts it.
    const ULONG emphasis[] = {CRA_SOURCE, CRA_SELECTED | CRA_SOURCE, CRA_CURSORED, CRA_SELECTED};
    for (size_t i = 0; i < recs.size(); ++i)
        ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, recs[i], MPFROM2SHORT(TRUE, emphasis[i % 4])));
    WinSetFocus(HWND_DESKTOP, hwndCnr);
    // The screen of one paint of the whole (the emphasis above repainted
    // record by record).
    ASSERT_TRUE(WinInvalidateRect(hwndCnr, nullptr, FALSE));
    pump();
    ScreenBox first = boxOf(recs[0]), second = boxOf(recs[1]), last = boxOf(recs.back());
    ASSERT_EQ(first.y, second.y) << "the first two records share a row";
    ASSERT_GT(last.y, first.y) << "the records take more than one row";
    // Where the records are, with room for their emphasis.
    ScreenBox all{first.x - 10, first.y - 10, 0, last.y + last.cy + 10 - (first.y - 10)};
    for (PRECORDCORE r : recs) {
        ScreenBox b = boxOf(r);
        all.cx = std::max(all.cx, b.x + b.cx + 10 - all.x);
    }
    Screen whole;

    int between = (first.x + first.cx + second.x) / 2;  // between the first two records
    struct Part {
        const char *what;
        ScreenBox box;
    } parts[] = {
        {"one record's cell", {second.x - 4, second.y - 4, second.cx + 8, second.cy + 8}},
        {"a thin strip between two records", {between - 1, first.y - 6, 3, first.cy + 12}},
        {"the outline's edge of the second", {second.x - 6, second.y - 6, 4, 4}},
        {"across rows and columns", {all.midX() - 40, first.y + first.cy / 2, 80, last.y - first.y}},
        {"everything", all},
    };
    for (const Part &part : parts) {
        SCOPED_TRACE(part.what);
        POINTL a = toWindow(part.box.x, part.box.y + part.box.cy - 1),
               b = toWindow(part.box.x + part.box.cx - 1, part.box.y);
        RECTL rc{a.x, a.y, b.x + 1, b.y + 1};
        ASSERT_TRUE(WinInvalidateRect(hwndCnr, &rc, FALSE));
        pump();
        Screen after;
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = all.y; y < all.y + all.cy; ++y)
            for (int x = all.x; x < all.x + all.cx; ++x)
                if (!(after.at(x, y) == whole.at(x, y)) && differing++ == 0) firstX = x, firstY = y;
        EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << "): " << after.at(firstX, firstY)
                                << " where the whole showed " << whole.at(firstX, firstY) << "; part at (" << part.box.x
                                << ", " << part.box.y << ") " << part.box.cx << "x" << part.box.cy << ", records from ("
                                << first.x << ", " << first.y << ") to (" << last.x << ", " << last.y << ")";
    }
}

// Each change repaints all it changed on the screen, and only the parts it
// changed need repainting: after every step the container shows exactly
// what one paint of the whole shows. The steps repaint small parts (a
// cell, the title's band, the sides of the drop outline, a scroll bar,
// more separate records than a window keeps apart) or, where the records
// move, everything.
TEST_F(CnrTest, EachChangeShowsWhatAPaintOfTheWholeShows) {
    DRAGINFO info{};
    info.cbDraginfo = sizeof info;
    info.cbDragitem = sizeof(DRAGITEM);
    info.hwndSource = hwndOwner;
    info.cditem = 1;
    auto dragTo = [&](ULONG msg) {
        ScreenBox spot = emptySpot();
        info.xDrop = (SHORT)spot.x;
        info.yDrop = (SHORT)(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1 - spot.y);
        WinSendMsg(hwndCnr, msg, &info, nullptr);
    };
    auto title = [&](const char *text) {
        CNRINFO cnr{};
        cnr.cb = sizeof cnr;
        cnr.pszCnrTitle = (PSZ)text;
        ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETCNRINFO, &cnr, MPFROMLONG(CMA_CNRTITLE)));
    };
    int added = 0;
    auto addRecords = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(add("dbase_1:Table" + std::to_string(added++)));
    };
    auto selectInView = [&] {
        auto next = [&](PRECORDCORE rec) {
            return (PRECORDCORE)WinSendMsg(hwndCnr, CM_QUERYRECORD, rec,
                                           MPFROM2SHORT(rec ? CMA_NEXT : CMA_FIRST, CMA_ITEMORDER));
        };
        PRECORDCORE rec = next(nullptr);
        for (int i = 0; rec && i < 16; ++i, rec = next(rec))
            ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, rec, MPFROM2SHORT(TRUE, CRA_SELECTED)));
    };
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"the first record into the empty container", [&] { addRecords(1); }},
        {"a record beside it", [&] { addRecords(1); }},
        {"a new title", [&] { title("Open a table by double-clicking on it!"); }},
        {"the same title again", [&] { title("Open a table by double-clicking on it!"); }},
        {"a drag over empty space", [&] { dragTo(DM_DRAGOVER); }},
        {"the drag leaving", [&] { dragTo(DM_DRAGLEAVE); }},
        {"records until a scroll bar shows", [&] { addRecords(30); }},
        // One record at a time: some start a row (the scroll bar's thumb
        // shrinks), some do not.
        {"a record below the view", [&] { addRecords(1); }},
        {"another", [&] { addRecords(1); }},
        {"another", [&] { addRecords(1); }},
        {"another", [&] { addRecords(1); }},
        {"another", [&] { addRecords(1); }},
        {"a title while the scroll bar shows", [&] { title("Take a 'table' and drop it on the other window"); }},
        {"emphasis on the records in view, one by one", selectInView},
    };
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(hwndCnr, &swp));
    ScreenBox all{swp.x, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - (swp.y + swp.cy), swp.cx, swp.cy};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        pump();
        Screen changed;
        ASSERT_TRUE(WinInvalidateRect(hwndCnr, nullptr, FALSE));
        pump();
        Screen whole;
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = all.y; y < all.y + all.cy; ++y)
            for (int x = all.x; x < all.x + all.cx; ++x)
                if (!(changed.at(x, y) == whole.at(x, y)) && differing++ == 0) firstX = x, firstY = y;
        EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << "): " << changed.at(firstX, firstY)
                                << " where the whole shows " << whole.at(firstX, firstY);
    }
    EXPECT_EQ(walk(CRA_SELECTED).size(), 16u);
}
