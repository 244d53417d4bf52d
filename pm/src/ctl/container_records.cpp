// The container's records: allocating, inserting, removing and freeing
// them, the questions about them, and their emphasis.
//
// Records are malloc'd blocks that the container hands out and owns: each
// one is a MINIRECORDCORE followed by the owner's bytes. Every message
// checks all its arguments before it changes anything, so a failed message
// changes nothing; it then sets the error for its caller and answers its
// failure value (NULL, 0, FALSE or -1).
#include <cstdlib>
#include <unordered_set>

#include "ctl/container.h"
#include "win/window.h"
#include "win/procedure.h"

namespace pm::ctl::cnr {

namespace {

// After relayout: what records appended at the end of the
// order change on screen when nothing else moved: their own cells (with
// the few pixels emphasis reaches beyond them) and the scroll bars whose
// thumb the grown range changed (a record added to a row that is out of
// view, or to a row already counted, leaves them as they were drawn).
// Empty when the insert moved other records, or the bars came or went, so
// that the whole window is repainted.
std::vector<Box> appendedDamage(const Container &c, const Layout &before, const ScrollBar &vbarBefore,
                                const ScrollBar &hbarBefore, size_t at, size_t added) {
    const Layout &l = c.layout;
    bool sameLayout = before.top == l.top && before.areaWidth == l.areaWidth && before.areaHeight == l.areaHeight &&
                      before.columns == l.columns && before.vertical == l.vertical &&
                      before.horizontal == l.horizontal && vbarBefore.position() == c.vbar.position() &&
                      hbarBefore.position() == c.hbar.position();
    if (!sameLayout || at + added != c.order.size()) return {};
    Box cells;
    for (size_t i = at; i < at + added; ++i) cells = unite(cells, cellOf(c, i).inflated(6));
    std::vector<Box> dirty{cells};
    if (l.vertical && !c.vbar.drawsLike(vbarBefore))
        dirty.push_back({c.cx - ScrollBar::kThickness, l.top, ScrollBar::kThickness, l.areaHeight});
    if (l.horizontal && !c.hbar.drawsLike(hbarBefore))
        dirty.push_back({0, c.cy - ScrollBar::kThickness, l.areaWidth, ScrollBar::kThickness});
    return dirty;
}

constexpr ULONG kMaxAllocCount = 0xFFFF;
constexpr ULONG kMaxExtraBytes = 0x7FFF0000;
const MRESULT kMinusOne = (MRESULT)(intptr_t)-1;

template <typename T>
T failWith(USHORT code, T value) {
    setErrorForCaller(code);
    return value;
}

// Why rec cannot be used as an inserted record; 0 when it can.
USHORT whyNotInserted(Container &c, PMINIRECORDCORE rec) {
    if (!rec) return PMERR_INVALID_PARAMETER;
    auto it = c.entries.find(rec);
    if (it == c.entries.end()) return PMERR_CNR_NOT_OWN_RECORD;
    return it->second.inserted ? 0 : PMERR_CNR_RECORD_NOT_INSERTED;
}

void setAttr(Entry &e, ULONG attr) {
    e.attr = attr & kEmphasis;
    e.rec->flRecordAttr = (e.rec->flRecordAttr & ~kEmphasis) | e.attr;
}

// What the record says it shows.
void readRecord(Entry &e) {
    e.text = e.rec->pszIcon ? e.rec->pszIcon : "";
    e.icon = e.rec->hptrIcon;
    e.wrapped = false;
}

// Forgets e as cursor, anchor and drop target: it leaves the container.
void forgetEntry(Container &c, Entry &e) {
    if (c.cursor == &e) c.cursor = nullptr;
    if (c.anchor == &e) c.anchor = nullptr;
    if (c.dropTarget == &e) c.dropTarget = nullptr;
}

bool singleSelection(const Container &c) { return !(c.style & (CCS_EXTENDSEL | CCS_MULTIPLESEL)); }

}  // namespace

Entry *insertedEntry(Container &c, PMINIRECORDCORE rec) {
    auto it = c.entries.find(rec);
    return it != c.entries.end() && it->second.inserted ? &it->second : nullptr;
}

void refreshIndices(Container &c) {
    if (!c.indexDirty) return;
    for (size_t i = 0; i < c.order.size(); ++i) c.order[i]->index = i;
    c.indexDirty = false;
}

Box changeEmphasis(Container &c, Entry &e, bool on, ULONG flags) {
    Box dirty = paintBoxOf(c, e);
    if (flags & CRA_CURSORED) {
        if (on && c.cursor && c.cursor != &e) {
            dirty = unite(dirty, paintBoxOf(c, *c.cursor));
            setAttr(*c.cursor, c.cursor->attr & ~CRA_CURSORED);
        }
        if (on)
            c.cursor = &e;
        else if (c.cursor == &e)
            c.cursor = nullptr;
    }
    if (on && flags & CRA_SELECTED && singleSelection(c)) {
        for (Entry *other : c.order)
            if (other != &e && other->attr & CRA_SELECTED) {
                dirty = unite(dirty, paintBoxOf(c, *other));
                setAttr(*other, other->attr & ~CRA_SELECTED);
            }
    }
    setAttr(e, on ? e.attr | flags : e.attr & ~flags);
    return dirty;
}

Box selectRange(Container &c, Entry *first, Entry *last) {
    refreshIndices(c);
    size_t lo = 1, hi = 0;  // empty
    if (first && last) {
        lo = std::min(first->index, last->index);
        hi = std::max(first->index, last->index);
    }
    Box dirty;
    for (Entry *e : c.order) {
        bool want = e->index >= lo && e->index <= hi;
        if (want == ((e->attr & CRA_SELECTED) != 0)) continue;
        dirty = unite(dirty, paintBoxOf(c, *e));
        setAttr(*e, want ? e->attr | CRA_SELECTED : e->attr & ~CRA_SELECTED);
    }
    return dirty;
}

/* CM_ALLOCRECORD: count zero-filled records of a MINIRECORDCORE and cbExtra
 * bytes each, chained through preccNextRecord; the first, or NULL. */
MRESULT allocRecords(Container &c, ULONG cbExtra, ULONG count) {
    if (count == 0 || count > kMaxAllocCount || cbExtra > kMaxExtraBytes)
        return failWith(PMERR_INVALID_PARAMETER, MRESULT(nullptr));
    std::vector<PMINIRECORDCORE> made;
    made.reserve(count);
    auto freeAll = [&] {
        for (PMINIRECORDCORE p : made) std::free(p);
    };
    for (ULONG i = 0; i < count; ++i) {
        auto *p = (PMINIRECORDCORE)std::calloc(1, sizeof(MINIRECORDCORE) + cbExtra);
        if (!p) {
            freeAll();
            return failWith(PMERR_RESOURCE_LIMIT, MRESULT(nullptr));
        }
        p->cb = sizeof(MINIRECORDCORE);
        if (!made.empty()) made.back()->preccNextRecord = p;
        made.push_back(p);
    }
    // No reserve(size + count) here: asked for one more each time, the
    // table would be rebuilt on every call.
    size_t added = 0;
    try {
        for (; added < made.size(); ++added) c.entries.emplace(made[added], Entry{.rec = made[added]});
    } catch (const std::bad_alloc &) {
        for (size_t i = 0; i < added; ++i) c.entries.erase(made[i]);
        freeAll();
        return failWith(PMERR_RESOURCE_LIMIT, MRESULT(nullptr));
    }
    return MRFROMP(made.front());
}

/* CM_INSERTRECORD: inserts ri->cRecordsInsert records, first and those
 * chained to it, at ri->pRecordOrder (CMA_FIRST, CMA_END or after a record
 * of the container); the number of records in the container, or 0. */
MRESULT insertRecords(Container &c, PRECORDCORE first, PRECORDINSERT ri) {
    if (!first || !ri || ri->cRecordsInsert == 0 || ri->pRecordParent ||
        (ri->zOrder != CMA_TOP && ri->zOrder != CMA_BOTTOM))
        return failWith(PMERR_INVALID_PARAMETER, MRESULT(nullptr));
    size_t count;
    std::vector<Box> dirty;  // empty: the whole window
    size_t at;
    if (ri->pRecordOrder == (PRECORDCORE)CMA_END) {
        at = c.order.size();
    } else if (ri->pRecordOrder == (PRECORDCORE)CMA_FIRST) {
        at = 0;
    } else {
        if (USHORT why = whyNotInserted(c, ri->pRecordOrder)) return failWith(why, MRESULT(nullptr));
        refreshIndices(c);
        at = c.entries.at(ri->pRecordOrder).index + 1;
    }
    // Each record of the chain is marked inserted as it is checked, so
    // that one chained twice shows; a failure takes the marks back.
    std::vector<Entry *> batch;
    batch.reserve(ri->cRecordsInsert);
    auto refuse = [&](USHORT why) {
        for (Entry *e : batch) e->inserted = false;
        return failWith(why, MRESULT(nullptr));
    };
    PMINIRECORDCORE rec = first;
    for (ULONG i = 0; i < ri->cRecordsInsert; ++i, rec = rec->preccNextRecord) {
        if (!rec) return refuse(PMERR_INVALID_PARAMETER);
        auto it = c.entries.find(rec);
        if (it == c.entries.end()) return refuse(PMERR_CNR_NOT_OWN_RECORD);
        if (it->second.inserted) return refuse(PMERR_CNR_RECORD_INSERTED);
        it->second.inserted = true;
        batch.push_back(&it->second);
    }
    c.order.insert(c.order.begin() + (ptrdiff_t)at, batch.begin(), batch.end());
    if (at == c.order.size() - batch.size()) {
        for (size_t i = 0; i < batch.size(); ++i) batch[i]->index = at + i;
    } else {
        c.indexDirty = true;
    }
    for (Entry *e : batch) {
        readRecord(*e);
        e->attr = 0;
        ULONG wanted = e->rec->flRecordAttr & kEmphasis;
        setAttr(*e, 0);
        if (wanted) changeEmphasis(c, *e, true, wanted);
    }
    Layout before = c.layout;
    ScrollBar vbarBefore = c.vbar, hbarBefore = c.hbar;
    relayout(c);
    count = c.order.size();
    // The first records take the place of the empty view's text: all of
    // it goes.
    bool textGoes = count == batch.size() && !c.emptyText.empty();
    if (ri->fInvalidateRecord && !textGoes) dirty = appendedDamage(c, before, vbarBefore, hbarBefore, at, batch.size());
    if (ri->fInvalidateRecord) {
        if (dirty.empty())
            invalidateAll(c);
        else
            for (const Box &b : dirty) invalidate(c, b);
    }
    return MRFROMLONG(count);
}

/* CM_REMOVERECORD: removes count records of the array (all of them when
 * count is 0), frees them with CMA_FREE and repaints with CMA_INVALIDATE;
 * the number of records left, or -1. */
MRESULT removeRecords(Container &c, PRECORDCORE *array, USHORT count, USHORT flags) {
    size_t left;
    std::vector<Entry *> victims;
    if (count == 0) {
        victims = c.order;
    } else {
        if (!array) return failWith(PMERR_INVALID_PARAMETER, kMinusOne);
        std::unordered_set<Entry *> seen;
        for (USHORT i = 0; i < count; ++i) {
            if (USHORT why = whyNotInserted(c, array[i])) return failWith(why, kMinusOne);
            Entry *e = &c.entries.at(array[i]);
            if (seen.insert(e).second) victims.push_back(e);
        }
    }
    for (Entry *e : victims) {
        e->inserted = false;
        forgetEntry(c, *e);
    }
    if (victims.size() == c.order.size())
        c.order.clear();
    else
        std::erase_if(c.order, [](const Entry *e) { return !e->inserted; });
    c.indexDirty = true;
    if (flags & CMA_FREE) {
        for (Entry *e : victims) {
            PMINIRECORDCORE rec = e->rec;
            c.entries.erase(rec);
            std::free(rec);
        }
    }
    relayout(c);
    left = c.order.size();
    if (flags & CMA_INVALIDATE) invalidateAll(c);
    return MRFROMLONG(left);
}

/* CM_FREERECORD: frees count records of the array, which this container
 * allocated and which are not inserted; TRUE or FALSE. */
MRESULT freeRecords(Container &c, PRECORDCORE *array, ULONG count) {
    if (!array || count == 0) return failWith(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    std::unordered_set<PMINIRECORDCORE> doomed;
    for (ULONG i = 0; i < count; ++i) {
        auto it = c.entries.find(array[i]);
        if (it == c.entries.end()) return failWith(PMERR_CNR_NOT_OWN_RECORD, MRFROMLONG(FALSE));
        if (it->second.inserted) return failWith(PMERR_CNR_RECORD_INSERTED, MRFROMLONG(FALSE));
        doomed.insert(array[i]);
    }
    for (PMINIRECORDCORE rec : doomed) {
        forgetEntry(c, c.entries.at(rec));
        c.entries.erase(rec);
        std::free(rec);
    }
    return MRFROMLONG(TRUE);
}

/* CM_INVALIDATERECORD: takes the text and icon of count records of the
 * array (all when count is 0) anew, arranges the records and repaints. */
MRESULT invalidateRecords(Container &c, PRECORDCORE *array, USHORT count) {
    if (count == 0) {
        for (Entry *e : c.order) readRecord(*e);
    } else {
        if (!array) return failWith(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
        for (USHORT i = 0; i < count; ++i)
            if (USHORT why = whyNotInserted(c, array[i])) return failWith(why, MRFROMLONG(FALSE));
        for (USHORT i = 0; i < count; ++i) readRecord(c.entries.at(array[i]));
    }
    relayout(c);
    invalidateAll(c);
    return MRFROMLONG(TRUE);
}

/* CM_QUERYRECORD: the first or last record, or the one after or before
 * rec, in container order; NULL when there is none, -1 on error. */
MRESULT queryRecord(Container &c, PRECORDCORE rec, USHORT cmd) {
    switch (cmd) {
    case CMA_FIRST:
        return c.order.empty() ? nullptr : MRFROMP(c.order.front()->rec);
    case CMA_LAST:
        return c.order.empty() ? nullptr : MRFROMP(c.order.back()->rec);
    case CMA_NEXT:
    case CMA_PREV: {
        if (USHORT why = whyNotInserted(c, rec)) return failWith(why, kMinusOne);
        refreshIndices(c);
        size_t i = c.entries.at(rec).index;
        if (cmd == CMA_NEXT) return i + 1 < c.order.size() ? MRFROMP(c.order[i + 1]->rec) : nullptr;
        return i > 0 ? MRFROMP(c.order[i - 1]->rec) : nullptr;
    }
    default:
        return failWith(PMERR_INVALID_PARAMETER, kMinusOne);
    }
}

/* CM_QUERYRECORDEMPHASIS: the first record after `after` (CMA_FIRST: from
 * the start) in container order that has every emphasis of mask; NULL
 * after the last, -1 on error. */
MRESULT queryRecordEmphasis(Container &c, PRECORDCORE after, ULONG mask) {
    if (mask == 0 || mask & ~kEmphasis) return failWith(PMERR_INVALID_PARAMETER, kMinusOne);
    size_t from = 0;
    if (after != (PRECORDCORE)CMA_FIRST) {
        if (USHORT why = whyNotInserted(c, after)) return failWith(why, kMinusOne);
        refreshIndices(c);
        from = c.entries.at(after).index + 1;
    }
    if (mask == CRA_CURSORED) {
        refreshIndices(c);
        return c.cursor && c.cursor->index >= from ? MRFROMP(c.cursor->rec) : nullptr;
    }
    for (size_t i = from; i < c.order.size(); ++i)
        if ((c.order[i]->attr & mask) == mask) return MRFROMP(c.order[i]->rec);
    return nullptr;
}

/* CM_SETRECORDEMPHASIS: turns the emphasis in flags on or off for rec;
 * TRUE, or FALSE for a record that is not in the container. */
MRESULT setRecordEmphasis(Container &c, PRECORDCORE rec, bool on, ULONG flags) {
    if (flags == 0 || flags & ~kEmphasis) return failWith(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    Box dirty;
    if (USHORT why = whyNotInserted(c, rec)) return failWith(why, MRFROMLONG(FALSE));
    dirty = changeEmphasis(c, c.entries.at(rec), on, flags);
    invalidate(c, dirty);
    return MRFROMLONG(TRUE);
}

/* CM_QUERYRECORDRECT: where a record is now, in window coordinates: its
 * icon (CMA_ICON), its text (CMA_TEXT) or both. */
MRESULT queryRecordRect(Container &c, PRECTL out, PQUERYRECORDRECT q) {
    if (!out || !q) return failWith(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    if (USHORT why = whyNotInserted(c, q->pRecord)) return failWith(why, MRFROMLONG(FALSE));
    Entry &e = c.entries.at(q->pRecord);
    refreshIndices(c);
    Box box;
    switch (q->fsExtent & (CMA_ICON | CMA_TEXT)) {
    case CMA_ICON:
        box = iconBoxOf(c, e.index);
        break;
    case CMA_TEXT:
        box = textBoxOf(c, e);
        break;
    default:
        box = recordBoxOf(c, e);
        break;
    }
    *out = toRectl(c, box);
    return MRFROMLONG(TRUE);
}

}  // namespace pm::ctl::cnr
