// Questions about the window tree, subclassing and window text.
#include <cstring>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/procedure.h"

using namespace pm;

/* TRUE when hwnd names a live window. */
extern "C" BOOL WinIsWindow(HAB, HWND hwnd) { return windowTable().find(hwnd) ? TRUE : FALSE; }

HWND pm::childWithId(HWND parent, ULONG id) {
    std::shared_ptr<Window> w = windowTable().find(parent);
    if (!w) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    for (const auto &child : w->children)
        if (child->id == id) return child->hwnd;
    return NULLHANDLE;
}

/* The first child of hwndParent (topmost first) whose id is id. */
extern "C" HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    PM_WIN_FAULT_POINT("WinWindowFromID", NULLHANDLE);
    std::shared_ptr<Window> parent = findWindow(hwndParent, true);
    if (!parent) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    for (const auto &child : parent->children)
        if (child->id == id) return child->hwnd;
    return fail(PMERR_WINDOW_NOT_FOUND, NULLHANDLE);
}

/* A window related to hwnd: its parent, owner, siblings or children. */
extern "C" HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    std::shared_ptr<Window> w = findWindow(hwnd, true);
    if (!w) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    switch (cmd) {
    case QW_PARENT: {
        auto parent = w->parent.lock();
        return parent ? parent->hwnd : NULLHANDLE;
    }
    case QW_OWNER:
        return w->owner;
    case QW_TOP:
        return w->children.empty() ? NULLHANDLE : w->children.front()->hwnd;
    case QW_BOTTOM:
        return w->children.empty() ? NULLHANDLE : w->children.back()->hwnd;
    case QW_NEXT:
    case QW_PREV: {
        auto parent = w->parent.lock();
        if (!parent) return NULLHANDLE;
        auto &siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), w);
        if (it == siblings.end()) return NULLHANDLE;
        if (cmd == QW_NEXT) return ++it == siblings.end() ? NULLHANDLE : (*it)->hwnd;
        return it == siblings.begin() ? NULLHANDLE : (*--it)->hwnd;
    }
    default:
        return fail(PMERR_INVALID_PARAMETER, NULLHANDLE);
    }
}

/* Puts pfnwp in front of the window's procedure and returns the one it
 * replaced, which pfnwp calls for what it does not handle. */
extern "C" PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    PM_WIN_FAULT_POINT("WinSubclassWindow", nullptr);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return nullptr;
    if (!pfnwp) return fail(PMERR_INVALID_PARAMETER, PFNWP(nullptr));
    return w->proc.exchange(pfnwp, std::memory_order_acq_rel);
}

/* Sets the window's text through WM_SETWINDOWPARAMS, so that a control can
 * show it (a frame passes it to its title bar). */
extern "C" BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    PM_WIN_FAULT_POINT("WinSetWindowText", FALSE);
    if (!findWindow(hwnd)) return FALSE;
    const char *text = pszText ? pszText : "";
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT | WPM_CCHTEXT;
    wp.cchText = (ULONG)std::strlen(text);
    wp.pszText = const_cast<PSZ>(text);
    BOOL ok = sendMessage(hwnd, WM_SETWINDOWPARAMS, &wp, nullptr) ? TRUE : FALSE;
    if (std::shared_ptr<Window> w = windowTable().find(hwnd)) {
        bool topLevel;
        {
            std::lock_guard lock(treeMutex());
            topLevel = desk::isTopLevel(*w);
        }
        if (topLevel) desk::topLevelsChanged();
    }
    return ok;
}

/* Copies the window's text, cut to cchBufferMax - 1 characters; returns
 * the number of characters copied. */
extern "C" LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer) {
    if (!pchBuffer || cchBufferMax <= 0) return fail(PMERR_INVALID_PARAMETER, 0);
    pchBuffer[0] = '\0';
    if (!findWindow(hwnd)) return 0;
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT | WPM_CCHTEXT;
    wp.cchText = (ULONG)cchBufferMax;
    wp.pszText = pchBuffer;
    if (!sendMessage(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr)) return 0;
    return (LONG)std::strlen(pchBuffer);
}

extern "C" LONG WinQueryWindowTextLength(HWND hwnd) {
    if (!findWindow(hwnd)) return 0;
    WNDPARAMS wp{};
    wp.fsStatus = WPM_CCHTEXT;
    if (!sendMessage(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr)) return 0;
    return (LONG)wp.cchText;
}

/* Copies the name of the window's class. */
extern "C" LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch) {
    if (!pch || cchMax <= 0) return fail(PMERR_INVALID_PARAMETER, 0);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return 0;
    size_t n = std::min(w->cls->name.size(), (size_t)cchMax - 1);
    std::memcpy(pch, w->cls->name.data(), n);
    pch[n] = '\0';
    return (LONG)n;
}
