// The entry field (WC_ENTRYFIELD): one line of text that the user edits.
// entryfield_edit.h has the editing; entryfield.cpp the window procedure,
// the keys, painting, and the snapshot other threads read.
#pragma once

#include <optional>
#include <string>

#include "pm/base.h"

namespace pm::ctl::entryfield {

// What an entry field holds, for the automation channel and tests.
struct Snapshot {
    std::string text;
    size_t caret = 0, anchor = 0;  // byte offsets; the selection lies between
    bool focused = false;
    bool visible = false;
};

// The entry field hwnd as it is now, read on its own thread; nothing
// (error set) when hwnd is not an entry field or its thread was busy for
// longer than kOwnerAnswerBound.
std::optional<Snapshot> snapshot(HWND hwnd);

}  // namespace pm::ctl::entryfield
