// Selecting several rows and copying them: clicks and keys as the display
// delivers them, the clipboard read back through its calls.
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include "listbox_fixture.h"

using namespace lboxtest;
using namespace pmtest;

namespace {

using Runs = std::vector<std::pair<LONG, LONG>>;

// The fixture for tests of selecting and copying: it fills a list box, gives it the focus so that
// keys reach it, and reads the selection back as runs. A run is a pair of first and last index,
// both included, so {2, 2} is one row and {2, 5} four.
class ListBoxSelect : public ListBoxTest {
protected:
    // Makes a new owner and list box through make(), which overwrites owner and lb without
    // destroying what they held. A test that calls this more than once must therefore destroy the
    // owner between calls; TearDown sees just the last one.
    void fill(ULONG style, int n = 30) {
        make(LS_NOADJUSTPOS | style);
        for (int i = 0; i < n; ++i) insert("Row " + std::to_string(i));
        drain(pm.hab);
        WinSetFocus(HWND_DESKTOP, lb);
        drain(pm.hab);
    }
    // A click on row r of what shows.
    void clickRow(int r, ULONG mods = 0) {
        // Aims at the middle of the row, counted from the top of what shows; r equals the item's
        // index as long as the list has not scrolled.
        click(contentLeft() + 20, rowTop(r) + kRow / 2, mods);
        drain(pm.hab);
    }
    Runs runs() { return snapshot().selection; }
};

// One gesture of a case: a click on a row, a key, or a change of the items.
struct Step {
    // The kind decides which of the other fields count. Select puts them to its own use: row is
    // the item or LIT_NONE, and mods holds 1 for on and 0 for off. The helpers below fill the
    // fields by position, so a new or moved field means changing them too.
    enum Kind { Click, Key, Char, Insert, Delete, Select, Search } kind;
    LONG row = 0;  // Click: the row shown; Insert, Delete: the index
    ULONG mods = 0;
    ULONG vk = 0, ch = 0;
    const char *text = nullptr;  // Search
};
Step clickOn(LONG row, ULONG mods = 0) { return {Step::Click, row, mods}; }
Step press(ULONG vk, ULONG mods = 0) { return {Step::Key, 0, mods, vk}; }
// A character key has no virtual key, so vk stays 0 and the letter goes in ch.
Step ctrl(ULONG ch) { return {Step::Char, 0, KC_CTRL, 0, ch}; }
Step insertAt(LONG at) { return {Step::Insert, at}; }
Step deleteAt(LONG at) { return {Step::Delete, at}; }
// LM_SEARCHSTRING selecting the next item that holds text (the find field's).
Step search(const char *text) { return {Step::Search, 0, 0, 0, 0, text}; }
// LM_SELECTITEM of the item (LIT_NONE too), on or off.
Step message(LONG item, bool on) { return {Step::Select, item, on ? 1u : 0u}; }

TEST_F(ListBoxSelect, GesturesSelectAsADesktopListDoes) {
    // The selection lists runs in ascending order. The cursor is checked apart from it, since it
    // may stand on a row that is not selected: Ctrl+click on row 2 of the run 1 to 3 leaves {1, 1}
    // and {3, 3} with the cursor on 2.
    struct Case {
        const char *name;
        ULONG style;
        std::vector<Step> steps;
        Runs selection;
        LONG cursor;
    };
    const ULONG ext = LS_EXTENDEDSEL, mul = LS_MULTIPLESEL;
    // Each case starts from a fresh list of 30 items, the last being 29, with nothing selected.
    // Runs follow their items: with 2 to 5 selected, an insertion at 4 leaves 2 and 3 in place and
    // moves the old 4 and 5 to 5 and 6, the new item staying unselected, which gives {2, 3} and
    // {5, 6}. With 1 and 3 selected, deleting 2 turns 3 into 2, so the two rows meet as {1, 2}.
    // The anchor outlives a Shift+click: 3, then Shift on 6, then Shift on 1 gives {1, 3}.
    const Case cases[] = {
        {"click", ext, {clickOn(2)}, {{2, 2}}, 2},
        {"a second click replaces the first", ext, {clickOn(2), clickOn(5)}, {{5, 5}}, 5},
        {"Shift+click selects a range", ext, {clickOn(2), clickOn(5, KC_SHIFT)}, {{2, 5}}, 5},
        {"Shift+click upwards", ext, {clickOn(5), clickOn(2, KC_SHIFT)}, {{2, 5}}, 2},
        {"Shift+click again keeps the anchor",
         ext,
         {clickOn(3), clickOn(6, KC_SHIFT), clickOn(1, KC_SHIFT)},
         {{1, 3}},
         1},
        {"Ctrl+click adds", ext, {clickOn(1), clickOn(4, KC_CTRL), clickOn(6, KC_CTRL)}, {{1, 1}, {4, 4}, {6, 6}}, 6},
        {"Ctrl+click removes", ext, {clickOn(1), clickOn(3, KC_SHIFT), clickOn(2, KC_CTRL)}, {{1, 1}, {3, 3}}, 2},
        {"Ctrl+click next to a run joins it", ext, {clickOn(1), clickOn(2, KC_CTRL)}, {{1, 2}}, 2},
        {"Shift+Down extends", ext, {clickOn(4), press(VK_DOWN, KC_SHIFT), press(VK_DOWN, KC_SHIFT)}, {{4, 6}}, 6},
        {"Shift+Up past the anchor",
         ext,
         {clickOn(4), press(VK_DOWN, KC_SHIFT), press(VK_UP, KC_SHIFT), press(VK_UP, KC_SHIFT)},
         {{3, 4}},
         3},
        {"Down after a range selects one", ext, {clickOn(4), clickOn(6, KC_SHIFT), press(VK_DOWN)}, {{7, 7}}, 7},
        {"Shift+End", ext, {clickOn(8), press(VK_END, KC_SHIFT)}, {{8, 29}}, 29},
        {"Ctrl+Down moves the cursor only",
         ext,
         {clickOn(4), press(VK_DOWN, KC_CTRL), press(VK_DOWN, KC_CTRL)},
         {{4, 4}},
         6},
        {"Ctrl+A selects all", ext, {clickOn(3), ctrl('a')}, {{0, 29}}, 3},
        {"Ctrl+Space toggles the cursor row",
         ext,
         {clickOn(3), clickOn(5, KC_SHIFT), press(VK_SPACE, KC_CTRL)},
         {{3, 4}},
         5},
        {"an item inserted inside a run splits it",
         ext,
         {clickOn(2), clickOn(5, KC_SHIFT), insertAt(4)},
         {{2, 3}, {5, 6}},
         6},
        {"an item deleted inside a run shrinks it", ext, {clickOn(2), clickOn(5, KC_SHIFT), deleteAt(3)}, {{2, 4}}, 4},
        {"a deleted gap joins two runs", ext, {clickOn(1), clickOn(3, KC_CTRL), deleteAt(2)}, {{1, 2}}, 2},
        {"LM_SELECTITEM adds and removes one", ext, {clickOn(1), message(4, true), message(1, false)}, {{4, 4}}, 4},
        {"LM_SELECTITEM of none deselects all",
         ext,
         {clickOn(1), clickOn(3, KC_SHIFT), message(LIT_NONE, false)},
         {},
         3},
        {"Shift+click extends from the item LM_SELECTITEM selected",
         ext,
         {message(2, true), clickOn(4, KC_SHIFT)},
         {{2, 4}},
         4},
        {"a row found by a search is selected alone",
         ext,
         {clickOn(1), clickOn(3, KC_SHIFT), search("Row 7")},
         {{7, 7}},
         7},
        {"multiple: each click toggles", mul, {clickOn(1), clickOn(3), clickOn(1)}, {{3, 3}}, 1},
        {"multiple: Space toggles", mul, {clickOn(1), press(VK_DOWN), press(VK_SPACE)}, {{1, 2}}, 2},
        {"single: Ctrl+click and Shift+click select one",
         0,
         {clickOn(1), clickOn(3, KC_CTRL), clickOn(5, KC_SHIFT)},
         {{5, 5}},
         5},
        {"single: Shift+Down moves", 0, {clickOn(1), press(VK_DOWN, KC_SHIFT)}, {{2, 2}}, 2},
        {"single: Ctrl+A leaves the selection", 0, {clickOn(1), ctrl('a')}, {{1, 1}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.style);
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case Step::Click:
                clickRow(s.row, s.mods);
                break;
            case Step::Key:
                // Space is both a virtual key and a character, so it is sent with its character;
                // the other keys pressed here have none.
                key(s.vk, s.vk == VK_SPACE ? ' ' : 0, s.mods);
                break;
            case Step::Char:
                key(0, s.ch, s.mods);
                break;
            case Step::Insert:
                insert("new", (SHORT)s.row);
                break;
            case Step::Delete:
                send(LM_DELETEITEM, MPFROMLONG(s.row));
                break;
            case Step::Select:
                send(LM_SELECTITEM, MPFROMLONG(s.row), MPFROMLONG(s.mods));
                break;
            case Step::Search:
                // The search starts from the cursor and matches a substring. "Row 7" is held by
                // one item alone, as "Row 17" and "Row 27" do not contain it.
                send(LM_SEARCHSTRING, MPFROM2SHORT(LSS_SUBSTRING | LSS_SELECT, LIT_CURSOR), (MPARAM)s.text);
                break;
            }
            // Lets the list box deal with this step's input before the next step or the checks
            // below.
            drain(pm.hab);
        }
        EXPECT_EQ(runs(), c.selection);
        EXPECT_EQ(snapshot().selected, c.cursor);
        // LM_QUERYSELECTION walks the same rows.
        Runs walked;
        // Each answer is handed back as the place to go on from, until LIT_NONE ends the walk.
        // Single rows are gathered into runs as they come: 2, 3, 5, 6 become {2, 2}, {2, 3}, then
        // a new {5, 5} that grows to {5, 6}.
        for (LONG i = selection(); i != LIT_NONE; i = send(LM_QUERYSELECTION, MPFROMLONG(i))) {
            if (!walked.empty() && walked.back().second == i - 1)
                walked.back().second = i;
            else
                walked.emplace_back(i, i);
            if (c.style == 0) break;  // a single selection answers the same row again
        }
        EXPECT_EQ(walked, c.selection);
        // The next case makes its own windows. Setting owner to 0 keeps TearDown from destroying
        // this one again after the last case.
        WinDestroyWindow(owner);
        owner = 0;
    }
}

// The selected rows are drawn highlighted, the others not; the cursor row
// of a list box of several selections is framed, highlighted or not.
TEST_F(ListBoxSelect, SelectedRowsShowHighlighted) {
    fill(LS_EXTENDEDSEL);
    clickRow(1);
    clickRow(3, KC_SHIFT);
    clickRow(6, KC_CTRL);
    // Takes row 2 out of the run 1 to 3 and leaves the cursor there, so rows 1, 3 and 6 stay
    // selected and an unselected row carries the frame.
    clickRow(2, KC_CTRL);
    Screen screen;
    const bool expected[] = {false, true, false, true, false, false, true, false};
    // The sample point lies to the right of the short texts and at half the row's height, so it
    // meets the row's background and neither letters nor the frame.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(screen.at(contentLeft() + 200, rowTop(r) + kRow / 2),
                  rgbOf(expected[r] ? pm::look::kHighlight : pm::look::kWindow))
            << "row " << r;
}

// Ctrl+C and Ctrl+Insert copy the selected rows, bytes as stored, a
// newline between two and none after the last.
TEST_F(ListBoxSelect, CopyKeysPutTheSelectedRowsOnTheClipboard) {
    make(LS_NOADJUSTPOS | LS_EXTENDEDSEL);
    // The third row mixes a lone E9 byte, which is not valid UTF-8, with the UTF-8 pair C3 A9; a
    // copy that converted or repaired the text would change it.
    const std::string rows[] = {"a\tb  c", "", "caf\xE9 \xC3\xA9t\xC3\xA9", "last"};
    for (const std::string &r : rows) insert(r);
    drain(pm.hab);
    WinSetFocus(HWND_DESKTOP, lb);
    emptyClipboard(pm.hab);
    struct Case {
        const char *name;
        std::vector<std::pair<int, ULONG>> clicks;  // row, modifiers
        ULONG vk, ch;
        std::string copied;
    };
    // One list box serves all cases, so each begins with a plain click that replaces the selection
    // left by the one before. Copied rows come in list order, not in the order of the clicks: 3
    // and then Ctrl on 0 gives row 0 first. In the range, the empty row shows as two newlines in a
    // row.
    const Case cases[] = {
        {"one row, Ctrl+C", {{0, 0}}, 0, 'c', "a\tb  c"},
        {"a range with an empty row, Ctrl+Insert",
         {{0, 0}, {2, KC_SHIFT}},
         VK_INSERT,
         0,
         "a\tb  c\n\ncaf\xE9 \xC3\xA9t\xC3\xA9"},
        {"rows apart, Ctrl+C", {{3, 0}, {0, KC_CTRL}}, 0, 'C', "a\tb  c\nlast"},
        {"the empty row alone", {{1, 0}}, 0, 'c', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [row, mods] : c.clicks) {
            click(contentLeft() + 20, rowTop(row) + kRow / 2, mods);
            drain(pm.hab);
        }
        key(c.vk, c.ch, KC_CTRL);
        drain(pm.hab);
        EXPECT_EQ(clipboardText(pm.hab), c.copied);
    }
    // Nothing selected: the clipboard keeps what it had.
    send(LM_SELECTITEM, MPFROMSHORT(LIT_NONE), MPFROMLONG(FALSE));
    EXPECT_EQ(runs(), Runs{});
    key(0, 'c', KC_CTRL);
    drain(pm.hab);
    EXPECT_EQ(clipboardText(pm.hab), "");
}

// A list box of one selection copies that row.
TEST_F(ListBoxSelect, ASingleSelectionCopiesItsRow) {
    fill(0, 5);
    emptyClipboard(pm.hab);
    key(0, 'c', KC_CTRL);
    drain(pm.hab);
    // "<nothing>" is what the helper answers for the emptied clipboard, as distinct from an empty
    // text: a copy with no row selected has put nothing there.
    EXPECT_EQ(clipboardText(pm.hab), "<nothing>");
    clickRow(3);
    key(0, 'c', KC_CTRL);
    drain(pm.hab);
    EXPECT_EQ(clipboardText(pm.hab), "Row 3");
}

// The clipboard calls: one thread at a time, data copied in, errors set.
TEST_F(ListBoxSelect, ClipboardCallsCheckTheirCaller) {
    // The data travels as an integer holding the pointer, as CFI_POINTER says. Every refused call
    // is followed at once by a look at the error, before another call can set a new one.
    EXPECT_FALSE(WinSetClipbrdData(pm.hab, reinterpret_cast<uintptr_t>("x"), CF_TEXT, CFI_POINTER));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(WinCloseClipbrd(pm.hab));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(WinOpenClipbrd(pm.hab + 1));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HAB);
    ASSERT_TRUE(WinOpenClipbrd(pm.hab));
    // The clipboard is open by now, so the refusal can only concern the format 7.
    EXPECT_FALSE(WinSetClipbrdData(pm.hab, reinterpret_cast<uintptr_t>("x"), 7, CFI_POINTER));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_PARAMETER);
    char text[] = "copied";
    EXPECT_TRUE(WinSetClipbrdData(pm.hab, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER));
    // "change" is as long as "copied" and so fits the array. The clipboard must still answer with
    // the old word, which shows that it holds its own copy and not the caller's pointer.
    std::strcpy(text, "change");
    EXPECT_STREQ(reinterpret_cast<const char *>(WinQueryClipbrdData(pm.hab, CF_TEXT)), "copied");
    EXPECT_TRUE(WinCloseClipbrd(pm.hab));
    EXPECT_EQ(clipboardText(pm.hab), "copied");
}

}  // namespace

namespace {

// Threads that copy at the same time each have the clipboard to
// themselves from open to close: what one sets there is what it reads back
// until it closes, and the clipboard ends holding one of their texts whole.
TEST(Clipboard, OneThreadAtATimeHasItOpen) {
    constexpr int kRounds = 5000;
    // Both threads count faults here, and the test checks the sum after they have ended.
    std::atomic<int> mixed{0};
    auto copier = [&](char fill) {
        // Each thread needs a PM scope of its own, as the clipboard calls take that thread's
        // anchor block.
        pmtest::PmScope pm;
        // One letter repeated 1000 times, so that a single byte of the other thread's text would
        // show.
        const std::string mine(1000, fill);
        for (int i = 0; i < kRounds; ++i) {
            // Opening is expected to wait while the other thread has the clipboard, so a refusal
            // counts as a fault; the round is then skipped, there being nothing to close.
            if (!WinOpenClipbrd(pm.hab)) {
                ++mixed;
                continue;
            }
            WinSetClipbrdData(pm.hab, reinterpret_cast<uintptr_t>(mine.c_str()), CF_TEXT, CFI_POINTER);
            // Looks 20 times before closing, to give the other thread time to get in between if
            // the clipboard let it.
            for (int look = 0; look < 20; ++look) {
                const char *held = reinterpret_cast<const char *>(WinQueryClipbrdData(pm.hab, CF_TEXT));
                // Compares contents and length, not addresses, since mine is a std::string.
                if (!held || held != mine) ++mixed;
            }
            WinCloseClipbrd(pm.hab);
        }
    };
    std::thread a(copier, 'a'), b(copier, 'b');
    a.join();
    b.join();
    EXPECT_EQ(mixed.load(), 0);
    pmtest::PmScope pm;
    std::string last = clipboardText(pm.hab);
    // Either text may be the last, depending on which thread closed last. A failure prints 20
    // characters instead of all 1000.
    EXPECT_TRUE(last == std::string(1000, 'a') || last == std::string(1000, 'b')) << last.substr(0, 20);
}

}  // namespace
