// What a list box shows, for the automation channel and tests: a copy
// that any thread may ask for, taken on the list box's own thread between
// two of its messages (bounded: see readOnOwner).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pm/base.h"

namespace pm::ctl::listbox {

struct Snapshot {
    std::vector<std::string> items;  // the items asked for, in order, as given
    size_t total = 0;                // how many items the list box holds
    LONG top = 0;                    // index of the first row shown
    LONG selected = -1;              // -1: none; with several selections, the cursor row
    // The selected rows as runs (first, last), in order; one run of the
    // selected row, or none, in a single-selection list box.
    std::vector<std::pair<LONG, LONG>> selection;
    LONG visibleLines = 0;  // whole rows that fit
    bool vertBar = false, horzBar = false;
    long xScroll = 0, xScrollMax = 0;  // pixels scrolled sideways, and how far it can go
    // Where the rows are drawn: the top-left corner of the top row, in
    // window coordinates with the origin at the top left, and a row's height.
    int rowsX = 0, rowsY = 0, rowsWidth = 0, rowHeight = 0;
};

// The list box hwnd as it is now, with its items from offset on, at most
// limit of them (all by default); nothing (error set) when hwnd is not a
// list box or its thread was busy for longer than kOwnerAnswerBound.
std::optional<Snapshot> snapshot(HWND hwnd, size_t offset = 0, size_t limit = SIZE_MAX);

// Selects rows first to last of the list box hwnd on its own thread, as
// LM_SELECTITEM would one by one (the owner is told with LN_SELECT); add
// keeps what was selected (several selections only), else the rows alone
// are. FALSE (error set) when hwnd is not a list box, the rows are not
// its own, or its thread was busy.
bool selectRows(HWND hwnd, LONG first, LONG last, bool add);

}  // namespace pm::ctl::listbox
