/* vesprina.h - the program's shared declarations.
 *
 * Everything that crosses from one module to another is declared here:
 * the records and handles the modules hand each other, the private window
 * messages, and the interface functions of each module, grouped by the
 * module that defines them.
 */
#ifndef VESPRINA_H
#define VESPRINA_H

#include <stdio.h>

#include <atomic>

#include "pm/pm.h"

/* ---- Sizes ------------------------------------------------------------ */

#define CCHPATH 260 /* a path or a text line with its terminator */
#define CCHMSG 1024 /* a formatted message with its terminator */

/* The low 16 bits of the calling thread's last error, as every report
 * prints it: "dragOver DrgAccessDraginfo RC(%X)". */
#define RC(hab) (WinGetLastError(hab) & 0xFFFF)

/* The rendering mechanism and format the drag items offer and the target
 * asks for in its transfers. */
#define DRAG_RMF "<DRM_QUARVEL,DRF_UNKNOWN>"

/* ---- vesprina: the application shell ----------------------------------- */

/* The private window messages. */
#define UM_THREADREADY (WM_USER + 0)    /* render thread -> its frame: mp1 the object window or 0 */
#define UM_DOTHERENDERING (WM_USER + 1) /* source object window -> itself: mp1 the DRAGTRANSFER */
#define UM_DOTHEDROP (WM_USER + 2)      /* dragDrop -> target object window: mp1 the DRAGINFO */

/* mp2 of UM_THREADREADY: 0, or for a render thread that failed where it
 * cannot show a message box itself (it has no message queue), the failed
 * step and the low 16 bits of its error code, MPFROM2SHORT(step, rc), which
 * its starter reports on the frame's thread. */
#define THREADFAIL_WININITIALIZE 1
#define THREADFAIL_WINCREATEMSGQUEUE 2

/* What the user may do with a record. */
#define ATTR_DRAGGABLE 0x1 /* every record of the 'Drag' container */
#define ATTR_OPENABLE 0x2  /* every record of the 'Drop' container */

#define CCHTABLENAME 100 /* a table's full name in a record, with its terminator */

/* The instance data of a container frame, at QWL_USER of its window words.
 * The main thread and the render threads read and write these fields
 * without a lock, so each is atomic. */
typedef struct _INSTANCE {
    std::atomic<PDRAGINFO> pSavedDragInfo; /* the drag or drop under way, or NULL */
    std::atomic<LONG> cDragItems;          /* items whose conversation has not ended */
    std::atomic<HWND> hwndRender;          /* the object window of the render thread, or 0 */
} INSTANCE, *PINSTANCE;

/* The record of both containers. */
typedef struct _CNRREC {
    MINIRECORDCORE mrc;
    ULONG flAttr;                     /* ATTR_DRAGGABLE or ATTR_OPENABLE */
    CHAR szTableName[CCHTABLENAME];   /* dbase_1:Customers */
    CHAR szRenderedFileName[CCHPATH]; /* 'Drop' records: the rendered file */
    HWND hwndDisplay;                 /* 'Drop' records: the open viewer, or 0 */
} CNRREC, *PCNRREC;

/* The start-up directory, ending in '/'. */
extern CHAR szCurrentPath[CCHPATH];

/* Icon 2, of every record of the 'Drop' container. */
extern HPOINTER hptrOpenMe;

/* The one error reporter: formats szFormat and the arguments by the printf
 * rules (at most CCHMSG - 1 characters) and shows the text in a message
 * box; returns when the box is dismissed. Callable on any thread. */
void Msg(PCSZ szFormat, ...) __attribute__((format(printf, 1, 2)));

/* ---- dbaccess: the table database -------------------------------------- */

/* A database file is a text file dbase_?.db of the start-up directory. A
 * line that contains TABLEKEY=> is a key line: the rest of the line after
 * its first ten characters names a table, and the lines up to the next key
 * line are the table's rows. The key line whose name contains
 * end_of_database ends the file. Lines are read in pieces of at most
 * CCHPATH - 1 characters, each piece counting as a line of its own; every
 * byte of a piece counts, a zero byte too. A table's name ends at a zero
 * byte, and only the first table of a name in a file is listed and
 * rendered.
 *
 * A table's full name is its file's name up to the first '.', a colon and
 * the table's name: dbase_1:Customers. */

#define DB_FILEPATTERN "dbase_?.db"
#define DB_TABLEKEY "TABLEKEY=>"
#define DB_ENDKEY "end_of_database"

/* The state of one table enumeration. Only one can be under way at a time:
 * all use the process's system search handle. */
typedef struct _ENUMSTRUCT {
    HDIR hdir;                /* search for dbase_?.db, HDIR_SYSTEM */
    FILE *stream;             /* the file being read; NULL once finished */
    CHAR szFileName[CCHPATH]; /* its name up to the first '.' */
    struct _DBNAMES *pNames;  /* its tables listed so far, its block read last */
} ENUMSTRUCT, *PENUMSTRUCT;

typedef PENUMSTRUCT HENUMTABLES;

/* Starts an enumeration at the first database file. NULL when memory is
 * short or the directory search fails (reported), no database file exists
 * or the first one cannot be opened (not reported). */
HENUMTABLES dbBeginEnumTables(void);

/* Puts the next table's full name into pszTableName, zero-terminated and
 * cut to cbTableName - 1 characters when it is longer, and returns TRUE;
 * FALSE when there is no further table, also after a (reported) failure.
 * The buffer is cleared first. A table of a name listed before in its
 * file is reported once and left out. */
BOOL dbGetNextTable(HENUMTABLES henum, PSZ pszTableName, long cbTableName);

/* Ends an enumeration: closes its file and search, frees it. Accepts NULL. */
void dbEndEnumTables(HENUMTABLES henum);

/* Opens the file pszName for reading as a text stream, like fopen with
 * mode "r", without waiting and only when it is a regular file. NULL with
 * errno set otherwise. */
FILE *dbOpenForReading(PCSZ pszName);

/* Writes the rows of the table with the full name pszTableName into the
 * file pszFileName once the table has been found, each row byte for
 * byte. The table is the first of its file whose whole name is the one
 * asked for (a name of CCHTABLENAME - 1 characters, as a record holds a
 * longer one cut, also serves a longer name that begins with it). A
 * temporary file of the start-up directory must be the very one this run
 * reserved; any other name is created when it is not there, and an empty
 * regular file there is written into. Never through a link, never into a
 * file that is not regular, and never over data: a file that holds
 * something is not emptied (whoever renders into an existing name
 * reserves it empty first). TRUE when every row was written; FALSE
 * otherwise, reported. */
BOOL dbRenderToFile(PCSZ pszTableName, PCSZ pszFileName);

/* ---- dbaccess: the temporary files this run made ------------------------ */

/* The one record of the files the program owns: the temporary files
 * TEMP.0 to TEMP.999 of the start-up directory that this run reserved and
 * has not deleted again, each by its identity (device, inode and, where
 * the file system keeps it, birth time) taken when it was made. Only these
 * are written by a render and deleted, each only while the name still
 * holds that very file, so that a user's file under the same name stays.
 * The directory is reached through a descriptor opened at start-up: a
 * start-up directory renamed meanwhile loses only this run's files, in
 * the place it moved to.
 *
 * A file is reserved write-only for its owner (mode 0200) and gets the
 * mode of an ordinary new file (0666 less the umask) only when its render
 * has written every row: a render broken off, also by the end of the
 * process, leaves a file no one takes for a complete table.
 *
 * The run lists its files in a manifest, a hidden file .vesprina-run-PID
 * of the start-up directory that it holds locked (flock) while it runs.
 * A run that did not end cleanly (killed, crashed) leaves its manifest
 * unlocked; the next run started there removes exactly the files it
 * lists whose identity still matches, then the manifest. Where the
 * manifest cannot be made (a read-only directory, no space, no locks) the
 * run goes on without it: its files still go when it ends cleanly.
 *
 * Callable on any thread once dbBeginTempFiles has run. */

#define CTEMPFILES 1000

#define TEMP_RESERVED 0 /* made empty, now this run's */
#define TEMP_TAKEN 1    /* something is there already */
#define TEMP_FAILED 2   /* cannot be made (errno); not this run's */

/* Opens the start-up directory (the current one), whose path pszDirPath
 * (ending in '/') prefixes the names of its temporary files as the target
 * composes them, removes the files of earlier runs that did not end
 * cleanly and starts this run's manifest. Once, before any other thread. */
void dbBeginTempFiles(PCSZ pszDirPath);

/* Makes TEMP.iTemp exclusively, never through a link, and records it. */
int dbReserveTempFile(int iTemp);

/* Starts a drop's search for free names: reads the directory once. */
void dbBeginTempSearch(void);

/* Makes the lowest TEMP.n free in the drop's search and records it: its
 * n, also when the create failed for another reason than the name being
 * taken (dbReserveTempFile's TEMP_FAILED; the render reports it); -1
 * when every name is taken. */
int dbReserveLowestTempFile(void);

/* Deletes the reserved file of that full name, if the name still holds
 * it; the name no longer counts as this run's either way. */
void dbDeleteTempFile(PCSZ pszName);

/* Deletes every file of the record that is still this run's, and the
 * manifest; the record is empty again. At the end of the program. */
void dbEndTempFiles(void);

/* ---- drag: starting a drag, accepting a drop, ending both sides -------- */

/* The source, on the main thread. */
void dragInit(HWND hwndFrame, PCNRDRAGINIT pcdi);
long CountSelectedRecs(HWND hwndFrame, PCNRREC pCnrRecUnderMouse, PBOOL pfUseSelectedRecs);
void SetSelectedDragItems(HWND hwndFrame, long cRecs, PDRAGINFO pDragInfo, PDRAGIMAGE pDragImage);
void SetOneDragItem(HWND hwndFrame, PCNRREC pCnrRec, PDRAGINFO pDragInfo, PDRAGIMAGE pDragImage, long iOffset);
void RemoveSourceEmphasis(HWND hwndFrame);

/* The target, on the main thread; dragMessage serves both frames. */
MRESULT dragMessage(HWND hwndFrame, ULONG msg, MPARAM mp1);
MRESULT dragOver(HWND hwndFrame, PCNRDRAGINFO pcdi);
void dragDrop(HWND hwndFrame, PCNRDRAGINFO pcdi);

/* Undoing a drop that no target render thread processes, and ending an
 * item's conversation (one the target could not start, or any); on the
 * thread that gives up or completes it. */
void UndoDrop(HWND hwndFrame, PDRAGINFO pDragInfo, PINSTANCE pi);
void EndItemNotStarted(PDRAGINFO pDragInfo, PDRAGITEM pDragItem);
void EndItemConversation(PDRAGINFO pDragInfo, HWND hwndItem, uintptr_t ulItemID, ULONG flStatus);

/* The cleanups, on each side's render thread. */
void dragTargetCleanup(HWND hwndFrame);
void dragSourceCleanup(HWND hwndFrame);

/* Fills a RECORDINSERT for one record inserted at the end of a
 * container, on top, painted at once when fInvalidate (vesprina). */
void SetRecordInsert(PRECORDINSERT precins, BOOL fInvalidate);

/* ---- srcrendr, trgrendr: the render threads and the conversation ------- */

/* The creation data of a render object window. */
typedef struct _WINSTARTUP {
    ULONG cb;       /* 8 */
    HWND hwndFrame; /* the frame that started the render thread */
} WINSTARTUP, *PWINSTARTUP;

/* Start a side's render thread for the frame whose INSTANCE is pi and
 * return its object window, or 0. */
HWND srcCreateWindow(HWND hwndFrame, PINSTANCE pi);
HWND targCreateWindow(HWND hwndFrame, PINSTANCE pi);

/* What an object window answers to a step of the conversation posted to
 * it (UM_DOTHEDROP, UM_DOTHERENDERING, DM_RENDERCOMPLETE), which no poster
 * reads: its render thread's loop ends a step that was not taken, so that
 * the drop still comes to its end. 0 is a step that never reached the
 * window (its dispatch failed). */
#define STEP_TAKEN ((MRESULT)1)
#define STEP_REFUSED ((MRESULT)2) /* the window could not take it, and said why */

struct _RENDERTHREAD;

/* Ends a step of the conversation that its object window did not take:
 * the drop undone, or the item completed as failed. */
typedef void (*PFNSTEPLOST)(struct _RENDERTHREAD *pStart, PQMSG pqmsg);

/* What a render thread is started with: both sides' threads run one body
 * (RenderThread, vesprina) with their own class, procedure and name. The
 * thread keeps its frame and the frame's INSTANCE from the start, so that
 * ending a lost step needs no call that could fail as well. */
typedef struct _RENDERTHREAD {
    HWND hwndFrame;      /* the frame that starts it */
    PINSTANCE pi;        /* that frame's INSTANCE */
    PCSZ pszClass;       /* "ThisIsTheSourceClass" or "ThisIsTheTargetClass" */
    PFNWP pfnwp;         /* its object window's procedure */
    PCSZ pszName;        /* the thread's name in reports: "SourceThread" */
    PFNSTEPLOST pfnLost; /* ends a step its window did not take */
} RENDERTHREAD, *PRENDERTHREAD;

/* Starts pfnThread(pStart) as a render thread, "_beginthread for <pszSide>
 * window failed!" when it cannot, and waits for its object window
 * (WaitForRenderThread); that window, or 0. */
HWND StartRenderThread(void (*pfnThread)(void *), PRENDERTHREAD pStart, PCSZ pszSide);

/* A render thread's life: its queue, its one object window, its loop,
 * which ends a step of the conversation the window did not take
 * (pfnLost). Every way out posts UM_THREADREADY to its frame exactly once,
 * before any report. */
void RenderThread(PRENDERTHREAD pStart);

/* The starters' wait (vesprina): dispatches the calling thread's messages
 * until the render thread just started for hwndFrame posts UM_THREADREADY;
 * its object window, or 0. */
HWND WaitForRenderThread(HWND hwndFrame);

/* The INSTANCE of a frame, also when its window words cannot be read
 * (reported as "<pszCaller> cant get Inst data RC(%X)"), for the steps
 * that end a conversation. */
PINSTANCE QueryInstance(HWND hwndFrame, PCSZ pszCaller);

/* The source's answers: to DM_RENDERPREPARE on the 'Drag' frame (main
 * thread), to DM_ENDCONVERSATION on the source object window (render
 * thread) or on the frame (main thread, for an item never prepared). */
MRESULT srcRenderPrepare(HWND hwndFrame, PDRAGTRANSFER pDragXfer);
MRESULT EndConversation(HWND hwndFrame);

/* ---- vesprina: the table viewer ----------------------------------------- */

void DisplayTable(HWND hwndCnr, PCNRREC pCnrRec);

#endif
