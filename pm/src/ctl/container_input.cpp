// The container's input: pointer presses, releases and motion (selection,
// scroll bars, drag gestures), double-clicks and keys, scroll commands, and
// the drag messages of a drag that passes over it.
//
// Selection follows the container's style: CCS_EXTENDSEL (a click selects
// one record, Ctrl toggles one, Shift selects a range from the anchor),
// CCS_MULTIPLESEL (a click toggles one), otherwise single selection.
//
// The owner may answer a notification with container messages, on this
// thread or from its own. After one, records named before it are looked up
// again.
#include <cstdlib>

#include "ctl/container.h"
#include "win/desktop.h"

namespace pm::ctl::cnr {

namespace {

struct Point {
    int x, y;  // window top-left coordinates
};

Point topLeft(const Container &c, MPARAM mp1) {
    return {(SHORT)SHORT1FROMMP(mp1), c.cy - 1 - (SHORT)SHORT2FROMMP(mp1)};
}

bool extended(const Container &c) { return c.style & CCS_EXTENDSEL; }
bool multiple(const Container &c) { return !extended(c) && (c.style & CCS_MULTIPLESEL); }
bool single(const Container &c) { return !(c.style & (CCS_EXTENDSEL | CCS_MULTIPLESEL)); }

void takeFocus(Container &c) {
    if (desk::focusWindow() != c.hwnd) desk::setFocus(c.hwnd);
}

void releaseCapture(Container &c) {
    if (desk::captureWindow() == c.hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

void repaint(Container &c, bool all, const Box &dirty) {
    if (all)
        invalidateAll(c);
    else
        invalidate(c, dirty);
}

// What a button 1 press does to the selection.
Box clickSelect(Container &c, Entry *e, USHORT kc) {
    bool ctrl = kc & KC_CTRL, shift = kc & KC_SHIFT;
    if (!e) return ctrl || shift || multiple(c) ? Box{} : selectRange(c, nullptr, nullptr);
    Box dirty;
    Entry *from = c.anchor ? c.anchor : c.cursor ? c.cursor : e;
    if (single(c)) {
        dirty = changeEmphasis(c, *e, true, CRA_SELECTED);
        from = e;
    } else if (multiple(c) || ctrl) {
        dirty = changeEmphasis(c, *e, !(e->attr & CRA_SELECTED), CRA_SELECTED);
        from = e;
    } else if (shift) {
        dirty = selectRange(c, from, e);
    } else if (e->attr & CRA_SELECTED) {
        // The selection stays for a drag; the button's release makes it
        // this record alone.
        c.gesture.selectOnRelease = true;
        from = e;
    } else {
        dirty = selectRange(c, e, e);
        from = e;
    }
    dirty = unite(dirty, changeEmphasis(c, *e, true, CRA_CURSORED));
    c.anchor = from;
    return dirty;
}

// A press on a scroll bar; TRUE when it was on one.
bool pressScrollBar(Container &c, Point p, bool &moved) {
    for (auto [bar, shown, line] : {std::tuple{&c.vbar, c.layout.vertical, (long)kLine},
                                    std::tuple{&c.hbar, c.layout.horizontal, (long)kCellWidth}}) {
        if (!shown || !bar->contains(p.x, p.y)) continue;
        moved = bar->press(p.x, p.y, line);
        if (bar->holding()) c.holding = bar;
        return true;
    }
    return false;
}

// The gesture has become a drag: the owner hears CN_INITDRAG.
void startDrag(Container &c) {
    Container::Gesture g = c.gesture;
    c.gesture = {};
    releaseCapture(c);
    CNRDRAGINIT init{c.hwnd, nullptr, g.x, g.y, 0, 0};
    if (Entry *e = insertedEntry(c, g.rec)) {
        RECTL r = toRectl(c, recordBoxOf(c, *e));
        init.pRecord = e->rec;
        init.cx = g.x - r.xLeft;
        init.cy = g.y - r.yBottom;
    }
    notify(c, CN_INITDRAG, &init);
}

// Moves the cursor as a key says and selects as the style says.
void moveCursor(Container &c, USHORT vk, USHORT kc) {
    Box dirty;
    bool scrolled;
    long n = (long)c.order.size();
    if (n == 0) return;
    refreshIndices(c);
    long cols = c.layout.columns, page = cols * std::max(c.layout.areaHeight / kCellHeight, 1);
    long at = c.cursor ? (long)c.cursor->index : -1, to;
    switch (vk) {
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = n - 1;
        break;
    case VK_PAGEUP:
        to = std::max(at - page, 0L);
        break;
    case VK_PAGEDOWN:
        to = std::min(at + page, n - 1);
        break;
    case VK_LEFT:
        to = at - 1;
        break;
    case VK_RIGHT:
        to = at + 1;
        break;
    case VK_UP:
        to = at - cols;
        break;
    default:
        to = at + cols;
        break;  // VK_DOWN
    }
    if (at < 0) to = vk == VK_END ? n - 1 : 0;
    if (to < 0 || to >= n) to = at;  // an arrow at the edge stays
    Entry *e = c.order[(size_t)to];
    Entry *from = c.anchor ? c.anchor : c.cursor ? c.cursor : e;
    dirty = changeEmphasis(c, *e, true, CRA_CURSORED);
    if (single(c)) {
        dirty = unite(dirty, changeEmphasis(c, *e, true, CRA_SELECTED));
        c.anchor = e;
    } else if (extended(c) && !(kc & KC_CTRL)) {
        if (!(kc & KC_SHIFT)) from = e;
        dirty = unite(dirty, selectRange(c, from, e));
        c.anchor = from;
    }
    scrolled = scrollIntoView(c, *e);
    repaint(c, scrolled, dirty);
}

void toggleCursored(Container &c) {
    Box dirty;
    Entry *e = c.cursor;
    if (!e) return;
    dirty = changeEmphasis(c, *e, single(c) || !(e->attr & CRA_SELECTED), CRA_SELECTED);
    c.anchor = e;
    invalidate(c, dirty);
}

void enter(Container &c, PMINIRECORDCORE rec, bool key) {
    NOTIFYRECORDENTER ne{c.hwnd, key ? (ULONG)TRUE : (ULONG)FALSE, rec};
    notify(c, CN_ENTER, &ne);
}

// The record under a point of the screen (PM coordinates), or null.
PMINIRECORDCORE recordAtScreen(Container &c, LONG x, LONG y) {
    POINTL pt{x, y};
    if (!WinMapWindowPoints(HWND_DESKTOP, c.hwnd, &pt, 1)) return nullptr;
    Entry *e = recordAt(c, pt.x, c.cy - 1 - pt.y);
    return e ? e->rec : nullptr;
}

// Target emphasis: over, on the record (null: on the whole container).
// What changes is repainted: the record's frame, or the outline around the
// container.
void setTarget(Container &c, bool over, PMINIRECORDCORE rec) {
    Entry *e = over ? insertedEntry(c, rec) : nullptr;
    if (c.dragOver == over && c.dropTarget == e) return;
    auto repaintEmphasis = [&](Entry *target) {
        if (target)
            invalidate(c, paintBoxOf(c, *target));
        else
            invalidateDropOutline(c);
    };
    if (c.dragOver) repaintEmphasis(c.dropTarget);
    c.dragOver = over;
    c.dropTarget = e;
    if (over) repaintEmphasis(e);
}

}  // namespace

MRESULT buttonDown(Container &c, int button, MPARAM mp1, MPARAM mp2) {
    takeFocus(c);
    Point p = topLeft(c, mp1);
    bool moved = false;
    if (button == 1 && pressScrollBar(c, p, moved)) {
        if (c.holding) WinSetCapture(HWND_DESKTOP, c.hwnd);
        if (moved) invalidateAll(c);
        return MRFROMLONG(TRUE);
    }
    Box dirty;
    Entry *e = recordAt(c, p.x, p.y);
    c.gesture = {button, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1), e ? e->rec : nullptr, false};
    if (button == 1) dirty = clickSelect(c, e, SHORT2FROMMP(mp2));
    WinSetCapture(HWND_DESKTOP, c.hwnd);
    invalidate(c, dirty);
    return MRFROMLONG(TRUE);
}

MRESULT buttonUp(Container &c, int button, MPARAM) {
    releaseCapture(c);
    if (c.holding) {
        c.holding->release();
        c.holding = nullptr;
        return MRFROMLONG(TRUE);
    }
    if (c.gesture.button != button) return MRFROMLONG(TRUE);
    Container::Gesture g = c.gesture;
    c.gesture = {};
    if (!g.selectOnRelease) return MRFROMLONG(TRUE);
    Box dirty;
    if (Entry *e = insertedEntry(c, g.rec)) dirty = selectRange(c, e, e);
    invalidate(c, dirty);
    return MRFROMLONG(TRUE);
}

MRESULT doubleClick(Container &c, MPARAM mp1) {
    takeFocus(c);
    Point p = topLeft(c, mp1);
    PMINIRECORDCORE rec;
    Entry *e = recordAt(c, p.x, p.y);
    rec = e ? e->rec : nullptr;
    enter(c, rec, false);
    return MRFROMLONG(TRUE);
}

MRESULT mouseMove(Container &c, MPARAM mp1) {
    if (c.holding) {
        Point p = topLeft(c, mp1);
        bool moved;
        moved = c.holding->drag(p.x, p.y);
        if (moved) invalidateAll(c);
        return MRFROMLONG(TRUE);
    }
    if (!c.gesture.button) return MRFROMLONG(TRUE);
    LONG dx = (SHORT)SHORT1FROMMP(mp1) - c.gesture.x, dy = (SHORT)SHORT2FROMMP(mp1) - c.gesture.y;
    bool beyond = c.gesture.button == 2 ? dx || dy : std::abs(dx) > kDragThreshold || std::abs(dy) > kDragThreshold;
    if (beyond) startDrag(c);
    return MRFROMLONG(TRUE);
}

MRESULT character(Container &c, MPARAM mp1, MPARAM mp2) {
    USHORT fs = SHORT1FROMMP(mp1);
    if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
    USHORT vk = fs & KC_VIRTUALKEY ? SHORT2FROMMP(mp2) : 0;
    USHORT ch = fs & KC_CHAR ? SHORT1FROMMP(mp2) : 0;
    switch (vk) {
    case VK_ENTER:
    case VK_NEWLINE: {
        PMINIRECORDCORE rec;
        rec = c.cursor ? c.cursor->rec : nullptr;
        enter(c, rec, true);
        return MRFROMLONG(TRUE);
    }
    case VK_SPACE:
        toggleCursored(c);
        return MRFROMLONG(TRUE);
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PAGEUP:
    case VK_PAGEDOWN:
    case VK_HOME:
    case VK_END:
        moveCursor(c, vk, fs);
        return MRFROMLONG(TRUE);
    default:
        if (!vk && ch == ' ') {
            toggleCursored(c);
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(FALSE);
    }
}

MRESULT scroll(Container &c, bool vertical, MPARAM mp2) {
    ScrollBar &bar = vertical ? c.vbar : c.hbar;
    if (bar.scrollAsAsked(mp2, vertical ? kLine : kCellWidth)) invalidateAll(c);
    return nullptr;
}

MRESULT dragMessage(Container &c, ULONG msg, MPARAM mp1) {
    auto *info = (PDRAGINFO)mp1;
    if (msg == DM_DRAGOVER) {
        if (!info) return MRFROM2SHORT(DOR_NEVERDROP, 0);
        CNRDRAGINFO cdi{info, recordAtScreen(c, info->xDrop, info->yDrop)};
        MRESULT reply = notify(c, CN_DRAGOVER, &cdi);
        bool accepted = SHORT1FROMMR(reply) == DOR_DROP;
        setTarget(c, accepted, accepted ? cdi.pRecord : nullptr);
        return reply;
    }
    setTarget(c, false, nullptr);
    CNRDRAGINFO cdi{info, msg == DM_DROP && info ? recordAtScreen(c, info->xDrop, info->yDrop) : nullptr};
    notify(c, msg == DM_DROP ? CN_DROP : CN_DRAGLEAVE, &cdi);
    return nullptr;
}

void focusChanged(Container &c, bool gained) {
    Box dirty;
    c.focused = gained;
    if (c.cursor) dirty = paintBoxOf(c, *c.cursor);
    invalidate(c, dirty);
}

}  // namespace pm::ctl::cnr
