// WinDefWindowProc: what a window does with a message its procedure does
// not handle.
#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/window.h"
#include "win/procedure.h"

using namespace pm;

namespace {

// WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS for the window's own text.
MRESULT windowParams(Window &w, ULONG msg, PWNDPARAMS wp) {
    if (!wp) return MRFROMLONG(FALSE);
    std::lock_guard lock(treeMutex());
    if (msg == WM_SETWINDOWPARAMS) {
        if (wp->fsStatus & WPM_TEXT)
            w.text.assign(wp->pszText ? wp->pszText : "",
                          wp->pszText ? std::min<size_t>(std::strlen(wp->pszText), wp->cchText) : 0);
        return MRFROMLONG(TRUE);
    }
    if (wp->fsStatus & WPM_TEXT) {
        if (!wp->pszText || wp->cchText == 0) return MRFROMLONG(FALSE);
        size_t n = std::min<size_t>(w.text.size(), wp->cchText - 1);
        std::memcpy(wp->pszText, w.text.data(), n);
        wp->pszText[n] = '\0';
        wp->cchText = (ULONG)n;
    } else if (wp->fsStatus & WPM_CCHTEXT) {
        wp->cchText = (ULONG)w.text.size();
    }
    return MRFROMLONG(TRUE);
}

}  // namespace

/* Default handling: window text for WM_SETWINDOWPARAMS and
 * WM_QUERYWINDOWPARAMS, WM_CLOSE posts WM_QUIT to the window, activation
 * handed on from a window of another thread; everything else answers 0. */
extern "C" MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return nullptr;
    switch (msg) {
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        return windowParams(*w, msg, (PWNDPARAMS)mp1);
    case WM_PAINT: {
        // Fill with the window colour, so that nothing stale shows.
        desk::Paint paint;
        if (desk::beginPaint(hwnd, paint)) {
            cairo_set_source_rgb(paint.cr, 1, 1, 1);
            cairo_paint(paint.cr);
            desk::endPaint(paint);
        }
        return nullptr;
    }
    case WM_TRANSLATEACCEL: {
        // Up the parent chain to a window whose accelerators match.
        HWND parent = WinQueryWindow(hwnd, QW_PARENT);
        if (!parent || parent == HWND_DESKTOP || parent == HWND_OBJECT) return MRFROMLONG(FALSE);
        return sendMessage(parent, WM_TRANSLATEACCEL, mp1, mp2);
    }
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    case desk::kActivateAfterMsg:
        desk::activateAfter(hwnd, HWNDFROMMP(mp1));
        return nullptr;
    default:
        return nullptr;
    }
}
