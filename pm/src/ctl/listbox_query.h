// What a list box shows, for the automation channel and tests: a copy
// taken under the list box's own lock, safe to take from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pm/base.h"

namespace pm::ctl::listbox {

struct Snapshot {
    std::vector<std::string> items;  // every item, in order, as given
    LONG top = 0;                    // index of the first row shown
    LONG selected = -1;              // -1: none
    LONG visibleLines = 0;           // whole rows that fit
    bool vertBar = false, horzBar = false;
    long xScroll = 0, xScrollMax = 0;  // pixels scrolled sideways, and how far it can go
};

// The list box hwnd as it is now; nothing when hwnd is not a list box.
std::optional<Snapshot> snapshot(HWND hwnd);

}  // namespace pm::ctl::listbox
