/* trgrendr.cpp - the target side of the rendering conversation.
 *
 * A drop on the 'Drop' frame starts the target render thread
 * (targCreateWindow) and posts it UM_DOTHEDROP. On that thread DoTheDrop
 * works through the dropped items: for each it reserves a temporary file
 * TEMP.n (FindTempFile), fills a DRAGTRANSFER naming the program's
 * rendering mechanism and that file, and asks the source to prepare and to
 * render it (ProcessDroppedItem). Each render comes back as a posted
 * DM_RENDERCOMPLETE, which RenderComplete turns into a record of the 'Drop'
 * container, or a deleted file; after the last item dragTargetCleanup ends
 * the drop and this thread.
 *
 * Every item the target receives ends exactly once towards the source
 * with DM_ENDCONVERSATION, also one it could not start: the source counts
 * these to end its drag.
 *
 * Read from the top: the render thread (targCreateWindow, TargetThread),
 * its window procedure, then the drop (DoTheDrop, ProcessDroppedItem,
 * FindTempFile) and the completion (RenderComplete).
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "vesprina.h"

static CHAR szTargetClass[] = "ThisIsTheTargetClass";
static CHAR szDroppedOnCnrTitle[] = "Open a table by double-clicking on it!";
static_assert(sizeof szDroppedOnCnrTitle == 39);

static void TargetThread(void *pvStart);
static MRESULT wpTarget(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
static void TargetStepLost(PRENDERTHREAD pStart, PQMSG pqmsg);
static MRESULT DoTheDrop(HWND hwndRender, HWND hwndFrame, PDRAGINFO pDragInfo);
static BOOL ProcessDroppedItem(HWND hwndRender, PDRAGINFO pDragInfo, PDRAGITEM pDragItem, PDRAGTRANSFER pDragXfer,
                               PBOOL pfTempNamesLeft);
static void CountItemsOff(HWND hwndFrame, PINSTANCE pi, long cItems);
static BOOL FindTempFile(PSZ pszTempFileName);
static void DeleteTempFile(PCSZ pszTempFileName);
static MRESULT RenderComplete(HWND hwndFrame, PDRAGTRANSFER pDragXfer, USHORT fsRender);
static void EndRender(HWND hwndFrame, PINSTANCE pi, PDRAGTRANSFER pDragXfer, BOOL fSuccess);

/* ---- The target render thread ---------------------------------------------- */

/* Starts the target render thread for hwndFrame and waits, dispatching the
 * main thread's messages, until it reports its object window; that window,
 * or 0 when the thread could not make one (WaitForRenderThread). */
HWND targCreateWindow(HWND hwndFrame, PINSTANCE pi)
{
    static RENDERTHREAD Start;

    Start.hwndFrame = hwndFrame;
    Start.pi = pi;
    Start.pszClass = szTargetClass;
    Start.pfnwp = wpTarget;
    Start.pszName = "TargetThread";
    Start.pfnLost = TargetStepLost;
    return StartRenderThread(TargetThread, &Start, "target");
}

/* The target render thread: one object window of class
 * "ThisIsTheTargetClass" and its message loop, for one drop. */
static void TargetThread(void *pvStart)
{
    RenderThread((PRENDERTHREAD)pvStart);
}

/* ---- The target object window ---------------------------------------------- */

static MRESULT wpTarget(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND hwndFrame = (HWND)WinQueryWindowULong(hwnd, QWL_USER);

    switch (msg) {
    case WM_CREATE:
        /* A window that does not know its frame could serve no message:
         * it refuses to be made, and the thread reports that. */
        if (!WinSetWindowULong(hwnd, QWL_USER, ((PWINSTARTUP)mp1)->hwndFrame))
            return (MRESULT)TRUE;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);

    case UM_DOTHEDROP:
    case DM_RENDERCOMPLETE:
        if (!hwndFrame) {
            Msg("wpTarget WinQueryWindowULong RC(%X)", RC(WinQueryAnchorBlock(hwnd)));
            return STEP_REFUSED;
        }
        if (msg == UM_DOTHEDROP)
            return DoTheDrop(hwnd, hwndFrame, (PDRAGINFO)mp1);
        return RenderComplete(hwndFrame, (PDRAGTRANSFER)mp1, SHORT1FROMMP(mp2));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/* A step the target object window did not take (DispatchStep): a drop
 * that was never begun is undone, a render that came back is completed as
 * failed. */
static void TargetStepLost(PRENDERTHREAD pStart, PQMSG pqmsg)
{
    if (pqmsg->msg == UM_DOTHEDROP)
        UndoDrop(pStart->hwndFrame, (PDRAGINFO)pqmsg->mp1, pStart->pi);
    else if (pqmsg->msg == DM_RENDERCOMPLETE)
        EndRender(pStart->hwndFrame, pStart->pi, (PDRAGTRANSFER)pqmsg->mp1, FALSE);
}

/* ---- Processing a drop ------------------------------------------------------ */

/* Asks the source to render every item of the drop, in index order, and
 * counts off the items that did not start. A drop that cannot be
 * processed at all is undone, and one in which no item started is ended
 * at once. Once the temporary names have run out, the items left are
 * ended without another search or report.
 *
 * Renders may come back before the count is settled (a message box shown
 * here dispatches them), so the drop ends wherever the count reaches 0:
 * see CountItemsOff. Nothing here reads the DRAGINFO once the last item
 * is under way, since the drop may be over by then. */
static MRESULT DoTheDrop(HWND hwndRender, HWND hwndFrame, PDRAGINFO pDragInfo)
{
    PINSTANCE pi = QueryInstance(hwndFrame, "DoTheDrop");
    long cItemsToRender, cItemsRendered;
    PDRAGTRANSFER pDragXfer;
    PDRAGITEM pDragItem;
    BOOL fTempNamesLeft = TRUE;
    ULONG i;

    /* Without it the items could not be counted off: the drop is undone
     * (TargetStepLost). */
    if (!pi)
        return STEP_REFUSED;
    if (!DrgAccessDraginfo(pDragInfo)) {
        Msg("DoTheDrop DrgAccessDraginfo RC(%X)", RC(WinQueryAnchorBlock(hwndRender)));
        UndoDrop(hwndFrame, pDragInfo, pi);
        return STEP_TAKEN;
    }
    cItemsToRender = cItemsRendered = pDragInfo->cditem;

    pDragXfer = DrgAllocDragtransfer(pDragInfo->cditem);
    if (!pDragXfer) {
        Msg("DoTheDrop DrgAllocDragtransfer RC(%X)", RC(WinQueryAnchorBlock(hwndRender)));
        UndoDrop(hwndFrame, pDragInfo, pi);
        return STEP_TAKEN;
    }

    WinSendDlgItemMsg(hwndFrame, FID_SYSMENU, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
                      MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));

    dbBeginTempSearch();

    for (i = 0; i < (ULONG)cItemsToRender; i++) {
        pDragItem = DrgQueryDragitemPtr(pDragInfo, i);
        if (!pDragItem) {
            Msg("DoTheDrop DrgQueryDragitemPtr RC(%X)", RC(WinQueryAnchorBlock(hwndRender)));
            EndItemNotStarted(pDragInfo, NULL);
            DrgFreeDragtransfer(&pDragXfer[i]);
            cItemsRendered--;
        } else if (!ProcessDroppedItem(hwndRender, pDragInfo, pDragItem, &pDragXfer[i], &fTempNamesLeft))
            cItemsRendered--;
    }

    CountItemsOff(hwndFrame, pi, cItemsToRender - cItemsRendered);
    return STEP_TAKEN;
}

/* Counts cItems items of the drop off as over. The count is atomic, so
 * exactly one call sees it reach 0, wherever that happens (a render
 * completing, or the settling of the items that did not start): that one
 * ends the drop. */
static void CountItemsOff(HWND hwndFrame, PINSTANCE pi, long cItems)
{
    if (pi && cItems > 0 && pi->cDragItems.fetch_sub(cItems) == cItems)
        dragTargetCleanup(hwndFrame);
}

/* Gives up an item before or instead of its render: deletes its transfer's
 * string handles and lets go of the transfer, and ends the item's
 * conversation with the source as failed. pszFile, when given, is the
 * item's temporary file, which goes too. */
static void AbandonItem(PDRAGINFO pDragInfo, PDRAGITEM pDragItem, PDRAGTRANSFER pDragXfer, PCSZ pszFile)
{
    DrgDeleteStrHandle(pDragXfer->hstrSelectedRMF);
    DrgDeleteStrHandle(pDragXfer->hstrRenderToName);
    DrgFreeDragtransfer(pDragXfer);
    if (pszFile)
        DeleteTempFile(pszFile);
    EndItemNotStarted(pDragInfo, pDragItem);
}

/* Reserves the item's temporary file, fills its transfer and asks the
 * source to prepare (when the item asks for it) and to render. TRUE when
 * the render was requested and its DM_RENDERCOMPLETE will come back; FALSE
 * when the item was given up, its conversation ended and its transfer let
 * go. *pfTempNamesLeft turns FALSE when no temporary name was free (that
 * was reported once): the drop's later items are then given up at once. */
static BOOL ProcessDroppedItem(HWND hwndRender, PDRAGINFO pDragInfo, PDRAGITEM pDragItem, PDRAGTRANSFER pDragXfer,
                               PBOOL pfTempNamesLeft)
{
    CHAR szTempFileName[CCHPATH];
    BOOL fRenderSent = TRUE;
    MRESULT mr;
    HAB hab = WinQueryAnchorBlock(hwndRender);
    ULONG rc;

    /* An empty slot of the drag (its source could not fill it) names no
     * window to render it: it ends at once, said nothing of here. */
    if (!pDragItem->hwndItem) {
        DrgFreeDragtransfer(pDragXfer);
        EndItemNotStarted(pDragInfo, pDragItem);
        return FALSE;
    }
    if (!*pfTempNamesLeft || !FindTempFile(szTempFileName)) {
        *pfTempNamesLeft = FALSE;
        DrgFreeDragtransfer(pDragXfer);
        EndItemNotStarted(pDragInfo, pDragItem);
        return FALSE;
    }

    memset(pDragXfer, 0, sizeof *pDragXfer);
    pDragXfer->cb = sizeof *pDragXfer;
    pDragXfer->hwndClient = hwndRender;
    pDragXfer->pditem = pDragItem;
    pDragXfer->hstrSelectedRMF = DrgAddStrHandle(DRAG_RMF);
    pDragXfer->hstrRenderToName = DrgAddStrHandle(szTempFileName);
    pDragXfer->usOperation = pDragInfo->usOperation;
    pDragXfer->ulTargetInfo = 0;
    pDragXfer->fsReply = 0;
    if (!pDragXfer->hstrSelectedRMF || !pDragXfer->hstrRenderToName) {
        /* The source could not tell where to render. */
        Msg("ProcessDroppedItem DrgAddStrHandle RC(%X)", RC(hab));
        AbandonItem(pDragInfo, pDragItem, pDragXfer, szTempFileName);
        return FALSE;
    }

    /* A send that fails, unlike the source's refusal, leaves an error:
     * it is reported, and the item given up as after a refusal. */
    WinGetLastError(hab);
    if ((pDragItem->fsControl & DC_PREPARE) &&
        !DrgSendTransferMsg(pDragItem->hwndItem, DM_RENDERPREPARE, MPFROMP(pDragXfer), 0)) {
        rc = RC(hab);
        if (rc)
            Msg("ProcessDroppedItem DrgSendTransferMsg RC(%X)", rc);
        /* The empty file stays until the program ends. */
        AbandonItem(pDragInfo, pDragItem, pDragXfer, NULL);
        return FALSE;
    }

    WinGetLastError(hab);
    mr = DrgSendTransferMsg(pDragItem->hwndItem, DM_RENDER, MPFROMP(pDragXfer), 0);
    if (!mr && (rc = RC(hab)) != 0)
        Msg("ProcessDroppedItem DrgSendTransferMsg RC(%X)", rc);
    /* A render the source asks to retry comes back from it as failed, and
     * RenderComplete ends it; otherwise, or when the source cannot be
     * asked, nothing will come back for this item. */
    if (!mr && (!(pDragXfer->fsReply & DMFL_RENDERRETRY) ||
                !DrgPostTransferMsg(pDragItem->hwndItem, DM_RENDERCOMPLETE, pDragXfer, DMFL_RENDERFAIL, 0, FALSE))) {
        AbandonItem(pDragInfo, pDragItem, pDragXfer, szTempFileName);
        fRenderSent = FALSE;
    }
    return fRenderSent;
}

/* Writes into pszTempFileName (CCHPATH bytes) the full name of the lowest
 * temporary file TEMP.0 to TEMP.999 of the start-up directory that does
 * not exist, and creates it empty, which reserves it; the program deletes
 * it when it ends. FALSE, after the report, when every name is taken.
 *
 * The names that exist are those of the directory as the drop began
 * (dbBeginTempSearch) and those taken since. The file is created only if
 * it is still not there: one that appeared after that look (the user's,
 * made in between), a link among them, is left as it is and the search
 * goes on with the next name. A name another program frees during the
 * drop serves the next drop. A file that cannot be created for another
 * reason is not this run's to delete; its name is still the item's, and
 * the render into it fails. */
static BOOL FindTempFile(PSZ pszTempFileName)
{
    int i = dbReserveLowestTempFile();

    if (i < 0) {
        Msg("Can't get a temporary file name!!!");
        return FALSE;
    }
    strcpy(pszTempFileName, szCurrentPath);
    strcat(pszTempFileName, "TEMP");
    strcat(pszTempFileName, ".");
    _itoa(i, pszTempFileName + strlen(pszTempFileName), 10);
    return TRUE;
}

/* Deletes a temporary file FindTempFile reserved, which then no longer
 * counts as this run's: a file the user puts under its name later stays
 * when the program ends, as does one the user put there meanwhile. */
static void DeleteTempFile(PCSZ pszTempFileName)
{
    dbDeleteTempFile(pszTempFileName);
}

/* ---- Completing a render ---------------------------------------------------- */

/* One item's render has come back: a record in the 'Drop' container for
 * a rendered table; then the item is ended (EndRender). */
static MRESULT RenderComplete(HWND hwndFrame, PDRAGTRANSFER pDragXfer, USHORT fsRender)
{
    BOOL fSuccess = TRUE;
    PINSTANCE pi = QueryInstance(hwndFrame, "RenderComplete");
    PDRAGITEM pditem = pDragXfer->pditem;
    RECORDINSERT recins;
    PCNRREC pCnrRec;
    size_t cch;

    /* Without it the item could not be counted off: it is completed as
     * failed (TargetStepLost). */
    if (!pi)
        return STEP_REFUSED;
    if (fsRender & DMFL_RENDEROK) {
        SetRecordInsert(&recins, TRUE);

        pCnrRec = (PCNRREC)WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_ALLOCRECORD,
                                             MPFROMLONG(sizeof(CNRREC) - sizeof(MINIRECORDCORE)), MPFROMSHORT(1));
        if (!pCnrRec) {
            fSuccess = FALSE;
            Msg("RenderComplete CM_ALLOCRECORD RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        } else {
            DrgQueryStrName(pditem->hstrContainerName, CCHTABLENAME, pCnrRec->szTableName);
            cch = strlen(pCnrRec->szTableName);
            if (cch < CCHTABLENAME - 1) {
                pCnrRec->szTableName[cch++] = ':';
                pCnrRec->szTableName[cch] = '\0';
                DrgQueryStrName(pditem->hstrSourceName, CCHTABLENAME - cch, pCnrRec->szTableName + cch);
            }
            DrgQueryStrName(pDragXfer->hstrRenderToName, CCHPATH, pCnrRec->szRenderedFileName);
            pCnrRec->flAttr = ATTR_OPENABLE;
            pCnrRec->mrc.pszIcon = pCnrRec->szTableName;
            pCnrRec->mrc.hptrIcon = hptrOpenMe;

            if (!WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_INSERTRECORD, MPFROMP(pCnrRec), MPFROMP(&recins))) {
                fSuccess = FALSE;
                Msg("RenderComplete CM_INSERTRECORD RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
                /* The refused record goes back to the container. */
                WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_FREERECORD, MPFROMP(&pCnrRec), MPFROMSHORT(1));
            }
        }
    } else
        fSuccess = FALSE;

    EndRender(hwndFrame, pi, pDragXfer, fSuccess);
    return STEP_TAKEN;
}

/* Ends an item whose render came back: the container's title for a
 * rendered table, or the file deleted for a failed one; then the item's
 * end of conversation, its transfer let go and the item counted off. */
static void EndRender(HWND hwndFrame, PINSTANCE pi, PDRAGTRANSFER pDragXfer, BOOL fSuccess)
{
    ULONG flStatus = DMFL_TARGETSUCCESSFUL;
    PDRAGITEM pditem = pDragXfer->pditem;
    CNRINFO cnrInfo;
    CHAR szRenderToName[CCHPATH];

    if (fSuccess) {
        memset(&cnrInfo, 0, sizeof cnrInfo);
        cnrInfo.cb = sizeof cnrInfo;
        cnrInfo.pszCnrTitle = szDroppedOnCnrTitle;
        WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_SETCNRINFO, MPFROMP(&cnrInfo), MPFROMLONG(CMA_CNRTITLE));
    } else {
        DrgQueryStrName(pDragXfer->hstrRenderToName, CCHPATH, szRenderToName);
        DeleteTempFile(szRenderToName);
        flStatus = DMFL_TARGETFAIL;
    }

    EndItemConversation((PDRAGINFO)pi->pSavedDragInfo, pditem->hwndItem, pditem->ulItemID, flStatus);

    DrgDeleteStrHandle(pDragXfer->hstrSelectedRMF);
    DrgDeleteStrHandle(pDragXfer->hstrRenderToName);
    DrgFreeDragtransfer(pDragXfer);

    CountItemsOff(hwndFrame, pi, 1);
}
