// WinCreateWindow.
#include <algorithm>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/procedure.h"

namespace pm {

namespace {

// Links w among parent's children: at the top, at the bottom, or right
// below the sibling `behind`.
bool link(const std::shared_ptr<Window> &parent, const std::shared_ptr<Window> &w, HWND behind) {
    std::lock_guard lock(treeMutex());
    auto &siblings = parent->children;
    auto at = siblings.begin();
    if (behind == HWND_BOTTOM) {
        at = siblings.end();
    } else if (behind != HWND_TOP && behind != NULLHANDLE) {
        at = std::find_if(siblings.begin(), siblings.end(), [&](auto &s) { return s->hwnd == behind; });
        if (at == siblings.end()) return false;
        ++at;
    }
    siblings.insert(at, w);
    w->parent = parent;
    if (parent == desktopRoot()) desk::keepLayersLocked(siblings);
    return true;
}

}  // namespace

}  // namespace pm

using namespace pm;

/* Creates a window on the calling thread, which then owns it. WM_CREATE,
 * with pCtlData as mp1 and the CREATESTRUCT as mp2, is handled before this
 * returns; a procedure that answers TRUE fails the creation, and the
 * window is destroyed again. */
extern "C" HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx,
                                LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData,
                                PVOID pPresParams) {
    PM_WIN_FAULT_POINT("WinCreateWindow", NULLHANDLE);
    ThreadState &self = currentThread();
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, NULLHANDLE);
    if (!pszClass) return fail(PMERR_INVALID_PARAMETER, NULLHANDLE);
    std::shared_ptr<const WindowClass> cls = findClass(pszClass);
    if (!cls) return fail(PMERR_INVALID_CLASS, NULLHANDLE);
    std::shared_ptr<Window> parent = findWindow(hwndParent, true);
    if (!parent) return NULLHANDLE;
    if (parent->destroying.load()) return fail(PMERR_INVALID_HWND, NULLHANDLE);
    if (hwndOwner && !findWindow(hwndOwner)) return NULLHANDLE;

    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->queue = self.queue;
    w->proc.store(cls->proc);
    w->owner = hwndOwner;
    w->id = id;
    w->style =
        flStyle | (cls->style & (CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_PARENTCLIP | CS_SAVEBITS | CS_SYNCPAINT));
    w->x = x;
    w->y = y;
    w->cx = cx;
    w->cy = cy;
    w->text = pszName ? pszName : "";
    w->words.assign(cls->cbWindowData, 0);
    w->hwnd = windowTable().insert(w);
    if (!w->hwnd) return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    if (!link(parent, w, hwndInsertBehind)) {
        windowTable().remove(w->hwnd);
        return fail(PMERR_INVALID_HWND, NULLHANDLE);
    }
    self.queue->addWindow(w->hwnd);

    CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, hwndOwner, cy,        cx,
                    y,           x,        flStyle, pszName,          pszClass,  hwndParent};
    if (callProcedure(*w, WM_CREATE, pCtlData, &cs)) {
        // Keep an error the procedure reported; otherwise say why.
        ERRORID reported = takeError();
        destroyWindow(w);
        setError(reported ? ERRORIDERROR(reported) : PMERR_CREATE_REFUSED);
        return NULLHANDLE;
    }
    // A visible window made inside one already on the screen shows at once.
    if (flStyle & WS_VISIBLE) desk::invalidate(w, nullptr, true);
    return w->hwnd;
}
