/* Drag and drop: the shared drag structures, string handles, transfer
 * messages and the modal drag.
 *
 * A DRAGINFO describes one drag: its source window and its items. The
 * container control reports drag messages over it to its owner as
 * CN_DRAGOVER, CN_DRAGLEAVE and CN_DROP with a CNRDRAGINFO.
 *
 * Holds. A DRAGINFO is freed when the last hold on it goes:
 *   - DrgAllocDraginfo gives the source its hold;
 *   - a drop gives the target a second one (before DM_DROP is sent);
 *   - DrgAccessDraginfo only checks that the structure is alive;
 *   - DrgFreeDraginfo while the structure's drag still runs, or where no
 *     DRAGINFO lives (any more: the caller holds nothing), fails with
 *     PMERR_DRAG_NOT_HELD (0x1502) and changes nothing, so that a drag-over
 *     test may free it each time.
 * The layer counts holds; it cannot tell the two sides of one process
 * apart, so each side must release its own once.
 * A DRAGTRANSFER element is freed when the last hold on it goes:
 *   - DrgAllocDragtransfer gives the allocating side one hold per element;
 *   - a DM_RENDER sent with DrgSendTransferMsg and answered TRUE gives the
 *     rendering side its own (taken back if the answer is FALSE), which it
 *     releases once it has rendered.
 * The memory of an array goes with its last element.
 *
 * Every function may be called from any thread, except DrgDrag, which runs
 * on the thread that owns hwndSource.
 */
#ifndef PM_DRG_H
#define PM_DRG_H

#include "pm/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LHANDLE HSTR;

#define DM_DROP 0x032F
#define DM_DRAGOVER 0x032E
#define DM_DRAGLEAVE 0x032D
#define DM_DROPHELP 0x032C
#define DM_ENDCONVERSATION 0x032B
#define DM_PRINT 0x032A
#define DM_RENDER 0x0329
#define DM_RENDERCOMPLETE 0x0328
#define DM_RENDERPREPARE 0x0327

#define DMFL_TARGETSUCCESSFUL 0x0001
#define DMFL_TARGETFAIL 0x0002
#define DMFL_NATIVERENDER 0x0004
#define DMFL_RENDERRETRY 0x0008
#define DMFL_RENDEROK 0x0010
#define DMFL_RENDERFAIL 0x0020

#define DC_OPEN 0x0001
#define DC_REF 0x0002
#define DC_GROUP 0x0004
#define DC_CONTAINER 0x0008
#define DC_PREPARE 0x0010
#define DC_REMOVEABLEMEDIA 0x0020

#define DO_COPYABLE 0x0001
#define DO_MOVEABLE 0x0002
#define DO_LINKABLE 0x0004
#define DO_DEFAULT 0xBFFE
#define DO_UNKNOWN 0xBFFF
#define DO_COPY 0x0010
#define DO_MOVE 0x0020
#define DO_LINK 0x0018

#define DOR_NODROP 0x0000
#define DOR_DROP 0x0001
#define DOR_NODROPOP 0x0002
#define DOR_NEVERDROP 0x0003

#define DRG_ICON 0x00000001
#define DRG_BITMAP 0x00000002
#define DRG_POLYGON 0x00000004
#define DRG_STRETCH 0x00000008
#define DRG_TRANSPARENT 0x00000010
#define DRG_CLOSED 0x00000020

typedef struct _DRAGITEM {
    HWND hwndItem;
    uintptr_t ulItemID; /* pointer-sized: items often carry a pointer to their record */
    HSTR hstrType;
    HSTR hstrRMF;
    HSTR hstrContainerName;
    HSTR hstrSourceName;
    HSTR hstrTargetName;
    SHORT cxOffset;
    SHORT cyOffset;
    USHORT fsControl;
    USHORT fsSupportedOps;
} DRAGITEM, *PDRAGITEM;

typedef struct _DRAGINFO {
    ULONG cbDraginfo;
    USHORT cbDragitem;
    USHORT usOperation;
    HWND hwndSource;
    SHORT xDrop;
    SHORT yDrop;
    USHORT cditem;
    USHORT usReserved;
} DRAGINFO, *PDRAGINFO;

typedef struct _DRAGIMAGE {
    USHORT cb;
    USHORT cptl;
    LHANDLE hImage;
    SIZEL sizlStretch;
    ULONG fl;
    SHORT cxOffset;
    SHORT cyOffset;
} DRAGIMAGE, *PDRAGIMAGE;

typedef struct _DRAGTRANSFER {
    ULONG cb;
    HWND hwndClient;
    PDRAGITEM pditem;
    HSTR hstrSelectedRMF;
    HSTR hstrRenderToName;
    ULONG ulTargetInfo;
    USHORT usOperation;
    USHORT fsReply;
} DRAGTRANSFER, *PDRAGTRANSFER;

/* ---- Errors (WinGetLastError) --------------------------------------- */
#define PMERR_INVALID_DRAGINFO 0x1501     /* no live DRAGINFO at that address */
#define PMERR_DRAG_NOT_HELD 0x1502        /* its drag still runs, or the caller holds nothing there */
#define PMERR_INVALID_DRAGTRANSFER 0x1503 /* no live DRAGTRANSFER element at that address */
#define PMERR_INVALID_HSTR 0x1504         /* no live string handle of that value */
#define PMERR_DRAG_ACTIVE 0x1505          /* DrgDrag while a drag runs already */
#define PMERR_NO_FILE_DROPS 0x1506        /* the display shows no other programs' drags */

/* ---- Drag structures ------------------------------------------------ */
/* A zeroed DRAGINFO for cditem items (1 to 65535), with one hold, or NULL. */
PDRAGINFO DrgAllocDraginfo(ULONG cditem);
/* Copies *pditem (cbBuffer must be sizeof(DRAGITEM)) into slot iItem. */
BOOL DrgSetDragitem(PDRAGINFO pdinfo, PDRAGITEM pditem, ULONG cbBuffer, ULONG iItem);
/* TRUE when pdinfo is a live DRAGINFO; takes no hold. */
BOOL DrgAccessDraginfo(PDRAGINFO pdinfo);
/* The address of item i, the same for every thread, or NULL. */
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
/* Releases the caller's hold; the last one frees the structure. */
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);
/* Deletes every string handle of every item (a handle two fields share, once). */
BOOL DrgDeleteDraginfoStrHandles(PDRAGINFO pdinfo);

/* ---- String handles ------------------------------------------------- */
/* A new handle for a copy of psz, or 0. */
HSTR DrgAddStrHandle(PCSZ psz);
/* The string's length without the terminator; 0 with an error for a bad handle. */
ULONG DrgQueryStrNameLen(HSTR hstr);
/* Copies at most cbBuffer bytes, the terminator included; returns the
 * characters copied (without the terminator). A buffer of at least one
 * byte is always terminated: a bad handle leaves it empty, with the error. */
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
BOOL DrgDeleteStrHandle(HSTR hstr);

/* TRUE when the item's mechanism-and-format string offers mechanism
 * pszMech (NULL: any) with format pszFmt (NULL: any). The string is a list
 * of "<mech,fmt>" pairs and "(m1,m2,...)x(f1,f2,...)" products, separated
 * by commas; blanks around names do not count. A malformed string gives
 * FALSE with PMERR_INVALID_PARAMETER. */
BOOL DrgVerifyRMF(PDRAGITEM pditem, PCSZ pszMech, PCSZ pszFmt);

/* ---- Transfers ------------------------------------------------------ */
/* cdxfer zeroed DRAGTRANSFER records in one array, or NULL. */
PDRAGTRANSFER DrgAllocDragtransfer(ULONG cdxfer);
/* Releases the caller's hold on one element. */
BOOL DrgFreeDragtransfer(PDRAGTRANSFER pdxfer);
/* WinSendMsg for the rendering conversation: waits for the answer, also
 * across threads. For DM_RENDERPREPARE, DM_RENDER and DM_RENDERCOMPLETE,
 * mp1 must be a live DRAGTRANSFER element. */
MRESULT DrgSendTransferMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
/* Posts msg with mp1 = pdxfer and mp2 = fl. ulReserved and fRetry are
 * accepted and have no effect (queues do not fill up). */
BOOL DrgPostTransferMsg(HWND hwnd, ULONG msg, PDRAGTRANSFER pdxfer, ULONG fl, ULONG ulReserved, BOOL fRetry);

/* ---- Files from other programs ----------------------------------------- */
/* The layer's own: files and folders that another program (a file
 * manager) drags over a top-level window, on a display that shows other
 * programs' windows (x11). Every window refuses them until
 *   WinAcceptFileDrops(hwndFrame, flKinds, pszPattern)
 * says which it takes: FDK_FOLDER folders, FDK_FILE regular files whose
 * name matches pszPattern ('*' and '?'; NULL for any); 0 refuses them
 * again. A drag is admitted (the other program shows so) when each of
 * its items is of such a kind, and refused otherwise. On the drop the
 * window gets one WM_FILEDROPPED per item, posted: mp1 an HSTR of the
 * item's full path, which the receiver deletes with DrgDeleteStrHandle,
 * mp2 MPFROM2SHORT(index from 0, number of items). FALSE with
 * PMERR_INVALID_HWND for a window that is not top-level,
 * PMERR_INVALID_PARAMETER for other kinds, and PMERR_NO_FILE_DROPS on a
 * display that shows no other programs (the kinds are kept all the
 * same). */
#define FDK_FOLDER 0x0001UL
#define FDK_FILE 0x0002UL
#define WM_FILEDROPPED 0x0FE0
BOOL WinAcceptFileDrops(HWND hwndFrame, ULONG flKinds, PCSZ pszPattern);

/* ---- The modal drag ------------------------------------------------- */
/* Runs a drag of pdinfo's items from hwndSource (a window of the calling
 * thread) with cdimg images that follow the pointer, until the drag button
 * is released (vkTerminate VK_ENDDRAG; VK_BUTTON1 to VK_BUTTON3 name one)
 * or Escape cancels. Meanwhile the thread answers what is sent to it and
 * dispatches its posted messages. Returns the window dropped on, or 0 (no
 * drop, cancelled, or failed with an error). pRsvd is ignored. */
HWND DrgDrag(HWND hwndSource, PDRAGINFO pdinfo, PDRAGIMAGE pdimg, ULONG cdimg, LONG vkTerminate, PVOID pRsvd);

#ifdef __cplusplus
}
#endif

#endif
