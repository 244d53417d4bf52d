// Pointers (icons) loaded from the program's resources.
#pragma once

#include <cairo.h>

#include <memory>

#include "disp/backend.h"
#include "pm/base.h"

namespace pm::ctl {

// Draws icon hptr with its top-left corner at (x, y), size pixels square,
// choosing the image that suits that size best. An unknown handle draws a
// framed empty square, so that a record without a loadable icon still
// shows where it is.
void drawPointer(cairo_t *cr, HPOINTER hptr, double x, double y, int size);

// The icon as a surface of the given size (for a task bar), or null.
std::shared_ptr<disp::Surface> pointerSurface(HPOINTER hptr, int size);

// Whether hptr names a loaded pointer.
bool isPointer(HPOINTER hptr);

// The resource id a pointer was loaded from (0 for an unknown handle).
ULONG pointerResourceId(HPOINTER hptr);

}  // namespace pm::ctl
