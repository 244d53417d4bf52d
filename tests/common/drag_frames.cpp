/*
 * Builds a source and a target frame by subclassing ordinary frame windows, and keeps what their
 * procedures saw. The source's procedure runs a whole drag inside the container's notification.
 * Meanwhile the target's procedure notes each drag notification and answers it. The results sit in
 * variables shared by all frames of the process, so a test calls reset() first and then reads
 * copies through the functions at the end.
 */
#include "drag_frames.h"

#include <pm/testing.h>

#include <atomic>
#include <mutex>

namespace dragframes {

namespace {

// Guards the three variables below it: the procedures write them on their windows' threads while a
// test may read them on another.
std::mutex mutex;
std::vector<Heard> targetHeard;
int drags = 0;
HWND dropTarget = 0;
// One variable serves both procedures, since each frame made here is of class WC_FRAME and
// replaces the same procedure. It is atomic because frames may be made and run on different
// threads.
std::atomic<PFNWP> framePrevious{nullptr};  // the frame class's own procedure

MRESULT sourceFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_INITDRAG) {
        PDRAGINFO info = DrgAllocDraginfo(1);
        DRAGITEM item{};
        item.hwndItem = hwnd;
        item.hstrRMF = DrgAddStrHandle("<DRM_QUARVEL,DRF_UNKNOWN>");
        DrgSetDragitem(info, &item, sizeof item, 0);
        DRAGIMAGE image{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 0, 0};
        // DrgDrag returns only when the drag is over, with the window dropped on or 0.
        HWND to = DrgDrag(hwnd, info, &image, 1, VK_ENDDRAG, nullptr);
        // After a drop the target deletes the string handles, in its CN_DROP branch; without one
        // that is left to the source.
        if (!to) DrgDeleteDraginfoStrHandles(info);
        DrgFreeDraginfo(info);  // the source's hold, drop or not
        // Taken only after the drag: the target's procedure locks the same mutex while DrgDrag
        // runs, so holding it across that call would deadlock.
        std::lock_guard lock(mutex);
        dropTarget = to;
        ++drags;
        return nullptr;
    }
    return framePrevious.load()(hwnd, msg, mp1, mp2);
}

MRESULT targetFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        USHORT code = SHORT2FROMMP(mp1);
        auto *cdi = (PCNRDRAGINFO)mp2;
        if (code == CN_DRAGOVER || code == CN_DROP || code == CN_DRAGLEAVE) {
            std::lock_guard lock(mutex);
            targetHeard.push_back({code, PmThreadId()});
        }
        if (code == CN_DRAGOVER) {
            // The drag information is read only once access to it was granted. A drag that began
            // in this very frame is refused.
            bool fromElsewhere = DrgAccessDraginfo(cdi->pDragInfo) && cdi->pDragInfo->hwndSource != hwnd;
            return fromElsewhere ? MRFROM2SHORT(DOR_DROP, DO_COPY) : MRFROM2SHORT(DOR_NEVERDROP, 0);
        }
        if (code == CN_DROP) {
            DrgDeleteDraginfoStrHandles(cdi->pDragInfo);
            DrgFreeDraginfo(cdi->pDragInfo);  // the target's hold
            return nullptr;
        }
    }
    return framePrevious.load()(hwnd, msg, mp1, mp2);
}

HWND makeFrame(const char *title, PFNWP proc, LONG x, LONG y, std::initializer_list<const char *> records) {
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX, 0, 0};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
    if (!frame) return 0;
    // Subclassed before the container exists, so its notifications to the frame reach proc from
    // the start.
    framePrevious = WinSubclassWindow(frame, proc);
    HWND cnr = WinCreateWindow(frame, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION, 0, 0,
                               0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    WinSetWindowText(frame, title);
    WinSetWindowPos(frame, HWND_TOP, x, y, 300, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    if (records.size() == 0) return frame;
    // CMA_END appends each record after the one before, keeping the order of the names. FALSE puts
    // off the repainting, which CM_INVALIDATERECORD then does once for all of them.
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
    for (const char *name : records) {
        auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
        if (!rec) continue;
        rec->pszIcon = (PSZ)name;
        WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
    }
    WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, nullptr);
    return frame;
}

}  // namespace

HWND makeSource(const char *title, LONG x, LONG y, std::initializer_list<const char *> records) {
    return makeFrame(title, sourceFrame, x, y, records);
}

HWND makeTarget(const char *title, LONG x, LONG y) { return makeFrame(title, targetFrame, x, y, {}); }

void reset() {
    std::lock_guard lock(mutex);
    targetHeard.clear();
    drags = 0;
    dropTarget = 0;
}

std::vector<Heard> heard() {
    std::lock_guard lock(mutex);
    return targetHeard;
}

std::vector<USHORT> heardCodes() {
    std::vector<USHORT> codes;
    for (const Heard &h : heard()) codes.push_back(h.code);
    return codes;
}

int dragsEnded() {
    std::lock_guard lock(mutex);
    return drags;
}

HWND droppedOn() {
    std::lock_guard lock(mutex);
    return dropTarget;
}

}  // namespace dragframes
