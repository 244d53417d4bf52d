// The entry field's window procedure: the EM_ messages, the window text,
// the keys that edit, the focus and painting. The text scrolls sideways so
// that the caret always shows.
#include "ctl/entryfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/error.h"
#include "core/fault.h"
#include "core/utf8.h"
#include "ctl/classes.h"
#include "ctl/entryfield_edit.h"
#include "ctl/look.h"
#include "ctl/text.h"
#include "pm/ctl.h"
#include "win/clipboard.h"
#include "win/control_data.h"
#include "win/desktop.h"
#include "win/owner_call.h"
#include "win/procedure.h"
#include "win/window.h"

namespace pm::ctl::entryfield {

namespace {

// Bytes, not characters: it takes 32 ASCII letters but only 16 characters of two bytes each. It
// also cuts a longer text given at creation.
constexpr size_t kDefaultLimit = 32;
constexpr int kMargin = 3;  // blank pixels inside the frame, left and right

// One per window, made in create() and attached there with setControl(). What alters line or the
// size later has to call changed() afterwards, so that scroll and the screen follow.
struct EntryField {
    EntryField(HWND hwnd, ULONG style, USHORT id, HWND owner) : hwnd(hwnd), style(style), id(id), owner(owner) {}

    const HWND hwnd;
    const ULONG style;
    const USHORT id;
    const HWND owner;
    EditLine line{kDefaultLimit};
    bool focused = false;
    int cx = 0, cy = 0;
    double scroll = 0;         // pixels of the text scrolled off to the left
    char16_t pendingHigh = 0;  // the first half of a character above U+FFFF
};

std::shared_ptr<EntryField> find(HWND hwnd) { return controlOf<EntryField>(hwnd, WC_ENTRYFIELD); }

double offsetX(const EntryField &ef, size_t offset) {
    // Measures all the text before offset, so the result counts from the start of the text, not
    // from the window's edge. For a window position, subtract scroll and add innerLeft().
    return text::width(std::string_view(ef.line.text()).substr(0, offset));
}

// The frame that ES_MARGIN draws takes one more pixel on each side: a field 100 wide has 100 - 2 *
// 4 = 92 pixels for text with it, 94 without.
int innerLeft(const EntryField &ef) { return (ef.style & ES_MARGIN ? 1 : 0) + kMargin; }
int innerWidth(const EntryField &ef) { return std::max(ef.cx - 2 * innerLeft(ef), 1); }

// Scrolls the least needed to show the caret.
void keepCaretInView(EntryField &ef) {
    double x = offsetX(ef, ef.line.caret()), width = innerWidth(ef);
    if (x < ef.scroll) ef.scroll = x;
    // The caret is one pixel wide, so the last place where it shows is scroll + width - 1. With a
    // width of 50 and the caret at 100, scroll becomes 51 and the caret stands on pixel 49.
    if (x > ef.scroll + width - 1) ef.scroll = x - width + 1;
    double whole = offsetX(ef, ef.line.text().size());
    // After a deletion the text may end left of the right edge; this pulls it back in, and to 0
    // once text and caret fit.
    ef.scroll = std::max(0.0, std::min(ef.scroll, std::max(whole - width + 1, 0.0)));
}

// Edits, caret moves and resizes end here. EN_CHANGE goes out last, when the field's state is
// complete, so an owner that reads the text while handling it gets the new one. A text set by
// WM_SETWINDOWPARAMS passes false and sends none.
void changed(EntryField &ef, bool textChanged) {
    keepCaretInView(ef);
    WinInvalidateRect(ef.hwnd, nullptr, FALSE);
    if (textChanged && ef.owner) sendMessage(ef.owner, WM_CONTROL, MPFROM2SHORT(ef.id, EN_CHANGE), MPFROMHWND(ef.hwnd));
}

void typeCharacter(EntryField &ef, char32_t cp) {
    std::string bytes;
    utf8::append(bytes, cp);
    if (ef.line.insert(bytes))
        changed(ef, true);
    else
        WinAlarm(HWND_DESKTOP, WA_WARNING);
}

// A character from WM_CHAR: printable ones are typed; a character above
// U+FFFF comes as its two UTF-16 halves.
bool character(EntryField &ef, USHORT ch) {
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        // Counts as handled although nothing shows yet; the half waits for the next WM_CHAR, and
        // another first half replaces it.
        ef.pendingHigh = ch;
        return true;
    }
    char32_t cp = ch;
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        if (!ef.pendingHigh) return true;  // half a character: nothing to type
        // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + (((char32_t)ef.pendingHigh - 0xD800) << 10) + (ch - 0xDC00);
    }
    // Cleared for a plain character too, so a first half left alone cannot pair up with a later
    // second half.
    ef.pendingHigh = 0;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return false;
    typeCharacter(ef, cp);
    return true;
}

// The selected text onto the clipboard; FALSE, with the clipboard's
// error, when it could not be put there.
bool copySelection(EntryField &ef) {
    if (!ef.line.hasSelection()) return true;
    clip::Text text = std::make_shared<const std::string>(
        ef.line.text().substr(ef.line.selectionStart(), ef.line.selectionEnd() - ef.line.selectionStart()));
    return clip::copyText(WinQueryAnchorBlock(ef.hwnd), std::move(text));
}

// The clipboard's text in place of the selection: its first line, without
// the control characters typing cannot enter either, cut on a character's
// end to what the limit leaves room for (the alarm says it was cut).
bool paste(EntryField &ef) {
    HAB hab = WinQueryAnchorBlock(ef.hwnd);
    if (!WinOpenClipbrd(hab)) return false;
    std::string bytes;
    // Copied while the clipboard is open: the pointer belongs to the clipboard and may not be used
    // once it is closed.
    if (auto p = reinterpret_cast<const char *>(WinQueryClipbrdData(hab, CF_TEXT))) bytes = p;
    WinCloseClipbrd(hab);
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; }),
                bytes.end());
    if (bytes.empty()) return false;
    const EditLine &line = ef.line;
    // The selected bytes are about to go, so they count as room: a limit of 32, 30 bytes of text
    // and 5 selected leave 32 - 25 = 7.
    size_t room = line.limit() - (line.text().size() - (line.selectionEnd() - line.selectionStart()));
    bool cut = bytes.size() > room;
    if (cut) {
        // A byte of the form 10xxxxxx continues a character. With "aé" (61 C3 A9) and room for 2,
        // bytes[2] is A9, so end steps back to 1 and only "a" goes in.
        size_t end = room;
        while (end > 0 && ((unsigned char)bytes[end] & 0xC0) == 0x80) --end;  // not inside a character
        bytes.resize(end);
        WinAlarm(HWND_DESKTOP, WA_WARNING);
    }
    // An empty rest must not reach insert(), which would delete the selection and put nothing in
    // its place.
    return !bytes.empty() && ef.line.insert(bytes);
}

// Ctrl+C or Ctrl+Insert copies the selection, Ctrl+X or Shift+Delete cuts
// it, Ctrl+V or Shift+Insert pastes; FALSE for any other key.
bool onClipboardKey(EntryField &ef, USHORT flags, USHORT ch, USHORT vk) {
    if (flags & KC_ALT) return false;
    const bool ctrl = flags & KC_CTRL, shift = flags & KC_SHIFT;
    const bool letter = ctrl && ch < 0x80 && ((flags & KC_CHAR) || !(flags & KC_VIRTUALKEY));
    // Folds upper case into lower, 'C' (0x43) into 'c' (0x63), so Shift and Caps Lock make no
    // difference here.
    const char c = (char)(ch | 0x20);
    const bool virt = flags & KC_VIRTUALKEY;
    if ((letter && c == 'c') || (virt && vk == VK_INSERT && ctrl && !shift)) {
        copySelection(ef);
    } else if ((letter && c == 'x') || (virt && vk == VK_DELETE && shift && !ctrl)) {
        // Deletes only once the copy has succeeded, else the text would be lost. The selection is
        // tested first because del() without one takes the character after the caret.
        if (ef.line.hasSelection() && copySelection(ef)) changed(ef, ef.line.del());
    } else if ((letter && c == 'v') || (virt && vk == VK_INSERT && shift && !ctrl)) {
        changed(ef, paste(ef));
    } else {
        return false;
    }
    return true;
}

MRESULT onChar(EntryField &ef, MPARAM mp1, MPARAM mp2) {
    const USHORT flags = SHORT1FROMMP(mp1), ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
    if (flags & KC_KEYUP) return MRFROMLONG(FALSE);
    // Has to come before the switch on vk, where Shift+Delete would act as a plain Delete.
    if (onClipboardKey(ef, flags, ch, vk)) return MRFROMLONG(TRUE);
    const bool shift = flags & KC_SHIFT;
    if (flags & KC_VIRTUALKEY) {
        bool edited = false;
        switch (vk) {
        case VK_BACKSPACE:
            edited = ef.line.backspace();
            break;
        case VK_DELETE:
            edited = ef.line.del();
            break;
        case VK_LEFT:
            ef.line.left(shift);
            break;
        case VK_RIGHT:
            ef.line.right(shift);
            break;
        case VK_HOME:
            ef.line.home(shift);
            break;
        case VK_END:
            ef.line.end(shift);
            break;
        case VK_SPACE:
            if (flags & (KC_CTRL | KC_ALT)) return MRFROMLONG(FALSE);
            typeCharacter(ef, ' ');
            return MRFROMLONG(TRUE);
        default:
            return MRFROMLONG(FALSE);
        }
        // Runs for caret moves too, with edited false: the view must follow, but the owner is not
        // told.
        changed(ef, edited);
        return MRFROMLONG(TRUE);
    }
    if (!(flags & KC_CHAR) || (flags & (KC_CTRL | KC_ALT))) return MRFROMLONG(FALSE);
    return MRFROMLONG(character(ef, ch) ? TRUE : FALSE);
}

MRESULT windowParams(EntryField &ef, ULONG msg, PWNDPARAMS wp) {
    if (!wp) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
    const std::string &text = ef.line.text();
    if (msg == WM_SETWINDOWPARAMS) {
        if (wp->fsStatus & WPM_TEXT) {
            const char *p = wp->pszText ? wp->pszText : "";
            // cchText bounds the read, so the caller's text needs no zero at its end when cchText
            // is its exact length.
            ef.line.setText(std::string_view(p, strnlen(p, wp->cchText)));
            ef.scroll = 0;
            changed(ef, false);
        }
        return MRFROMLONG(TRUE);
    }
    if (wp->fsStatus & WPM_TEXT) {
        if (!wp->pszText || wp->cchText == 0) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG(FALSE));
        // One byte of the buffer is kept for the zero: a buffer of 5 takes "Hell" of "Hello", and
        // cchText comes back as 4. With WPM_CCHTEXT set as well, the answer is still this copied
        // length.
        size_t n = std::min<size_t>(text.size(), wp->cchText - 1);
        std::memcpy(wp->pszText, text.data(), n);
        wp->pszText[n] = '\0';
        wp->cchText = (ULONG)n;
    } else if (wp->fsStatus & WPM_CCHTEXT) {
        wp->cchText = (ULONG)text.size();
    }
    return MRFROMLONG(TRUE);
}

void paint(EntryField &ef) {
    desk::Paint p;
    if (!desk::beginPaint(ef.hwnd, p)) return;
    cairo_t *cr = p.cr;
    look::fill(cr, 0, 0, ef.cx, ef.cy, look::kWindow);
    if (ef.style & ES_MARGIN) look::frame(cr, 0, 0, ef.cx, ef.cy, look::kBorder);
    const int left = innerLeft(ef), width = innerWidth(ef);
    // origin is where the text's first byte would stand; it lies left of the field's inside once
    // the text has scrolled.
    const double y = std::floor((ef.cy - look::kLineHeight) / 2.0), origin = left - ef.scroll;
    cairo_save(cr);
    cairo_rectangle(cr, left, 0, width, ef.cy);
    cairo_clip(cr);
    look::selectFont(cr);
    const std::string_view line = ef.line.text();
    if (ef.line.hasSelection()) {
        double x0 = offsetX(ef, ef.line.selectionStart()), x1 = offsetX(ef, ef.line.selectionEnd());
        look::fill(cr, origin + x0, y, x1 - x0, look::kLineHeight, look::kHighlight);
    }
    // The text in up to three runs: before, in and after the selection.
    const size_t cuts[] = {0, ef.line.selectionStart(), ef.line.selectionEnd(), line.size()};
    for (int part = 0; part < 3; ++part) {
        if (cuts[part + 1] <= cuts[part]) continue;
        look::setColour(cr, part == 1 ? look::kHighlightText : look::kWindowText);
        // The range given to layout() is the visible stretch seen from this part's own start: with
        // scroll at 20 and a part that starts at 50, it begins at -30. The drawing position adds
        // partX back.
        double partX = offsetX(ef, cuts[part]);
        for (const text::Run &run : text::layout(line.substr(cuts[part], cuts[part + 1] - cuts[part]),
                                                 ef.scroll - partX, ef.scroll - partX + width))
            look::drawText(cr, origin + partX + run.x, y, run.text);
    }
    if (ef.focused) {
        double x = std::round(origin + offsetX(ef, ef.line.caret()));
        look::fill(cr, x, y + 1, 1, look::kLineHeight - 2, look::kWindowText);
    }
    cairo_restore(cr);
    desk::endPaint(p);
}

MRESULT create(HWND hwnd, const CREATESTRUCT *cs) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    // TRUE as the answer to WM_CREATE stops the window's creation.
    if (!w || !cs) return MRFROMLONG(TRUE);
    try {
        auto ef = std::make_shared<EntryField>(hwnd, cs->flStyle, (USHORT)cs->id, cs->hwndOwner);
        ef->cx = cs->cx;
        ef->cy = cs->cy;
        if (cs->pszText) ef->line.setText(cs->pszText);
        setControl(*w, ef);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, MRFROMLONG(TRUE));
    }
    return MRFROMLONG(FALSE);
}

MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    // Answered before the lookup below, as the control is not attached until create() has run.
    if (msg == WM_CREATE) return create(hwnd, (const CREATESTRUCT *)mp2);
    OwnControl<EntryField> ef(hwnd, WC_ENTRYFIELD);
    if (!ef) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    try {
        switch (msg) {
        case WM_SETWINDOWPARAMS:
        case WM_QUERYWINDOWPARAMS:
            return windowParams(*ef, msg, (PWNDPARAMS)mp1);
        case EM_QUERYSEL:
            return MRFROM2SHORT((USHORT)std::min<size_t>(ef->line.selectionStart(), 0xFFFF),
                                (USHORT)std::min<size_t>(ef->line.selectionEnd(), 0xFFFF));
        case EM_SETSEL:
            // Offsets past the end are brought back to it, so 0 and 0xFFFF select everything.
            ef->line.select(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
            changed(*ef, false);
            return MRFROMLONG(TRUE);
        case EM_SETTEXTLIMIT:
            ef->line.setLimit(SHORT1FROMMP(mp1));
            changed(*ef, false);
            return MRFROMLONG(TRUE);
        case EM_CLEAR:
            // Without the selection test, del() would go on to delete the character after the
            // caret.
            changed(*ef, ef->line.hasSelection() && ef->line.del());
            return MRFROMLONG(TRUE);
        case WM_CHAR:
            return onChar(*ef, mp1, mp2);
        case WM_BUTTON1DOWN:
            if (desk::focusWindow() != hwnd) desk::setFocus(hwnd);
            return MRFROMLONG(TRUE);
        case WM_SETFOCUS:
            ef->focused = SHORT1FROMMP(mp2) != 0;
            WinInvalidateRect(hwnd, nullptr, FALSE);
            if (ef->owner)
                sendMessage(ef->owner, WM_CONTROL, MPFROM2SHORT(ef->id, ef->focused ? EN_SETFOCUS : EN_KILLFOCUS),
                            MPFROMHWND(hwnd));
            return nullptr;
        case WM_SIZE:
            ef->cx = (SHORT)SHORT1FROMMP(mp2);
            ef->cy = (SHORT)SHORT2FROMMP(mp2);
            changed(*ef, false);
            return nullptr;
        case WM_PAINT:
            paint(*ef);
            return nullptr;
        case WM_DESTROY:
            ef.drop();
            break;
        }
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, MRFROMLONG(FALSE));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

std::optional<Snapshot> snapshot(HWND hwnd) {
    std::optional<Snapshot> out;
    readOnOwner(hwnd, [&] {
        std::shared_ptr<EntryField> ef = find(hwnd);
        if (!ef) {
            fail(PMERR_INVALID_HWND, 0);
            return;
        }
        // The text is copied on the window's own thread, where the edits happen, so the caller
        // never sees one half done.
        out = Snapshot{ef->line.text(), ef->line.caret(), ef->line.anchor(), ef->focused,
                       WinIsWindowVisible(hwnd) != FALSE};
    });
    return out;
}

}  // namespace pm::ctl::entryfield

namespace pm::ctl {

void registerEntryFieldClass() {
    registerClass(
        std::make_shared<const WindowClass>(WindowClass{WC_ENTRYFIELD, entryfield::entryFieldProc, 0, sizeof(void *)}));
}

}  // namespace pm::ctl
