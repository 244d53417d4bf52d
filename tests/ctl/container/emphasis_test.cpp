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
        {0, {false, false, false, false}},
        {CRA_SELECTED, {true, false, false, false}},
        {CRA_CURSORED, {false, true, false, false}},
        {CRA_SOURCE, {false, false, true, false}},
        {CRA_INUSE, {false, false, false, true}},
        {CRA_SELECTED | CRA_SOURCE | CRA_INUSE, {true, false, true, true}},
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
        {CRA_SELECTED, {1, 4}},
        {CRA_SOURCE, {4, 7}},
        {CRA_INUSE, {2}},
        {CRA_CURSORED, {5}},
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
