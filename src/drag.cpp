/* drag.cpp - starting a drag, accepting a drop and ending both sides.
 *
 * The frame window procedure hands these functions the drag messages and
 * the container's drag notifications of both frames. Read from the top:
 * the source's start of a drag (dragInit and its record walks), the
 * target's answers (dragMessage, dragOver, dragDrop), then the cleanups
 * each side runs on its render thread when its conversation is over.
 *
 * A frame whose INSTANCE holds a DRAGINFO (pSavedDragInfo) is busy: it
 * starts no drag, accepts no drop and refuses to close. Each cleanup makes
 * the frame idle again by clearing pSavedDragInfo last, so that nothing of
 * a new drag or drop can be written into fields the old one still uses.
 */
#include <stdlib.h>
#include <string.h>

#include "vesprina.h"

static CHAR szType[] = "Unknown";

/* A failed release of a DRAGINFO that the platform answers with 0x1502 (the
 * caller holds nothing to release, for instance during a drag-over) is no
 * error; any other is reported as "<pszCaller> DrgFreeDraginfo RC(%X)". */
static void FreeDraginfoQuietly(HWND hwndFrame, PDRAGINFO pDragInfo, PCSZ pszCaller)
{
    /* Asked first: an anchor block that cannot be had must not put its
     * own error in the place of the release's. */
    HAB hab = WinQueryAnchorBlock(hwndFrame);
    ULONG rc;

    if (DrgFreeDraginfo(pDragInfo))
        return;
    rc = RC(hab);
    if (rc != 0x1502)
        Msg("%s DrgFreeDraginfo RC(%X)", pszCaller, rc);
}

/* Tells a render thread to end (WM_QUIT to its object window). One that
 * cannot be told is reported as "<pszCaller> WinPostMsg RC(%X)": it stays,
 * idle, until the program ends, and the frame goes on without it. */
static void EndRenderThread(HWND hwndFrame, HWND hwndRender, PCSZ pszCaller)
{
    if (!WinPostMsg(hwndRender, WM_QUIT, 0, 0))
        Msg("%s WinPostMsg RC(%X)", pszCaller, RC(WinQueryAnchorBlock(hwndFrame)));
}

/* ---- Starting a drag (source) --------------------------------------------- */

/* Deletes a string handle of an item that is left out, if it was made. */
static void DeleteStrHandleMade(HSTR hstr)
{
    if (hstr)
        DrgDeleteStrHandle(hstr);
}

/* Runs the drag of the record under the pointer, or of the whole selection
 * when that record is selected. A drag that ends without a drop is undone
 * here; after a drop the DRAGINFO stays in the INSTANCE for the rendering
 * conversation until dragSourceCleanup. */
void dragInit(HWND hwndFrame, PCNRDRAGINIT pcdi)
{
    PCNRREC pCnrRecUnderMouse = (PCNRREC)pcdi->pRecord;
    PINSTANCE pi;
    BOOL fUseSelectedRecs;
    long cRecs;
    size_t iDragImageArraySize;
    PDRAGIMAGE pDragImage;
    PDRAGINFO pDragInfo;
    ULONG rc;

    pi = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);
    if (!pi) {
        Msg("dragInit cant get Inst data RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        return;
    }
    if (pi->pSavedDragInfo) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }

    cRecs = CountSelectedRecs(hwndFrame, pCnrRecUnderMouse, &fUseSelectedRecs);
    if (!cRecs)
        return;

    iDragImageArraySize = cRecs * sizeof(DRAGIMAGE);
    pDragImage = (PDRAGIMAGE)malloc(iDragImageArraySize);
    if (!pDragImage) {
        Msg("Out of memory in dragInit");
        return;
    }
    memset(pDragImage, 0, iDragImageArraySize);

    pDragInfo = DrgAllocDraginfo(cRecs);
    if (!pDragInfo) {
        Msg("DrgAllocDraginfo failed. RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        free(pDragImage);
        return;
    }

    pi->cDragItems = cRecs;
    pi->pSavedDragInfo = pDragInfo;

    if (fUseSelectedRecs)
        SetSelectedDragItems(hwndFrame, cRecs, pDragInfo, pDragImage);
    else
        SetOneDragItem(hwndFrame, pCnrRecUnderMouse, pDragInfo, pDragImage, 0);

    /* A drag that fails, unlike one dropped nowhere, leaves an error. */
    WinGetLastError(WinQueryAnchorBlock(hwndFrame));
    if (!DrgDrag(hwndFrame, pDragInfo, pDragImage, cRecs, VK_ENDDRAG, NULL)) {
        rc = RC(WinQueryAnchorBlock(hwndFrame));
        if (rc)
            Msg("dragInit DrgDrag RC(%X)", rc);
        if (!DrgDeleteDraginfoStrHandles(pDragInfo))
            Msg("dragInit DrgDeleteDraginfoStrHandles RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        if (!DrgFreeDraginfo(pDragInfo))
            Msg("dragInit DrgFreeDraginfo RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        pi->cDragItems = 0;
        pi->pSavedDragInfo = NULL;
    }

    RemoveSourceEmphasis(hwndFrame);
    free(pDragImage);
}

/* The number of records to drag: the whole selection when the record under
 * the pointer is part of it (*pfUseSelectedRecs TRUE), else 1. A failed
 * query ends the walk, as it ends SetSelectedDragItems' walk, so both see
 * the same records. */
long CountSelectedRecs(HWND hwndFrame, PCNRREC pCnrRecUnderMouse, PBOOL pfUseSelectedRecs)
{
    long cRecs = 0;
    PCNRREC pCnrRec = (PCNRREC)CMA_FIRST;

    *pfUseSelectedRecs = FALSE;
    if (!pCnrRecUnderMouse)
        return 0;

    for (;;) {
        pCnrRec = (PCNRREC)WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_QUERYRECORDEMPHASIS, MPFROMP(pCnrRec),
                                             MPFROMSHORT(CRA_SELECTED));
        if (pCnrRec == (PCNRREC)-1) {
            Msg("CountSelectedRecs..CM_QUERYRECORDEMPHASIS RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            break;
        }
        if (!pCnrRec)
            break;
        cRecs++;
        if (pCnrRec == pCnrRecUnderMouse)
            *pfUseSelectedRecs = TRUE;
    }
    return *pfUseSelectedRecs ? cRecs : 1;
}

/* Fills items and images 0 to cRecs - 1 from the selection, in container
 * order. A failed query leaves its slot and the ones after it without an
 * item. */
void SetSelectedDragItems(HWND hwndFrame, long cRecs, PDRAGINFO pDragInfo, PDRAGIMAGE pDragImage)
{
    PCNRREC pCnrRec = (PCNRREC)CMA_FIRST;
    long i;

    for (i = 0; i < cRecs; i++, pDragImage++) {
        pCnrRec = (PCNRREC)WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_QUERYRECORDEMPHASIS, MPFROMP(pCnrRec),
                                             MPFROMSHORT(CRA_SELECTED));
        if (pCnrRec == (PCNRREC)-1) {
            Msg("SetSelectedDragItems..CM_QUERYRECORDEMPHASIS RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            break;
        }
        if (!pCnrRec)
            break;
        SetOneDragItem(hwndFrame, pCnrRec, pDragInfo, pDragImage, i);
    }
}

/* Fills item iOffset of the DRAGINFO and the image pDragImage points at
 * from one record, and gives the record source emphasis. The record's
 * full name travels split at its first colon: the database file's base
 * name as the container name, the table's name as the source name. An
 * item whose string handles cannot all be made is left out: reported, the
 * handles made for it deleted, its slot and image left empty, as a slot
 * whose record could not be queried, and the record not emphasised. */
void SetOneDragItem(HWND hwndFrame, PCNRREC pCnrRec, PDRAGINFO pDragInfo, PDRAGIMAGE pDragImage, long iOffset)
{
    DRAGITEM DragItem;
    CHAR szContainerName[CCHTABLENAME];
    PCHAR pchColon;
    PCSZ pszSourceName;

    memset(&DragItem, 0, sizeof DragItem);
    DragItem.hwndItem = hwndFrame;
    DragItem.ulItemID = (uintptr_t)pCnrRec;
    DragItem.hstrType = DrgAddStrHandle(szType);
    DragItem.hstrRMF = DrgAddStrHandle(DRAG_RMF);

    /* A name without a colon, which the 'Drag' container never holds, would
     * travel whole as the container name with an empty source name. */
    strcpy(szContainerName, pCnrRec->szTableName);
    pchColon = strchr(szContainerName, ':');
    if (pchColon) {
        *pchColon = '\0';
        pszSourceName = pCnrRec->szTableName + (pchColon - szContainerName) + 1;
    } else
        pszSourceName = "";
    DragItem.hstrContainerName = DrgAddStrHandle(szContainerName);
    DragItem.hstrSourceName = DrgAddStrHandle(pszSourceName);
    if (!DragItem.hstrType || !DragItem.hstrRMF || !DragItem.hstrContainerName || !DragItem.hstrSourceName) {
        Msg("SetOneDragItem DrgAddStrHandle RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        DeleteStrHandleMade(DragItem.hstrType);
        DeleteStrHandleMade(DragItem.hstrRMF);
        DeleteStrHandleMade(DragItem.hstrContainerName);
        DeleteStrHandleMade(DragItem.hstrSourceName);
        return;
    }
    DragItem.hstrTargetName = DragItem.hstrSourceName;
    DragItem.fsSupportedOps = DO_COPYABLE;
    DragItem.fsControl = DC_PREPARE;

    DrgSetDragitem(pDragInfo, &DragItem, sizeof(DRAGITEM), iOffset);

    pDragImage->cb = sizeof(DRAGIMAGE);
    pDragImage->hImage = pCnrRec->mrc.hptrIcon;
    pDragImage->fl = DRG_ICON;
    pDragImage->cxOffset = (SHORT)(5 * iOffset);
    pDragImage->cyOffset = (SHORT)(5 * iOffset);

    if (!WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_SETRECORDEMPHASIS, MPFROMP(pCnrRec),
                           MPFROM2SHORT(TRUE, CRA_SOURCE)))
        Msg("SetOneDragItem..CM_SETRECORDEMPHASIS RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
}

/* Takes source emphasis off every record of the frame's container that
 * has it. A failed query ends the walk. */
void RemoveSourceEmphasis(HWND hwndFrame)
{
    PCNRREC pCnrRec = (PCNRREC)CMA_FIRST;

    for (;;) {
        pCnrRec = (PCNRREC)WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_QUERYRECORDEMPHASIS, MPFROMP(pCnrRec),
                                             MPFROMSHORT(CRA_SOURCE));
        if (pCnrRec == (PCNRREC)-1) {
            Msg("RemoveSourceEmphasis..CM_QUERYRECORDEMPHASIS RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            break;
        }
        if (!pCnrRec)
            break;
        if (!WinSendDlgItemMsg(hwndFrame, FID_CLIENT, CM_SETRECORDEMPHASIS, MPFROMP(pCnrRec),
                               MPFROM2SHORT(FALSE, CRA_SOURCE)))
            Msg("RemoveSourceEmphasis..CM_SETRECORDEMPHASIS RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
    }
}

/* ---- Accepting a drop (target) and the drag messages of a frame ----------- */

/* The drag messages sent to a frame window itself. DM_RENDERPREPARE starts
 * the source's part of an item's conversation. DM_ENDCONVERSATION reaches
 * the frame, instead of its render window, for an item the target could
 * not start (its DM_RENDERPREPARE refused, or never sent): it is counted
 * off like any other, so that the source's drag still comes to its end. */
MRESULT dragMessage(HWND hwndFrame, ULONG msg, MPARAM mp1)
{
    switch (msg) {
    case DM_RENDERPREPARE:
        return srcRenderPrepare(hwndFrame, (PDRAGTRANSFER)mp1);
    case DM_ENDCONVERSATION:
        return EndConversation(hwndFrame);
    }
    return 0;
}

/* The drag-over reply: admitted (drop, copy) for a drag from another frame
 * whose first item offers the program's rendering mechanism; refused over
 * the frame that started the drag. A frame whose previous drop is still
 * being ended answers "not now", so that the drag may still be dropped
 * here once it is idle. */
MRESULT dragOver(HWND hwndFrame, PCNRDRAGINFO pcdi)
{
    PDRAGINFO pDragInfo = pcdi->pDragInfo;
    PDRAGITEM pDragItem;
    PINSTANCE pi;
    MRESULT mr;

    if (!DrgAccessDraginfo(pDragInfo)) {
        Msg("dragOver DrgAccessDraginfo RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        return MRFROM2SHORT(DOR_NEVERDROP, 0);
    }
    if (pDragInfo->hwndSource == hwndFrame)
        return MRFROM2SHORT(DOR_NEVERDROP, 0);

    pDragItem = DrgQueryDragitemPtr(pDragInfo, 0);
    if (pDragItem) {
        if (DrgVerifyRMF(pDragItem, "DRM_QUARVEL", NULL))
            mr = MRFROM2SHORT(DOR_DROP, DO_COPY);
        else
            mr = MRFROM2SHORT(DOR_NEVERDROP, 0);
    } else {
        Msg("dragOver DrgQueryDragitemPtr RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        mr = MRFROM2SHORT(DOR_NEVERDROP, 0);
    }
    if (SHORT1FROMMR(mr) == DOR_DROP) {
        pi = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);
        if (pi && pi->pSavedDragInfo)
            mr = MRFROM2SHORT(DOR_NODROP, DO_COPY);
    }

    FreeDraginfoQuietly(hwndFrame, pDragInfo, "dragOver");
    return mr;
}

/* Records a drop in the target frame's INSTANCE, starts the target render
 * thread and hands it the drop. A drop that cannot be handed over is
 * undone at once, so that neither frame stays busy: see UndoDrop. */
void dragDrop(HWND hwndFrame, PCNRDRAGINFO pcdi)
{
    PDRAGINFO pDragInfo = pcdi->pDragInfo;
    PINSTANCE pi;
    HWND hwndRender;

    pi = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);
    if (!pi) {
        Msg("dragDrop cant get Inst data RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        UndoDrop(hwndFrame, pDragInfo, NULL);
        return;
    }
    if (pi->pSavedDragInfo) {
        /* The previous drop on this frame is still being ended. */
        UndoDrop(hwndFrame, pDragInfo, NULL);
        return;
    }

    pi->cDragItems = pDragInfo->cditem;
    pi->pSavedDragInfo = pDragInfo;

    hwndRender = targCreateWindow(hwndFrame, pi);
    pi->hwndRender = hwndRender;
    if (!hwndRender) {
        UndoDrop(hwndFrame, pDragInfo, pi);
        return;
    }
    if (!WinPostMsg(hwndRender, UM_DOTHEDROP, MPFROMP(pDragInfo), 0)) {
        Msg("dragDrop WinPostMsg RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        UndoDrop(hwndFrame, pDragInfo, pi);
    }
}

/* Undoes a drop that no target render thread will process: ends every
 * item's conversation with the source as failed, so that the source frame
 * counts them off and cleans up, then releases the target's part of the
 * drop as dragTargetCleanup does. pi is the target frame's INSTANCE when
 * the drop was recorded there, else NULL: the target's hold on the
 * DRAGINFO and the items' string handles are released all the same. */
void UndoDrop(HWND hwndFrame, PDRAGINFO pDragInfo, PINSTANCE pi)
{
    ULONG i;

    if (DrgAccessDraginfo(pDragInfo))
        for (i = 0; i < pDragInfo->cditem; i++)
            EndItemNotStarted(pDragInfo, DrgQueryDragitemPtr(pDragInfo, i));

    if (pi)
        dragTargetCleanup(hwndFrame);
    else {
        DrgDeleteDraginfoStrHandles(pDragInfo);
        DrgFreeDraginfo(pDragInfo);
    }
}

/* Ends the conversation of an item whose render the target never asked
 * for, telling the source it failed. It goes to the item's window, which
 * is still the source frame since the item was not prepared, or, for an
 * item the target could not read or that names no window, to the drag's
 * source window: either way the source frame counts it off. */
void EndItemNotStarted(PDRAGINFO pDragInfo, PDRAGITEM pDragItem)
{
    HWND hwndItem = pDragItem && pDragItem->hwndItem ? pDragItem->hwndItem : pDragInfo->hwndSource;

    EndItemConversation(pDragInfo, hwndItem, pDragItem ? pDragItem->ulItemID : 0, DMFL_TARGETFAIL);
}

/* Ends an item's conversation with the source: DM_ENDCONVERSATION with
 * flStatus to hwndItem, the item's window. One that cannot be sent there
 * goes to the drag's source frame (pDragInfo, when given), which counts
 * it off as well: the source's drag must still come to its end. Only one
 * that neither takes is reported. The source's answer says nothing, so a
 * failed send is told by the error it leaves. */
void EndItemConversation(PDRAGINFO pDragInfo, HWND hwndItem, uintptr_t ulItemID, ULONG flStatus)
{
    HAB hab = WinQueryAnchorBlock(hwndItem);
    ULONG rc;

    WinGetLastError(hab);
    DrgSendTransferMsg(hwndItem, DM_ENDCONVERSATION, (MPARAM)ulItemID, MPFROMLONG(flStatus));
    rc = RC(hab);
    if (rc && pDragInfo && pDragInfo->hwndSource != hwndItem) {
        DrgSendTransferMsg(pDragInfo->hwndSource, DM_ENDCONVERSATION, (MPARAM)ulItemID, MPFROMLONG(flStatus));
        rc = RC(hab);
    }
    if (rc)
        Msg("EndItemConversation DrgSendTransferMsg RC(%X)", rc);
}

/* ---- Ending a drag ---------------------------------------------------------- */

/* The target's end of a drop, on the target render thread: deletes the
 * items' string handles, releases the target's hold on the DRAGINFO, ends
 * the render thread, enables Close again and makes the frame idle. */
void dragTargetCleanup(HWND hwndFrame)
{
    PINSTANCE pi;
    PDRAGINFO pDragInfo;
    HWND hwndRender;

    pi = QueryInstance(hwndFrame, "dragTargetCleanup");
    if (!pi)
        return;
    pDragInfo = pi->pSavedDragInfo;

    if (!DrgDeleteDraginfoStrHandles(pDragInfo))
        Msg("dragTargetCleanup DrgDeleteDraginfoStrHandles RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
    FreeDraginfoQuietly(hwndFrame, pDragInfo, "dragTargetCleanup");

    hwndRender = pi->hwndRender;
    if (hwndRender) {
        EndRenderThread(hwndFrame, hwndRender, "dragTargetCleanup");
        pi->hwndRender = 0;
    }
    pi->cDragItems = 0;

    /* Close is enabled before the frame becomes idle: a drop accepted
     * afterwards greys it again, and this send cannot overtake that. */
    WinSendDlgItemMsg(hwndFrame, FID_SYSMENU, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
                      MPFROM2SHORT(MIA_DISABLED, 0));
    pi->pSavedDragInfo = NULL;
}

/* The source's end of a drag, after the last item's DM_ENDCONVERSATION:
 * releases the source's hold on the DRAGINFO, ends the source render
 * thread and makes the frame idle, so that a new drag may start. */
void dragSourceCleanup(HWND hwndFrame)
{
    PINSTANCE pi;
    HWND hwndRender;

    pi = QueryInstance(hwndFrame, "dragSourceCleanup");
    if (!pi)
        return;

    FreeDraginfoQuietly(hwndFrame, pi->pSavedDragInfo, "dragSourceCleanup");

    hwndRender = pi->hwndRender;
    if (hwndRender) {
        EndRenderThread(hwndFrame, hwndRender, "dragSourceCleanup");
        pi->hwndRender = 0;
    }
    pi->cDragItems = 0;
    pi->pSavedDragInfo = NULL;
}
