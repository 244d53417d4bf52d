// Painting the container: the title and its separator, the records in view
// with their emphasis, the scroll bars, and the target emphasis of a drag.
//
// Each emphasis has a look of its own, so that any mix of them reads:
//   selected  the highlight colour behind the icon and the text
//   cursored  a dotted frame around the record (while the container has
//             the focus)
//   source    a dashed outline with rounded corners, further out
//   in use    a hatch of diagonal lines over the icon
//   target    a highlighted frame around the record, or around the whole
//             container when the drag is over empty space
#include <algorithm>
#include <cmath>
#include <vector>

#include "ctl/container.h"
#include "ctl/look.h"
#include "ctl/pointer.h"
#include "win/desktop.h"

namespace pm::ctl::cnr {

namespace {

// The width of the outline around the container while a drag is over its
// empty space.
constexpr int kDropOutline = 2;

void strokeBox(cairo_t *cr, const Box &b, look::Colour colour, double width = 1) {
    look::setColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, b.x + width / 2, b.y + width / 2, b.cx - width, b.cy - width);
    cairo_stroke(cr);
}

void roundedPath(cairo_t *cr, const Box &b, double r) {
    double x0 = b.x + 0.5, y0 = b.y + 0.5, x1 = b.x + b.cx - 0.5, y1 = b.y + b.cy - 0.5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void hatch(cairo_t *cr, const Box &b) {
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.cx, b.cy);
    cairo_clip(cr);
    look::setColour(cr, look::kWindowText);
    cairo_set_line_width(cr, 1);
    for (int d = -b.cy; d < b.cx; d += 4) {
        cairo_move_to(cr, b.x + d + 0.5, b.y);
        cairo_line_to(cr, b.x + d + b.cy + 0.5, b.y + b.cy);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawRecord(Container &c, cairo_t *cr, Entry &e) {
    Box icon = iconBoxOf(c, e.index), text = textBoxOf(c, e), whole = unite(icon, text);
    bool selected = e.attr & CRA_SELECTED;
    if (selected) {
        look::fill(cr, icon.x, icon.y, icon.cx, icon.cy, look::kHighlight);
        look::fill(cr, text.x, text.y, text.cx, text.cy, look::kHighlight);
    }
    drawPointer(cr, e.icon, icon.x + 2, icon.y + 2, kIconSize);
    if (e.attr & CRA_INUSE) hatch(cr, icon);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    look::setColour(cr, selected ? look::kHighlightText : look::kWindowText);
    for (int i = 0; i < e.lines; ++i)
        look::drawText(cr, text.x + 2 + (text.cx - 4 - e.lineWidth[i]) / 2.0, text.y + 1 + i * look::kLineHeight,
                       e.line[i]);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (e.attr & CRA_CURSORED && c.focused) {
        static const double dots[] = {1, 1};
        cairo_set_dash(cr, dots, 2, 0);
        strokeBox(cr, whole.inflated(2), look::kWindowText);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    if (e.attr & CRA_SOURCE) {
        static const double dashes[] = {3, 2};
        cairo_set_dash(cr, dashes, 2, 0);
        look::setColour(cr, look::kWindowText);
        cairo_set_line_width(cr, 1);
        roundedPath(cr, whole.inflated(4), 4);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    if ((e.attr & CRA_TARGET) || (c.dragOver && c.dropTarget == &e))
        strokeBox(cr, whole.inflated(5), look::kHighlight, 2);
}

void drawTitle(const Container &c, cairo_t *cr) {
    if (!(c.windowAttr & CA_CONTAINERTITLE)) return;
    look::setColour(cr, look::kWindowText);
    look::selectFont(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    double x = 4, width = std::max(c.layout.areaWidth - 8, 0);
    text::Shown title = text::shown(c.title);
    double textWidth = look::textWidth(title);
    if (c.windowAttr & CA_TITLELEFT)
        look::drawText(cr, x, (kTitleHeight - look::kLineHeight) / 2.0, title);
    else if (c.windowAttr & CA_TITLERIGHT)
        look::drawText(cr, x + std::max(width - textWidth, 0.0), (kTitleHeight - look::kLineHeight) / 2.0, title);
    else
        look::drawTextCentred(cr, x, 0, width, kTitleHeight, title);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (c.windowAttr & CA_TITLESEPARATOR) look::fill(cr, 0, kTitleHeight + 1, c.cx, 1, look::kBorder);
}

// The empty view's text, one line per '\n', each centred in the records
// area's width, from the top of the area where the first row of records
// would be.
void drawEmptyText(const Container &c, cairo_t *cr) {
    Box area = areaOf(c);
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.cx, area.cy);
    cairo_clip(cr);
    look::selectFont(cr);
    look::setColour(cr, look::kWindowText);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    int y = area.y + kMargin;
    size_t from = 0;
    while (from <= c.emptyText.size() && y < area.y + area.cy) {
        size_t end = c.emptyText.find('\n', from);
        if (end == std::string::npos) end = c.emptyText.size();
        text::Shown line = text::shown(std::string_view(c.emptyText).substr(from, end - from));
        look::drawTextCentred(cr, area.x + kMargin, y, std::max(area.cx - 2 * kMargin, 0), look::kLineHeight, line);
        y += look::kLineHeight;
        from = end + 1;
    }
    cairo_restore(cr);
}

// Whether any part to paint crosses b: what lies wholly outside them is not
// drawn at all (the clip would throw it away, after its text was laid out).
bool crosses(const desk::Paint &p, const Box &b) {
    for (const desk::Paint::Part &part : p.parts)
        if (part.x < b.x + b.cx && b.x < part.x + part.width && part.y < b.y + b.cy && b.y < part.y + part.height)
            return true;
    return false;
}

}  // namespace

void paint(Container &c) {
    desk::Paint p;
    if (!desk::beginPaint(c.hwnd, p)) return;
    cairo_t *cr = p.cr;
    refreshIndices(c);
    look::fill(cr, p.x, p.y, p.width, p.height, look::kWindow);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (crosses(p, {0, 0, c.cx, c.layout.top})) drawTitle(c, cr);

    // The cells, rows and columns, that are both in view and in a part to
    // paint: a record added at the end repaints its own cell, and drawing
    // the rest of its row would cost a text layout for every record there.
    // Each is drawn once, however many parts it crosses.
    const Layout &l = c.layout;
    Box area = areaOf(c);
    if (c.order.empty() && !c.emptyText.empty() && crosses(p, area)) drawEmptyText(c, cr);
    std::vector<size_t> cells;
    for (const desk::Paint::Part &part : p.parts) {
        int y0 = std::max(area.y, part.y), y1 = std::min(area.y + area.cy, part.y + part.height);
        if (y1 <= y0 || c.order.empty()) continue;
        // A record's emphasis reaches a few pixels into the rows around it.
        long top = y0 - l.top + c.vbar.position() - kMargin - 6, bottom = y1 - l.top + c.vbar.position() - kMargin + 6;
        long firstRow = std::max(top / kCellHeight, 0L), lastRow = std::min(bottom / kCellHeight, l.rows - 1);
        long left = part.x + c.hbar.position() - kMargin - 6,
             right = part.x + part.width + c.hbar.position() - kMargin + 6;
        long firstCol = std::max(left / kCellWidth, 0L), lastCol = std::min<long>(right / kCellWidth, l.columns - 1);
        for (long row = firstRow; row <= lastRow; ++row)
            for (long col = firstCol; col <= lastCol; ++col) {
                size_t i = (size_t)(row * l.columns + col);
                if (i >= c.order.size()) break;
                cells.push_back(i);
            }
    }
    if (!cells.empty()) {
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        cairo_save(cr);
        cairo_rectangle(cr, area.x, area.y, area.cx, area.cy);
        cairo_clip(cr);
        look::selectFont(cr);
        for (size_t i : cells) drawRecord(c, cr, *c.order[i]);
        cairo_restore(cr);
    }

    const int bar = ScrollBar::kThickness;
    if (l.vertical && crosses(p, {c.cx - bar, l.top, bar, l.areaHeight})) c.vbar.draw(cr);
    if (l.horizontal && crosses(p, {0, c.cy - bar, l.areaWidth, bar})) c.hbar.draw(cr);
    if (l.vertical && l.horizontal)
        look::fill(cr, area.cx, area.y + area.cy, ScrollBar::kThickness, ScrollBar::kThickness, look::kDialog);
    if (c.dragOver && !c.dropTarget) strokeBox(cr, {0, 0, c.cx, c.cy}, look::kHighlight, kDropOutline);
    desk::endPaint(p);
}

void invalidate(Container &c, const Box &b) {
    if (b.cx <= 0 || b.cy <= 0) return;
    std::shared_ptr<Window> w = windowTable().find(c.hwnd);
    if (!w) return;
    RECTL r;
    r = toRectl(c, b);
    desk::invalidate(w, &r, false);
}

void invalidateDropOutline(Container &c) {
    invalidate(c, {0, 0, c.cx, kDropOutline});
    invalidate(c, {0, c.cy - kDropOutline, c.cx, kDropOutline});
    invalidate(c, {0, 0, kDropOutline, c.cy});
    invalidate(c, {c.cx - kDropOutline, 0, kDropOutline, c.cy});
}

void invalidateAll(Container &c) {
    if (std::shared_ptr<Window> w = windowTable().find(c.hwnd)) desk::invalidate(w, nullptr, false);
}

}  // namespace pm::ctl::cnr
