/*
 * Copies every item and the scroll state of a list box into one Snapshot, or returns nullopt when
 * find does not know hwnd.
 */
#include "ctl/listbox_query.h"

#include "ctl/listbox.h"

namespace pm::ctl::listbox {

std::optional<Snapshot> snapshot(HWND hwnd) {
    std::shared_ptr<ListBox> lb = find(hwnd);
    if (!lb) return std::nullopt;
    Snapshot s;
    // Declared after lb, so the lock is released before this reference to the list box is dropped.
    std::lock_guard lock(lb->mutex);
    s.items.reserve(lb->items.size());
    for (size_t i = 0; i < lb->items.size(); ++i) s.items.emplace_back(lb->items.text(i));
    s.top = lb->top();
    s.selected = lb->selected;
    s.visibleLines = lb->content.height / look::kLineHeight;
    s.vertBar = lb->vertShown;
    s.horzBar = lb->horzShown;
    s.xScroll = lb->horz.position();
    s.xScrollMax = lb->horz.maxPosition();
    return s;
}

}  // namespace pm::ctl::listbox
