// What a list box shows, for the automation channel and tests: a copy
// that any thread may ask for, taken on the list box's own thread between
// two of its messages (bounded: see readOnOwner).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pm/base.h"

namespace pm::ctl::listbox {

struct Snapshot {
    std::vector<std::string> items;  // the items asked for, in order, as given
    size_t total = 0;                // how many items the list box holds
    LONG top = 0;                    // index of the first row shown
    LONG selected = -1;              // -1: none
    LONG visibleLines = 0;           // whole rows that fit
    bool vertBar = false, horzBar = false;
    long xScroll = 0, xScrollMax = 0;  // pixels scrolled sideways, and how far it can go
};

// The list box hwnd as it is now, with its items from offset on, at most
// limit of them (all by default); nothing (error set) when hwnd is not a
// list box or its thread was busy for longer than kOwnerAnswerBound.
std::optional<Snapshot> snapshot(HWND hwnd, size_t offset = 0, size_t limit = SIZE_MAX);

}  // namespace pm::ctl::listbox
