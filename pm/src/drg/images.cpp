// Drawing the images of a drag into the desktop's overlay.
#include "drg/images.h"

#include <algorithm>
#include <cmath>

#include "ctl/pointer.h"
#include "win/desktop.h"

namespace pm::drg {

namespace {

// The red of the refusal sign.
constexpr double kSignRed = 0.80, kSignGreen = 0.08, kSignBlue = 0.08;

struct Box {
    int left, top, width, height;  // top-left coordinates relative to the hot spot
};

// Where image i lies: its offset counts from the hot spot to its lower-left
// corner, y upwards.
Box boxOf(const DRAGIMAGE &image) {
    int cx = DragImages::kIconSize, cy = DragImages::kIconSize;
    if (image.fl & DRG_STRETCH) {
        cx = (int)std::clamp<LONG>(image.sizlStretch.cx, 1, 2 * DragImages::kReach);
        cy = (int)std::clamp<LONG>(image.sizlStretch.cy, 1, 2 * DragImages::kReach);
    }
    return {image.cxOffset, -(image.cyOffset + cy), cx, cy};
}

}  // namespace

DragImages::DragImages(const std::vector<DRAGIMAGE> &images) {
    left_ = -kSignRadius - 1;
    top_ = -kSignRadius - 1;
    right_ = kSignRadius + 1;
    bottom_ = kSignRadius + 1;
    for (const DRAGIMAGE &image : images) {
        Box b = boxOf(image);
        left_ = std::min(left_, b.left);
        top_ = std::min(top_, b.top);
        right_ = std::max(right_, b.left + b.width);
        bottom_ = std::max(bottom_, b.top + b.height);
    }
    left_ = std::max(left_, -kReach);
    top_ = std::max(top_, -kReach);
    right_ = std::min(right_, kReach);
    bottom_ = std::min(bottom_, kReach);
    admitted_ = draw(images, false);
    refused_ = draw(images, true);
}

DragImages::~DragImages() { hide(); }

void DragImages::hide() {
    if (shown_) desk::setOverlay({});
    shown_ = false;
}

std::shared_ptr<disp::Surface> DragImages::draw(const std::vector<DRAGIMAGE> &images, bool refused) const {
    auto surface = std::make_shared<disp::Surface>(right_ - left_, bottom_ - top_, desk::screenScale());
    cairo_t *cr = cairo_create(surface->image);
    cairo_translate(cr, -left_, -top_);
    // The first image on top: it is the one at the pointer.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        Box b = boxOf(*it);
        if (b.left >= right_ || b.top >= bottom_ || b.left + b.width <= left_ || b.top + b.height <= top_) continue;
        if (b.width == b.height) {
            ctl::drawPointer(cr, it->hImage, b.left, b.top, b.width);
        } else {
            cairo_save(cr);
            cairo_translate(cr, b.left, b.top);
            cairo_scale(cr, (double)b.width / kIconSize, (double)b.height / kIconSize);
            ctl::drawPointer(cr, it->hImage, 0, 0, kIconSize);
            cairo_restore(cr);
        }
    }
    if (refused) {
        // A circle with a bar through it, on a white ground so that it shows on any icon.
        cairo_set_line_width(cr, 5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, 0, 0, kSignRadius - 1.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 3);
        cairo_set_source_rgb(cr, kSignRed, kSignGreen, kSignBlue);
        cairo_arc(cr, 0, 0, kSignRadius - 1.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        double d = (kSignRadius - 1.5) * M_SQRT1_2;
        cairo_move_to(cr, -d, -d);
        cairo_line_to(cr, d, d);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface->image);
    return surface;
}

void DragImages::moveTo(LONG x, LONG y, bool refused) {
    int sx = (int)x, sy = desk::screenHeight() - 1 - (int)y;
    desk::setOverlay({refused ? refused_ : admitted_, sx + left_, sy + top_});
    shown_ = true;
}

}  // namespace pm::drg
