// Selecting several rows and copying them.
//
// A list box of LS_EXTENDEDSEL selects as a desktop list does: a click or
// an arrow key selects one row, Ctrl+click toggles one, Shift+click and
// Shift+arrows select from the anchor to the row, dragging with the button
// held extends, Ctrl+A selects all. LS_MULTIPLESEL toggles a row per click
// or Space. Any list box copies its selected rows with Ctrl+C or
// Ctrl+Insert: each item's bytes as stored, a newline between two, put on
// the clipboard at once as one buffer that the display serves from.
#include <memory>
#include <new>
#include <string>

#include "core/error.h"
#include "ctl/listbox.h"
#include "win/clipboard.h"

namespace pm::ctl::listbox {

namespace {

// Every row on the screen needs painting: what a change of several
// selections touches there.
void damageShown(const ListBox &lb, Damage &damage) { damage.items(lb.top(), lb.top() + lb.fullRows()); }

bool sameRuns(const std::vector<Selection::Run> &a, const std::vector<Selection::Run> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
               return x.first == y.first && x.last == y.last;
           });
}

// The selected items, each as stored, a newline between two.
std::shared_ptr<const std::string> selectedText(const ListBox &lb) {
    auto text = std::make_shared<std::string>();
    if (!takesSeveral(lb)) {
        if (lb.selected >= 0) text->assign(lb.items.text(lb.selected));
        return text;
    }
    size_t size = 0;
    for (const Selection::Run &r : lb.marks.runs())
        for (LONG i = r.first; i <= r.last; ++i) size += lb.items.text(i).size() + 1;
    text->reserve(size);
    bool first = true;
    for (const Selection::Run &r : lb.marks.runs())
        for (LONG i = r.first; i <= r.last; ++i) {
            if (!first) text->push_back('\n');
            first = false;
            text->append(lb.items.text(i));
        }
    return text;
}

// Puts the selected rows on the clipboard; nothing selected leaves it as
// it is.
void copySelection(const ListBox &lb) {
    bool any = takesSeveral(lb) ? !lb.marks.empty() : lb.selected >= 0;
    if (!any) return;
    std::shared_ptr<const std::string> text;
    try {
        text = selectedText(lb);
    } catch (const std::bad_alloc &) {
        setError(PMERR_RESOURCE_LIMIT);
        return;
    }
    clip::copyText(WinQueryAnchorBlock(lb.hwnd), std::move(text));
}

}  // namespace

bool takesSeveral(const ListBox &lb) { return (lb.style & (LS_EXTENDEDSEL | LS_MULTIPLESEL)) != 0; }

bool isSelected(const ListBox &lb, LONG row) { return takesSeveral(lb) ? lb.marks.contains(row) : row == lb.selected; }

bool pick(ListBox &lb, LONG row, Pick how, Damage &damage) {
    if (!takesSeveral(lb)) return setSelection(lb, row, damage);
    if (!(lb.style & LS_EXTENDEDSEL) && how == Pick::Extend) how = Pick::Only;
    const std::vector<Selection::Run> was = lb.marks.runs();
    const LONG cursorWas = lb.selected;
    switch (how) {
    case Pick::Only:
        lb.marks.only(row);
        lb.marks.anchor = row;
        break;
    case Pick::Toggle:
        lb.marks.set(row, row, !lb.marks.contains(row));
        lb.marks.anchor = row;
        break;
    case Pick::Extend: {
        LONG from = lb.marks.anchor >= 0 ? lb.marks.anchor : row;
        lb.marks.clear();
        lb.marks.set(from, row, true);
        lb.marks.anchor = from;
        break;
    }
    case Pick::Cursor:
        break;
    }
    lb.selected = row;
    if (row >= 0 && scrollIntoView(lb, row)) damage.all = true;
    bool changed = !sameRuns(was, lb.marks.runs());
    if (changed || cursorWas != row) damageShown(lb, damage);
    return changed;
}

bool selectRange(ListBox &lb, LONG first, LONG last, bool on, Damage &damage) {
    if (!takesSeveral(lb)) {
        if (!on) return lb.selected >= first && lb.selected <= last && setSelection(lb, -1, damage);
        return setSelection(lb, first, damage);
    }
    const std::vector<Selection::Run> was = lb.marks.runs();
    lb.marks.set(first, last, on);
    if (sameRuns(was, lb.marks.runs())) return false;
    damageShown(lb, damage);
    return true;
}

bool onSelectionKey(ListBox &lb, USHORT flags, USHORT ch, USHORT vkey, Damage &damage, bool &changed) {
    if (!(flags & KC_CTRL) || (flags & KC_ALT)) return false;
    const bool letter = (flags & KC_CHAR) || !(flags & KC_VIRTUALKEY);
    if ((letter && (ch == 'c' || ch == 'C')) || ((flags & KC_VIRTUALKEY) && vkey == VK_INSERT)) {
        copySelection(lb);
        return true;
    }
    if (letter && (ch == 'a' || ch == 'A') && (lb.style & LS_EXTENDEDSEL)) {
        if (lb.count() > 0) changed = selectRange(lb, 0, lb.count() - 1, true, damage);
        return true;
    }
    return false;
}

}  // namespace pm::ctl::listbox
