/* Drag and drop: the shared drag structures and the drag messages.
 *
 * A DRAGINFO describes one drag: its source window and its items. The
 * container control reports drag messages over it to its owner as
 * CN_DRAGOVER, CN_DRAGLEAVE and CN_DROP with a CNRDRAGINFO.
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

#ifdef __cplusplus
}
#endif

#endif
