// The live DRAGINFO structures and their holds, for the modal drag.
#pragma once

#include <cstddef>
#include <vector>

#include "pm/drg.h"

namespace pm::drg {

// Marks pdinfo's drag as running from hwndSource (its hwndSource is set):
// no hold can be released until endDrag. FALSE with the error set when
// pdinfo is not alive or its drag runs already.
bool beginDrag(PDRAGINFO pdinfo, HWND hwndSource);

// The drag is over; dropped: the target gets its hold first.
void endDrag(PDRAGINFO pdinfo, bool dropped);

// The drag was dropped on a window of the top-level window frame; the
// frame a DRAGINFO's item was dropped on (0: not dropped, or none).
void noteDropTarget(PDRAGINFO pdinfo, HWND frame);
HWND dropTargetOf(const DRAGITEM *pditem);

// What the trace shows of an item: its names and its id; at the start of
// a drag also its type and the operations it supports.
struct ItemNames {
    HSTR container = 0;
    HSTR source = 0;
    uintptr_t id = 0;
    HSTR type = 0;
    USHORT supportedOps = 0;
};

// For the trace, without touching the last error: the first `max` items
// of a live DRAGINFO and its item count; FALSE when pdinfo is none.
bool itemsForTrace(const DRAGINFO *pdinfo, size_t max, std::vector<ItemNames> &items, size_t &count);

// The same for one item, which must lie in a live DRAGINFO.
bool itemForTrace(const DRAGITEM *pditem, ItemNames &item);

}  // namespace pm::drg
