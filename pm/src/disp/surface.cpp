/*
 * Backs a logical size with a cairo image scale times larger, whose device scale keeps drawing in
 * logical units.
 */
#include "disp/backend.h"

namespace pm::disp {

Surface::Surface(int width, int height, int scale)
    : cx(width),
      cy(height),
      scale(scale),
      image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale)) {
    cairo_surface_set_device_scale(image, scale, scale);
}

Surface::~Surface() { cairo_surface_destroy(image); }

}  // namespace pm::disp
