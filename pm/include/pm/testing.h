/* Services for tests and scripted use: fault injection, the message trace
 * hook and the layer's counters.
 *
 * Fault injection makes a chosen layer call fail as if the system had
 * refused it. A call that is armed to fail does nothing else: a window call
 * sets the thread's last error to MAKEERRORID(SEVERITY_ERROR, error) and
 * returns its failure value (0, FALSE or NULL), a control-program call
 * returns error, and _beginthread returns -1. Calls the layer makes for
 * itself are not counted, only those entering through the public functions.
 *
 * Faults can also be armed before the program starts with the environment
 * variable PM_FAULTS, a list separated by ',' or ';' of
 *     name[:nth[:error]][@thread]
 * for example PM_FAULTS=WinCreateWindow:3:0x1001,DosFindFirst:1:3. nth
 * counts from 1 (the next call) and defaults to 1; error defaults to the
 * call's natural error (PMERR_RESOURCE_LIMIT, or ERROR_ACCESS_DENIED for
 * control-program calls). With @thread only the calls of that thread
 * count: the program's threads are numbered from 1 in the order of their
 * first WinInitialize, so WinDispatchMsg:1@2 fails the first dispatch of
 * the second thread, however its calls interleave with the others'. A
 * name that the layer does not know, or a thread that is not a number
 * from 1, is reported on stderr once.
 */
#ifndef PM_TESTING_H
#define PM_TESTING_H

#include "pm/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Arms a fault: the nth call of function from now on (1 = the next one)
 * fails with error; 0 selects the call's natural error. Several faults may
 * be armed for the same function. Returns FALSE for an unknown function
 * name or nth 0. */
BOOL PmFaultArm(PCSZ function, ULONG nth, ULONG error);

/* Disarms every fault. */
void PmFaultReset(void);

/* Number of armed faults that have not fired yet. */
ULONG PmFaultPending(void);

/* One traced message. kind is "send" (traced when the receiver answered,
 * result set), "post" (traced when queued, result TRUE or FALSE) or
 * "dispatch" (a posted message handled, traced when its procedure
 * returned); the layer's own events "drag" (DrgDrag begins, hwnd the
 * source) and "dragend" (it returns, result the window dropped on or 0)
 * have msg 0. */
typedef struct _PMTRACEREC {
    double seconds; /* since the layer started: when the message was sent, posted or taken */
    ULONG tid;      /* the layer's number of the thread that traced it (a send's receiver) */
    PCSZ kind;
    HWND hwnd;
    PCSZ pszClass; /* class name of the receiving window, "" if none */
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    MRESULT result;
    double secondsReturned; /* when the receiver answered (a send), else as seconds */
    ULONG tidFrom;          /* the thread that sent or posted it */
    HWND hwndFrom;          /* the window whose procedure ran there then, or 0 */
    ULONG tidTo;            /* the receiving window's thread (a post to a queue: its thread) */
    PCSZ pszParams;         /* drag parameters decoded, " name=value" each, or "" */
} PMTRACEREC, *PPMTRACEREC;

typedef void (*PFNPMTRACE)(const PMTRACEREC *prec, void *pv);

/* Installs a process-wide trace hook (NULL removes it). The hook runs on
 * the thread that traced the message and must not call the layer. The
 * PM_TRACE file, when set, receives the same records as lines. */
void PmSetTraceHook(PFNPMTRACE pfn, void *pv);

/* The name of a message ("WM_CREATE", "CM_INSERTRECORD", or one the
 * program gave with PmNameMessages), or NULL for a number without a name. */
PCSZ PmMessageName(ULONG msg);

/* A private message of the program and its name. */
typedef struct _PMMSGNAME {
    ULONG msg;    /* WM_USER or above */
    PCSZ pszName; /* "UM_..." */
} PMMSGNAME;
typedef const PMMSGNAME *PPMMSGNAME;

/* Names the program's private messages for the trace and for test output;
 * the names are copied, and a message named again takes the new name.
 * FALSE (PMERR_INVALID_PARAMETER), naming nothing, when an entry is below
 * WM_USER or has no name. */
BOOL PmNameMessages(const PMMSGNAME *pNames, ULONG cNames);

/* The layer's number of the calling thread (1 for the first thread that
 * used the layer). */
ULONG PmThreadId(void);

/* Counters, process-wide: what lives now, and calls since start. */
typedef struct _PMSTATS {
    ULONG cThreads;       /* threads that have a message queue now */
    ULONG cWindows;       /* live windows, object windows included */
    ULONG cBeeps;         /* DosBeep calls */
    ULONG cAlarms;        /* WinAlarm calls */
    ULONG cStrHandles;    /* live string handles */
    ULONG cDragInfos;     /* live DRAGINFO structures */
    ULONG cDragTransfers; /* live DRAGTRANSFER elements */
} PMSTATS, *PPMSTATS;

void PmQueryStats(PPMSTATS pstats);

#ifdef __cplusplus
}
#endif

#endif
