// The live DRAGINFO structures and their holds, for the modal drag.
#pragma once

#include "pm/drg.h"

namespace pm::drg {

// Marks pdinfo's drag as running from hwndSource (its hwndSource is set):
// no hold can be released until endDrag. FALSE with the error set when
// pdinfo is not alive or its drag runs already.
bool beginDrag(PDRAGINFO pdinfo, HWND hwndSource);

// The drag is over; dropped: the target gets its hold first.
void endDrag(PDRAGINFO pdinfo, bool dropped);

}  // namespace pm::drg
