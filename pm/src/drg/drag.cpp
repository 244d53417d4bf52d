// DrgDrag, the modal drag.
#include "core/error.h"
#include "core/fault.h"
#include "pm/drg.h"

using namespace pm;

// The modal loop lands next; until then a drag fails as one that cannot be
// run, which callers treat as a drag without a drop.
extern "C" HWND DrgDrag(HWND, PDRAGINFO, PDRAGIMAGE, ULONG, LONG, PVOID) {
    PM_WIN_FAULT_POINT("DrgDrag", NULLHANDLE);
    return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
}
