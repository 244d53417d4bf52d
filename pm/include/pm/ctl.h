/* The standard controls: frame, title bar, menu, container, list box,
 * message box; icons, accelerators and the alarm. */
#ifndef PM_CTL_H
#define PM_CTL_H

#include "pm/base.h"
#include "pm/drg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Class names of the standard controls ------------------------- */
#define WC_FRAME ((PCSZ) "#1")
#define WC_BUTTON ((PCSZ) "#3")
#define WC_MENU ((PCSZ) "#4")
#define WC_STATIC ((PCSZ) "#5")
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define WC_LISTBOX ((PCSZ) "#7")
#define WC_SCROLLBAR ((PCSZ) "#8")
#define WC_TITLEBAR ((PCSZ) "#9")
#define WC_CONTAINER ((PCSZ) "#37")
#define WC_MSGBOX ((PCSZ) "#pm.msgbox")

/* ---- Frame ----------------------------------------------------------- */
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL

#define FS_ICON 0x00000001UL
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_SIZEBORDER 0x00000080UL

#pragma pack(push, 2)
typedef struct _FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
} FRAMECDATA, *PFRAMECDATA;
#pragma pack(pop)

/* ---- Menu ------------------------------------------------------------ */
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_QUERYITEMCOUNT 0x0184
#define MM_QUERYITEMTEXT 0x018B
#define MM_SETITEMTEXT 0x018E
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192
#define MM_ISITEMVALID 0x0193

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END ((SHORT)-1)
#define MIT_ERROR ((SHORT)-1)

/* ---- Accelerators ---------------------------------------------------- */
#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

typedef struct _ACCEL {
    USHORT fs;
    USHORT key;
    USHORT cmd;
} ACCEL, *PACCEL;

typedef LHANDLE HACCEL;

/* ---- Container --------------------------------------------------------- */
#define CCS_EXTENDSEL 0x00000001UL
#define CCS_MULTIPLESEL 0x00000002UL
#define CCS_SINGLESEL 0x00000004UL
#define CCS_AUTOPOSITION 0x00000008UL
#define CCS_VERIFYPOINTERS 0x00000010UL
#define CCS_READONLY 0x00000020UL
#define CCS_MINIRECORDCORE 0x00000040UL

#define CV_NAME 0x00000001UL
#define CV_TEXT 0x00000002UL
#define CV_ICON 0x00000004UL
#define CV_TREE 0x00000008UL
#define CV_DETAIL 0x00000010UL
#define CA_CONTAINERTITLE 0x00000200UL
#define CA_TITLESEPARATOR 0x00000400UL
#define CA_TITLELEFT 0x00000800UL
#define CA_TITLERIGHT 0x00001000UL
#define CA_TITLECENTER 0x00002000UL
#define CA_TITLEREADONLY 0x00080000UL

/* CM_SETCNRINFO / CM_QUERYCNRINFO: which CNRINFO fields. */
#define CMA_FLWINDOWATTR 0x00000001UL
#define CMA_PSORTRECORD 0x00000002UL
#define CMA_CNRTITLE 0x00000004UL
#define CMA_PTLORIGIN 0x00000008UL

/* Record positions and removal options. */
#define CMA_TOP 0x00000001UL
#define CMA_BOTTOM 0x00000002UL
#define CMA_FIRST 0x00000010UL
#define CMA_LAST 0x00000020UL
#define CMA_END 0x00000040UL
#define CMA_PREV 0x00000080UL
#define CMA_NEXT 0x00000100UL
#define CMA_FREE 0x00000001UL
#define CMA_INVALIDATE 0x00000010UL
#define CMA_ERASE 0x00000010UL
#define CMA_NOREPOSITION 0x00000008UL
#define CMA_REPOSITION 0x00000002UL
#define CMA_TEXTCHANGED 0x00000004UL

/* CM_QUERYRECORD: mp2 = MPFROM2SHORT(CMA_FIRST, CMA_LAST, CMA_NEXT or
 * CMA_PREV, CMA_ITEMORDER). */
#define CMA_ITEMORDER 0x00000001UL

#define CRA_SELECTED 0x00000001UL
#define CRA_TARGET 0x00000002UL
#define CRA_CURSORED 0x00000004UL
#define CRA_INUSE 0x00000008UL
#define CRA_FILTERED 0x00000010UL
#define CRA_DROPONABLE 0x00000020UL
#define CRA_RECORDREADONLY 0x00000040UL
#define CRA_SOURCE 0x00004000UL

/* Container messages; each answers its failure value with WinGetLastError
 * set for the sender:
 *   CM_ALLOCRECORD(cbExtra, count): count zero-filled records, each a
 *     MINIRECORDCORE and cbExtra bytes, chained through preccNextRecord;
 *     the first, or NULL. The container owns them and frees them with
 *     CM_REMOVERECORD(CMA_FREE), CM_FREERECORD or when it is destroyed.
 *   CM_INSERTRECORD(first, PRECORDINSERT): the number of records in the
 *     container, or 0.
 *   CM_REMOVERECORD(PRECORDCORE array, MPFROM2SHORT(count, CMA_FREE |
 *     CMA_INVALIDATE)), count 0 for all: the number left, or -1.
 *   CM_FREERECORD(PRECORDCORE array, count): TRUE or FALSE; only records
 *     that are not inserted.
 *   CM_INVALIDATERECORD(PRECORDCORE array, MPFROM2SHORT(count, flags)),
 *     count 0 for all: takes text and icon anew, arranges and repaints.
 *   CM_QUERYRECORD(record, MPFROM2SHORT(CMA_FIRST | CMA_LAST | CMA_NEXT |
 *     CMA_PREV, CMA_ITEMORDER)): a record, NULL past the end, or -1.
 *   CM_QUERYRECORDEMPHASIS(CMA_FIRST or record, CRA_ flags): the next
 *     record in container order with all of them, NULL after the last, -1.
 *   CM_SETRECORDEMPHASIS(record, MPFROM2SHORT(fOn, CRA_ flags)): TRUE or
 *     FALSE. One record at a time is CRA_CURSORED.
 *   CM_QUERYRECORDRECT(PRECTL, PQUERYRECORDRECT): TRUE; window coordinates.
 *   CM_SETCNRINFO(PCNRINFO, CMA_CNRTITLE | CMA_FLWINDOWATTR): TRUE or
 *     FALSE; icon view (CV_ICON) only.
 *   CM_QUERYCNRINFO(PCNRINFO, cb): the number of bytes copied.
 * A record's text and icon are read when it is inserted and at
 * CM_INVALIDATERECORD; its emphasis is taken from flRecordAttr when it is
 * inserted and changes afterwards through CM_SETRECORDEMPHASIS and the
 * user (flRecordAttr mirrors it). The container arranges the records in
 * rows itself, as CCS_AUTOPOSITION asks; it does not read ptlIcon. */
#define CM_ALLOCRECORD 0x0331
#define CM_ARRANGE 0x0332
#define CM_ERASERECORD 0x0333
#define CM_FREERECORD 0x0336
#define CM_INSERTRECORD 0x0339
#define CM_INVALIDATERECORD 0x033B
#define CM_QUERYCNRINFO 0x033D
#define CM_QUERYRECORD 0x0340
#define CM_QUERYRECORDEMPHASIS 0x0341
#define CM_QUERYRECORDFROMRECT 0x0342
#define CM_QUERYRECORDRECT 0x0343
#define CM_QUERYVIEWPORTRECT 0x0344
#define CM_REMOVERECORD 0x0346
#define CM_SCROLLWINDOW 0x0347
#define CM_SETCNRINFO 0x0349
#define CM_SETRECORDEMPHASIS 0x034A

/* The layer's own container message: the text the container shows where
 * its records would be while it has none (the way forward in an empty
 * view), drawn below the title, one line per '\n', each centred.
 *   CM_SETEMPTYTEXT(PCSZ text or NULL for none, 0): TRUE. The text is
 *     copied; it shows until a record is inserted and again once the last
 *     one is removed. The title and the records are not touched. */
#define CM_SETEMPTYTEXT 0x0370

/* Why a container message failed (WinGetLastError); a NULL or malformed
 * argument is PMERR_INVALID_PARAMETER, no memory PMERR_RESOURCE_LIMIT. */
#define PMERR_CNR_NOT_OWN_RECORD 0x1101      /* the record was not allocated by this container */
#define PMERR_CNR_RECORD_INSERTED 0x1102     /* the record is in the container already */
#define PMERR_CNR_RECORD_NOT_INSERTED 0x1103 /* the record is not in the container */

#define CN_DRAGAFTER 101
#define CN_DRAGLEAVE 102
#define CN_DRAGOVER 103
#define CN_DROP 104
#define CN_DROPHELP 105
#define CN_ENTER 106
#define CN_INITDRAG 107
#define CN_EMPHASIS 108
#define CN_KILLFOCUS 109
#define CN_SCROLL 110
#define CN_SETFOCUS 112

/* Records: the container holds mini records only (CCS_MINIRECORDCORE);
 * RECORDCORE names the same header. */
typedef struct _MINIRECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    POINTL ptlIcon;
    struct _MINIRECORDCORE *preccNextRecord;
    PSZ pszIcon;
    HPOINTER hptrIcon;
} MINIRECORDCORE, *PMINIRECORDCORE, RECORDCORE, *PRECORDCORE;

typedef struct _RECORDINSERT {
    ULONG cb;
    PRECORDCORE pRecordOrder; /* CMA_FIRST, CMA_END or the record to insert after */
    PRECORDCORE pRecordParent;
    ULONG fInvalidateRecord;
    ULONG zOrder; /* CMA_TOP or CMA_BOTTOM */
    ULONG cRecordsInsert;
} RECORDINSERT, *PRECORDINSERT;

typedef struct _CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PVOID pFieldInfoLast;
    PVOID pFieldInfoObject;
    PSZ pszCnrTitle;
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
    SIZEL slBitmapOrIcon;
    SIZEL slTreeBitmapOrIcon;
    LHANDLE hbmExpanded;
    LHANDLE hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
    LONG cyLineSpacing;
    LONG cxTreeIndent;
    LONG cxTreeLine;
    ULONG cFields;
    LONG xVertSplitbar;
} CNRINFO, *PCNRINFO;

typedef struct _QUERYRECORDRECT {
    ULONG cb;
    PRECORDCORE pRecord;
    ULONG fRightSplitWindow;
    ULONG fsExtent; /* CMA_ICON, CMA_TEXT or both */
} QUERYRECORDRECT, *PQUERYRECORDRECT;
#define CMA_ICON 0x00000800UL
#define CMA_TEXT 0x00001000UL

typedef struct _NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey; /* TRUE: Enter key; FALSE: double-click */
    PRECORDCORE pRecord;
} NOTIFYRECORDENTER, *PNOTIFYRECORDENTER;

typedef struct _CNRDRAGINIT {
    HWND hwndCnr;
    PRECORDCORE pRecord; /* the record under the pointer where the gesture began, or NULL */
    LONG x;              /* where the gesture began, container window coordinates */
    LONG y;
    LONG cx; /* offset of that point from the record's lower-left corner */
    LONG cy;
} CNRDRAGINIT, *PCNRDRAGINIT;

typedef struct _CNRDRAGINFO {
    PDRAGINFO pDragInfo;
    PRECORDCORE pRecord; /* the record under the pointer, or NULL */
} CNRDRAGINFO, *PCNRDRAGINFO;

/* ---- List box ----------------------------------------------------------
 * Single selection, or several: LS_EXTENDEDSEL selects as desktop lists do
 * (a click one row, Ctrl+click toggles one, Shift+click and Shift with the
 * moving keys from the last row picked, Ctrl with them moves only the
 * cursor, Ctrl+Space toggles its row, Ctrl+A all), LS_MULTIPLESEL toggles
 * a row per click or Space. There LM_SELECTITEM selects or deselects one
 * item and leaves the others (LIT_NONE with FALSE: none), and
 * LM_QUERYSELECTION gives the first selected item after mp1 (LIT_FIRST:
 * from the start). Ctrl+C and Ctrl+Insert put the selected items on the
 * clipboard (CF_TEXT: their bytes, a newline between two). The owner gets
 * WM_CONTROL(MPFROM2SHORT(id, LN_ code), hwnd). An index in mp1 is the LIT_ constant, widened from a SHORT or
 * given as a LONG, or else the index itself as a LONG, so that lists longer
 * than a SHORT counts can be addressed (indices 65533 to 65535 only as
 * LONGs are lost to the constants). LM_QUERYITEMTEXT takes
 * MPFROM2SHORT(index, cchBuffer) and the buffer, reaches the first 65,536
 * items, copies at most cchBuffer - 1 bytes and a zero, and returns the
 * bytes copied. Errors come back as LIT_ERROR (bad index or text) and
 * LIT_MEMERROR (out of memory) with the thread's last error set. */
#define LS_MULTIPLESEL 0x00000001UL
#define LS_OWNERDRAW 0x00000002UL
#define LS_NOADJUSTPOS 0x00000004UL
#define LS_HORZSCROLL 0x00000008UL
#define LS_EXTENDEDSEL 0x00000010UL
/* Items drawn in a fixed-pitch face (DejaVu Sans Mono) instead of the
 * system font, so that columns aligned with blanks stay aligned; a tab
 * goes to the next multiple of eight columns. */
#define LS_FIXEDPITCH 0x00000020UL

#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_SEARCHSTRING 0x016B
#define LM_QUERYTOPINDEX 0x016D
#define LM_DELETEALL 0x016E

/* LM_SEARCHSTRING(MPFROM2SHORT(LSS_ flags, itemStart), PCSZ text): the
 * index of the first item after itemStart that matches text, going on from
 * the first item after the last and ending with itemStart itself; LIT_NONE
 * when none matches, LIT_ERROR (PMERR_INVALID_PARAMETER) for a NULL text
 * or an itemStart that is no item. itemStart LIT_FIRST starts with the
 * first item, LIT_CURSOR after the selected one (with the first item when
 * none is), which reaches past what a SHORT index can name. LSS_SUBSTRING
 * matches text anywhere in the item, LSS_PREFIX at its start, neither the
 * whole item; LSS_BACKWARD (the layer's own) goes the other way: the item
 * before itemStart first, then up, then from the last item. LSS_SELECT
 * (the layer's own) also selects the item found, as LM_SELECTITEM does,
 * and scrolls it into view, sideways too so that the text found shows.
 * Unless
 * LSS_CASESENSITIVE is given, each character is compared lower-cased by
 * Unicode's one-to-one mapping (as towlower does in the C.UTF-8 locale):
 * 'E' matches 'e', 'É' 'é', 'Σ' 'σ'; mappings to several characters
 * ('ß' to "ss") and equivalent forms (an accent as a character of its own)
 * are not matched. Items are compared as they show: a byte that is not
 * UTF-8 as its Latin-1 character. */
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004
#define LSS_BACKWARD 0x0100
#define LSS_SELECT 0x0200

/* The layer's own queries of the list box's face, for sizing a window to
 * its items: LM_QUERYITEMHEIGHT(0, 0) the height of a row in pixels;
 * LM_QUERYCHARWIDTH(0, 0) the widest advance of a printable ASCII
 * character in pixels, rounded up (in LS_FIXEDPITCH, every character's). */
#define LM_QUERYITEMHEIGHT 0x0178
#define LM_QUERYCHARWIDTH 0x0179

#define LIT_END ((SHORT)-1)
#define LIT_SORTASCENDING ((SHORT)-2)
#define LIT_SORTDESCENDING ((SHORT)-3)
#define LIT_FIRST ((SHORT)-1)
#define LIT_CURSOR ((SHORT)-4)
#define LIT_NONE ((SHORT)-1)
#define LIT_ERROR ((SHORT)-3)
#define LIT_MEMERROR ((SHORT)-2)

#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5

/* ---- Entry field -------------------------------------------------------
 * One line of text the user edits: typing (any character WM_CHAR brings;
 * one above U+FFFF as its two UTF-16 halves, high first), Backspace,
 * Delete, Home, End, Left, Right, and with Shift the same moves selecting.
 * Its text is the window's text (WinSetWindowText, WinQueryWindowText),
 * any bytes, at most the text limit (32 bytes unless EM_SETTEXTLIMIT says
 * otherwise; a longer text is cut after its last whole character, typing
 * past the limit sounds the alarm). Keys it does not use (Enter, Escape,
 * Tab, the function keys, ...) it answers FALSE, for a subclass to take.
 * Offsets are in bytes from the start of the text, on character
 * boundaries (an offset inside a character means its start).
 *   EM_QUERYSEL(0, 0): MRFROM2SHORT(first, end) of the selection (both the
 *     caret's offset when nothing is selected).
 *   EM_SETSEL(MPFROM2SHORT(anchor, caret), 0): selects from anchor to the
 *     caret; TRUE. Offsets past the end mean the end.
 *   EM_SETTEXTLIMIT(MPFROMSHORT(cb), 0): TRUE.
 *   EM_CLEAR(0, 0): deletes the selection; TRUE.
 * Ctrl+C or Ctrl+Insert copies the selection to the clipboard, Ctrl+X or
 * Shift+Delete cuts it, Ctrl+V or Shift+Insert pastes the clipboard's first
 * line in its place (cut to the text limit, with the alarm).
 * The owner gets WM_CONTROL(MPFROM2SHORT(id, EN_ code), hwnd): EN_CHANGE
 * after the user changed the text, EN_SETFOCUS, EN_KILLFOCUS. */
#define ES_LEFT 0x00000000UL
#define ES_AUTOSCROLL 0x00000004UL
#define ES_MARGIN 0x00000008UL

#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143
#define EM_CLEAR 0x0146

#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004

/* ---- Message box, alarm, icons ------------------------------------------
 * WinMessageBox knows the button sets MB_OK, MB_OKCANCEL, MB_CANCEL and
 * MB_ENTER, and MB_MOVEABLE; the icon flags are accepted and not drawn. */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONHAND 0x0040
#define MB_ICONASTERISK 0x0030
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);
HPOINTER WinLoadPointer(HWND hwndDesktop, ULONG hmod, ULONG idres);
BOOL WinDestroyPointer(HPOINTER hptr);

#ifdef __cplusplus
}
#endif

#endif
