/* Window services: anchor blocks, message queues, window classes, windows,
 * window words, sent and posted messages, subclassing and the last error.
 *
 * Threading rules, in short:
 *   - a window belongs to the thread that created it and its procedure runs
 *     only there;
 *   - WinPostMsg queues and returns, from any thread;
 *   - WinSendMsg to a window of another thread blocks until that window's
 *     procedure has returned, and meanwhile answers messages that other
 *     threads send to the caller; posted messages wait for WinGetMsg;
 *   - a send whose receiver is destroyed, or whose thread ends, before it
 *     answers returns 0 and sets PMERR_WINDOW_DESTROYED or
 *     PMERR_QUEUE_DESTROYED.
 * Every failing call sets the calling thread's last error (WinGetLastError).
 */
#ifndef PM_WIN_H
#define PM_WIN_H

#include "pm/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Special window handles ---------------------------------------- */
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

/* ---- Errors ---------------------------------------------------------
 * WinGetLastError returns MAKEERRORID(severity, code); callers print the
 * low 16 bits. The codes are the layer's own. */
#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define SEVERITY_SEVERE 0x000C
#define MAKEERRORID(sev, code) ((ERRORID)(((ULONG)(sev) << 16) | (USHORT)(code)))
#define ERRORIDERROR(id) ((USHORT)(id))
#define ERRORIDSEV(id) ((USHORT)((id) >> 16))

#define PMERR_OK 0x0000
#define PMERR_INVALID_HWND 0x1001         /* no live window has this handle */
#define PMERR_INVALID_HAB 0x1002          /* not the calling thread's anchor block */
#define PMERR_INVALID_HMQ 0x1003          /* not a live queue of the calling thread */
#define PMERR_NOT_INITIALIZED 0x1004      /* the thread has not called WinInitialize */
#define PMERR_NO_MSG_QUEUE 0x1005         /* the thread has no message queue */
#define PMERR_QUEUE_ALREADY_EXISTS 0x1006 /* the thread has a message queue already */
#define PMERR_INVALID_CLASS 0x1007        /* no window class of that name */
#define PMERR_INVALID_PARAMETER 0x1008    /* a NULL or malformed argument */
#define PMERR_INVALID_INDEX 0x1009        /* window word index outside the window's words */
#define PMERR_WINDOW_NOT_FOUND 0x100A     /* no child with that id */
#define PMERR_CREATE_REFUSED 0x100B       /* the window procedure failed WM_CREATE */
#define PMERR_WINDOW_DESTROYED 0x100C     /* the receiver of a send was destroyed first */
#define PMERR_QUEUE_DESTROYED 0x100D      /* the receiver's queue went away first */
#define PMERR_WRONG_THREAD 0x100E         /* only the owning thread may do this */
#define PMERR_RESOURCE_LIMIT 0x100F       /* handle table or memory exhausted */
#define PMERR_NESTING_TOO_DEEP 0x1010     /* runaway recursion of sent messages */
#define PMERR_INVALID_PARENT 0x1011       /* the parent would be the window itself or a descendant */
#define PMERR_NO_DISPLAY 0x1012           /* no display could be opened */
#define PMERR_RESOURCE_NOT_FOUND 0x1013   /* no resource of that id */
#define PMERR_INVALID_HPTR 0x1014         /* no loaded pointer has this handle */
#define PMERR_CLASS_RESERVED 0x1015       /* the name belongs to a standard control */
#define PMERR_OWNER_BUSY 0x1016           /* the window's thread did not take up the call in time */
#define PMERR_CLIPBOARD_NOT_OPEN 0x1017   /* the calling thread has not opened the clipboard */
#define PMERR_CLIPBOARD_NO_ANSWER \
    0x1018 /* the program owning the system clipboard did not hand its text over in time */

/* ---- Messages ------------------------------------------------------- */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_SETWINDOWPARAMS 0x000A
#define WM_QUERYWINDOWPARAMS 0x000B
#define WM_HITTEST 0x000C
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_SETSELECTION 0x0010
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_SYSVALUECHANGED 0x002D
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_UPDATEFRAME 0x0042
#define WM_FOCUSCHANGE 0x0043
#define WM_TRACKFRAME 0x0045
#define WM_MINMAXFRAME 0x0046
#define WM_SETICON 0x0047
#define WM_QUERYICON 0x0048
#define WM_SETACCELTABLE 0x0049
#define WM_QUERYACCELTABLE 0x004A
#define WM_TRANSLATEACCEL 0x004B
#define WM_ERASEBACKGROUND 0x004F
#define WM_WINDOWPOSCHANGED 0x0055
#define WM_MOUSEFIRST 0x0070
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_BUTTON2DBLCLK 0x0076
#define WM_BUTTON3DOWN 0x0077
#define WM_BUTTON3UP 0x0078
#define WM_BUTTON3DBLCLK 0x0079
#define WM_MOUSELAST 0x0079
#define WM_CHAR 0x007A
#define WM_DRAGFIRST 0x0310
#define WM_DRAGLAST 0x032F
#define WM_USER 0x1000

/* WM_CREATE's mp2. */
typedef struct _CREATESTRUCT {
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PCSZ pszText;
    PCSZ pszClass;
    HWND hwndParent;
} CREATESTRUCT, *PCREATESTRUCT;

/* WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS mp1. */
#define WPM_TEXT 0x0001
#define WPM_CCHTEXT 0x0008
typedef struct _WNDPARAMS {
    ULONG fsStatus;
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
} WNDPARAMS, *PWNDPARAMS;

typedef struct _QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

/* ---- Window styles -------------------------------------------------- */
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL

/* Class styles. */
#define CS_MOVENOTIFY 0x00000001UL
#define CS_SIZEREDRAW 0x00000004UL
#define CS_HITTEST 0x00000008UL
#define CS_PUBLIC 0x00000010UL
#define CS_FRAME 0x00000020UL
#define CS_CLIPCHILDREN 0x20000000UL
#define CS_CLIPSIBLINGS 0x10000000UL
#define CS_PARENTCLIP 0x08000000UL
#define CS_SAVEBITS 0x04000000UL
#define CS_SYNCPAINT 0x02000000UL

/* ---- Window words --------------------------------------------------- */
#define QWL_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)

/* WinQueryWindow relations. */
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

/* WinPeekMsg options. */
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000

/* WinQueryQueueStatus: what waits in the calling thread's queue (low
 * word). */
#define QS_PAINT 0x0010
#define QS_POSTMSG 0x0020
#define QS_SENDMSG 0x0100

/* ---- Anchor blocks and queues -------------------------------------- */
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
HAB WinQueryAnchorBlock(HWND hwnd);
ERRORID WinGetLastError(HAB hab);

/* ---- Classes and windows ------------------------------------------- */
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);

/* ---- Messages ------------------------------------------------------- */
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinInSendMsg(HAB hab);
ULONG WinQueryQueueStatus(HWND hwndDesktop);

/* ---- Timers ----------------------------------------------------------
 * A timer of a window of the calling thread brings WM_TIMER (mp1 = its
 * id) every dtTimeout milliseconds, when the thread has nothing posted to
 * take first; see timer.cpp. */
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

/* ---- The desktop: positions, z-order, activation, focus, painting ---- */
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

typedef struct _SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP, *PSWP;

#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_CXDBLCLK 5
#define SV_CYDBLCLK 6
#define SV_DBLCLKTIME 10
#define SV_CYTITLEBAR 30
/* A thin border (a list box's), a frame's sizing border, the thickness of
 * a vertical / horizontal scroll bar, all in pixels. */
#define SV_CXBORDER 22
#define SV_CYBORDER 23
#define SV_CXSIZEBORDER 24
#define SV_CYSIZEBORDER 25
#define SV_CXVSCROLL 26
#define SV_CYHSCROLL 27

/* WM_CHAR flags (low word of mp1) and virtual keys (high word of mp2). */
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080

#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BUTTON3 0x03
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B
#define VK_ENDDRAG 0x38

/* Mouse messages: mp1 = MPFROM2SHORT(x, y) in window coordinates,
 * mp2 = MPFROM2SHORT(HT_NORMAL, KC_ flags). */
#define HT_NORMAL 0

/* WM_VSCROLL / WM_HSCROLL commands (high word of mp2). */
#define SB_LINEUP 1
#define SB_LINEDOWN 2
#define SB_LINELEFT 1
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGEDOWN 4
#define SB_PAGELEFT 3
#define SB_PAGERIGHT 4
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

/* Command sources (low word of WM_COMMAND / WM_SYSCOMMAND mp2). */
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
BOOL WinInvalidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL *prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
/* The pointer's screen position when the thread's last message was taken
 * from its queue. */
BOOL WinQueryMsgPos(HAB hab, PPOINTL pptl);

/* ---- Clipboard -------------------------------------------------------
 * One clipboard for the program, shared with the display's (X11 CLIPBOARD
 * and PRIMARY, the browser's, the headless display's that the automation
 * channel reads). One thread at a time has it open: WinOpenClipbrd waits
 * while another has. CF_TEXT is bytes up to a zero, taken as UTF-8 where
 * they are UTF-8 and as Latin-1 where not; WinSetClipbrdData copies them
 * (the data is a pointer, so pointer-sized here; CFI_POINTER is the only
 * kind of data). WinQueryClipbrdData gives what the program put there
 * last, or, on a display shared with other programs (X11), the text of the
 * program that copied since: valid until the clipboard is closed; 0 when
 * it holds no text, or (PMERR_CLIPBOARD_NO_ANSWER) when that program did
 * not hand its text over within about a second. What was set goes to the
 * display when the clipboard is closed. */
#define CF_TEXT 1
#define CFI_POINTER 0x0400
BOOL WinOpenClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo);
uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt);
BOOL WinCloseClipbrd(HAB hab);

#ifdef __cplusplus
}
#endif

#endif
