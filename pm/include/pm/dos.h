/* Control-program services on POSIX: current directory, directory search,
 * file deletion, path information, the process-wide critical section,
 * beeps, and the runtime library's thread start and integer formatting.
 *
 * These calls return an APIRET (0 for success, an error number otherwise)
 * and do not touch the window services' last error.
 *
 * On this platform there are no drive letters: the file system is one
 * drive, number 3 ('C'), whose root is '/'. DosQueryCurrentDir gives the
 * absolute working directory without its leading '/', so that '/' followed
 * by it, and a closing '/', is the start-up directory. Names are
 * case-sensitive and searches return them in byte order.
 */
#ifndef PM_DOS_H
#define PM_DOS_H

#include "pm/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers. */
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DRIVE 15
#define ERROR_NO_MORE_FILES 18
#define ERROR_SHARING_VIOLATION 32
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_INVALID_LEVEL 124
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_CRITSEC_UNDERFLOW 310
#define ERROR_INVALID_FREQUENCY 395

/* Drive and directory. DosQueryCurrentDir accepts drive 0 (current) or 3;
 * when *pcbBuf is too small it returns ERROR_BUFFER_OVERFLOW and sets
 * *pcbBuf to the size needed, terminator included. */
APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);

/* File attributes. */
#define FILE_NORMAL 0x0000
#define FILE_READONLY 0x0001
#define FILE_HIDDEN 0x0002
#define FILE_SYSTEM 0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED 0x0020

#define HDIR_SYSTEM ((HDIR)1)
#define HDIR_CREATE ((HDIR)0xFFFFFFFFUL)

#define FIL_STANDARD 1

#define CCHMAXPATH 260
#define CCHMAXPATHCOMP 256

typedef struct _FDATE {
    USHORT day : 5;
    USHORT month : 4;
    USHORT year : 7; /* years since 1980 */
} FDATE, *PFDATE;

typedef struct _FTIME {
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
} FTIME, *PFTIME;

#pragma pack(push, 2)
typedef struct _FILEFINDBUF3 {
    ULONG oNextEntryOffset; /* offset of the next entry, 0 for the last */
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;      /* size, capped at 0xFFFFFFFF */
    ULONG cbFileAlloc; /* allocated size, capped likewise */
    ULONG attrFile;
    UCHAR cchName; /* length of achName without the terminator */
    CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

typedef struct _FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;
#pragma pack(pop)

/* Directory search. The wildcards are '?' (any one character) and '*'
 * (any run of characters, also none); the pattern may carry a directory
 * part. FILE_NORMAL finds regular files; FILE_DIRECTORY adds directories.
 * FIFOs, sockets and devices are never found. Names beginning with '.' are
 * hidden, found only with FILE_HIDDEN; "." and ".." never.
 *
 * The matches are taken at DosFindFirst and returned in byte order.
 * *phdir HDIR_SYSTEM uses the one system handle, ending any search on it;
 * HDIR_CREATE makes a new handle and writes it back; an open handle is
 * restarted. A DosFindFirst that fails leaves no search open on the
 * handle. *pcFileNames gives the most entries wanted and receives the
 * number written; entries are chained by oNextEntryOffset on 4-byte
 * boundaries. The handle stays open after ERROR_NO_MORE_FILES until
 * DosFindClose. */
APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf, PULONG pcFileNames,
                    ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
APIRET DosFindClose(HDIR hDir);

/* Files. */
APIRET DosDelete(PCSZ pszFile);
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);

/* The process-wide critical section: while a thread holds it, no other
 * thread can enter it. It nests; each Enter needs its Exit. Unlike the
 * original, it does not suspend threads that do not ask for it. */
APIRET DosEnterCritSec(void);
APIRET DosExitCritSec(void);

/* A tone of the given frequency (Hz) and duration (ms): rings the
 * display's bell where there is one, and is counted. Returns at once. */
APIRET DosBeep(ULONG frequency, ULONG duration);

/* ---- Runtime library ------------------------------------------------ */

/* Starts start(arglist) on a new thread with a stack of at least stacksize
 * bytes (the layer adds room for its own needs) and returns a positive
 * thread id, or -1 on failure. pstack is ignored: the layer allocates the
 * stack. The thread ends when start returns or calls _endthread. */
int _beginthread(void (*start)(void *), void *pstack, unsigned stacksize, void *arglist);
void _endthread(void);

/* Writes value in the given radix (2 to 36) into buffer and returns it. */
char *_itoa(int value, char *buffer, int radix);

#ifdef __cplusplus
}
#endif

#endif
