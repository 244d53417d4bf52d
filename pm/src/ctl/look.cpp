/*
 * Measures and draws text and simple shapes through cairo for the controls. Drawing works on the
 * caller's context: the text functions use whatever font and colour are set there, so selectFont
 * and setColour come first, while fill and frame set their own colour. Measuring with textWidth
 * needs no context from the caller, as it uses one private context under a lock.
 */
#include "ctl/look.h"

#include <mutex>
#include <optional>
#include <utility>

namespace pm::look {

namespace {

// A scratch context for measuring text; cairo contexts are not shared
// between threads, so measuring takes a lock. The font is selected only
// when the face or weight asked for changes: selecting looks the face up
// anew.
std::mutex measureMutex;
// The caller must hold measureMutex until it is done with the context returned, since the context
// and the record of its font are shared.
cairo_t *measuringContext(bool bold, Font font) {
    static cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t *cr = cairo_create(surface);
    static std::optional<std::pair<bool, Font>> selected;  // none selected yet
    if (selected != std::pair(bold, font)) {
        selectFont(cr, bold, font);
        selected = std::pair(bold, font);
    }
    return cr;
}

}  // namespace

void selectFont(cairo_t *cr, bool bold, Font font) {
    cairo_select_font_face(cr, font == Font::FixedPitch ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

double textWidth(const Text &text, bool bold, Font font) {
    std::lock_guard lock(measureMutex);
    cairo_t *cr = measuringContext(bold, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void drawText(cairo_t *cr, double x, double y, const Text &text) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Centres the font's height in the line: ascent 11 and descent 3 in a line of 16 leave 2 over,
    // so the baseline is at y + 1 + 11.
    double baseline = y + (kLineHeight - (fe.ascent + fe.descent)) / 2 + fe.ascent;
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
}

void drawTextCentred(cairo_t *cr, double x, double y, double width, double height, const Text &text) {
    static const Text ellipsis = ctl::text::shown("...");
    Text shown = text;
    cairo_text_extents_t te;
    cairo_text_extents(cr, shown.c_str(), &te);
    // Each round drops a character and measures the rest with the dots added. If even the dots
    // alone are too wide, shown ends up empty and nothing is drawn.
    while (te.x_advance > width && !shown.empty()) {
        shown = shown.slice(0, shown.size() - 1);  // one whole character less
        cairo_text_extents(cr, (shown + ellipsis).c_str(), &te);
        if (te.x_advance <= width) {
            shown = shown + ellipsis;
            break;
        }
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_move_to(cr, x + (width - te.x_advance) / 2, y + (height - (fe.ascent + fe.descent)) / 2 + fe.ascent);
    cairo_show_text(cr, shown.c_str());
}

void fill(cairo_t *cr, double x, double y, double width, double height, Colour c) {
    setColour(cr, c);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

void frame(cairo_t *cr, double x, double y, double width, double height, Colour c) {
    setColour(cr, c);
    cairo_set_line_width(cr, 1);
    // A one-pixel line is centred on its path, so half a pixel inwards makes it cover whole
    // pixels: a width of 10 at x 0 strokes at 0.5 and 9.5.
    cairo_rectangle(cr, x + 0.5, y + 0.5, width - 1, height - 1);
    cairo_stroke(cr);
}

}  // namespace pm::look
