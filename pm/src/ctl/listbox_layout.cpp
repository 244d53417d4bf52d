// Where the list box puts its items and scroll bars, and what it repaints.
#include <cmath>

#include <algorithm>
#include <utility>

#include "ctl/listbox.h"
#include "win/desktop.h"
#include "win/window.h"
#include "win/control_data.h"
#include "win/procedure.h"

namespace pm::ctl::listbox {

namespace {

constexpr int kBar = ScrollBar::kThickness;

// Box (top-left) to a PM rectangle of a window cy high.
RECTL toRect(const Box &b, int cy) { return {b.x, cy - (b.y + b.height), b.x + b.width, cy - b.y}; }

}  // namespace

bool relayout(ListBox &lb, bool *barsChanged) {
    const int innerWidth = std::max(lb.cx - 2 * kBorder, 0), innerHeight = std::max(lb.cy - 2 * kBorder, 0);
    const long lineWidth = (long)std::ceil(lb.longest) + 2 * kPad;
    // Each bar takes room from the other's direction: settle in two rounds.
    bool vert = false, horz = false;
    for (int round = 0; round < 2; ++round) {
        int height = innerHeight - (horz ? kBar : 0);
        vert = lb.count() > std::max(height / look::kLineHeight, 0);
        int width = innerWidth - (vert ? kBar : 0);
        horz = (lb.style & LS_HORZSCROLL) && lineWidth > width;
    }
    Box content{kBorder, kBorder, std::max(innerWidth - (vert ? kBar : 0), 0),
                std::max(innerHeight - (horz ? kBar : 0), 0)};
    bool moved = content.x != lb.content.x || content.y != lb.content.y || content.width != lb.content.width ||
                 content.height != lb.content.height || vert != lb.vertShown || horz != lb.horzShown;
    const ScrollBar vertWas = lb.vert, horzWas = lb.horz;
    lb.content = content;
    lb.vertShown = vert;
    lb.horzShown = horz;
    lb.vert.place(content.x + content.width, kBorder, content.height);
    lb.vert.setRange(lb.count(), lb.fullRows());
    lb.horz.place(kBorder, content.y + content.height, content.width);
    lb.horz.setRange((lb.style & LS_HORZSCROLL) ? lineWidth : 0, content.width);
    if (barsChanged)
        *barsChanged = moved || (vert && !lb.vert.drawsLike(vertWas)) || (horz && !lb.horz.drawsLike(horzWas));
    return moved;
}

void finishAppends(ListBox &lb) {
    lb.appendingShown = false;
    if (lb.appendedFrom < 0) return;
    const LONG first = std::exchange(lb.appendedFrom, -1);
    // Lines and width only grew since the bars were last placed, so one
    // relayout ends where one per line would have, and whatever the bars
    // or the rows changed on the way is still changed now.
    Damage damage;
    damage.all = relayout(lb, &damage.bars);
    if (first <= lb.top() + lb.content.height / look::kLineHeight) damage.items(first, lb.count() - 1);
    invalidate(lb, damage);
}

bool scrollIntoView(ListBox &lb, LONG index) {
    if (index < 0 || index >= lb.count()) return false;
    if (index < lb.top()) return lb.vert.scrollTo(index);
    if (index >= lb.top() + lb.fullRows()) return lb.vert.scrollTo(index - lb.fullRows() + 1);
    return false;
}

bool setSelection(ListBox &lb, LONG index, Damage &damage) {
    if (takesSeveral(lb)) return pick(lb, index, Pick::Only, damage);
    LONG old = lb.selected;
    lb.selected = index;
    if (index >= 0 && scrollIntoView(lb, index)) damage.all = true;
    if (old == index) return false;
    if (old >= 0) damage.items(old, old);
    if (index >= 0) damage.items(index, index);
    return true;
}

void invalidate(const ListBox &lb, const Damage &damage) {
    if (!damage.all && !damage.bars && damage.last < damage.first) return;
    // Rows off the screen (a line added below the last row shown, say)
    // need nothing: the window is looked up only when something shows.
    std::vector<RECTL> rects;
    if (damage.all) {
        rects.push_back({0, 0, lb.cx, lb.cy});
    } else {
        if (damage.bars) {
            if (lb.vertShown)
                rects.push_back(toRect({lb.content.x + lb.content.width, kBorder, kBar, lb.content.height}, lb.cy));
            if (lb.horzShown)
                rects.push_back(toRect({kBorder, lb.content.y + lb.content.height, lb.content.width, kBar}, lb.cy));
        }
        // Only the rows on screen.
        LONG first = std::max(damage.first, lb.top());
        LONG last = std::min<LONG>(damage.last, lb.top() + lb.content.height / look::kLineHeight);
        if (last >= first) {
            int y = lb.content.y + (int)(first - lb.top()) * look::kLineHeight;
            int bottom = std::min(lb.content.y + (int)(last - lb.top() + 1) * look::kLineHeight,
                                  lb.content.y + lb.content.height);
            if (bottom > y) rects.push_back(toRect({lb.content.x, y, lb.content.width, bottom - y}, lb.cy));
        }
    }
    if (rects.empty()) return;
    std::shared_ptr<Window> w = windowTable().find(lb.hwnd);
    if (!w) return;
    for (const RECTL &r : rects) desk::invalidate(w, &r, false);
}

void notify(const ListBox &lb, USHORT code) {
    if (lb.owner) sendMessage(lb.owner, WM_CONTROL, MPFROM2SHORT(lb.id, code), MPFROMHWND(lb.hwnd));
}

std::shared_ptr<ListBox> find(HWND hwnd) { return controlOf<ListBox>(hwnd, WC_LISTBOX); }

}  // namespace pm::ctl::listbox
