// Where the container's parts are: the title, the records area with its
// scroll bars, and each record's cell, icon and text.
//
// A record's place follows from its index alone (row = index / columns), so
// arranging after a change of size or count costs nothing per record, and
// only the rows in view are ever looked at.
#include <algorithm>

#include "ctl/container.h"
#include "ctl/look.h"

namespace pm::ctl::cnr {

namespace {

int titleBand(const Container &c) {
    if (!(c.windowAttr & CA_CONTAINERTITLE)) return 0;
    return kTitleHeight + (c.windowAttr & CA_TITLESEPARATOR ? kSeparatorHeight : 0);
}

size_t indexOf(Container &c, const Entry &e) {
    refreshIndices(c);
    return e.index;
}

// The longest prefix of text, cut at a character boundary, whose width
// with suffix is at most width; its length in bytes.
size_t fitting(const text::Shown &text, const text::Shown &suffix, double width) {
    const std::string &s = text.str();
    std::vector<size_t> cuts;  // character boundaries after the first character
    for (size_t i = 1; i <= s.size(); ++i)
        if (i == s.size() || (s[i] & 0xC0) != 0x80) cuts.push_back(i);
    size_t lo = 0, hi = cuts.size();  // cuts[0, lo) fit
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (look::textWidth(text.slice(0, cuts[mid]) + suffix) <= width)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? 0 : cuts[lo - 1];
}

}  // namespace

Box unite(const Box &a, const Box &b) {
    if (a.cx <= 0 || a.cy <= 0) return b;
    if (b.cx <= 0 || b.cy <= 0) return a;
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.cx, b.x + b.cx), y1 = std::max(a.y + a.cy, b.y + b.cy);
    return {x0, y0, x1 - x0, y1 - y0};
}

void relayout(Container &c) {
    Layout &l = c.layout;
    l.top = std::min(titleBand(c), std::max(c.cy, 0));
    size_t n = c.order.size();
    bool vertical = false, horizontal = false;
    // A scroll bar takes room from the other direction, which may call for
    // the other bar too; bars only ever get added, so this settles.
    for (int pass = 0; pass < 3; ++pass) {
        l.areaWidth = std::max(c.cx - (vertical ? ScrollBar::kThickness : 0), 0);
        l.areaHeight = std::max(c.cy - l.top - (horizontal ? ScrollBar::kThickness : 0), 0);
        l.columns = std::max((l.areaWidth - 2 * kMargin) / kCellWidth, 1);
        l.rows = (long)((n + l.columns - 1) / l.columns);
        l.contentWidth = 2L * kMargin + (long)l.columns * kCellWidth;
        l.contentHeight = n ? 2L * kMargin + l.rows * kCellHeight : 0;
        bool v = vertical || l.contentHeight > l.areaHeight;
        bool h = horizontal || l.contentWidth > l.areaWidth;
        if (v == vertical && h == horizontal) break;
        vertical = v;
        horizontal = h;
    }
    l.vertical = vertical;
    l.horizontal = horizontal;
    c.vbar.place(c.cx - ScrollBar::kThickness, l.top, l.areaHeight);
    c.vbar.setRange(l.contentHeight, l.areaHeight);
    c.hbar.place(0, c.cy - ScrollBar::kThickness, l.areaWidth);
    c.hbar.setRange(l.contentWidth, l.areaWidth);
}

Box areaOf(const Container &c) { return {0, c.layout.top, c.layout.areaWidth, c.layout.areaHeight}; }

Box cellOf(const Container &c, size_t index) {
    const Layout &l = c.layout;
    int col = (int)(index % (size_t)l.columns);
    long row = (long)(index / (size_t)l.columns);
    return {kMargin + col * kCellWidth - (int)c.hbar.position(),
            l.top + kMargin + (int)(row * kCellHeight - c.vbar.position()), kCellWidth, kCellHeight};
}

Box iconBoxOf(const Container &c, size_t index) {
    Box cell = cellOf(c, index);
    return Box{cell.x + (kCellWidth - kIconSize) / 2, cell.y + kIconTop, kIconSize, kIconSize}.inflated(2);
}

void wrapText(Entry &e) {
    if (e.wrapped) return;
    e.wrapped = true;
    e.lines = 0;
    static const text::Shown none, ellipsis = text::shown("...");
    text::Shown rest = text::shown(e.text);
    while (!rest.empty() && e.lines < kTextLines) {
        text::Shown &line = e.line[e.lines];
        double width = look::textWidth(rest);
        if (width <= kMaxTextWidth) {
            // The rest fits, and its width is the line's.
            line = rest;
            rest = none;
        } else {
            if (e.lines + 1 == kTextLines) {
                line = rest.slice(0, fitting(rest, ellipsis, kMaxTextWidth)) + ellipsis;
                rest = none;
            } else {
                // Break after the last space or punctuation that fits, else
                // wherever the line is full.
                const std::string &s = rest.str();
                size_t n = std::max<size_t>(fitting(rest, none, kMaxTextWidth), 1);
                while (n < s.size() && (s[n] & 0xC0) == 0x80) ++n;
                size_t brk = s.find_last_of(" :_-./", n - 1);
                if (brk != std::string::npos && brk > 0) n = brk + 1;
                size_t end = n, start = n;
                while (end > 0 && s[end - 1] == ' ') --end;
                while (start < s.size() && s[start] == ' ') ++start;
                line = rest.slice(0, end);
                rest = rest.slice(start);
            }
            width = look::textWidth(line);
        }
        e.lineWidth[e.lines] = (int)(width + 0.999);
        ++e.lines;
    }
}

Box textBoxOf(Container &c, Entry &e) {
    wrapText(e);
    Box cell = cellOf(c, indexOf(c, e));
    if (e.lines == 0) return {cell.x + kCellWidth / 2, cell.y + kTextTop, 0, 0};
    int width = *std::max_element(e.lineWidth, e.lineWidth + e.lines) + 4;
    return {cell.x + (kCellWidth - width) / 2, cell.y + kTextTop, width, e.lines * look::kLineHeight + 2};
}

Box recordBoxOf(Container &c, Entry &e) { return unite(iconBoxOf(c, indexOf(c, e)), textBoxOf(c, e)); }

Box paintBoxOf(Container &c, Entry &e) { return recordBoxOf(c, e).inflated(5); }

Entry *recordAt(Container &c, int x, int y) {
    const Layout &l = c.layout;
    if (!areaOf(c).contains(x, y) || c.order.empty()) return nullptr;
    long cx = x + c.hbar.position() - kMargin, cy = y - l.top + c.vbar.position() - kMargin;
    if (cx < 0 || cy < 0) return nullptr;
    long col = cx / kCellWidth, row = cy / kCellHeight;
    if (col >= l.columns) return nullptr;
    size_t index = (size_t)(row * l.columns + col);
    if (index >= c.order.size()) return nullptr;
    Entry *e = c.order[index];
    return recordBoxOf(c, *e).contains(x, y) ? e : nullptr;
}

bool scrollIntoView(Container &c, Entry &e) {
    Box box = cellOf(c, indexOf(c, e)), area = areaOf(c);
    long pos = c.vbar.position();
    if (box.y < area.y)
        pos -= area.y - box.y;
    else if (box.y + box.cy > area.y + area.cy)
        pos += std::min(box.y + box.cy - (area.y + area.cy), box.y - area.y);
    long hpos = c.hbar.position();
    if (box.x < area.x)
        hpos -= area.x - box.x;
    else if (box.x + box.cx > area.x + area.cx)
        hpos += std::min(box.x + box.cx - (area.x + area.cx), box.x - area.x);
    bool moved = c.vbar.scrollTo(pos);
    return c.hbar.scrollTo(hpos) || moved;
}

RECTL toRectl(const Container &c, const Box &b) { return {b.x, c.cy - (b.y + b.cy), b.x + b.cx, c.cy - b.y}; }

}  // namespace pm::ctl::cnr
