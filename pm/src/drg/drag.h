// What the modal drag shows now, for the automation channel.
#pragma once

#include "pm/base.h"

namespace pm::drg {

struct DragState {
    bool dragging = false;
    bool refused = false;  // the pointer shows the refusal sign
    HWND over = 0;         // the window under the pointer, or 0
    POINTL at{0, 0};       // the pointer, PM screen coordinates
};

DragState dragState();

// A message box opens on the calling thread. A drag that this thread runs
// ends here, as Escape ends it: the box needs the pointer and the keys,
// which the drag holds, and a drag taken up again after the box would no
// longer have its button held (the user lets go of it to answer the box),
// so it would drop wherever the pointer next happened to be. The pointer,
// the keys and the screen are free at once; the window under the pointer
// gets DM_DRAGLEAVE and DrgDrag returns 0 once the handler that opened the
// box has returned to the drag.
void messageBoxOpens();

}  // namespace pm::drg
