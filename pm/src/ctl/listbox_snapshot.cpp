/*
 * Reads a list box's state and selects rows in it from outside, each as a lambda that readOnOwner
 * runs for the window's thread. The lambdas fill locals captured by reference, and what the
 * functions return is decided by whether those were filled. Both look the list box up inside the
 * lambda and finish pending appends first, so that counts and indices cover every item.
 */
#include "ctl/listbox_snapshot.h"

#include <algorithm>

#include "core/error.h"
#include "ctl/listbox.h"
#include "win/window.h"
#include "win/owner_call.h"

namespace pm::ctl::listbox {

std::optional<Snapshot> snapshot(HWND hwnd, size_t offset, size_t limit) {
    std::optional<Snapshot> out;
    readOnOwner(hwnd, [&] {
        std::shared_ptr<ListBox> lb = find(hwnd);
        if (!lb) return;
        finishAppends(*lb);
        Snapshot &s = out.emplace();
        s.total = lb->items.size();
        // Both ends are clamped without adding offset to limit, which could overflow at SIZE_MAX.
        // With 10 items, offset 8 and limit 5 give 8 to 10; offset 20 gives an empty range.
        size_t first = std::min(offset, s.total), end = first + std::min(limit, s.total - first);
        s.items.reserve(end - first);
        for (size_t i = first; i < end; ++i) s.items.emplace_back(lb->items.text(i));
        s.top = lb->top();
        s.selected = lb->selected;
        if (takesSeveral(*lb)) {
            for (const Selection::Run &r : lb->marks.runs()) s.selection.emplace_back(r.first, r.last);
        } else if (lb->selected >= 0) {
            s.selection.emplace_back(lb->selected, lb->selected);
        }
        s.visibleLines = lb->content.height / look::kLineHeight;
        s.vertBar = lb->vertShown;
        s.horzBar = lb->horzShown;
        s.xScroll = lb->horz.position();
        s.xScrollMax = lb->horz.maxPosition();
        s.rowsX = lb->content.x;
        s.rowsY = lb->content.y;
        s.rowsWidth = lb->content.width;
        s.rowHeight = look::kLineHeight;
    });
    return out;
}

bool selectRows(HWND hwnd, LONG first, LONG last, bool add) {
    bool done = false;
    bool answered = readOnOwner(hwnd, [&] {
        std::shared_ptr<ListBox> lb = find(hwnd);
        if (!lb) return;
        finishAppends(*lb);
        if (first < 0 || last < first || last >= lb->count()) return;
        Damage damage;
        bool changed = false;
        if (!add && takesSeveral(*lb)) changed = lb->count() > 0 && selectRange(*lb, 0, lb->count() - 1, false, damage);
        // selectRange stands before the || because it must run even when the deselection above
        // already changed something.
        changed = selectRange(*lb, first, last, true, damage) || changed;
        lb->selected = first;
        lb->marks.anchor = first;
        if (scrollIntoView(*lb, first)) damage.all = true;
        invalidate(*lb, damage);
        if (changed) notify(*lb, LN_SELECT);
        done = true;
    });
    // Set only when the lambda ran and turned the request down.
    if (answered && !done) setError(PMERR_INVALID_PARAMETER);
    return done;
}

}  // namespace pm::ctl::listbox
