// The container control: its class, its window procedure and the
// container-wide information (CNRINFO). Start reading at containerProc.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/error.h"
#include "core/fault.h"
#include "ctl/classes.h"
#include "ctl/container.h"
#include "win/desktop.h"
#include "win/window.h"
#include "win/control_data.h"
#include "win/procedure.h"

namespace pm::ctl::cnr {

Container::Container(HWND h, ULONG s, int width, int height) : hwnd(h), style(s), cx(width), cy(height) {
    // Comes last, when the members have their initial values, so there is a valid layout before
    // the first WM_SIZE or WM_PAINT.
    relayout(*this);
}

Container::~Container() {
    // The map's keys are the record blocks themselves, inserted or not. Pointers the program still
    // holds to them end with the container.
    for (auto &[rec, entry] : entries) std::free(rec);
}

namespace {

// The views this container draws; the others are refused.
constexpr ULONG kOtherViews = CV_NAME | CV_TEXT | CV_TREE | CV_DETAIL;

// Answers WM_CREATE, where TRUE refuses the window. It runs outside containerProc's try block, so
// it has to catch a failed allocation itself.
MRESULT create(HWND hwnd, const CREATESTRUCT *cs) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w || !cs) return MRFROMLONG(TRUE);
    try {
        setControl(*w, std::make_shared<Container>(hwnd, cs->flStyle, cs->cx, cs->cy));
    } catch (const std::bad_alloc &) {
        setError(PMERR_RESOURCE_LIMIT);
        return MRFROMLONG(TRUE);
    }
    return MRFROMLONG(FALSE);
}

/* CM_SETCNRINFO: the fields that flags name (CMA_CNRTITLE,
 * CMA_FLWINDOWATTR); the others are left as they are. */
MRESULT setCnrInfo(Container &c, const CNRINFO *info, ULONG flags) {
    if (!info) {
        setErrorForCaller(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    // Checked before anything is stored, so a refused call changes nothing: a new title sent
    // together with CV_TEXT leaves the old title in place.
    if (flags & CMA_FLWINDOWATTR && info->flWindowAttr & kOtherViews) {
        setErrorForCaller(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(FALSE);
    }
    bool changed;
    std::string oldTitle = c.title;
    ULONG oldAttr = c.windowAttr;
    if (flags & CMA_CNRTITLE) {
        // Two forms are kept: the caller's pointer, only to be handed back by CM_QUERYCNRINFO, and
        // a copy of the text, which the comparison below relies on. A null title counts as empty.
        c.titleGiven = info->pszCnrTitle;
        c.title = info->pszCnrTitle ? info->pszCnrTitle : "";
    }
    // Icon view is added even when the caller leaves it out, so a later query reports it.
    if (flags & CMA_FLWINDOWATTR) c.windowAttr = info->flWindowAttr | CV_ICON;
    // Must come before the repainting below, which takes the height of the title band from the new
    // layout.
    relayout(c);
    // Setting what is shown already (a title set again after every
    // record) repaints nothing; a new title alone repaints the band it is
    // shown in, above the records.
    changed = c.title != oldTitle || c.windowAttr != oldAttr;
    if (c.windowAttr != oldAttr)
        invalidateAll(c);
    else if (changed && c.windowAttr & CA_CONTAINERTITLE)
        invalidate(c, {0, 0, c.cx, c.layout.top});
    return MRFROMLONG(TRUE);
}

/* CM_SETEMPTYTEXT: the text of the empty view; repaints the records area
 * when it shows there now. */
MRESULT setEmptyText(Container &c, PCSZ text) {
    std::string given = text ? text : "";
    if (given == c.emptyText) return MRFROMLONG(TRUE);
    c.emptyText = std::move(given);
    if (c.order.empty()) invalidate(c, areaOf(c));
    return MRFROMLONG(TRUE);
}

/* CM_QUERYCNRINFO: copies up to cb bytes of the CNRINFO; returns how many. */
MRESULT queryCnrInfo(Container &c, PCNRINFO out, ULONG cb) {
    if (!out || cb == 0) {
        setErrorForCaller(PMERR_INVALID_PARAMETER);
        return MRFROMLONG(0);
    }
    CNRINFO info{};
    info.cb = sizeof info;
    info.pszCnrTitle = c.titleGiven;
    info.flWindowAttr = c.windowAttr;
    // Counts the inserted records only, not those merely allocated.
    info.cRecords = (ULONG)c.order.size();
    // The vertical part is negated because window coordinates grow upwards: scrolled down by two
    // rows of 80 pixels, the origin is {0, -160}.
    info.ptlOrigin = {(LONG)c.hbar.position(), -(LONG)c.vbar.position()};
    info.slBitmapOrIcon = {kIconSize, kIconSize};
    // A small cb gets just the leading bytes and a large one no more than the structure. The cb
    // field inside still holds the full size.
    ULONG n = std::min<ULONG>(cb, sizeof info);
    std::memcpy(out, &info, n);
    return MRFROMLONG(n);
}

MRESULT sized(Container &c, MPARAM mp2) {
    c.cx = SHORT1FROMMP(mp2);
    c.cy = SHORT2FROMMP(mp2);
    // The width decides how many columns fit, so a new size can move every record; hence the whole
    // window is repainted.
    relayout(c);
    invalidateAll(c);
    return nullptr;
}

// The answer of a message that failed for lack of memory.
MRESULT failure(ULONG msg) {
    // For these messages 0 is a proper answer, such as no records left or no further record, so
    // failure needs -1. For the others null already reads as FALSE, 0 or no pointer.
    switch (msg) {
    case CM_REMOVERECORD:
    case CM_QUERYRECORD:
    case CM_QUERYRECORDEMPHASIS:
        return (MRESULT)(intptr_t)-1;
    default:
        return nullptr;
    }
}

MRESULT dispatch(Container &c, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case CM_ALLOCRECORD:
        return allocRecords(c, LONGFROMMP(mp1), LONGFROMMP(mp2));
    case CM_INSERTRECORD:
        return insertRecords(c, (PRECORDCORE)mp1, (PRECORDINSERT)mp2);
    case CM_REMOVERECORD:
        return removeRecords(c, (PRECORDCORE *)mp1, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case CM_FREERECORD:
        return freeRecords(c, (PRECORDCORE *)mp1, LONGFROMMP(mp2));
    case CM_INVALIDATERECORD:
        return invalidateRecords(c, (PRECORDCORE *)mp1, SHORT1FROMMP(mp2));
    case CM_QUERYRECORD:
        return queryRecord(c, (PRECORDCORE)mp1, SHORT1FROMMP(mp2));
    case CM_QUERYRECORDEMPHASIS:
        return queryRecordEmphasis(c, (PRECORDCORE)mp1, SHORT1FROMMP(mp2));
    case CM_SETRECORDEMPHASIS:
        return setRecordEmphasis(c, (PRECORDCORE)mp1, SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2));
    case CM_QUERYRECORDRECT:
        return queryRecordRect(c, (PRECTL)mp1, (PQUERYRECORDRECT)mp2);
    case CM_SETCNRINFO:
        return setCnrInfo(c, (const CNRINFO *)mp1, LONGFROMMP(mp2));
    case CM_QUERYCNRINFO:
        return queryCnrInfo(c, (PCNRINFO)mp1, LONGFROMMP(mp2));
    case CM_SETEMPTYTEXT:
        return setEmptyText(c, (PCSZ)mp1);
    case WM_SIZE:
        return sized(c, mp2);
    case WM_PAINT:
        paint(c);
        return nullptr;
    case WM_SETFOCUS:
        focusChanged(c, SHORT1FROMMP(mp2) != 0);
        return nullptr;
    case WM_BUTTON1DOWN:
        return buttonDown(c, 1, mp1, mp2);
    case WM_BUTTON2DOWN:
    case WM_BUTTON2DBLCLK:
        return buttonDown(c, 2, mp1, mp2);
    case WM_BUTTON1UP:
        return buttonUp(c, 1, mp1);
    case WM_BUTTON2UP:
        return buttonUp(c, 2, mp1);
    case WM_BUTTON1DBLCLK:
        return doubleClick(c, mp1);
    case WM_MOUSEMOVE:
        return mouseMove(c, mp1);
    case WM_CHAR:
        return character(c, mp1, mp2);
    case WM_VSCROLL:
    case WM_HSCROLL:
        return scroll(c, msg == WM_VSCROLL, mp2);
    case DM_DRAGOVER:
    case DM_DRAGLEAVE:
    case DM_DROP:
        return dragMessage(c, msg, mp1);
    case WM_DESTROY:
        if (desk::captureWindow() == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/* The container's window procedure. */
MRESULT containerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The messages a test can make fail (PM_FAULTS=CM_ALLOCRECORD:n).
    if (auto error = fault::hitMessage(msg)) {
        setErrorForCaller((USHORT)*error);
        return failure(msg);
    }
    fault::LayerCall layer;
    // Handled ahead of the lookup below, because the Container does not exist until create
    // attaches it.
    if (msg == WM_CREATE) return create(hwnd, (const CREATESTRUCT *)mp2);
    // This reference keeps the Container alive until dispatch returns, even if the owner destroys
    // the window while answering a notification.
    std::shared_ptr<Container> c = controlOf<Container>(hwnd, WC_CONTAINER);
    if (!c) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    try {
        return dispatch(*c, hwnd, msg, mp1, mp2);
    } catch (const std::bad_alloc &) {
        // No exception may leave the window procedure, so running out of memory becomes an error
        // code and the failure value of the message.
        setErrorForCaller(PMERR_RESOURCE_LIMIT);
        return failure(msg);
    }
}

}  // namespace

// The owner may send container messages back before this returns, so the container's data must be
// consistent at the call, and an Entry pointer taken before it may no longer be good. data needs
// to last only for the send. Without an owner the answer is null, the same as an owner answering
// 0.
MRESULT notify(Container &c, USHORT code, void *data) {
    HWND owner = WinQueryWindow(c.hwnd, QW_OWNER);
    if (!owner) return nullptr;
    USHORT id = WinQueryWindowUShort(c.hwnd, QWS_ID);
    return sendMessage(owner, WM_CONTROL, MPFROM2SHORT(id, code), data);
}

}  // namespace pm::ctl::cnr

namespace pm::ctl {

/* Registers WC_CONTAINER; 8 bytes of window words are the user's. */
void registerContainerClass() {
    // The control's own state is not in these window words; create attaches it to the window with
    // setControl.
    registerClass(std::make_shared<const WindowClass>(
        WindowClass{WC_CONTAINER, cnr::containerProc, CS_SIZEREDRAW | CS_CLIPSIBLINGS, 8}));
}

}  // namespace pm::ctl
