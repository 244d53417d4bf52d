/* vesprina.cpp - the application shell.
 *
 * main records the start-up directory, opens the two container frames
 * ('Drag' on the left, listing every table of the database, and 'Drop' on
 * the right), runs the message loop and, when the last frame is closed,
 * destroys the windows and deletes the temporary files. Msg is the one
 * error reporter of the whole program. A rendered table opens in a viewer
 * of its own.
 *
 * Read from the top: the globals, main and its helpers, the render
 * threads' start (WaitForRenderThread), the container windows
 * (CreateWindows, CreateWindow, InsertRecords), the frame window procedure
 * (wpFrame, UserWantsToClose), then the table viewer (DisplayTable,
 * wpLBFrame, CloseViewers).
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <thread>

/* Names and paths are cut to their buffers on purpose wherever snprintf
 * copies them. */
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include "pm/testing.h"
#include "vesprina.h"

/* ---- Globals -------------------------------------------------------------- */

CHAR szCurrentPath[CCHPATH];

static HWND hwndDrag;       /* the 'Drag' frame, 0 once closed */
static HWND hwndDrop;       /* the 'Drop' frame, 0 once closed */
static HPOINTER hptrDragMe; /* icon 1: the 'Drag' container's records */
HPOINTER hptrOpenMe;        /* icon 2: the 'Drop' container's records */
static PFNWP pfnwpFrame;    /* the standard frame procedure wpFrame replaced */

/* The frames' instance data by window id ('Drag' 1, 'Drop' 2), kept beside
 * the window words so that the frame's WM_DESTROY frees it even when the
 * words cannot be read. */
static PINSTANCE apInstance[2];

static CHAR szDragCnrTitle[] = "Take a 'table' and drop it on the other window";
static CHAR szDropCnrTitle[] = "Go ahead. Drag one of those tables on me!";
static_assert(sizeof szDragCnrTitle == 47 && sizeof szDropCnrTitle == 42);

#define CCHTEMPNAME 8 /* TEMP.999 */

/* How long a starter waits for its render thread's answer, which comes
 * within milliseconds unless it was lost; the timer that bounds it. */
#define RENDERTHREAD_WAIT 5000
#define TID_RENDERTHREAD 1

/* What ReadArguments tells main: go on, or end with that exit status. */
#define ARGS_GO_ON (-1)
#define EXIT_BADARG 1 /* a folder or file that cannot be worked on */
#define EXIT_USAGE 2  /* an unknown option, or too many arguments */

/* The private messages by name, for the layer's trace. */
static const PMMSGNAME aMsgNames[] = {
    {UM_THREADREADY, "UM_THREADREADY"},
    {UM_DOTHERENDERING, "UM_DOTHERENDERING"},
    {UM_DOTHEDROP, "UM_DOTHEDROP"},
};

static int ReadArguments(int argc, char *argv[]);
static int WorkIn(PCSZ pszArg);
static void ShowUsage(FILE *fp);
static void ShowHelp(void);
static BOOL QueryExamplesPath(PSZ pszPath, size_t cbPath);
static void GetCurrentPath(void);
static void DestroyWindows(void);
static void DeleteTempFiles(void);
static BOOL CreateWindows(HAB hab);
static HWND CreateWindow(HAB hab, PFRAMECDATA pfcdata, ULONG idWindow, PCSZ pszWindow, PSZ pszCnrTitle);
static BOOL InsertRecords(HWND hwndCnr);
static void ShowWayForward(HWND hwndCnr, BOOL fFileDrops);
static void StartOnFolder(HSTR hstrPath);
static MRESULT wpFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
static void UserWantsToClose(HWND hwndFrame);
static MRESULT wpLBFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
static void CloseViewers(HWND hwndCnr);
static void PlaceViewer(LONG cx, LONG cy, PLONG px, PLONG py);
static LONG ColumnsOf(PCSZ psz);
static void SizeViewer(HWND hwndLB, LONG cColumns, LONG cItems, PLONG pcx, PLONG pcy);
static void OpenFindField(HWND hwndFrame);
static void CloseFindField(HWND hwndFrame);
static void PlaceFindField(HWND hwndFrame);
static MRESULT wpFindField(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
static void FindInViewer(HWND hwndFrame, BOOL fBackward);
static void DispatchStep(HAB hab, PRENDERTHREAD pStart, PQMSG pqmsg);

/* ---- Start-up, message loop and shutdown ---------------------------------- */

int main(int argc, char *argv[])
{
    HAB hab;
    HMQ hmq = 0;
    QMSG qmsg;
    int rc;

    /* Before anything of the window layer: --help, --version and a wrong
     * argument open no display. */
    rc = ReadArguments(argc, argv);
    if (rc != ARGS_GO_ON)
        return rc;
    rc = EXIT_FAILURE; /* until the windows are up: a start that failed is no success */

    GetCurrentPath();
    dbBeginTempFiles(szCurrentPath);
    PmNameMessages(aMsgNames, sizeof aMsgNames / sizeof aMsgNames[0]);

    hab = WinInitialize(0);
    if (!hab) {
        DosBeep(1000, 100);
        fprintf(stderr, "WinInitialize failed!");
    } else
        hmq = WinCreateMsgQueue(hab, 0);

    if (hmq) {
        if (CreateWindows(hab)) {
            while (WinGetMsg(hab, &qmsg, 0, 0, 0))
                WinDispatchMsg(hab, &qmsg);
            DestroyWindows();
            rc = EXIT_SUCCESS;
        }
    } else if (hab)
        Msg("WinCreateMsgQueue RC(%X)", RC(hab));

    if (hmq)
        WinDestroyMsgQueue(hmq);
    if (hab)
        WinTerminate(hab);

    DeleteTempFiles();
    return rc;
}

/* The command line: nothing (the current directory), a folder, or a
 * database file of a folder; --help and --version. A folder or file
 * becomes the working directory, so that everything the program does
 * happens there as if it had been started in it: the listing, the
 * temporary files and their deletion at the end. "--" ends the options. */
static int ReadArguments(int argc, char *argv[])
{
    PCSZ pszArg = NULL;
    BOOL fOptions = TRUE;
    int i;

    for (i = 1; i < argc; i++) {
        if (fOptions && strcmp(argv[i], "--") == 0)
            fOptions = FALSE;
        else if (fOptions && (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)) {
            ShowHelp();
            return fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        } else if (fOptions && (strcmp(argv[i], "--version") == 0 || strcmp(argv[i], "-V") == 0)) {
            printf("vesprina %s\n", VESPRINA_VERSION);
            return fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        } else if (fOptions && argv[i][0] == '-' && argv[i][1] != '\0') {
            fprintf(stderr, "vesprina: unknown option '%s'\n", argv[i]);
            ShowUsage(stderr);
            return EXIT_USAGE;
        } else if (pszArg) {
            fprintf(stderr, "vesprina: one folder or database file at most, not also '%s'\n", argv[i]);
            ShowUsage(stderr);
            return EXIT_USAGE;
        } else
            pszArg = argv[i];
    }
    return pszArg ? WorkIn(pszArg) : ARGS_GO_ON;
}

/* Makes the folder named by pszArg, or the folder of the database file it
 * names, the working directory; one line on stderr when it cannot. The
 * folder is opened first and entered through its descriptor, so that the
 * folder checked is the one entered, and one that cannot be read is
 * refused here rather than shown empty. */
static int WorkIn(PCSZ pszArg)
{
    CHAR szDir[CCHPATH * 4];
    PCSZ pszBase, pszDir = szDir;
    struct stat st;
    int fd;
    DIR *pdir;

    if (stat(pszArg, &st) != 0) {
        fprintf(stderr, "vesprina: %s: %s\n", pszArg, strerror(errno));
        return EXIT_BADARG;
    }
    if (S_ISDIR(st.st_mode))
        pszDir = pszArg;
    else {
        /* The listing's own pattern, '?' one byte as there. */
        pszBase = strrchr(pszArg, '/');
        pszBase = pszBase ? pszBase + 1 : pszArg;
        if (!S_ISREG(st.st_mode) || fnmatch(DB_FILEPATTERN, pszBase, 0) != 0) {
            fprintf(stderr, "vesprina: %s: neither a folder nor a database file dbase_?.db\n", pszArg);
            return EXIT_BADARG;
        }
        fd = open(pszArg, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "vesprina: %s: %s\n", pszArg, strerror(errno));
            return EXIT_BADARG;
        }
        close(fd);
        if (pszBase == pszArg)
            strcpy(szDir, ".");
        else if (pszBase - pszArg == 1)
            strcpy(szDir, "/");
        else if ((size_t)(pszBase - pszArg) >= sizeof szDir) {
            fprintf(stderr, "vesprina: %s: %s\n", pszArg, strerror(ENAMETOOLONG));
            return EXIT_BADARG;
        } else
            snprintf(szDir, sizeof szDir, "%.*s", (int)(pszBase - pszArg - 1), pszArg);
    }

    fd = open(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !(pdir = fdopendir(fd))) {
        fprintf(stderr, "vesprina: %s: %s\n", pszDir, strerror(errno));
        if (fd >= 0)
            close(fd);
        return EXIT_BADARG;
    }
    errno = 0;
    if (!readdir(pdir) && errno != 0) {
        fprintf(stderr, "vesprina: %s: %s\n", pszDir, strerror(errno));
        closedir(pdir);
        return EXIT_BADARG;
    }
    if (fchdir(dirfd(pdir)) != 0) {
        fprintf(stderr, "vesprina: %s: %s\n", pszDir, strerror(errno));
        closedir(pdir);
        return EXIT_BADARG;
    }
    closedir(pdir);
    return ARGS_GO_ON;
}

static void ShowUsage(FILE *fp)
{
    fprintf(fp,
            "Usage: vesprina [FOLDER | FOLDER/dbase_?.db]\n"
            "       vesprina --help | --version\n");
}

/* The help: the usage, the arguments, the variables the window layer
 * reads (as the manual page lists them) and the examples' folder. */
static void ShowHelp(void)
{
    CHAR szExamples[CCHPATH * 4];

    ShowUsage(stdout);
    printf(
        "\n"
        "Moves tables of the text database files dbase_?.db of a folder from one\n"
        "window to another by drag and drop.\n"
        "\n"
        "Arguments:\n"
        "  FOLDER             the folder whose database files to list (by default\n"
        "                     the current one); its temporary files go there too\n"
        "  FOLDER/dbase_?.db  a database file: the same for its folder\n"
        "  -h, --help         print this help and exit\n"
        "  -V, --version      print the version and exit\n"
        "\n"
        "Environment (read by the window layer):\n"
        "  PM_DISPLAY      the display: x11, headless or web (by default x11 where\n"
        "                  DISPLAY works, else web)\n"
        "  DISPLAY         the X display of the x11 display\n"
        "  PM_WEB_ADDRESS  the address the web display listens on (127.0.0.1)\n"
        "  PM_WEB_PORT     its port (8080; 0 for any free one)\n"
        "  PM_SCREEN       the size of the headless and web screens, WIDTHxHEIGHT\n"
        "  PM_AUTOMATION   the path of the automation channel's socket\n"
        "  PM_TRACE        a file that receives a line for every message\n"
        "  PM_FAULTS       calls to make fail, for tests\n"
        "\n");
    if (QueryExamplesPath(szExamples, sizeof szExamples))
        printf("Example databases: %s\n", szExamples);
    else
        printf("Example databases: installed with the package in /usr/share/doc/vesprina/examples\n");
    printf("More in the manual page: man vesprina\n");
}

/* The folder of the installed examples, found beside the program itself
 * (BINDIR/../share/doc/vesprina/examples); FALSE where there is none, as
 * for a program run from its build folder. */
static BOOL QueryExamplesPath(PSZ pszPath, size_t cbPath)
{
    CHAR szExe[CCHPATH * 4], szDocDir[CCHPATH * 8];
    PSZ pszSlash;
    ssize_t cch;
    struct stat st;
    char *pszReal;

    cch = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
    if (cch <= 0 || (size_t)cch >= sizeof szExe - 1)
        return FALSE;
    szExe[cch] = '\0';
    pszSlash = strrchr(szExe, '/');
    if (!pszSlash)
        return FALSE;
    *pszSlash = '\0';
    snprintf(szDocDir, sizeof szDocDir, "%s/%s/examples", szExe, VESPRINA_DOCDIR_FROM_BINDIR);
    pszReal = realpath(szDocDir, NULL);
    if (!pszReal)
        return FALSE;
    if (stat(pszReal, &st) != 0 || !S_ISDIR(st.st_mode) || strlen(pszReal) >= cbPath) {
        free(pszReal);
        return FALSE;
    }
    strcpy(pszPath, pszReal);
    free(pszReal);
    return TRUE;
}

/* The start-up directory: the root '/' followed by the current directory
 * and a closing '/'. A directory that cannot be asked for, or one so long
 * that a temporary file's name would not fit behind it, is named "./":
 * relative names resolve in it all the same, since the program never
 * changes its directory. */
static void GetCurrentPath(void)
{
    ULONG ulDisk = 3, ulMap, cbDir = CCHPATH - 1;
    size_t cch, cchPath;

    if (DosQueryCurrentDisk(&ulDisk, &ulMap) != 0)
        ulDisk = 3;
    szCurrentPath[0] = '/';
    if (DosQueryCurrentDir(ulDisk, (PBYTE)szCurrentPath + 1, &cbDir) != 0) {
        strcpy(szCurrentPath, "./");
        return;
    }
    /* The length with the closing '/' is checked before it is appended:
     * a directory of 258 characters fills the buffer without it. */
    cch = strlen(szCurrentPath);
    cchPath = szCurrentPath[cch - 1] == '/' ? cch : cch + 1;
    if (cchPath + CCHTEMPNAME > CCHPATH - 1) {
        strcpy(szCurrentPath, "./");
        return;
    }
    if (cchPath > cch) {
        szCurrentPath[cch] = '/';
        szCurrentPath[cchPath] = '\0';
    }
}

static void DestroyWindows(void)
{
    WinDestroyWindow(hwndDrag);
    WinDestroyWindow(hwndDrop);
    WinDestroyPointer(hptrDragMe);
    WinDestroyPointer(hptrOpenMe);
}

/* Deletes the TEMP.n files of the start-up directory that this run made,
 * each only where its name still holds that very file; any other file, a
 * user's TEMP.n among them, stays. */
static void DeleteTempFiles(void)
{
    dbEndTempFiles();
}

/* Formats the arguments by the printf rules of szFormat and shows the text
 * in a message box; returns when it has been dismissed. A thread that
 * cannot show a message box (it has no message queue) writes the text to
 * the standard error stream instead, so that no report is lost. */
void Msg(PCSZ szFormat, ...)
{
    PSZ pszText;
    va_list args;

    pszText = (PSZ)malloc(CCHMSG);
    if (!pszText) {
        DosBeep(1000, 1000);
        return;
    }
    va_start(args, szFormat);
    vsnprintf(pszText, CCHMSG, szFormat, args);
    va_end(args);

    WinAlarm(HWND_DESKTOP, WA_WARNING);
    if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszText, "Pellucor", 1, MB_OK | MB_MOVEABLE) == MBID_ERROR)
        fprintf(stderr, "Pellucor: %s\n", pszText);
    free(pszText);
}

/* ---- The render threads' start ------------------------------------------- */

/* The stack of each render thread. */
#define RENDER_STACK 0xE000

HWND StartRenderThread(void (*pfnThread)(void *), PRENDERTHREAD pStart, PCSZ pszSide)
{
    if (_beginthread(pfnThread, NULL, RENDER_STACK, pStart) == -1) {
        Msg("_beginthread for %s window failed!", pszSide);
        return 0;
    }
    return WaitForRenderThread(pStart->hwndFrame);
}

/* Dispatches one message of a render thread. A step of the conversation
 * that its object window did not take is ended here: one whose dispatch
 * failed is reported as "<thread> WinDispatchMsg RC(%X)", one the window
 * refused has been reported by it. */
static void DispatchStep(HAB hab, PRENDERTHREAD pStart, PQMSG pqmsg)
{
    MRESULT mr;
    ULONG rc;

    WinGetLastError(hab);
    mr = WinDispatchMsg(hab, pqmsg);
    if (mr == STEP_TAKEN ||
        (pqmsg->msg != UM_DOTHEDROP && pqmsg->msg != UM_DOTHERENDERING && pqmsg->msg != DM_RENDERCOMPLETE))
        return;
    if (mr != STEP_REFUSED) {
        rc = RC(hab);
        Msg("%s WinDispatchMsg RC(%X)", pStart->pszName, rc);
    }
    pStart->pfnLost(pStart, pqmsg);
}

/* Without a queue the thread can show no message box: its starter reports
 * the first two failures, so that the user learns why the drop came to
 * nothing. */
void RenderThread(PRENDERTHREAD pStart)
{
    RENDERTHREAD Start = *pStart; /* the starter may start another */
    HAB hab;
    HMQ hmq;
    WINSTARTUP WinStartup;
    HWND hwndObj;
    QMSG qmsg;
    ULONG rc;

    hab = WinInitialize(0);
    if (!hab) {
        WinPostMsg(Start.hwndFrame, UM_THREADREADY, 0, MPFROM2SHORT(THREADFAIL_WININITIALIZE, 0));
        DosBeep(1000, 100);
        fprintf(stderr, "WinInitialize failed!");
        _endthread();
        return;
    }

    hmq = WinCreateMsgQueue(hab, 0);
    if (!hmq)
        WinPostMsg(Start.hwndFrame, UM_THREADREADY, 0, MPFROM2SHORT(THREADFAIL_WINCREATEMSGQUEUE, RC(hab)));
    else {
        WinStartup.cb = sizeof WinStartup;
        WinStartup.hwndFrame = Start.hwndFrame;
        WinRegisterClass(hab, Start.pszClass, Start.pfnwp, 0, 4);
        hwndObj = WinCreateWindow(HWND_OBJECT, Start.pszClass, NULL, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                  &WinStartup, NULL);
        if (!hwndObj) {
            WinPostMsg(Start.hwndFrame, UM_THREADREADY, 0, 0);
            Msg("WinCreateWindow( hwndObj ) RC(%X)", RC(hab));
        } else if (!WinPostMsg(Start.hwndFrame, UM_THREADREADY, MPFROMHWND(hwndObj), 0)) {
            /* The starter would never hear of the window: the thread
             * fails as if it had none, and its starter hears that or,
             * should that be lost too, stops waiting in time. */
            rc = RC(hab);
            WinDestroyWindow(hwndObj);
            WinPostMsg(Start.hwndFrame, UM_THREADREADY, 0, 0);
            Msg("%s WinPostMsg RC(%X)", Start.pszName, rc);
        } else {
            while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
                DispatchStep(hab, &Start, &qmsg);
            WinDestroyWindow(hwndObj);
        }
        WinDestroyMsgQueue(hmq);
    }
    WinTerminate(hab);
    _endthread();
}

/* Waits, dispatching the main thread's messages, until the render thread
 * just started for hwndFrame reports its object window with UM_THREADREADY
 * to that frame; that window, or 0 when the thread could not make one.
 * Both sides' starters (srcCreateWindow, targCreateWindow) wait here. A
 * thread without a message queue leaves the report of its failure to
 * this wait.
 *
 * The wait is bounded: a thread whose answer was lost (it reports that
 * itself) is given up after RENDERTHREAD_WAIT ms, and a wait that cannot
 * be bounded is not begun; the answer of a thread given up, should it
 * still come, ends that thread (wpFrame). A WM_QUIT taken meanwhile ends
 * the wait at once and is posted again, so that the program still ends. */
HWND WaitForRenderThread(HWND hwndFrame)
{
    HWND hwndRender = 0;
    HAB hab;
    QMSG qmsg;
    USHORT usFailed = 0, usRC = 0;

    hab = WinQueryAnchorBlock(hwndFrame);
    if (!hab) {
        Msg("WaitForRenderThread WinQueryAnchorBlock RC(%X)", RC(hab));
        return 0;
    }
    if (!WinStartTimer(hab, hwndFrame, TID_RENDERTHREAD, RENDERTHREAD_WAIT)) {
        Msg("WaitForRenderThread WinStartTimer RC(%X)", RC(hab));
        return 0;
    }
    for (;;) {
        qmsg.msg = 0;
        if (!WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
            if (qmsg.msg == WM_QUIT)
                WinPostMsg(qmsg.hwnd, WM_QUIT, qmsg.mp1, qmsg.mp2);
            break;
        }
        if (qmsg.hwnd == hwndFrame && qmsg.msg == UM_THREADREADY) {
            hwndRender = HWNDFROMMP(qmsg.mp1);
            usFailed = SHORT1FROMMP(qmsg.mp2);
            usRC = SHORT2FROMMP(qmsg.mp2);
            break;
        }
        if (qmsg.hwnd == hwndFrame && qmsg.msg == WM_TIMER && SHORT1FROMMP(qmsg.mp1) == TID_RENDERTHREAD)
            break;
        WinDispatchMsg(hab, &qmsg);
    }
    /* A timer that goes on is stopped at its next tick (wpFrame). */
    if (!WinStopTimer(hab, hwndFrame, TID_RENDERTHREAD))
        Msg("WaitForRenderThread WinStopTimer RC(%X)", RC(hab));
    if (!hwndRender && usFailed == THREADFAIL_WININITIALIZE)
        /* The thread had no queue to say why it failed. */
        Msg("WinInitialize failed!");
    else if (!hwndRender && usFailed == THREADFAIL_WINCREATEMSGQUEUE)
        Msg("WinCreateMsgQueue RC(%X)", usRC);
    return hwndRender;
}

/* ---- A frame's instance data ---------------------------------------------- */

/* The INSTANCE of hwndFrame, from its window words. Words that cannot be
 * read are reported as "<pszCaller> cant get Inst data RC(%X)"; the
 * INSTANCE kept beside them is given then, so that an end of the
 * conversation is never lost with them: without it a frame would stay
 * busy for good. NULL only for a frame the program does not know. */
PINSTANCE QueryInstance(HWND hwndFrame, PCSZ pszCaller)
{
    PINSTANCE pi = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);

    if (pi)
        return pi;
    Msg("%s cant get Inst data RC(%X)", pszCaller, RC(WinQueryAnchorBlock(hwndFrame)));
    if (hwndFrame && hwndFrame == hwndDrag)
        return apInstance[0];
    if (hwndFrame && hwndFrame == hwndDrop)
        return apInstance[1];
    return NULL;
}

/* ---- Records -------------------------------------------------------------- */

void SetRecordInsert(PRECORDINSERT precins, BOOL fInvalidate)
{
    memset(precins, 0, sizeof *precins);
    precins->cb = sizeof *precins;
    precins->pRecordOrder = (PRECORDCORE)CMA_END;
    precins->pRecordParent = NULL;
    precins->fInvalidateRecord = fInvalidate;
    precins->zOrder = CMA_TOP;
    precins->cRecordsInsert = 1;
}

/* ---- The container windows ------------------------------------------------ */

/* Creates both frames ('Drag' first), loads the record icons, lists the
 * tables in the 'Drag' container and places the frames side by side in
 * the lower half of the screen. On failure no frame is left. */
static BOOL CreateWindows(HAB hab)
{
    BOOL fSuccess = TRUE;
    FRAMECDATA fcdata;
    LONG cxDesktop, cyDesktop = 0;

    fcdata.cb = sizeof fcdata;
    fcdata.flCreateFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST |
                           FCF_ICON | FCF_ACCELTABLE;
    fcdata.hmodResources = 0;

    hwndDrag = CreateWindow(hab, &fcdata, 1, "'Drag' Container", szDragCnrTitle);
    if (hwndDrag)
        hwndDrop = CreateWindow(hab, &fcdata, 2, "'Drop' Container", szDropCnrTitle);
    if (!hwndDrag || !hwndDrop)
        fSuccess = FALSE;

    hptrDragMe = WinLoadPointer(HWND_DESKTOP, 0, 1);
    hptrOpenMe = WinLoadPointer(HWND_DESKTOP, 0, 2);

    if (fSuccess)
        fSuccess = InsertRecords(WinWindowFromID(hwndDrag, FID_CLIENT));
    /* A folder or a database file dragged from the file manager onto
     * 'Drag' opens that folder, where the display shows other programs. */
    if (fSuccess)
        ShowWayForward(WinWindowFromID(hwndDrag, FID_CLIENT),
                       WinAcceptFileDrops(hwndDrag, FDK_FOLDER | FDK_FILE, DB_FILEPATTERN));

    if (fSuccess) {
        /* A screen size that cannot be had would make both frames 0 by 0:
         * there, but nowhere to be seen. */
        cxDesktop = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        if (cxDesktop)
            cyDesktop = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        if (!cxDesktop) {
            fSuccess = FALSE;
            Msg("WinQuerySysValue( SV_CXSCREEN ) RC(%X)", RC(hab));
        } else if (!cyDesktop) {
            fSuccess = FALSE;
            Msg("WinQuerySysValue( SV_CYSCREEN ) RC(%X)", RC(hab));
        } else if (!WinSetWindowPos(hwndDrag, HWND_TOP, 0, 0, cxDesktop / 2, cyDesktop / 2,
                                    SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE)) {
            fSuccess = FALSE;
            Msg("WinSetWindowPos( hwndDrag ) RC(%X)", RC(hab));
        } else if (!WinSetWindowPos(hwndDrop, HWND_TOP, cxDesktop / 2, 0, cxDesktop / 2, cyDesktop / 2,
                                    SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW)) {
            fSuccess = FALSE;
            Msg("WinSetWindowPos( hwndDrop ) RC(%X)", RC(hab));
        } else
            WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDrag, FID_CLIENT));
    }

    if (!fSuccess) {
        if (hwndDrag) {
            WinDestroyWindow(hwndDrag);
            hwndDrag = 0;
        }
        if (hwndDrop) {
            WinDestroyWindow(hwndDrop);
            hwndDrop = 0;
        }
    }
    return fSuccess;
}

/* Creates one container frame: a standard frame subclassed by wpFrame,
 * with a container as its client and an INSTANCE in its window words.
 * The error code of a failing step is taken before the frame is
 * destroyed, so that the report names that step's cause and not the
 * destruction's. */
static HWND CreateWindow(HAB hab, PFRAMECDATA pfcdata, ULONG idWindow, PCSZ pszWindow, PSZ pszCnrTitle)
{
    HWND hwndFrame, hwndCnr;
    PFNWP pfnwp;
    CNRINFO cnrInfo;
    PINSTANCE pInst;
    ULONG rc;

    pfcdata->idResources = (USHORT)idWindow;
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, NULL, WS_CLIPCHILDREN | FS_NOBYTEALIGN, 0, 0, 0, 0, 0, HWND_TOP,
                                idWindow, pfcdata, NULL);
    if (!hwndFrame) {
        Msg("WinCreateWindow(%s) RC(%X)", pszWindow, RC(hab));
        return 0;
    }

    /* The one saved procedure serves both frames: a failed subclassing of
     * the second must not wipe it out under the first. */
    pfnwp = WinSubclassWindow(hwndFrame, wpFrame);
    if (pfnwp)
        pfnwpFrame = pfnwp;
    else {
        rc = RC(hab);
        WinDestroyWindow(hwndFrame);
        Msg("WinSubclassWindow(%s) RC(%X)", pszWindow, rc);
        return 0;
    }

    hwndCnr = WinCreateWindow(hwndFrame, WC_CONTAINER, NULL,
                              WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION | CCS_EXTENDSEL, 0, 0, 0, 0, hwndFrame,
                              HWND_TOP, FID_CLIENT, NULL, NULL);
    if (!hwndCnr) {
        rc = RC(hab);
        WinDestroyWindow(hwndFrame);
        Msg("WinCreateWindow(hwndCnr,%s) RC(%X)", pszWindow, rc);
        return 0;
    }
    /* A frame without its title could not be told from the other. */
    if (!WinSetWindowText(hwndFrame, pszWindow)) {
        rc = RC(hab);
        WinDestroyWindow(hwndFrame);
        Msg("WinSetWindowText(%s) RC(%X)", pszWindow, rc);
        return 0;
    }
    /* F3, the frame's accelerator for Close, shown beside Close. */
    WinSendDlgItemMsg(hwndFrame, FID_SYSMENU, MM_SETITEMTEXT, MPFROMSHORT(SC_CLOSE), MPFROMP("Close\tF3"));

    memset(&cnrInfo, 0, sizeof cnrInfo);
    cnrInfo.cb = sizeof cnrInfo;
    cnrInfo.pszCnrTitle = pszCnrTitle;
    cnrInfo.flWindowAttr = CV_ICON | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLEREADONLY;
    if (!WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&cnrInfo), MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR))) {
        rc = RC(hab);
        WinDestroyWindow(hwndFrame);
        Msg("CM_SETCNRINFO(%s) RC(%X)", pszWindow, rc);
        return 0;
    }

    pInst = (PINSTANCE)malloc(sizeof(INSTANCE));
    if (!pInst) {
        WinDestroyWindow(hwndFrame);
        Msg("Out of memory in CreateWindow!");
        return 0;
    }
    new (pInst) INSTANCE{}; /* all fields zero */
    if (!WinSetWindowPtr(hwndFrame, QWL_USER, pInst)) {
        rc = RC(hab);
        pInst->~INSTANCE();
        free(pInst);
        WinDestroyWindow(hwndFrame);
        Msg("WinSetWindowPtr(%s) RC(%X)", pszWindow, rc);
        return 0;
    }
    if (idWindow >= 1 && idWindow <= 2)
        apInstance[idWindow - 1] = pInst;
    return hwndFrame;
}

/* Fills the 'Drag' container with one record per table of the database,
 * in the order of the enumeration. A full name longer than a record holds
 * is cut to its first CCHTABLENAME - 1 characters. */
static BOOL InsertRecords(HWND hwndCnr)
{
    HENUMTABLES henum;
    BOOL fSuccess = TRUE;
    RECORDINSERT recins;
    CHAR szTableName[CCHPATH];
    PCNRREC pCnrRec;

    henum = dbBeginEnumTables();

    SetRecordInsert(&recins, FALSE);

    if (!henum)
        return TRUE;

    while (fSuccess) {
        if (!dbGetNextTable(henum, szTableName, sizeof szTableName))
            break;
        pCnrRec = (PCNRREC)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(CNRREC) - sizeof(MINIRECORDCORE)),
                                      MPFROMSHORT(1));
        if (!pCnrRec) {
            Msg("InsertRecords CM_ALLOCRECORD RC(%X)", RC(WinQueryAnchorBlock(hwndCnr)));
            fSuccess = FALSE;
            break;
        }
        snprintf(pCnrRec->szTableName, sizeof pCnrRec->szTableName, "%s", szTableName);
        pCnrRec->flAttr = ATTR_DRAGGABLE;
        pCnrRec->mrc.pszIcon = pCnrRec->szTableName;
        pCnrRec->mrc.hptrIcon = hptrDragMe;
        if (!WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(pCnrRec), MPFROMP(&recins))) {
            Msg("InsertRecords CM_INSERTRECORD RC(%X)", RC(WinQueryAnchorBlock(hwndCnr)));
            fSuccess = FALSE;
        }
    }

    dbEndEnumTables(henum);
    if (!WinSendMsg(hwndCnr, CM_INVALIDATERECORD, NULL, MPFROM2SHORT(0, 0)))
        Msg("InsertRecords CM_INVALIDATERECORD RC(%X)", RC(WinQueryAnchorBlock(hwndCnr)));
    return fSuccess;
}

/* An empty 'Drag' container says where its records would be which folder
 * was searched and how to open another (dragging one onto it where the
 * display lets fFileDrops), with the folder of the installed examples
 * where there is one. The title stays as it is. */
static void ShowWayForward(HWND hwndCnr, BOOL fFileDrops)
{
    CHAR szText[CCHMSG], szExamples[CCHPATH * 4];
    int cch;

    if (WinSendMsg(hwndCnr, CM_QUERYRECORD, NULL, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER)))
        return;
    cch = snprintf(szText, sizeof szText,
                   "No tables here: no database file dbase_?.db in\n%s\n\n"
                   "To open another folder, start vesprina FOLDER%s",
                   szCurrentPath, fFileDrops ? "\nor drag it here from the file manager" : "");
    if (cch > 0 && (size_t)cch < sizeof szText && QueryExamplesPath(szExamples, sizeof szExamples))
        snprintf(szText + cch, sizeof szText - cch, "\n\nExample databases, to copy into a folder of yours:\n%s",
                 szExamples);
    if (!WinSendMsg(hwndCnr, CM_SETEMPTYTEXT, MPFROMP(szText), 0))
        Msg("ShowWayForward CM_SETEMPTYTEXT RC(%X)", RC(WinQueryAnchorBlock(hwndCnr)));
}

/* ---- The container frame window procedure --------------------------------- */

/* Routes the drag messages and the container's notifications of both
 * frames, turns F3 into a close request and decides what a close request
 * does; everything else goes to the standard frame procedure. */
static MRESULT wpFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PINSTANCE pInst;
    PCNRREC pCnrRec;
    USHORT usId;

    if (msg >= WM_DRAGFIRST && msg <= WM_DRAGLAST)
        return dragMessage(hwnd, msg, mp1);

    switch (msg) {
    case UM_THREADREADY:
        /* The answer of a render thread whose starter gave up waiting:
         * nothing uses it, so it ends. */
        if (mp1)
            WinPostMsg(HWNDFROMMP(mp1), WM_QUIT, 0, 0);
        return 0;

    case WM_TIMER:
        /* A starter's bound that could not be stopped after its wait: it
         * would end the frame's next wait at once. */
        if (SHORT1FROMMP(mp1) == TID_RENDERTHREAD) {
            WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_RENDERTHREAD);
            return 0;
        }
        break;

    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            UserWantsToClose(hwnd);
            return 0;
        }
        break;

    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == 100) {
            if (!WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)))
                Msg("wpFrame WinPostMsg RC(%X)", RC(WinQueryAnchorBlock(hwnd)));
            return 0;
        }
        break;

    case WM_DESTROY:
        pInst = (PINSTANCE)WinQueryWindowPtr(hwnd, QWL_USER);
        usId = WinQueryWindowUShort(hwnd, QWS_ID);
        if (usId >= 1 && usId <= 2) {
            if (!pInst)
                pInst = apInstance[usId - 1];
            apInstance[usId - 1] = NULL;
        }
        if (pInst) {
            if (pInst->hwndRender)
                WinDestroyWindow(pInst->hwndRender);
            pInst->~INSTANCE();
            free(pInst);
        }
        CloseViewers(WinWindowFromID(hwnd, FID_CLIENT));
        WinSendDlgItemMsg(hwnd, FID_CLIENT, CM_REMOVERECORD, NULL, MPFROM2SHORT(0, CMA_FREE));
        break;

    case WM_FILEDROPPED:
        StartOnFolder(LONGFROMMP(mp1));
        return 0;

    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) != FID_CLIENT)
            break;
        switch (SHORT2FROMMP(mp1)) {
        case CN_ENTER:
            pCnrRec = (PCNRREC)((PNOTIFYRECORDENTER)mp2)->pRecord;
            if (pCnrRec && (pCnrRec->flAttr & ATTR_OPENABLE))
                DisplayTable(WinWindowFromID(hwnd, FID_CLIENT), pCnrRec);
            return 0;
        case CN_INITDRAG:
            pCnrRec = (PCNRREC)((PCNRDRAGINIT)mp2)->pRecord;
            if (pCnrRec && (pCnrRec->flAttr & ATTR_DRAGGABLE))
                dragInit(hwnd, (PCNRDRAGINIT)mp2);
            return 0;
        case CN_DRAGOVER:
            return dragOver(hwnd, (PCNRDRAGINFO)mp2);
        case CN_DROP:
            dragDrop(hwnd, (PCNRDRAGINFO)mp2);
            return 0;
        }
        break;
    }
    return pfnwpFrame(hwnd, msg, mp1, mp2);
}

/* A folder or database file dropped from another program: the program
 * starts anew on it, a process of its own as "vesprina PATH" is, with the
 * signals this thread blocks unblocked and at their defaults. A thread
 * waits for it, so that it leaves no zombie behind. */
static void StartOnFolder(HSTR hstrPath)
{
    CHAR szExe[CCHPATH * 4];
    PSZ pszPath;
    ULONG cch;
    ssize_t cchExe;
    posix_spawnattr_t attr;
    sigset_t sigsNone, sigsDefault;
    char *apszArgs[4];
    char szName[] = "vesprina", szEnd[] = "--";
    pid_t pid;
    int rc;

    cch = DrgQueryStrNameLen(hstrPath);
    pszPath = cch ? (PSZ)malloc(cch + 1) : NULL;
    if (!pszPath) {
        DrgDeleteStrHandle(hstrPath);
        Msg(cch ? "Out of memory in StartOnFolder!" : "StartOnFolder DrgQueryStrNameLen RC(%X)", RC(0));
        return;
    }
    DrgQueryStrName(hstrPath, cch + 1, pszPath);
    DrgDeleteStrHandle(hstrPath);

    cchExe = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
    if (cchExe <= 0 || (size_t)cchExe >= sizeof szExe - 1) {
        Msg("StartOnFolder readlink RC(%u)", errno);
        free(pszPath);
        return;
    }
    szExe[cchExe] = '\0';
    apszArgs[0] = szName;
    apszArgs[1] = szEnd;
    apszArgs[2] = pszPath;
    apszArgs[3] = NULL;

    sigemptyset(&sigsNone);
    sigemptyset(&sigsDefault);
    sigaddset(&sigsDefault, SIGTERM);
    sigaddset(&sigsDefault, SIGINT);
    sigaddset(&sigsDefault, SIGHUP);
    sigaddset(&sigsDefault, SIGPIPE);
    rc = posix_spawnattr_init(&attr);
    if (rc == 0) {
        posix_spawnattr_setsigmask(&attr, &sigsNone);
        posix_spawnattr_setsigdefault(&attr, &sigsDefault);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        rc = posix_spawn(&pid, szExe, NULL, &attr, apszArgs, environ);
        posix_spawnattr_destroy(&attr);
    }
    free(pszPath);
    if (rc != 0) {
        Msg("StartOnFolder posix_spawn RC(%u)", rc);
        return;
    }
    try {
        std::thread([pid] {
            waitpid(pid, NULL, 0);
        }).detach();
    } catch (...) {
        /* Without the thread the ended program stays a zombie until this one ends. */
    }
}

/* A close request: refused while the frame takes part in a drag or a
 * rendering conversation; otherwise the frame goes and the other one
 * becomes active, or, for the last frame, the program ends. */
static void UserWantsToClose(HWND hwndFrame)
{
    PINSTANCE pInst = (PINSTANCE)WinQueryWindowPtr(hwndFrame, QWL_USER);

    if (pInst && pInst->pSavedDragInfo)
        return;
    /* A frame that stays is still the program's: the user may try again. */
    if (hwndFrame == hwndDrag && hwndDrop) {
        if (!WinDestroyWindow(hwndDrag)) {
            Msg("UserWantsToClose WinDestroyWindow RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            return;
        }
        hwndDrag = 0;
        WinSetActiveWindow(HWND_DESKTOP, hwndDrop);
    } else if (hwndFrame == hwndDrop && hwndDrag) {
        if (!WinDestroyWindow(hwndDrop)) {
            Msg("UserWantsToClose WinDestroyWindow RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            return;
        }
        hwndDrop = 0;
        WinSetActiveWindow(HWND_DESKTOP, hwndDrag);
    } else if (!WinPostMsg(hwndFrame, WM_QUIT, 0, 0))
        Msg("UserWantsToClose WinPostMsg RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
}

/* ---- The table viewer ------------------------------------------------------ */

/* The data of one viewer, at QWL_USER of its frame. It does not own the
 * record: the record belongs to the 'Drop' container, which closes the
 * record's viewer before it frees the record (CloseViewers). */
typedef struct _LBFRAMEDATA {
    HWND hwndCnr;    /* the container that holds the record */
    PCNRREC pCnrRec; /* the record whose file is shown */
} LBFRAMEDATA, *PLBFRAMEDATA;

static PFNWP pfnwpLBFrame;   /* the standard frame procedure wpLBFrame replaced */
static PFNWP pfnwpFindField; /* the entry field procedure wpFindField replaced */

#define ID_VIEWER 3     /* a viewer's resources: its accelerator table */
#define IDM_FIND 101    /* Ctrl+F in a viewer: the find field */
#define ID_FINDFIELD 10 /* a viewer's find field, below its list */
#define CYFINDFIELD 22  /* the find field's height */

#define CXVIEWER 400 /* a viewer's size while it is built */
#define CYVIEWER 200
#define CXVIEWERMIN 200 /* the narrowest viewer: room for its title and buttons */
#define CROWSVIEWER 25  /* the most rows a viewer opens with */

/* Where the last viewer opened (its top-left corner), so that the next one
 * cascades from it; fLastViewer is FALSE before the first. */
static BOOL fLastViewer;
static LONG xLastViewer, yTopLastViewer;

/* Opens a viewer for a rendered table: a frame sized to the first rows of
 * the file by SizeViewer and placed by PlaceViewer, titled with the
 * table's name, whose list box shows the rendered file one
 * piece of at most CCHPATH - 1 characters per item. A record that has a
 * viewer already gets that one activated. A viewer that cannot be built is
 * not reported, but for its data that cannot be stored, which is reported
 * as a frame's is; either way the record stays as it was, so opening it
 * again tries anew. */
void DisplayTable(HWND hwndCnr, PCNRREC pCnrRec)
{
    FRAMECDATA fcdata;
    HWND hwndFrame, hwndLB;
    PFNWP pfnwp;
    PLBFRAMEDATA plbfd;
    FILE *fp;
    CHAR szLine[CCHPATH];
    size_t cch;
    ULONG rc;
    LONG x, y, cx, cy, cItems, cColumns, cColumnsItem;

    if (pCnrRec->hwndDisplay) {
        WinSetActiveWindow(HWND_DESKTOP, pCnrRec->hwndDisplay);
        return;
    }

    fcdata.cb = sizeof fcdata;
    fcdata.flCreateFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_ACCELTABLE;
    fcdata.hmodResources = 0;
    fcdata.idResources = ID_VIEWER;
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, NULL, WS_CLIPCHILDREN, 0, 0, CXVIEWER, CYVIEWER, 0, HWND_TOP, 1,
                                &fcdata, NULL);
    if (!hwndFrame)
        return;

    /* Tables align their columns with blanks: a fixed-pitch face keeps
     * them aligned. */
    hwndLB = WinCreateWindow(hwndFrame, WC_LISTBOX, NULL, WS_VISIBLE | LS_NOADJUSTPOS | LS_HORZSCROLL | LS_FIXEDPITCH,
                             0, 0, 0, 0, hwndFrame, HWND_TOP, FID_CLIENT, NULL, NULL);
    if (!hwndLB) {
        WinDestroyWindow(hwndFrame);
        return;
    }

    /* The one saved procedure serves every viewer: a failed subclassing
     * must not wipe it out under the viewers already open. */
    pfnwp = WinSubclassWindow(hwndFrame, wpLBFrame);
    if (!pfnwp) {
        WinDestroyWindow(hwndFrame);
        return;
    }
    pfnwpLBFrame = pfnwp;

    plbfd = (PLBFRAMEDATA)malloc(sizeof(LBFRAMEDATA));
    if (!plbfd) {
        WinDestroyWindow(hwndFrame);
        return;
    }
    plbfd->hwndCnr = hwndCnr;
    plbfd->pCnrRec = pCnrRec;
    /* Without its data the viewer could not undo the record's emphasis
     * when it closes: it goes before the record is marked. */
    if (!WinSetWindowPtr(hwndFrame, QWL_USER, plbfd)) {
        rc = RC(WinQueryAnchorBlock(hwndFrame));
        free(plbfd);
        WinDestroyWindow(hwndFrame);
        Msg("WinSetWindowPtr(%s) RC(%X)", pCnrRec->szTableName, rc);
        return;
    }

    WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);
    WinSetWindowText(hwndFrame, pCnrRec->szTableName);

    /* The user can put anything at the file's name meanwhile: a FIFO
     * would hold the main thread, and with it every window, for ever. */
    cItems = 0;
    cColumns = 0;
    fp = dbOpenForReading(pCnrRec->szRenderedFileName);
    if (fp) {
        /* A line longer than the buffer comes in several pieces; only the
         * piece with the line's end loses its newline. */
        while (fgets(szLine, sizeof szLine, fp)) {
            cch = strlen(szLine);
            if (cch > 0 && szLine[cch - 1] == '\n')
                szLine[cch - 1] = '\0';
            WinSendMsg(hwndLB, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(szLine));
            /* The viewer opens as wide as the longest of the rows it shows. */
            if (cItems < CROWSVIEWER) {
                cColumnsItem = ColumnsOf(szLine);
                if (cColumnsItem > cColumns)
                    cColumns = cColumnsItem;
            }
            cItems++;
        }
        fclose(fp);
    } else {
        WinSendMsg(hwndLB, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("Could not open file!"));
        cItems = 1;
        cColumns = ColumnsOf("Could not open file!");
    }

    SizeViewer(hwndLB, cColumns, cItems, &cx, &cy);
    PlaceViewer(cx, cy, &x, &y);

    pCnrRec->hwndDisplay = hwndFrame;
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pCnrRec), MPFROM2SHORT(TRUE, CRA_INUSE));
    WinSetWindowPos(hwndFrame, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
}

/* The viewer's frame procedure: a close command destroys the viewer, and
 * its destruction takes the in-use emphasis off its record and frees the
 * viewer's data. Every other system command (minimize, maximize, restore,
 * move, size) goes on to the standard frame, as on the container frames.
 * Ctrl+F opens the find field below the list, which takes its place from
 * the list's each time the frame lays out its client. */
static MRESULT wpLBFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PLBFRAMEDATA plbfd;
    MRESULT mr;

    switch (msg) {
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDM_FIND) {
            OpenFindField(hwnd);
            return 0;
        }
        break;

    case WM_SIZE:
    case WM_UPDATEFRAME:
        mr = pfnwpLBFrame(hwnd, msg, mp1, mp2);
        PlaceFindField(hwnd);
        return mr;

    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            WinDestroyWindow(hwnd);
            return 0;
        }
        break;

    case WM_DESTROY:
        plbfd = (PLBFRAMEDATA)WinQueryWindowPtr(hwnd, QWL_USER);
        if (plbfd) {
            WinSendMsg(plbfd->hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(plbfd->pCnrRec), MPFROM2SHORT(FALSE, CRA_INUSE));
            plbfd->pCnrRec->hwndDisplay = 0;
            WinSetWindowPtr(hwnd, QWL_USER, NULL);
            free(plbfd);
        }
        break;
    }
    return pfnwpLBFrame(hwnd, msg, mp1, mp2);
}

/* Where a new viewer of cx by cy goes (its lower-left corner): a title
 * bar's height down and right of the last one. The first goes above the
 * 'Drop' window, its left edge on that window's, at the top of the screen,
 * so that the cascade comes down towards 'Drop' and leaves its records
 * free for the next double-click. One that would reach off the screen starts the cascade
 * again, and is kept on the screen. */
static void PlaceViewer(LONG cx, LONG cy, PLONG px, PLONG py)
{
    SWP swp;
    LONG cxScreen, cyScreen, cyTitle, x, yTop;

    cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    cyTitle = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    if (fLastViewer) {
        x = xLastViewer + cyTitle;
        yTop = yTopLastViewer - cyTitle;
    }
    if (!fLastViewer || x + cx > cxScreen || yTop - cy < 0) {
        if (hwndDrop && WinQueryWindowPos(hwndDrop, &swp))
            x = swp.x;
        else
            x = cxScreen / 2;
        yTop = cyScreen;
    }
    if (x + cx > cxScreen)
        x = cxScreen - cx;
    if (x < 0)
        x = 0;
    if (yTop > cyScreen)
        yTop = cyScreen;
    if (yTop - cy < 0)
        yTop = cy;
    fLastViewer = TRUE;
    xLastViewer = x;
    yTopLastViewer = yTop;
    *px = x;
    *py = yTop - cy;
}

/* Shows the viewer's find field, made the first time, with its text
 * selected, so that typing replaces it, and gives it the keys. A field
 * that cannot be made is reported; the viewer stays as it is. */
static void OpenFindField(HWND hwndFrame)
{
    HWND hwndField;
    PFNWP pfnwp;

    hwndField = WinWindowFromID(hwndFrame, ID_FINDFIELD);
    if (!hwndField) {
        hwndField = WinCreateWindow(hwndFrame, WC_ENTRYFIELD, NULL, ES_MARGIN | ES_AUTOSCROLL, 0, 0, 0, 0, hwndFrame,
                                    HWND_TOP, ID_FINDFIELD, NULL, NULL);
        if (!hwndField) {
            Msg("OpenFindField WinCreateWindow RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            return;
        }
        pfnwp = WinSubclassWindow(hwndField, wpFindField);
        if (!pfnwp) {
            Msg("OpenFindField WinSubclassWindow RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
            WinDestroyWindow(hwndField);
            return;
        }
        pfnwpFindField = pfnwp;
        WinSendMsg(hwndField, EM_SETTEXTLIMIT, MPFROMSHORT(CCHPATH - 1), 0);
    }
    WinShowWindow(hwndField, TRUE);
    WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);
    WinSendMsg(hwndField, EM_SETSEL, MPFROM2SHORT(0, CCHPATH), 0);
    WinSetFocus(HWND_DESKTOP, hwndField);
}

/* Hides the find field, keeping its text for the next Ctrl+F; the list
 * takes its place again and gets the keys back. */
static void CloseFindField(HWND hwndFrame)
{
    HWND hwndField = WinWindowFromID(hwndFrame, ID_FINDFIELD);

    if (hwndField)
        WinShowWindow(hwndField, FALSE);
    WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndFrame, FID_CLIENT));
}

/* Puts the shown find field along the bottom of the list, which gives up
 * that much of its height, after the frame has laid out its client. */
static void PlaceFindField(HWND hwndFrame)
{
    HWND hwndField, hwndLB;
    SWP swp;
    LONG cyField;

    hwndField = WinWindowFromID(hwndFrame, ID_FINDFIELD);
    hwndLB = WinWindowFromID(hwndFrame, FID_CLIENT);
    if (!hwndField || !hwndLB || !WinIsWindowVisible(hwndField) || !WinQueryWindowPos(hwndLB, &swp))
        return;
    cyField = swp.cy < CYFINDFIELD ? swp.cy : CYFINDFIELD;
    WinSetWindowPos(hwndField, HWND_TOP, swp.x, swp.y, swp.cx, cyField, SWP_MOVE | SWP_SIZE | SWP_ZORDER);
    WinSetWindowPos(hwndLB, NULLHANDLE, swp.x, swp.y + cyField, swp.cx, swp.cy - cyField, SWP_MOVE | SWP_SIZE);
}

/* The find field's keys: Enter and F3 find the next row, with Shift the
 * one before; Escape closes the field. Everything else edits the text. */
static MRESULT wpFindField(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    USHORT fs;

    if (msg == WM_CHAR) {
        fs = SHORT1FROMMP(mp1);
        if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && !(fs & (KC_CTRL | KC_ALT))) {
            switch (SHORT2FROMMP(mp2)) {
            case VK_NEWLINE:
            case VK_ENTER:
            case VK_F3:
                FindInViewer(WinQueryWindow(hwnd, QW_PARENT), (fs & KC_SHIFT) != 0);
                return (MRESULT)TRUE;
            case VK_ESC:
                CloseFindField(WinQueryWindow(hwnd, QW_PARENT));
                return (MRESULT)TRUE;
            }
        }
    }
    return pfnwpFindField(hwnd, msg, mp1, mp2);
}

/* Selects the next row (fBackward: the one before) after the selected one
 * that holds the find field's text, whatever the case, and scrolls it into
 * view. The search goes round the end of the table; going round, and
 * finding nothing, sound the alarm. An empty text finds nothing. */
static void FindInViewer(HWND hwndFrame, BOOL fBackward)
{
    HWND hwndLB;
    CHAR szFind[CCHPATH];
    LONG iFrom, iFound;
    BOOL fRound;

    hwndLB = WinWindowFromID(hwndFrame, FID_CLIENT);
    if (!WinQueryWindowText(WinWindowFromID(hwndFrame, ID_FINDFIELD), sizeof szFind, szFind) || !szFind[0]) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    iFrom = (LONG)LONGFROMMR(WinSendMsg(hwndLB, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
    iFound = (LONG)LONGFROMMR(WinSendMsg(
        hwndLB, LM_SEARCHSTRING, MPFROM2SHORT(LSS_SUBSTRING | LSS_SELECT | (fBackward ? LSS_BACKWARD : 0), LIT_CURSOR),
        MPFROMP(szFind)));
    if (iFound == LIT_NONE) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    if (iFound < 0) {
        Msg("FindInViewer LM_SEARCHSTRING RC(%X)", RC(WinQueryAnchorBlock(hwndFrame)));
        return;
    }
    fRound = iFrom >= 0 && (fBackward ? iFound >= iFrom : iFound <= iFrom);
    if (fRound)
        WinAlarm(HWND_DESKTOP, WA_NOTE);
}

/* How many columns of the viewer's fixed-pitch face a piece takes: one
 * per character (a byte that does not continue a UTF-8 sequence starts
 * one), a tab to the next multiple of eight. */
static LONG ColumnsOf(PCSZ psz)
{
    LONG cColumns = 0;

    for (; *psz; psz++) {
        if (*psz == '\t')
            cColumns = (cColumns / 8 + 1) * 8;
        else if (((UCHAR)*psz & 0xC0) != 0x80)
            cColumns++;
    }
    return cColumns;
}

/* The size of a viewer whose list shows cItems rows, the widest of its
 * first screenful cColumns wide: as many rows as it has, up to
 * CROWSVIEWER, each whole, and as wide as that widest row (one character
 * more, for the blank the list leaves before each row), with a vertical
 * scroll bar when there are more rows; never narrower than CXVIEWERMIN,
 * nor larger than the screen, where a row that does not fit brings a
 * horizontal scroll bar. Until the list box tells its face, 400 by 200. */
static void SizeViewer(HWND hwndLB, LONG cColumns, LONG cItems, PLONG pcx, PLONG pcy)
{
    LONG cxChar, cyItem, cRows, cx, cy, cxScreen, cyScreen;

    cxChar = (LONG)LONGFROMMR(WinSendMsg(hwndLB, LM_QUERYCHARWIDTH, 0, 0));
    cyItem = (LONG)LONGFROMMR(WinSendMsg(hwndLB, LM_QUERYITEMHEIGHT, 0, 0));
    if (cxChar <= 0 || cyItem <= 0) {
        *pcx = CXVIEWER;
        *pcy = CYVIEWER;
        return;
    }
    cRows = cItems < 1 ? 1 : cItems < CROWSVIEWER ? cItems : CROWSVIEWER;
    cx = (cColumns + 1) * cxChar + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER) +
         2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    if (cItems > cRows)
        cx += WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
    cy = cRows * cyItem + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER) +
         2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    if (cx < CXVIEWERMIN)
        cx = CXVIEWERMIN;
    if (cx > cxScreen) {
        cx = cxScreen;
        cy += WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
    }
    if (cy > cyScreen)
        cy = cyScreen;
    *pcx = cx;
    *pcy = cy;
}

/* Closes the viewers of the records of a container whose frame is going,
 * before the records are freed: no viewer may outlive its record. */
static void CloseViewers(HWND hwndCnr)
{
    PCNRREC pCnrRec;

    if (!hwndCnr)
        return;
    pCnrRec = (PCNRREC)WinSendMsg(hwndCnr, CM_QUERYRECORD, NULL, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER));
    while (pCnrRec && pCnrRec != (PCNRREC)-1) {
        if (pCnrRec->hwndDisplay)
            WinDestroyWindow(pCnrRec->hwndDisplay);
        pCnrRec = (PCNRREC)WinSendMsg(hwndCnr, CM_QUERYRECORD, MPFROMP(pCnrRec), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER));
    }
}
