// How far a drop's renders have come, shown on the frame dropped on (its
// title bar, and the title the display shows: the browser tab's) while
// they run. The conversation's messages stay as they are: the layer sees
// what passes through it anyway.
//
//  - The frame is the top-level window of the window a drag was dropped
//    on (noted by the drag at the drop).
//  - The items are the elements of the DRAGTRANSFER array the target
//    allocated for the drop; a render is under way from an accepted
//    DM_RENDER of one of them, done when DM_RENDERCOMPLETE is posted for
//    it.
//  - The bytes are what the files of the renders under way hold (each
//    transfer's hstrRenderToName), looked at a few times a second while
//    renders run.
//  - It is gone when every item is done or the array is freed.
#pragma once

#include <cstddef>

#include "pm/drg.h"

namespace pm::drg {

// xfer, element of the array at first with count elements, was accepted
// for rendering (DM_RENDER).
void renderBegins(const DRAGTRANSFER *first, size_t count, const DRAGTRANSFER *xfer);
// DM_RENDERCOMPLETE was posted for xfer, element of the array at first.
void renderEnds(const DRAGTRANSFER *first, const DRAGTRANSFER *xfer);
// The array at first is gone.
void transfersGone(const DRAGTRANSFER *first);

}  // namespace pm::drg
