// WinLoadPointer and WinDestroyPointer, and drawing pointers.
#include "ctl/pointer.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/error.h"
#include "core/fault.h"
#include "core/handle_table.h"
#include "ctl/look.h"
#include "pm/ctl.h"
#include "pm/win.h"
#include "res/resources.h"

namespace pm::ctl {

namespace {

// Owns one cairo surface for each image of the resource, copied at construction, so the resource
// isn't read again afterwards. The surface that best returns still belongs to the Pointer: a
// caller must hold the shared_ptr for as long as it uses that surface.
struct Pointer {
    explicit Pointer(const PMICONRES &res) : id(res.id) {
        for (ULONG i = 0; i < res.cImages; ++i) {
            const PMICONIMAGE &img = res.pImages[i];
            cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.cx, img.cy);
            cairo_surface_flush(s);
            unsigned char *data = cairo_image_surface_get_data(s);
            // Surface rows lie stride bytes apart, as cairo decides, while the source rows are
            // packed img.cx pixels apart, so the copy goes row by row.
            int stride = cairo_image_surface_get_stride(s);
            for (LONG row = 0; row < img.cy; ++row)
                std::memcpy(data + row * stride, img.pargb + row * img.cx, img.cx * sizeof(ULONG));
            // Tells cairo that the pixels were changed directly; without it cairo could go on
            // using what it had cached for the surface.
            cairo_surface_mark_dirty(s);
            images.push_back({img.cx, img.cColours, s});
        }
    }
    ~Pointer() {
        for (auto &i : images) cairo_surface_destroy(i.surface);
    }
    Pointer(const Pointer &) = delete;
    Pointer &operator=(const Pointer &) = delete;

    // The image to draw at size: the smallest one at least that big, with
    // the most colours; else the biggest.
    cairo_surface_t *best(int size) const {
        // With images of 16, 32 and 48, size 20 picks 32 and size 64 picks 48. Of two equal in
        // size and colours the earlier one stays.
        const Image *pick = nullptr;
        for (const Image &i : images) {
            bool fits = i.size >= size;
            if (!pick) {
                pick = &i;
                continue;
            }
            bool pickFits = pick->size >= size;
            if (fits && !pickFits)
                pick = &i;
            else if (fits == pickFits) {
                if (fits ? i.size < pick->size : i.size > pick->size)
                    pick = &i;
                else if (i.size == pick->size && i.colours > pick->colours)
                    pick = &i;
            }
        }
        return pick ? pick->surface : nullptr;
    }

    struct Image {
        LONG size;
        ULONG colours;
        cairo_surface_t *surface;
    };
    ULONG id;
    std::vector<Image> images;
    std::mutex drawing;  // one cairo source at a time
};

// Created on first use and never deleted, so handles can still be looked up while static objects
// are being destroyed at exit.
HandleTable<Pointer> &pointers() {
    static auto *table = new HandleTable<Pointer>(HandleKind::Pointer);
    return *table;
}

}  // namespace

void drawPointer(cairo_t *cr, HPOINTER hptr, double x, double y, int size) {
    // This reference keeps the images alive until drawing ends, even if another thread destroys
    // the handle meanwhile.
    std::shared_ptr<Pointer> p = pointers().find(hptr);
    if (!p || p->images.empty()) {
        look::frame(cr, x, y, size, size, look::kBorder);
        return;
    }
    std::lock_guard lock(p->drawing);
    cairo_surface_t *image = p->best(size);
    int have = cairo_image_surface_get_width(image);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The scale comes from the width alone and applies both ways: a 32 pixel image drawn at 16 is
    // scaled by 0.5.
    if (have != size) cairo_scale(cr, (double)size / have, (double)size / have);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern just set, so it has to follow
    // cairo_set_source_surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Makes a new surface at each call, shared with nobody else; null when the handle names no icon.
std::shared_ptr<disp::Surface> pointerSurface(HPOINTER hptr, int size) {
    if (!pointers().find(hptr)) return nullptr;
    auto surface = std::make_shared<disp::Surface>(size, size);
    cairo_t *cr = cairo_create(surface->image);
    drawPointer(cr, hptr, 0, 0, size);
    cairo_destroy(cr);
    cairo_surface_flush(surface->image);
    return surface;
}

bool isPointer(HPOINTER hptr) { return pointers().find(hptr) != nullptr; }

ULONG pointerResourceId(HPOINTER hptr) {
    std::shared_ptr<Pointer> p = pointers().find(hptr);
    return p ? p->id : 0;
}

}  // namespace pm::ctl

using namespace pm;

/* Loads icon idres of module hmod (0: the program's own resources). */
extern "C" HPOINTER WinLoadPointer(HWND, ULONG hmod, ULONG idres) {
    PM_WIN_FAULT_POINT("WinLoadPointer", NULLHANDLE);
    const PMICONRES *res = res::findIcon(hmod, idres);
    if (!res) return fail(PMERR_RESOURCE_NOT_FOUND, NULLHANDLE);
    HPOINTER hptr = ctl::pointers().insert(std::make_shared<ctl::Pointer>(*res));
    // When the table gives no handle, the new Pointer has no owner left and frees its surfaces.
    if (!hptr) return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    return hptr;
}

/* Frees a loaded icon; drawing it afterwards draws an empty square. */
extern "C" BOOL WinDestroyPointer(HPOINTER hptr) {
    PM_WIN_FAULT_POINT("WinDestroyPointer", FALSE);
    // Gives up only the table's reference; a drawPointer already under way finishes with its own.
    if (!ctl::pointers().remove(hptr)) return fail(PMERR_INVALID_HPTR, FALSE);
    return TRUE;
}
