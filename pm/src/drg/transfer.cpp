// DRAGTRANSFER arrays and the transfer messages.
//
// Each element of an array has its own holds (see pm/drg.h): the
// allocating side's, and the renderer's from an accepted DM_RENDER. The
// array's memory goes with the last hold of its last element. The table of
// live arrays is keyed by address, so that a pointer to any element finds
// its array.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/error.h"
#include "core/fault.h"
#include "core/stats.h"
#include "drg/render_progress.h"
#include "drg/trace_params.h"
#include "pm/drg.h"
#include "pm/win.h"
#include "win/window.h"
#include "win/procedure.h"

namespace pm::drg {

namespace {

struct Array {
    std::unique_ptr<DRAGTRANSFER[]> records;
    std::vector<int> holds;  // per element
    size_t live = 0;         // elements that still have a hold
};

std::mutex mutex;
std::map<uintptr_t, Array> &arrays() {
    static auto *table = new std::map<uintptr_t, Array>;  // outlives every thread
    return *table;
}

// Mutex held. The array and element index of a live element, or null.
Array *locateLocked(const DRAGTRANSFER *p, size_t &index) {
    auto at = (uintptr_t)p;
    auto it = arrays().upper_bound(at);
    if (p && it != arrays().begin()) {
        --it;
        uintptr_t offset = at - it->first;
        size_t i = offset / sizeof(DRAGTRANSFER);
        if (offset % sizeof(DRAGTRANSFER) == 0 && i < it->second.holds.size() && it->second.holds[i] > 0) {
            index = i;
            return &it->second;
        }
    }
    return nullptr;
}

// The same, null with PMERR_INVALID_DRAGTRANSFER.
Array *findLocked(const DRAGTRANSFER *p, size_t &index) {
    Array *a = locateLocked(p, index);
    return a ? a : fail(PMERR_INVALID_DRAGTRANSFER, (Array *)nullptr);
}

bool isAlive(const DRAGTRANSFER *p) {
    std::lock_guard lock(mutex);
    size_t i;
    return findLocked(p, i) != nullptr;
}

// Takes one hold on p, or gives it back: the renderer's hold of DM_RENDER.
bool changeHold(const DRAGTRANSFER *p, int by) {
    std::unique_ptr<DRAGTRANSFER[]> freed;  // let go of outside the lock
    {
        std::lock_guard lock(mutex);
        size_t i;
        Array *a = findLocked(p, i);
        if (!a) return false;
        a->holds[i] += by;
        if (a->holds[i] > 0) return true;
        stats::dragTransfers.fetch_sub(1, std::memory_order_relaxed);
        if (--a->live > 0) return true;
        freed = std::move(a->records);
        arrays().erase((uintptr_t)freed.get());
    }
    transfersGone(freed.get());
    return true;
}

}  // namespace

// The first element and the size of the array that p lies in; false when
// it is none.
bool arrayOf(const DRAGTRANSFER *p, const DRAGTRANSFER *&first, size_t &count) {
    std::lock_guard lock(mutex);
    size_t i;
    Array *a = locateLocked(p, i);
    if (!a) return false;
    first = a->records.get();
    count = a->holds.size();
    return true;
}

bool transferForTrace(const DRAGTRANSFER *p, const DRAGITEM *&pditem, HSTR &renderTo) {
    std::lock_guard lock(mutex);
    size_t i;
    if (!locateLocked(p, i)) return false;
    pditem = p->pditem;
    renderTo = p->hstrRenderToName;
    return true;
}

namespace {

bool carriesTransfer(ULONG msg) { return msg == DM_RENDERPREPARE || msg == DM_RENDER || msg == DM_RENDERCOMPLETE; }

}  // namespace

}  // namespace pm::drg

using namespace pm;
using namespace pm::drg;

extern "C" PDRAGTRANSFER DrgAllocDragtransfer(ULONG cdxfer) {
    PM_WIN_FAULT_POINT("DrgAllocDragtransfer", nullptr);
    if (cdxfer == 0 || cdxfer > 0xFFFF) return fail(PMERR_INVALID_PARAMETER, PDRAGTRANSFER(nullptr));
    try {
        Array a;
        a.records.reset(new DRAGTRANSFER[cdxfer]());
        a.holds.assign(cdxfer, 1);
        a.live = cdxfer;
        PDRAGTRANSFER first = a.records.get();
        {
            std::lock_guard lock(mutex);
            arrays().emplace((uintptr_t)first, std::move(a));
        }
        stats::dragTransfers.fetch_add(cdxfer, std::memory_order_relaxed);
        return first;
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, PDRAGTRANSFER(nullptr));
    }
}

extern "C" BOOL DrgFreeDragtransfer(PDRAGTRANSFER pdxfer) {
    PM_WIN_FAULT_POINT("DrgFreeDragtransfer", FALSE);
    return changeHold(pdxfer, -1) ? TRUE : FALSE;
}

extern "C" MRESULT DrgSendTransferMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PM_WIN_FAULT_POINT("DrgSendTransferMsg", nullptr);
    auto *xfer = (PDRAGTRANSFER)mp1;
    if (carriesTransfer(msg) && !isAlive(xfer)) return nullptr;
    if (!findWindow(hwnd)) return nullptr;
    // The renderer's hold exists before it can see the message, since it
    // may render and release it before this send returns.
    if (msg == DM_RENDER && !changeHold(xfer, +1)) return nullptr;
    // The render may run and end before the answer comes: its progress
    // begins first.
    const DRAGTRANSFER *first = nullptr;
    size_t count = 0;
    if (msg == DM_RENDER && arrayOf(xfer, first, count)) renderBegins(first, count, xfer);
    MRESULT r = sendMessage(hwnd, msg, mp1, mp2);
    if (msg == DM_RENDER && !LONGFROMMR(r)) {
        KeepLastError keep;
        changeHold(xfer, -1);
    }
    return r;
}

extern "C" BOOL DrgPostTransferMsg(HWND hwnd, ULONG msg, PDRAGTRANSFER pdxfer, ULONG fl, ULONG, BOOL) {
    PM_WIN_FAULT_POINT("DrgPostTransferMsg", FALSE);
    if (!isAlive(pdxfer)) return FALSE;
    fault::LayerCall layer;
    const DRAGTRANSFER *first = nullptr;
    size_t count = 0;
    if (msg == DM_RENDERCOMPLETE && arrayOf(pdxfer, first, count)) renderEnds(first, pdxfer);
    return WinPostMsg(hwnd, msg, pdxfer, MPFROMLONG(fl));
}
