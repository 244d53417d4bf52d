// The rows selected in a list box that takes several (LS_EXTENDEDSEL,
// LS_MULTIPLESEL), kept apart from the items: a sorted list of runs of
// rows, so that selecting all of a million rows, or a range of them, is
// one run, and the items can be stored however suits them.
//
// The anchor is where a Shift+click or Shift+arrow extends from: the row
// of the last plain or Ctrl selection.
#pragma once

#include <vector>

#include "pm/base.h"

namespace pm::ctl::listbox {

class Selection {
public:
    struct Run {
        LONG first, last;  // inclusive
    };

    bool empty() const { return runs_.empty(); }
    bool contains(LONG row) const;
    // The first selected row at or after from, or -1.
    LONG next(LONG from) const;
    const std::vector<Run> &runs() const { return runs_; }
    LONG count() const;

    void clear() { runs_.clear(); }
    // Selects (on) or deselects rows first to last.
    void set(LONG first, LONG last, bool on);
    // Only row selected (none for -1).
    void only(LONG row) {
        clear();
        if (row >= 0) set(row, row, true);
    }

    // A row was inserted before row at (not selected), or row at erased:
    // the rows after it move.
    void inserted(LONG at);
    void erased(LONG at);

    LONG anchor = -1;

private:
    std::vector<Run> runs_;  // in order, apart (a gap of at least one row between two)
};

}  // namespace pm::ctl::listbox
