// The container control (WC_CONTAINER) in icon view: its instance data and
// what its files share.
//
// Files: container.cpp (class, procedure, CNRINFO); container_records.cpp
// (allocating, inserting, removing, freeing records; emphasis);
// container_layout.cpp (where records and scroll bars are);
// container_paint.cpp; container_input.cpp (pointer, keys, scrolling, drag
// gestures and drag messages); container_snapshot.cpp (the snapshot other
// threads ask for).
//
// Threads: the data below belongs to the container's own thread, which
// alone reads and changes it; other threads ask that thread for a snapshot
// (readOnOwner). A send of the container's own (a notification may come
// straight back as a container message, or the snapshot be asked for while
// it waits) leaves the data whole.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "ctl/scrollbar.h"
#include "ctl/text.h"
#include "pm/ctl.h"
#include "pm/win.h"

namespace pm::ctl::cnr {

// Geometry of icon view, in pixels. Every record has a cell of its own; the
// cells fill rows left to right, top to bottom.
inline constexpr int kIconSize = 32;
inline constexpr int kCellWidth = 112;
inline constexpr int kCellHeight = 80;
inline constexpr int kMargin = 8;         // around the cells
inline constexpr int kIconTop = 6;        // icon's top in its cell
inline constexpr int kTextTop = 42;       // text box's top in its cell
inline constexpr int kMaxTextWidth = 96;  // one line of a record's text
inline constexpr int kTextLines = 2;      // at most; the rest is cut
inline constexpr int kTitleHeight = 22;
inline constexpr int kSeparatorHeight = 3;  // the line under the title, in the middle
inline constexpr int kDragThreshold = 4;    // button 1 must move further to drag
inline constexpr int kLine = kCellHeight;   // one line of scrolling: a row
inline constexpr ULONG kEmphasis = CRA_SELECTED | CRA_CURSORED | CRA_SOURCE | CRA_INUSE | CRA_TARGET;

// A rectangle in top-left coordinates.
struct Box {
    int x = 0, y = 0, cx = 0, cy = 0;
    bool contains(int px, int py) const { return px >= x && px < x + cx && py >= y && py < y + cy; }
    Box inflated(int d) const { return {x - d, y - d, cx + 2 * d, cy + 2 * d}; }
    Box moved(int dx, int dy) const { return {x + dx, y + dy, cx, cy}; }
};
Box unite(const Box &a, const Box &b);

// What the container keeps of one record it allocated.
struct Entry {
    PMINIRECORDCORE rec = nullptr;
    bool inserted = false;
    size_t index = 0;  // in order; valid unless Container::indexDirty
    ULONG attr = 0;    // emphasis; mirrored into rec->flRecordAttr
    // Copied from the record at insertion and CM_INVALIDATERECORD, so that
    // painting and the snapshot never read the owner's memory.
    std::string text;
    HPOINTER icon = 0;
    // The text as shown (core/shown_text.h), wrapped and cut to the cell; made on
    // first use.
    bool wrapped = false;
    int lines = 0;
    text::Shown line[kTextLines];
    int lineWidth[kTextLines] = {};
};

// Where things are for the current size, title and number of records.
struct Layout {
    int top = 0;  // the records area starts below the title
    int areaWidth = 0, areaHeight = 0;
    int columns = 1;
    long rows = 0;
    long contentWidth = 0, contentHeight = 0;
    bool vertical = false, horizontal = false;  // scroll bars shown
};

struct Container {
    Container(HWND hwnd, ULONG style, int cx, int cy);
    ~Container();  // frees every record still allocated
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;

    const HWND hwnd;
    const ULONG style;

    std::unordered_map<PMINIRECORDCORE, Entry> entries;  // every record allocated here
    std::vector<Entry *> order;                          // the inserted ones, in container order
    bool indexDirty = false;
    Entry *cursor = nullptr;  // the record with CRA_CURSORED
    Entry *anchor = nullptr;  // where a range selection starts
    std::string title;
    PSZ titleGiven = nullptr;  // what CM_QUERYCNRINFO hands back
    std::string emptyText;     // shown in the records area while there are none
    ULONG windowAttr = CV_ICON;
    int cx = 0, cy = 0;
    Layout layout;
    ScrollBar vbar{ScrollBar::Orientation::Vertical};
    ScrollBar hbar{ScrollBar::Orientation::Horizontal};
    bool dragOver = false;        // an accepted drag is over the container
    Entry *dropTarget = nullptr;  // ... over this record, or over empty space
    bool focused = false;
    struct Gesture {
        int button = 0;                 // held since the press, 0 if none
        LONG x = 0, y = 0;              // where it was pressed, window coordinates
        PMINIRECORDCORE rec = nullptr;  // the record pressed on
        bool selectOnRelease = false;   // a plain click on a selected record
    } gesture;
    ScrollBar *holding = nullptr;  // the scroll bar whose thumb the pointer holds
};

// ---- Records (container_records.cpp) ---------------------------------
MRESULT allocRecords(Container &c, ULONG cbExtra, ULONG count);
MRESULT insertRecords(Container &c, PRECORDCORE first, PRECORDINSERT ri);
MRESULT removeRecords(Container &c, PRECORDCORE *array, USHORT count, USHORT flags);
MRESULT freeRecords(Container &c, PRECORDCORE *array, ULONG count);
MRESULT invalidateRecords(Container &c, PRECORDCORE *array, USHORT count);
MRESULT queryRecord(Container &c, PRECORDCORE rec, USHORT cmd);
MRESULT queryRecordEmphasis(Container &c, PRECORDCORE after, ULONG mask);
MRESULT setRecordEmphasis(Container &c, PRECORDCORE rec, bool on, ULONG flags);
MRESULT queryRecordRect(Container &c, PRECTL out, PQUERYRECORDRECT q);

// The entry of an inserted record, or null.
Entry *insertedEntry(Container &c, PMINIRECORDCORE rec);
// Makes Entry::index right again.
void refreshIndices(Container &c);
// Changes emphasis the way a user's action does; returns the
// part of the window to repaint. CRA_CURSORED moves the cursor.
Box changeEmphasis(Container &c, Entry &e, bool on, ULONG flags);
// Selects exactly the records first to last (by index; none if
// first is null); the others lose their selection.
Box selectRange(Container &c, Entry *first, Entry *last);

// ---- Layout (container_layout.cpp) -----------------------------------
// Recomputes the layout for the size, title and count.
void relayout(Container &c);
// Where a record is now, in window top-left coordinates.
Box cellOf(const Container &c, size_t index);
Box iconBoxOf(const Container &c, size_t index);
Box textBoxOf(Container &c, Entry &e);
Box recordBoxOf(Container &c, Entry &e);
// Everything a record draws, emphasis included.
Box paintBoxOf(Container &c, Entry &e);
// The records area, window top-left coordinates.
Box areaOf(const Container &c);
// The record at a point (window top-left coordinates), or null.
Entry *recordAt(Container &c, int x, int y);
// Scrolls so that the record can be seen; TRUE when it moved.
bool scrollIntoView(Container &c, Entry &e);
// Wraps the record's text to the cell, once.
void wrapText(Entry &e);

// Converts a box in window top-left coordinates to window coordinates.
RECTL toRectl(const Container &c, const Box &b);

// ---- Painting (container_paint.cpp) ----------------------------------
void paint(Container &c);
// Repaints part of the window (all of it for an empty box with all).
void invalidate(Container &c, const Box &b);
void invalidateAll(Container &c);
// The outline a drag over the container's empty space draws around it.
void invalidateDropOutline(Container &c);

// ---- Input and drag messages (container_input.cpp) -------------------
MRESULT buttonDown(Container &c, int button, MPARAM mp1, MPARAM mp2);
MRESULT buttonUp(Container &c, int button, MPARAM mp1);
MRESULT doubleClick(Container &c, MPARAM mp1);
MRESULT mouseMove(Container &c, MPARAM mp1);
MRESULT character(Container &c, MPARAM mp1, MPARAM mp2);
MRESULT scroll(Container &c, bool vertical, MPARAM mp2);
MRESULT dragMessage(Container &c, ULONG msg, MPARAM mp1);
void focusChanged(Container &c, bool gained);

// Sends WM_CONTROL(id, code, data) to the owner and returns its answer.
MRESULT notify(Container &c, USHORT code, void *data);

}  // namespace pm::ctl::cnr
