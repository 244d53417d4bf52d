// Painting the list box: the rows that lie in the invalid part, and the
// scroll bars.
#include <algorithm>

#include "ctl/listbox.h"
#include "ctl/text.h"
#include "win/desktop.h"

namespace pm::ctl::listbox {

namespace {

// The text is a copy, since the view Items::text gives is valid only until the next change to the
// items.
struct Row {
    LONG index;
    std::string text;
    bool selected;
};

// What one paint needs, taken from the list box before drawing.
struct View {
    int cx = 0, cy = 0;
    Box content;
    bool vertShown = false, horzShown = false;
    ScrollBar vert{ScrollBar::Orientation::Vertical};
    ScrollBar horz{ScrollBar::Orientation::Horizontal};
    LONG top = 0, selected = -1;
    bool focused = false;
    text::Font font = text::Font::System;
    std::vector<Row> rows;
};

// paintTop and paintBottom count down from the top of the box, paintBottom being the first line of
// pixels not painted. When they miss the content, the view has no rows but still carries what the
// frame and bars need.
View takeView(const ListBox &lb, int paintTop, int paintBottom) {
    View v;
    v.cx = lb.cx;
    v.cy = lb.cy;
    v.content = lb.content;
    v.vertShown = lb.vertShown;
    v.horzShown = lb.horzShown;
    v.vert = lb.vert;
    v.horz = lb.horz;
    v.top = lb.top();
    v.selected = lb.selected;
    v.focused = lb.focused;
    v.font = lb.font;
    int y0 = std::max(paintTop, lb.content.y), y1 = std::min(paintBottom, lb.content.y + lb.content.height);
    if (y1 <= y0) return v;
    LONG first = v.top + (y0 - lb.content.y) / look::kLineHeight;
    LONG last = std::min(v.top + (y1 - 1 - lb.content.y) / look::kLineHeight, lb.count() - 1);
    for (LONG i = first; i <= last; ++i) v.rows.push_back({i, std::string(lb.items.text(i)), isSelected(lb, i)});
    return v;
}

void drawRows(cairo_t *cr, const View &v, int clipLeft, int clipRight) {
    const Box &c = v.content;
    cairo_save(cr);
    // The last row may be cut off by the content's lower edge; the clip keeps it off the bar and
    // border.
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    cairo_clip(cr);
    look::fill(cr, c.x, c.y, c.width, c.height, look::kWindow);
    double originX = c.x + kPad - (double)v.horz.position();
    for (const Row &row : v.rows) {
        double y = c.y + (double)(row.index - v.top) * look::kLineHeight;
        bool selected = row.selected;
        if (selected) look::fill(cr, c.x, y, c.width, look::kLineHeight, look::kHighlight);
        look::setColour(cr, selected ? look::kHighlightText : look::kWindowText);
        // The limits are relative to the start of the text: scrolled 100 pixels sideways, a
        // clipLeft at the content's edge becomes 100 - kPad.
        for (const text::Run &run : text::layout(row.text, clipLeft - originX, clipRight - originX, v.font))
            look::drawText(cr, originX + run.x, y, run.text);
        // The cursor row need not be a highlighted one, so the frame takes its colour from the
        // row's own state.
        if (row.index == v.selected && v.focused) {
            // The keyboard cursor: a dotted frame inside the row.
            static const double dash[] = {1.0, 1.0};
            cairo_set_dash(cr, dash, 2, 0);
            look::frame(cr, c.x, y, c.width, look::kLineHeight, selected ? look::kHighlightText : look::kWindowText);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }
    // Lifts the clip too, without which the bars, lying outside the content, would not show.
    cairo_restore(cr);
}

}  // namespace

MRESULT paint(ListBox &lb) {
    desk::Paint p;
    if (!desk::beginPaint(lb.hwnd, p)) return MRFROMLONG(0);
    View v = takeView(lb, p.y, p.y + p.height);
    cairo_t *cr = p.cr;
    look::selectFont(cr, false, v.font);
    look::frame(cr, 0, 0, v.cx, v.cy, look::kBorder);
    int clipLeft = std::max(p.x, v.content.x), clipRight = std::min(p.x + p.width, v.content.x + v.content.width);
    drawRows(cr, v, clipLeft, clipRight);
    if (v.vertShown) v.vert.draw(cr);
    if (v.horzShown) v.horz.draw(cr);
    // The corner where both bars end belongs to neither, so it is filled here.
    if (v.vertShown && v.horzShown)
        look::fill(cr, v.content.x + v.content.width, v.content.y + v.content.height, ScrollBar::kThickness,
                   ScrollBar::kThickness, look::kDialog);
    desk::endPaint(p);
    return MRFROMLONG(0);
}

}  // namespace pm::ctl::listbox
