// The list box (WC_LISTBOX): a column of text lines with single
// selection, scroll bars drawn in, keys, wheel and pointer.
//
// Start reading at listBoxProc. Items live packed in an Items store
// (listbox_items.h); appending is amortised O(1) and keeps the widest
// line's width up to date. A run of appends into a list box that does not
// show places the scroll bars once, when anything else comes (finishAppends), so
// a list of a million lines fills quickly, and painting touches the
// visible rows only.
//
// Item indices in mp1: the LIT_ constants arrive widened from a SHORT
// (MPFROMSHORT(LIT_END) is 0xFFFF) or as negative LONGs; any other value
// is the index itself, so that long lists can be addressed past what a
// SHORT holds. LM_QUERYITEMTEXT packs its index with the buffer size and
// reaches the first 65,536 items.
#include <cmath>
#include <new>

#include "core/error.h"
#include "core/fault.h"
#include "ctl/classes.h"
#include "ctl/listbox.h"
#include "ctl/text.h"
#include "win/window.h"
#include "win/control_data.h"

namespace pm::ctl::listbox {

namespace {

LONG indexFrom(MPARAM mp) {
    ULONG v = LONGFROMMP(mp);
    if (v >= 0xFFFD && v <= 0xFFFF) return (SHORT)(USHORT)v;
    return (LONG)v;
}

MRESULT fromLong(LONG v) { return MRFROMLONG((ULONG)v); }

// The order of LIT_SORTASCENDING: letters without regard to case, then
// bytes.
int compareTexts(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Where a sorted insertion goes: after the items that compare equal.
LONG sortedPosition(const ListBox &lb, std::string_view text, bool ascending) {
    auto before = [&](LONG i) {
        int c = compareTexts(text, lb.items.text(i));
        return ascending ? c < 0 : c > 0;
    };
    LONG lo = 0, hi = lb.count();
    while (lo < hi) {
        LONG mid = lo + (hi - lo) / 2;
        if (before(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

double widthOf(const ListBox &lb, std::string_view text) { return text::width(text, lb.font); }

// A line of width w came in.
void noteWidth(ListBox &lb, double w) {
    if (w > lb.longest) {
        lb.longest = w;
        lb.widest = 1;
    } else if (w == lb.longest) {
        ++lb.widest;
    }
}

// A line of width w went: when it was the last of the widest, every line
// is measured again to find the widest now.
void forgetWidth(ListBox &lb, double w) {
    if (w < lb.longest || --lb.widest > 0) return;
    lb.longest = 0;
    lb.widest = 0;
    for (size_t i = 0; i < lb.items.size(); ++i) noteWidth(lb, widthOf(lb, lb.items.text(i)));
}

MRESULT insertItem(ListBox &lb, LONG where, PCSZ text) {
    if (!text) return fail(PMERR_INVALID_PARAMETER, fromLong(LIT_ERROR));
    Damage damage;
    LONG index;
    try {
        std::string_view bytes = text;
        double width = widthOf(lb, bytes);
        LONG n = lb.count();
        if (where == LIT_END)
            index = n;
        else if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING)
            index = sortedPosition(lb, bytes, where == LIT_SORTASCENDING);
        else if (where >= 0 && where <= n)
            index = where;
        else
            return fail(PMERR_INVALID_PARAMETER, fromLong(LIT_ERROR));
        lb.items.insert(index, bytes);
        if (lb.selected >= index) ++lb.selected;
        const bool wider = width > lb.longest;
        noteWidth(lb, width);
        if (!wider && lb.vertShown) {
            // One more line in a list that scrolls already, no wider than
            // the widest: only the vertical bar's range changes (the way a
            // long table fills).
            const ScrollBar was = lb.vert;
            lb.vert.setRange(lb.count(), lb.fullRows());
            damage.bars = !lb.vert.drawsLike(was);
        } else {
            damage.all = relayout(lb, &damage.bars);
        }
        // Rows below the last one shown do not change what shows.
        if (index <= lb.top() + lb.content.height / look::kLineHeight)
            damage.items(index, index == n ? index : Damage::kToTheEnd);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, fromLong(LIT_MEMERROR));
    }
    invalidate(lb, damage);
    return fromLong(index);
}

// A line added at the end. In a list box that does not show (a viewer
// filling before it appears) it is measured and stored and the rest left
// to finishAppends: nothing is painted there meanwhile, and showing it paints it
// whole. One that shows takes each line in full, so that what it marks
// for painting keeps up with its lines. Which of the two, is asked once
// per run.
MRESULT appendItem(ListBox &lb, PCSZ text) {
    if (lb.appendedFrom < 0 && !lb.appendingShown) lb.appendingShown = WinIsWindowVisible(lb.hwnd);
    if (lb.appendingShown) return insertItem(lb, LIT_END, text);
    if (!text) return fail(PMERR_INVALID_PARAMETER, fromLong(LIT_ERROR));
    LONG index = lb.count();
    try {
        std::string_view bytes = text;
        double width = widthOf(lb, bytes);
        lb.items.insert(index, bytes);
        noteWidth(lb, width);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, fromLong(LIT_MEMERROR));
    }
    if (lb.appendedFrom < 0) lb.appendedFrom = index;
    return fromLong(index);
}

MRESULT deleteItem(ListBox &lb, LONG index) {
    Damage damage;
    LONG left;
    if (index < 0 || index >= lb.count()) return fail(PMERR_INVALID_PARAMETER, fromLong(LIT_ERROR));
    double width = widthOf(lb, lb.items.text(index));
    try {
        lb.items.erase(index);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, fromLong(LIT_MEMERROR));
    }
    forgetWidth(lb, width);
    if (lb.selected == index)
        lb.selected = -1;
    else if (lb.selected > index)
        --lb.selected;
    damage.all = relayout(lb);
    damage.bars = true;
    damage.items(index);
    left = lb.count();
    invalidate(lb, damage);
    return fromLong(left);
}

MRESULT deleteAll(ListBox &lb) {
    lb.items.clear();
    lb.longest = 0;
    lb.widest = 0;
    lb.selected = -1;
    lb.vert.scrollTo(0);
    lb.horz.scrollTo(0);
    relayout(lb);
    invalidate(lb, Damage{.all = true});
    return MRFROMLONG(TRUE);
}

MRESULT setItemText(ListBox &lb, LONG index, PCSZ text) {
    if (!text) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    Damage damage;
    try {
        std::string_view bytes = text;
        if (index < 0 || index >= lb.count()) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
        double width = widthOf(lb, bytes), was = widthOf(lb, lb.items.text(index));
        lb.items.set(index, bytes);
        noteWidth(lb, width);
        forgetWidth(lb, was);
        damage.all = relayout(lb);
        damage.bars = true;
        damage.items(index, index);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, MRFROMLONG(FALSE));
    }
    invalidate(lb, damage);
    return MRFROMLONG(TRUE);
}

MRESULT queryItemText(const ListBox &lb, MPARAM mp1, PCHAR buffer) {
    LONG index = SHORT1FROMMP(mp1);
    size_t room = SHORT2FROMMP(mp1);
    if (!buffer || room == 0) return MRFROMLONG(0);
    if (index >= lb.count()) {
        buffer[0] = '\0';
        return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(0));
    }
    std::string_view text = lb.items.text(index);
    size_t n = std::min(text.size(), room - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
    return MRFROMLONG((ULONG)n);
}

MRESULT queryItemTextLength(const ListBox &lb, LONG index) {
    if (index < 0 || index >= lb.count()) return fail(PMERR_INVALID_PARAMETER, fromLong(LIT_ERROR));
    return fromLong((LONG)lb.items.text(index).size());
}

MRESULT selectItem(ListBox &lb, LONG index, bool on) {
    Damage damage;
    bool changed;
    LONG now = lb.selected;
    if (index == LIT_NONE && !on)
        now = -1;
    else if (index < 0 || index >= lb.count())
        return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    else if (on)
        now = index;
    else if (lb.selected == index)
        now = -1;
    changed = setSelection(lb, now, damage);
    invalidate(lb, damage);
    if (changed) notify(lb, LN_SELECT);
    return MRFROMLONG(TRUE);
}

MRESULT querySelection(const ListBox &lb, LONG after) {
    if (lb.selected < 0 || (after != LIT_FIRST && lb.selected <= after)) return fromLong(LIT_NONE);
    return fromLong(lb.selected);
}

MRESULT setTopIndex(ListBox &lb, LONG index) {
    bool moved;
    if (index < 0 || index >= std::max(lb.count(), LONG{1})) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    moved = lb.vert.scrollTo(index);
    if (moved) invalidate(lb, Damage{.all = true});
    return MRFROMLONG(TRUE);
}

// The widest advance of printable ASCII in the list box's face, whole
// pixels.
MRESULT queryCharWidth(const ListBox &lb) {
    double widest = 0;
    for (char c = 0x20; c < 0x7F; ++c) widest = std::max(widest, text::width(std::string_view(&c, 1), lb.font));
    return MRFROMLONG((ULONG)std::ceil(widest));
}

MRESULT queryTopIndex(const ListBox &lb) { return fromLong(lb.items.empty() ? LIT_NONE : lb.top()); }

// Without LS_NOADJUSTPOS the list box is as high as a whole number of
// lines: it gives back the rest at its bottom edge, keeping its top where
// the owner put it.
void adjustHeight(ListBox &lb) {
    if (lb.style & LS_NOADJUSTPOS) return;
    int extra;
    extra = lb.content.height % look::kLineHeight;
    SWP swp;
    if (extra == 0 || !WinQueryWindowPos(lb.hwnd, &swp)) return;
    WinSetWindowPos(lb.hwnd, NULLHANDLE, swp.x, swp.y + extra, swp.cx, swp.cy - extra, SWP_MOVE | SWP_SIZE);
}

MRESULT create(HWND hwnd, const CREATESTRUCT *cs) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    if (!w || !cs) return MRFROMLONG(TRUE);
    auto lb = std::make_shared<ListBox>(hwnd, cs->flStyle, (USHORT)cs->id, cs->hwndOwner);
    lb->cx = cs->cx;
    lb->cy = cs->cy;
    relayout(*lb);
    setControl(*w, lb);
    adjustHeight(*lb);
    // A list box made visible inside a window already on the screen paints
    // itself; nothing else would ask it to.
    invalidate(*lb, Damage{.all = true});
    return MRFROMLONG(FALSE);
}

MRESULT sized(ListBox &lb, MPARAM mp2) {
    lb.cx = (SHORT)SHORT1FROMMP(mp2);
    lb.cy = (SHORT)SHORT2FROMMP(mp2);
    relayout(lb);
    invalidate(lb, Damage{.all = true});
    adjustHeight(lb);
    return MRFROMLONG(0);
}

MRESULT focusChanged(ListBox &lb, bool gaining) {
    lb.focused = gaining;
    invalidate(lb, Damage{.all = true});
    notify(lb, gaining ? LN_SETFOCUS : LN_KILLFOCUS);
    return MRFROMLONG(0);
}

MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    if (msg == WM_CREATE) return create(hwnd, (const CREATESTRUCT *)mp2);
    OwnControl<ListBox> lb(hwnd, WC_LISTBOX);
    if (!lb) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (msg == LM_INSERTITEM && indexFrom(mp1) == LIT_END) return appendItem(*lb, (PCSZ)mp2);
    // Whatever else comes sees the appended lines in full.
    finishAppends(*lb);
    switch (msg) {
    case LM_INSERTITEM:
        return insertItem(*lb, indexFrom(mp1), (PCSZ)mp2);
    case LM_DELETEITEM:
        return deleteItem(*lb, indexFrom(mp1));
    case LM_DELETEALL:
        return deleteAll(*lb);
    case LM_SETITEMTEXT:
        return setItemText(*lb, indexFrom(mp1), (PCSZ)mp2);
    case LM_QUERYITEMCOUNT: {
        return fromLong(lb->count());
    }
    case LM_QUERYITEMTEXT:
        return queryItemText(*lb, mp1, (PCHAR)mp2);
    case LM_QUERYITEMTEXTLENGTH:
        return queryItemTextLength(*lb, indexFrom(mp1));
    case LM_SELECTITEM:
        return selectItem(*lb, indexFrom(mp1), LONGFROMMP(mp2) != 0);
    case LM_QUERYSELECTION:
        return querySelection(*lb, indexFrom(mp1));
    case LM_SETTOPINDEX:
        return setTopIndex(*lb, indexFrom(mp1));
    case LM_QUERYTOPINDEX:
        return queryTopIndex(*lb);
    case LM_SEARCHSTRING:
        return searchString(*lb, mp1, (PCSZ)mp2);
    case LM_QUERYITEMHEIGHT:
        return MRFROMLONG(look::kLineHeight);
    case LM_QUERYCHARWIDTH:
        return queryCharWidth(*lb);
    case WM_SIZE:
        return sized(*lb, mp2);
    case WM_PAINT:
        return paint(*lb);
    case WM_SETFOCUS:
        return focusChanged(*lb, SHORT1FROMMP(mp2) != 0);
    case WM_CHAR:
        return onChar(*lb, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
        return onButton(*lb, msg, mp1);
    case WM_MOUSEMOVE:
        return onMouseMove(*lb, mp1);
    case WM_VSCROLL:
    case WM_HSCROLL:
        return onScroll(*lb, msg, mp2);
    case WM_DESTROY:
        lb.drop();
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

}  // namespace pm::ctl::listbox

namespace pm::ctl {

void registerListBoxClass() {
    registerClass(
        std::make_shared<const WindowClass>(WindowClass{WC_LISTBOX, listbox::listBoxProc, 0, sizeof(void *)}));
}

}  // namespace pm::ctl
