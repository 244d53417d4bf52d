// Drawing pointer handles. The pointer services do not keep icons yet, so
// no handle is found: every one draws as the square that stands for a
// missing icon.
#include "ctl/pointer.h"

#include "ctl/look.h"

namespace pm::ctl {

void drawPointer(cairo_t *cr, HPOINTER hptr, int x, int y, int size) {
    (void)hptr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    look::frame(cr, x, y, size, size, look::kBorder);
    cairo_restore(cr);
}

}  // namespace pm::ctl
