// Drawing a pointer (icon) handle into a control.
#pragma once

#include <cairo.h>

#include "pm/base.h"

namespace pm::ctl {

// Draws the icon hptr with its top-left corner at (x, y), size by size
// pixels. A handle that names no icon draws as a framed empty square.
void drawPointer(cairo_t *cr, HPOINTER hptr, int x, int y, int size);

}  // namespace pm::ctl
