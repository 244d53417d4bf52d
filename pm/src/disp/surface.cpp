/*
 * Ties a cairo ARGB32 image to its Surface object, created and destroyed with it.
 */
#include "disp/backend.h"

namespace pm::disp {

Surface::Surface(int width, int height)
    : cx(width), cy(height), image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

Surface::~Surface() { cairo_surface_destroy(image); }

}  // namespace pm::disp
