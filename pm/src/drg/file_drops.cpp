// WinAcceptFileDrops: which files and folders of other programs' drags a
// top-level window takes. The kinds go to the back end with the window's
// other state (disp::TopLevel), which judges each drag by them; the drop
// reaches the window as WM_FILEDROPPED (win/input.cpp).
#include <new>
#include <string>

#include "core/error.h"
#include "win/desktop.h"
#include "disp/backend.h"
#include "pm/drg.h"
#include "win/window.h"

using namespace pm;

extern "C" BOOL WinAcceptFileDrops(HWND hwndFrame, ULONG flKinds, PCSZ pszPattern) {
    std::shared_ptr<Window> w = findWindow(hwndFrame);
    if (!w) return FALSE;
    if (flKinds & ~(FDK_FOLDER | FDK_FILE)) return fail(PMERR_INVALID_PARAMETER, FALSE);
    try {
        std::string pattern = pszPattern ? pszPattern : "";
        std::lock_guard lock(treeMutex());
        if (w->parent.lock() != desktopRoot()) return fail(PMERR_INVALID_HWND, FALSE);
        w->fileDropKinds = flKinds;
        w->fileDropPattern = std::move(pattern);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, FALSE);
    }
    desk::topLevelsChanged();
    disp::Backend *b = desk::backend();
    if (!b || !b->outsideDrags()) return fail(PMERR_NO_FILE_DROPS, FALSE);
    return TRUE;
}
