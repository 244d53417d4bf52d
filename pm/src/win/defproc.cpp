// WinDefWindowProc: what a window does with a message its procedure does
// not handle.
#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "win/window.h"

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
 * WM_QUERYWINDOWPARAMS, WM_CLOSE posts WM_QUIT to the window, everything
 * else answers 0. */
extern "C" MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    (void)mp2;
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return nullptr;
    switch (msg) {
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
        return windowParams(*w, msg, (PWNDPARAMS)mp1);
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return nullptr;
    default:
        return nullptr;
    }
}
