// The list box's own data and the helpers its files share.
//
// listbox.cpp has the window procedure and the LM_ messages; the layout of
// the items area and the scroll bars is in listbox_layout.cpp, painting in
// listbox_paint.cpp, keys, pointer and scroll messages in
// listbox_input.cpp, LM_SEARCHSTRING in listbox_search.cpp, and the snapshot other threads read in
// listbox_snapshot.cpp.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ctl/listbox_items.h"
#include "ctl/look.h"
#include "ctl/scrollbar.h"
#include "pm/ctl.h"
#include "pm/win.h"
#include "win/desktop.h"

namespace pm::ctl::listbox {

inline constexpr int kBorder = desk::kThinBorder;  // the frame around the list
inline constexpr int kPad = 3;                     // blank pixels left of each line
inline constexpr int kHorzStep = 16;               // pixels per Left / Right or scroll arrow

// A rectangle in the window, top-left coordinates.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

enum class Tracking { None, Items, VertBar, HorzBar };

// One list box. It belongs to its own thread, whose procedure reads and
// changes it; other threads ask that thread for a snapshot (readOnOwner).
struct ListBox {
    ListBox(HWND hwnd, ULONG style, USHORT id, HWND owner) : hwnd(hwnd), style(style), id(id), owner(owner) {}

    const HWND hwnd;
    const ULONG style;
    const USHORT id;
    const HWND owner;
    // The face its items are drawn and measured in, given by its style.
    const text::Font font = (style & LS_FIXEDPITCH) ? text::Font::FixedPitch : text::Font::System;

    Items items;         // as given, bytes unchanged
    double longest = 0;  // width of the widest item
    size_t widest = 0;   // how many items are that wide
    LONG selected = -1;  // LIT_NONE when nothing is
    bool focused = false;
    int cx = 0, cy = 0;
    Box content;                                         // where the items are drawn
    ScrollBar vert{ScrollBar::Orientation::Vertical};    // position: the top index
    ScrollBar horz{ScrollBar::Orientation::Horizontal};  // position: pixels scrolled
    bool vertShown = false, horzShown = false;
    Tracking tracking = Tracking::None;  // what the pointer holds (button 1 down)
    // Lines added at the end one after another while the list box does
    // not show (the way a viewer fills before it appears) are only stored;
    // the scroll bars and what needs painting catch up with all of them at
    // once, in finishAppends, before anything else reads or shows the list. The
    // first of them, or -1 when there are none.
    LONG appendedFrom = -1;
    // The run of appends going on is into a list box that shows: each line
    // is taken in full.
    bool appendingShown = false;

    LONG count() const { return (LONG)items.size(); }
    LONG top() const { return (LONG)vert.position(); }
    // Whole lines that fit, at least 1 (so that scrolling always moves).
    LONG fullRows() const { return std::max(content.height / look::kLineHeight, 1); }
};

// What needs painting again after a change; collected while the change is
// made, invalidated after it.
struct Damage {
    static constexpr LONG kToTheEnd = 0x7FFFFFFF;
    bool all = false;
    bool bars = false;
    LONG first = kToTheEnd, last = -1;  // items first to last; none while last < first

    void items(LONG from, LONG to = kToTheEnd) {
        first = std::min(first, from);
        last = std::max(last, to);
    }
};

// Ends a run of appends: brings the scroll bars up to date with the lines
// stored since the last call and marks what they change on the screen
// invalid; the list box then is as it would be had each line been added in
// full.
void finishAppends(ListBox &lb);

// Places the items area and the scroll bars for the window's size, the
// number of items and the widest line. TRUE when the items area moved or
// changed size (everything needs painting); barsChanged, when given, tells
// whether the scroll bars look different now.
bool relayout(ListBox &lb, bool *barsChanged = nullptr);

// Makes index the selection (-1: none) and scrolls it into view. TRUE
// when the selection changed.
bool setSelection(ListBox &lb, LONG index, Damage &damage);

// Scrolls the least needed to show item index whole.
bool scrollIntoView(ListBox &lb, LONG index);

// Invalidates what damage names.
void invalidate(const ListBox &lb, const Damage &damage);

// Sends the owner WM_CONTROL with code (LN_SELECT, LN_ENTER, ...).
void notify(const ListBox &lb, USHORT code);

// The list box of hwnd, or null.
std::shared_ptr<ListBox> find(HWND hwnd);

// LM_SEARCHSTRING (listbox_search.cpp).
MRESULT searchString(ListBox &lb, MPARAM mp1, PCSZ text);

MRESULT paint(ListBox &lb);
MRESULT onChar(ListBox &lb, MPARAM mp1, MPARAM mp2);
MRESULT onButton(ListBox &lb, ULONG msg, MPARAM mp1);
MRESULT onMouseMove(ListBox &lb, MPARAM mp1);
MRESULT onScroll(ListBox &lb, ULONG msg, MPARAM mp2);

}  // namespace pm::ctl::listbox
