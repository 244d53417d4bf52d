// The user's hands: selection by pointer and keys, double-clicks and Enter,
// drag gestures, all entering where a display's input enters.
#include "cnr_fixture.h"

using namespace cnrtest;

namespace {

constexpr int kEmpty = -1;

struct Expect {
    std::set<int> selected;
    int cursored;
};

// The selection and cursor the container shows, as record indices.
Expect shown(const pm::ctl::ContainerSnapshot &snap) {
    Expect e{{}, -1};
    for (size_t i = 0; i < snap.records.size(); ++i) {
        if (snap.records[i].selected) e.selected.insert((int)i);
        if (snap.records[i].cursored) e.cursored = (int)i;
    }
    return e;
}

std::string describe(const Expect &e) {
    std::string s = "selected {";
    for (int i : e.selected) s += " " + std::to_string(i);
    return s + " }, cursored " + std::to_string(e.cursored);
}

}  // namespace

// Click, Ctrl+click, Shift+click and a click on empty space, one after the
// other, with the selection and cursor each leaves.
TEST_F(CnrTest, SelectionWithThePointer) {
    std::vector<PRECORDCORE> r = addMany(8);
    pump();
    WinSetFocus(HWND_DESKTOP, hwndOwner);
    struct Step {
        const char *what;
        int record;
        ULONG mods;
        Expect after;
    } steps[] = {
        {"click 1", 1, 0, {{1}, 1}},
        {"Ctrl+click 3", 3, KC_CTRL, {{1, 3}, 3}},
        {"Shift+click 5: from 3", 5, KC_SHIFT, {{3, 4, 5}, 5}},
        {"Ctrl+click 4 takes it out", 4, KC_CTRL, {{3, 5}, 4}},
        {"click 6", 6, 0, {{6}, 6}},
        {"Shift+click 2: from 6 back", 2, KC_SHIFT, {{2, 3, 4, 5, 6}, 2}},
        {"click on empty space", kEmpty, 0, {{}, 2}},
        {"click 7", 7, 0, {{7}, 7}},
    };
    for (const Step &s : steps) {
        auto snap = snapshot();
        ScreenBox at = s.record == kEmpty ? emptySpot()
                                          : ScreenBox{snap.records[s.record].x, snap.records[s.record].y,
                                                      snap.records[s.record].cx, snap.records[s.record].cy};
        click(at.midX(), at.midY(), s.mods);
        Expect now = shown(snapshot());
        EXPECT_EQ(describe(now), describe(s.after)) << s.what;
        std::set<PRECORDCORE> expected;
        for (int i : s.after.selected) expected.insert(r[i]);
        EXPECT_EQ(withEmphasis(CRA_SELECTED), expected) << s.what;
    }
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndCnr) << "a press gives the container the focus";
}

// Arrows move the cursor (Shift extends from the anchor, Ctrl leaves the
// selection), Space toggles, Home and End go to the ends, Enter notifies.
TEST_F(CnrTest, SelectionWithKeys) {
    std::vector<PRECORDCORE> r = addMany(8);
    pump();
    auto snap = snapshot();
    int columns = 0;
    while (columns < 8 && snap.records[columns].y == snap.records[0].y) ++columns;
    ASSERT_EQ(columns, 4) << "the table below counts on four columns";
    click(snap.records[0].x + 10, snap.records[0].y + 10);
    struct Step {
        const char *what;
        ULONG vk, mods;
        Expect after;
    } steps[] = {
        {"Right", VK_RIGHT, 0, {{1}, 1}},
        {"Down: a row further", VK_DOWN, 0, {{5}, 5}},
        {"Shift+Left", VK_LEFT, KC_SHIFT, {{4, 5}, 4}},
        {"Shift+Up: from 5", VK_UP, KC_SHIFT, {{0, 1, 2, 3, 4, 5}, 0}},
        {"Ctrl+Right moves the cursor alone", VK_RIGHT, KC_CTRL, {{0, 1, 2, 3, 4, 5}, 1}},
        {"Space takes it out", VK_SPACE, 0, {{0, 2, 3, 4, 5}, 1}},
        {"Space puts it back", VK_SPACE, 0, {{0, 1, 2, 3, 4, 5}, 1}},
        {"Up in the first row stays", VK_UP, 0, {{1}, 1}},
        {"End", VK_END, 0, {{7}, 7}},
        {"Right at the end stays", VK_RIGHT, 0, {{7}, 7}},
        {"Home", VK_HOME, 0, {{0}, 0}},
        {"Page Down: as far as a page goes", VK_PAGEDOWN, 0, {{7}, 7}},
        {"Shift+Page Up", VK_PAGEUP, KC_SHIFT, {{0, 1, 2, 3, 4, 5, 6, 7}, 0}},
    };
    for (const Step &s : steps) {
        key(s.vk, s.mods);
        EXPECT_EQ(describe(shown(snapshot())), describe(s.after)) << s.what;
    }
    EXPECT_TRUE(notes(CN_ENTER).empty());
    key(VK_ENTER);
    auto entered = notes(CN_ENTER);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].id, FID_CLIENT);
    EXPECT_EQ(entered[0].hwndCnr, hwndCnr);
    EXPECT_EQ(entered[0].rec, r[0]);
    EXPECT_EQ(entered[0].fKey, (ULONG)TRUE);
}

// A double-click reports CN_ENTER with the record under the pointer, or
// with none on empty space.
TEST_F(CnrTest, DoubleClickSendsEnter) {
    std::vector<PRECORDCORE> r = addMany(5);
    pump();
    auto snap = snapshot();
    doubleClick(snap.records[2].x + snap.records[2].cx / 2, snap.records[2].y + 10);
    ScreenBox empty = emptySpot();
    doubleClick(empty.x, empty.y);
    auto entered = notes(CN_ENTER);
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].rec, r[2]);
    EXPECT_EQ(entered[0].fKey, (ULONG)FALSE);
    EXPECT_EQ(entered[0].hwndCnr, hwndCnr);
    EXPECT_EQ(entered[0].id, FID_CLIENT);
    EXPECT_EQ(entered[1].rec, nullptr);
    EXPECT_EQ(entered[1].fKey, (ULONG)FALSE);
}

// Drag gestures: button 2 pressed and moved, button 1 moved beyond the
// threshold, on a record or on empty space; a small wobble is no drag.
TEST_F(CnrTest, DragGesturesStartDrags) {
    std::vector<PRECORDCORE> r = addMany(6);
    pump();
    struct Gesture {
        const char *what;
        int button;
        int record;
        int dx, dy;
        bool drags;
    } gestures[] = {
        {"button 2 on a record, moved a pixel", 2, 0, 1, 0, true},
        {"button 1 on a record, moved 6 pixels", 1, 1, 6, 0, true},
        {"button 1 on a record, a wobble of 3 and 2", 1, 2, 3, -2, false},
        {"button 1 upwards beyond the threshold", 1, 3, 0, -5, true},
        {"button 1 on empty space", 1, kEmpty, 0, 8, true},
    };
    for (const Gesture &g : gestures) {
        auto snap = snapshot();
        ScreenBox at = g.record == kEmpty ? emptySpot()
                                          : ScreenBox{snap.records[g.record].x, snap.records[g.record].y,
                                                      snap.records[g.record].cx, snap.records[g.record].cy};
        int x = at.midX(), y = at.midY();
        pointer(pm::disp::InputEvent::ButtonDown, x, y, g.button);
        pointer(pm::disp::InputEvent::PointerMove, x + g.dx, y + g.dy, g.button);
        pump();
        pointer(pm::disp::InputEvent::ButtonUp, x + g.dx, y + g.dy, g.button);
        pump();
        auto drags = notes(CN_INITDRAG);
        if (!g.drags) {
            EXPECT_TRUE(drags.empty()) << g.what;
            continue;
        }
        ASSERT_EQ(drags.size(), 1u) << g.what;
        POINTL pressed = toWindow(x, y);
        EXPECT_EQ(drags[0].rec, g.record == kEmpty ? nullptr : r[g.record]) << g.what;
        EXPECT_EQ(drags[0].hwndCnr, hwndCnr) << g.what;
        EXPECT_EQ(drags[0].id, FID_CLIENT) << g.what;
        EXPECT_EQ(drags[0].x, pressed.x) << g.what;
        EXPECT_EQ(drags[0].y, pressed.y) << g.what;
    }
}

// Dragging one of several selected records with button 1 leaves the whole
// selection in place while the owner starts the drag; releasing a plain
// click on it makes it the only one.
TEST_F(CnrTest, DraggingASelectedRecordKeepsTheSelection) {
    std::vector<PRECORDCORE> r = addMany(6);
    pump();
    auto snap = snapshot();
    auto mid = [&](int i) { return std::pair{snap.records[i].x + snap.records[i].cx / 2, snap.records[i].y + 10}; };
    click(mid(1).first, mid(1).second);
    click(mid(4).first, mid(4).second, KC_CTRL);
    auto [x, y] = mid(4);
    y += 10;  // not where the last click was: that would be a double-click
    pointer(pm::disp::InputEvent::ButtonDown, x, y);
    pointer(pm::disp::InputEvent::PointerMove, x + 20, y + 20);
    pointer(pm::disp::InputEvent::ButtonUp, x + 20, y + 20);
    pump();
    auto drags = notes(CN_INITDRAG);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].rec, r[4]);
    EXPECT_EQ(drags[0].selected, (std::vector<PRECORDCORE>{r[1], r[4]}));
    EXPECT_EQ(withEmphasis(CRA_SELECTED), (std::set<PRECORDCORE>{r[1], r[4]}));
    click(mid(1).first, mid(1).second);
    EXPECT_EQ(withEmphasis(CRA_SELECTED), (std::set<PRECORDCORE>{r[1]}));
}

// The owner on another thread: the container's notification crosses to
// it, and the owner's answer comes back as a container message while the
// container waits (as a viewer marks its record in use).
TEST_F(CnrTest, OwnerOnAnotherThread) {
    addMany(3);
    pmtest::Behaviour remote{"RemoteOwner"};
    remote.handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
        if (msg != WM_CONTROL || SHORT2FROMMP(mp1) != CN_ENTER) return std::nullopt;
        auto *ne = (PNOTIFYRECORDENTER)mp2;
        WinSendMsg(ne->hwndCnr, CM_SETRECORDEMPHASIS, ne->pRecord, MPFROM2SHORT(TRUE, CRA_INUSE));
        return MRFROMLONG(0);
    };
    HWND hwndRemote = 0;
    pmtest::LoopThread other([&](HAB) {
        hwndRemote = pmtest::createRecorder(remote, HWND_DESKTOP);
        WinSetWindowPos(hwndRemote, HWND_TOP, 512, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    });
    HWND cnr = WinCreateWindow(hwndRemote, WC_CONTAINER, nullptr, kStyle, 0, 0, 512, 384, hwndRemote, HWND_TOP,
                               FID_CLIENT, nullptr, nullptr);
    ASSERT_TRUE(cnr);
    std::swap(cnr, hwndCnr);  // the helpers now work on the new container
    std::vector<PRECORDCORE> mine = addMany(3, "remote ");
    pump();
    auto snap = snapshot();
    doubleClick(snap.records[1].x + snap.records[1].cx / 2, snap.records[1].y + 10);
    EXPECT_EQ(withEmphasis(CRA_INUSE), (std::set<PRECORDCORE>{mine[1]}));
    EXPECT_TRUE(snapshot().records[1].inUse);
    std::swap(cnr, hwndCnr);
    WinDestroyWindow(cnr);
    WinPostMsg(hwndRemote, WM_QUIT, nullptr, nullptr);
    other.join();
    EXPECT_TRUE(withEmphasis(CRA_INUSE).empty()) << "the first container is untouched";
}
