/* srcrendr.cpp - the source side of the rendering conversation.
 *
 * The 'Drag' frame answers the target's DM_RENDERPREPARE (srcRenderPrepare,
 * on the main thread) by starting the source render thread once per drag
 * and pointing the item at that thread's object window. The object window
 * (wpSource, on the source render thread) then accepts DM_RENDER, writes
 * the table into the file the target named (DoTheRendering), reports the
 * outcome with DM_RENDERCOMPLETE and counts the target's DM_ENDCONVERSATION
 * messages; after the last one dragSourceCleanup ends the drag and this
 * thread.
 *
 * Read from the top: the render thread (srcCreateWindow, SourceThread),
 * its window procedure, then the handlers of each message.
 */
#include <stdlib.h>
#include <string.h>

#include "vesprina.h"

static CHAR szSourceClass[] = "ThisIsTheSourceClass";

/* What the source render thread was last started with. Only the 'Drag'
 * frame's records can be dragged, so its frame is the one of every source
 * object window. */
static RENDERTHREAD SourceStart;

static void SourceThread(void *pvStart);
static MRESULT wpSource(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
static void SourceStepLost(PRENDERTHREAD pStart, PQMSG pqmsg);
static MRESULT Render(HWND hwndFrame, PDRAGTRANSFER pDragXfer);
static void DoTheRendering(PDRAGTRANSFER pDragXfer);
static void ReportRender(PDRAGTRANSFER pDragXfer, ULONG flStatus);

/* ---- The source render thread ---------------------------------------------- */

/* Starts the source render thread for hwndFrame and waits, dispatching the
 * main thread's messages, until it reports its object window; that window,
 * or 0 when the thread could not make one (WaitForRenderThread). */
HWND srcCreateWindow(HWND hwndFrame, PINSTANCE pi)
{
    SourceStart.hwndFrame = hwndFrame;
    SourceStart.pi = pi;
    SourceStart.pszClass = szSourceClass;
    SourceStart.pfnwp = wpSource;
    SourceStart.pszName = "SourceThread";
    SourceStart.pfnLost = SourceStepLost;
    return StartRenderThread(SourceThread, &SourceStart, "source");
}

/* The source render thread: one object window of class
 * "ThisIsTheSourceClass" and its message loop, for one drag. */
static void SourceThread(void *pvStart)
{
    RenderThread((PRENDERTHREAD)pvStart);
}

/* ---- The source object window ---------------------------------------------- */

static MRESULT wpSource(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND hwndFrame = (HWND)WinQueryWindowULong(hwnd, QWL_USER);
    PDRAGTRANSFER pDragXfer;
    MRESULT mr;

    switch (msg) {
    case WM_CREATE:
        /* A window that does not know its frame could serve no message:
         * it refuses to be made, and the thread reports that. */
        if (!WinSetWindowULong(hwnd, QWL_USER, ((PWINSTARTUP)mp1)->hwndFrame))
            return (MRESULT)TRUE;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);

    case DM_RENDER:
        pDragXfer = (PDRAGTRANSFER)mp1;
        mr = Render(hwndFrame, pDragXfer);
        /* A render that cannot be queued is done at once, while the
         * target waits for this answer: it is not lost. */
        if (mr && !WinPostMsg(hwnd, UM_DOTHERENDERING, MPFROMP(pDragXfer), 0))
            DoTheRendering(pDragXfer);
        return mr;

    case UM_DOTHERENDERING:
        DoTheRendering((PDRAGTRANSFER)mp1);
        return STEP_TAKEN;

    case DM_ENDCONVERSATION:
        /* An end that is not counted would leave the frame busy for good:
         * without its window words the window still knows its frame. */
        if (!hwndFrame) {
            Msg("wpSource WinQueryWindowULong RC(%X)", RC(WinQueryAnchorBlock(hwnd)));
            hwndFrame = SourceStart.hwndFrame;
        }
        return EndConversation(hwndFrame);

    case DM_RENDERCOMPLETE:
        /* A render the target gave up on returns to it as failed. */
        ReportRender((PDRAGTRANSFER)mp1, DMFL_RENDERFAIL);
        return STEP_TAKEN;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/* A step the source object window did not take (DispatchStep): the render
 * it asked for is reported to the target as failed, so that the target
 * completes the item. */
static void SourceStepLost(PRENDERTHREAD pStart, PQMSG pqmsg)
{
    (void)pStart;
    ReportRender((PDRAGTRANSFER)pqmsg->mp1, DMFL_RENDERFAIL);
    if (pqmsg->msg == UM_DOTHERENDERING)
        DrgFreeDragtransfer((PDRAGTRANSFER)pqmsg->mp1);
}

/* ---- Render-prepare, on the main thread ------------------------------------ */

/* The 'Drag' frame's answer to DM_RENDERPREPARE: TRUE once the item names
 * the source object window, which is started at the first item of a drag. */
MRESULT srcRenderPrepare(HWND hwndFrame, PDRAGTRANSFER pDragXfer)
{
    BOOL fOkToRender = TRUE;
    PINSTANCE pi = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);

    if (!pi) {
        Msg("srcRenderPrepare cant get Inst data RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        return (MRESULT)FALSE;
    }
    if (!pi->hwndRender) {
        pi->hwndRender = srcCreateWindow(hwndFrame, pi);
        if (!pi->hwndRender)
            fOkToRender = FALSE;
    }
    if (fOkToRender)
        pDragXfer->pditem->hwndItem = pi->hwndRender;
    return (MRESULT)(uintptr_t)fOkToRender;
}

/* ---- The conversation, on the source render thread ------------------------- */

/* Whether the source renders an item: always. */
static MRESULT Render(HWND hwndFrame, PDRAGTRANSFER pDragXfer)
{
    (void)hwndFrame;
    (void)pDragXfer;
    return (MRESULT)TRUE;
}

/* Writes the item's table into the file the target named and reports the
 * outcome to the target; then the source lets go of the transfer. The
 * names are read into buffers sized from their handles, so they have no
 * length limit here. A name whose handle cannot be read is reported and
 * the render fails. */
static void DoTheRendering(PDRAGTRANSFER pDragXfer)
{
    PDRAGITEM pditem = pDragXfer->pditem;
    HAB hab = WinQueryAnchorBlock(pditem->hwndItem);
    ULONG flStatus = DMFL_RENDEROK;
    ULONG cchContainer, cchSource, cchFile, cchCopied;
    ERRORID errorid;
    PSZ pszTableName = NULL, pszFileName = NULL;

    /* A name may be empty: a length of 0 is a bad handle only when the
     * query failed, which the last error tells. */
    WinGetLastError(hab);
    cchContainer = DrgQueryStrNameLen(pditem->hstrContainerName);
    cchSource = DrgQueryStrNameLen(pditem->hstrSourceName);
    cchFile = DrgQueryStrNameLen(pDragXfer->hstrRenderToName);
    errorid = WinGetLastError(hab);
    if (errorid != 0) {
        Msg("DoTheRendering DrgQueryStrNameLen RC(%X)", ERRORIDERROR(errorid));
        flStatus = DMFL_RENDERFAIL;
    } else {
        pszTableName = (PSZ)malloc(cchContainer + 1 + cchSource + 1);
        pszFileName = (PSZ)malloc(cchFile + 1);
        if (!pszTableName || !pszFileName) {
            Msg("Out of memory in DoTheRendering!");
            flStatus = DMFL_RENDERFAIL;
        }
    }

    if (flStatus == DMFL_RENDEROK) {
        /* Each copy ends with its terminator, also a short one; the colon
         * goes over the container name's. */
        cchCopied = DrgQueryStrName(pditem->hstrContainerName, cchContainer + 1, pszTableName);
        pszTableName[cchContainer] = ':';
        cchCopied += DrgQueryStrName(pditem->hstrSourceName, cchSource + 1, pszTableName + cchContainer + 1);
        cchCopied += DrgQueryStrName(pDragXfer->hstrRenderToName, cchFile + 1, pszFileName);
        if (cchCopied != cchContainer + cchSource + cchFile) {
            Msg("DoTheRendering DrgQueryStrName RC(%X)", RC(hab));
            flStatus = DMFL_RENDERFAIL;
        } else if (!dbRenderToFile(pszTableName, pszFileName))
            flStatus = DMFL_RENDERFAIL;
    }
    free(pszTableName);
    free(pszFileName);

    ReportRender(pDragXfer, flStatus);
    DrgFreeDragtransfer(pDragXfer);
}

/* Tells the target how a render went (DM_RENDERCOMPLETE with flStatus).
 * The report is posted; one that cannot be posted is sent, so that the
 * target still completes the item: without it the drop would wait for
 * ever. Only a target that cannot be reached at all loses it, reported. */
static void ReportRender(PDRAGTRANSFER pDragXfer, ULONG flStatus)
{
    HAB hab = WinQueryAnchorBlock(pDragXfer->hwndClient);
    ULONG rc;

    if (DrgPostTransferMsg(pDragXfer->hwndClient, DM_RENDERCOMPLETE, pDragXfer, flStatus, 0, FALSE))
        return;
    WinGetLastError(hab);
    DrgSendTransferMsg(pDragXfer->hwndClient, DM_RENDERCOMPLETE, MPFROMP(pDragXfer), MPFROMLONG(flStatus));
    rc = RC(hab);
    if (rc)
        Msg("ReportRender DrgSendTransferMsg RC(%X)", rc);
}

/* Counts one item's end of conversation; after the last item of the drag,
 * ends the drag on the source side. Also reached on the main thread, from
 * dragMessage, for an item the target could not start: the count is
 * atomic, so exactly one of the two threads sees it reach 0. */
MRESULT EndConversation(HWND hwndFrame)
{
    PINSTANCE pi = QueryInstance(hwndFrame, "EndConversation");

    if (!pi)
        return 0;
    if (--pi->cDragItems == 0)
        dragSourceCleanup(hwndFrame);
    return 0;
}
