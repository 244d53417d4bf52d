#include "ctl/listbox_snapshot.h"

#include <algorithm>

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
        size_t first = std::min(offset, s.total), end = first + std::min(limit, s.total - first);
        s.items.reserve(end - first);
        for (size_t i = first; i < end; ++i) s.items.emplace_back(lb->items.text(i));
        s.top = lb->top();
        s.selected = lb->selected;
        s.visibleLines = lb->content.height / look::kLineHeight;
        s.vertBar = lb->vertShown;
        s.horzBar = lb->horzShown;
        s.xScroll = lb->horz.position();
        s.xScrollMax = lb->horz.maxPosition();
    });
    return out;
}

}  // namespace pm::ctl::listbox
