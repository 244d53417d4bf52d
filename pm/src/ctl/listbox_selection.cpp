#include "ctl/listbox_selection.h"

#include <algorithm>

namespace pm::ctl::listbox {

namespace {

// The first run that ends at or after row.
auto firstEndingFrom(std::vector<Selection::Run> &runs, LONG row) {
    return std::lower_bound(runs.begin(), runs.end(), row, [](const Selection::Run &r, LONG v) { return r.last < v; });
}

}  // namespace

bool Selection::contains(LONG row) const {
    auto it = std::lower_bound(runs_.begin(), runs_.end(), row, [](const Run &r, LONG v) { return r.last < v; });
    return it != runs_.end() && it->first <= row;
}

LONG Selection::next(LONG from) const {
    auto it = std::lower_bound(runs_.begin(), runs_.end(), from, [](const Run &r, LONG v) { return r.last < v; });
    if (it == runs_.end()) return -1;
    return std::max(it->first, from);
}

LONG Selection::count() const {
    LONG n = 0;
    for (const Run &r : runs_) n += r.last - r.first + 1;
    return n;
}

void Selection::set(LONG first, LONG last, bool on) {
    if (first > last) std::swap(first, last);
    if (first < 0) return;
    // The runs that touch first..last (or, when selecting, lie next to it)
    // are replaced by what is left of them.
    LONG from = on ? first - 1 : first, to = on ? last + 1 : last;
    auto begin = firstEndingFrom(runs_, from);
    auto end = begin;
    while (end != runs_.end() && end->first <= to) ++end;
    std::vector<Run> middle;
    if (on) {
        Run merged{first, last};
        if (begin != end) {
            merged.first = std::min(first, begin->first);
            merged.last = std::max(last, (end - 1)->last);
        }
        middle.push_back(merged);
    } else if (begin != end) {
        if (begin->first < first) middle.push_back({begin->first, first - 1});
        if ((end - 1)->last > last) middle.push_back({last + 1, (end - 1)->last});
    }
    auto at = runs_.erase(begin, end);
    runs_.insert(at, middle.begin(), middle.end());
}

void Selection::inserted(LONG at) {
    auto it = firstEndingFrom(runs_, at);
    if (it != runs_.end() && it->first < at) {
        // The new row splits the run it falls into.
        Run tail{at + 1, it->last + 1};
        it->last = at - 1;
        it = runs_.insert(it + 1, tail) + 1;
    }
    for (; it != runs_.end(); ++it) ++it->first, ++it->last;
    if (anchor >= at) ++anchor;
}

void Selection::erased(LONG at) {
    auto it = firstEndingFrom(runs_, at);
    if (it != runs_.end() && it->first <= at) {
        if (it->first == it->last) {
            it = runs_.erase(it);
        } else {
            --it->last;
            ++it;
        }
    }
    for (auto r = it; r != runs_.end(); ++r) --r->first, --r->last;
    // A run that now ends right before the next one joins it.
    if (it != runs_.begin() && it != runs_.end() && (it - 1)->last + 1 == it->first) {
        (it - 1)->last = it->last;
        runs_.erase(it);
    }
    if (anchor > at)
        --anchor;
    else if (anchor == at)
        anchor = -1;
}

}  // namespace pm::ctl::listbox
