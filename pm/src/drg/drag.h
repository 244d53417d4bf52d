// What the modal drag shows now, for the automation channel.
#pragma once

#include "pm/base.h"

namespace pm::drg {

struct DragState {
    bool dragging = false;
    bool refused = false;   // the pointer shows the refusal sign
    HWND over = 0;          // the window under the pointer, or 0
    POINTL at{0, 0};        // the pointer, PM screen coordinates
};

DragState dragState();

}  // namespace pm::drg
