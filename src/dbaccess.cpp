/* dbaccess.cpp - the table database.
 *
 * Lists the tables of every database file dbase_?.db of the current
 * directory under their full names (dbase_1:Customers), and writes the
 * rows of one table, named by its full name, into a file.
 *
 * Both read the files by the same rules: text lines in pieces of at most
 * CCHPATH - 1 characters, a piece that contains TABLEKEY=> is a key line,
 * the key whose name contains end_of_database closes the file. Every byte
 * of a piece counts: a zero byte is a character like any other, and rows
 * are written by their length, so a rendered table holds its rows byte for
 * byte.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <dirent.h>
#include <string.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>

#include "vesprina.h"

#define CCHTABLEKEY (sizeof(DB_TABLEKEY) - 1)

/* The longest full name dbRenderToFile serves: its work buffer holds the
 * database file's name with ".db" and the table's name, each with its
 * terminator. */
#define CCHMAXFULLNAME (CCHPATH - 6)

/* ---- Opening files -------------------------------------------------------- */

/* Opens a file for reading as a text stream, like fopen with mode "r",
 * but only a regular file: the user may put a FIFO, a device or a
 * directory at the name of a database or rendered file at any moment. The
 * open does not wait (a FIFO without a writer would block the thread for
 * ever), and whatever it opened that is not a regular file counts as a
 * file that cannot be opened: NULL with errno set, EISDIR for a directory
 * and EINVAL for anything else that is not a regular file. */
FILE *dbOpenForReading(PCSZ pszName)
{
    struct stat st;
    FILE *stream;
    int fd, err;

    fd = open(pszName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else
        err = 0;
    if (err) {
        close(fd);
        errno = err;
        return NULL;
    }
    /* Reads of a regular file never wait; the flag goes all the same, so
     * the stream is an ordinary one. */
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(stream = fdopen(fd, "r"))) {
        err = errno;
        close(fd);
        errno = err;
        return NULL;
    }
    return stream;
}

/* ---- The temporary files this run made ------------------------------------ */

/* What identifies one file: its device and inode number, and, where the
 * file system gives them, its birth time and its inode's generation. A
 * name that holds another file does not match, also not one made at once
 * on the inode number a deleted file of ours had (ext4 hands it out again
 * and its clock may not have moved on): the generation tells them apart.
 * Kept in the manifest as it stands. */
typedef struct _FILEID {
    uint32_t fMade;  /* the slot holds a file of this run */
    uint32_t fBirth; /* secBirth and nsecBirth are known */
    uint64_t dev;
    uint64_t ino;
    int64_t secBirth;
    uint32_t nsecBirth;
    uint32_t fGeneration; /* ulGeneration is known */
    uint32_t ulGeneration;
    uint32_t ulPad;
} FILEID, *PFILEID;

/* The manifest: a header, then the identity of TEMP.n at slot n + 1;
 * a slot of zeros is no file. */
#define MANIFEST_PREFIX ".vesprina-run-"
static const CHAR achManifestMagic[sizeof(FILEID)] = "vesprina temporary files 1";

static std::mutex mutexTemp;       /* guards everything below */
static int hdirStart = -1;         /* the start-up directory, O_PATH */
static CHAR szTempPrefix[CCHPATH]; /* the target's path of it, kept after the end */
static size_t cchTempPrefix;       /* 0 before the first begin */
static BOOL fTempBegun;
static int hManifest = -1; /* locked while the run lives */
static CHAR szManifest[64];
static FILEID idManifest;
static mode_t modeComplete = 0644; /* 0666 less the umask */
static FILEID aTempFile[CTEMPFILES];
static int aerrTempFile[CTEMPFILES]; /* why a name could not be made, or 0 */
static BOOL afTempTaken[CTEMPFILES]; /* the search for a free name passes it */
static int iTempFree;                /* every name below it is taken */

/* The identity of the open file fd; its type into *pmode and its size
 * into *pcb when asked for. FALSE with errno set. */
static BOOL dbIdentify(int fd, PFILEID pid, mode_t *pmode, off_t *pcb)
{
    struct statx stx;
    int iGeneration;

    if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME, &stx) != 0)
        return FALSE;
    memset(pid, 0, sizeof *pid);
    pid->fMade = TRUE;
    pid->dev = ((uint64_t)stx.stx_dev_major << 32) | stx.stx_dev_minor;
    pid->ino = stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME) {
        pid->fBirth = TRUE;
        pid->secBirth = stx.stx_btime.tv_sec;
        pid->nsecBirth = stx.stx_btime.tv_nsec;
    }
    if (S_ISREG(stx.stx_mode) && ioctl(fd, FS_IOC_GETVERSION, &iGeneration) == 0) {
        pid->fGeneration = TRUE;
        pid->ulGeneration = (uint32_t)iGeneration;
    }
    if (pmode)
        *pmode = stx.stx_mode;
    if (pcb)
        *pcb = (off_t)stx.stx_size;
    return TRUE;
}

static BOOL dbSameFile(const FILEID *pa, const FILEID *pb)
{
    if (pa->fMade != TRUE || pb->fMade != TRUE || pa->dev != pb->dev || pa->ino != pb->ino ||
        pa->fBirth != pb->fBirth || pa->fGeneration != pb->fGeneration)
        return FALSE;
    if (pa->fBirth && (pa->secBirth != pb->secBirth || pa->nsecBirth != pb->nsecBirth))
        return FALSE;
    return !pa->fGeneration || pa->ulGeneration == pb->ulGeneration;
}

/* Opens the name pszName of the start-up directory if it is a regular
 * file, never through a link and never waiting; -1 with errno set
 * otherwise. For reading where it may be read, so that no one watching
 * the file hears of a write; else for writing (a file whose render has
 * not ended is write-only). Nothing in it changes. */
static int dbOpenRegular(PCSZ pszName)
{
    struct statx stx;
    int fd;

    /* A look first, so that no device is opened. */
    if (statx(hdirStart, pszName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0)
        return -1;
    if (!S_ISREG(stx.stx_mode)) {
        errno = EINVAL;
        return -1;
    }
    fd = openat(hdirStart, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = openat(hdirStart, pszName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return fd;
}

/* Unlinks the name pszName of the start-up directory if it still holds
 * the file pid names, and only then. */
static void dbUnlinkIfSame(PCSZ pszName, const FILEID *pid)
{
    FILEID idNow;
    mode_t mode;
    BOOL fSame;
    int fd = dbOpenRegular(pszName);

    if (fd < 0)
        return;
    fSame = dbIdentify(fd, &idNow, &mode, NULL) && S_ISREG(mode) && dbSameFile(&idNow, pid);
    close(fd);
    if (fSame)
        unlinkat(hdirStart, pszName, 0);
}

static void dbTempName(int iTemp, PSZ pszName, size_t cb)
{
    snprintf(pszName, cb, "TEMP.%d", iTemp);
}

/* The n of a directory entry TEMP.n as dbTempName writes it (no leading
 * zeros, below CTEMPFILES), or -1. */
static int dbTempNumber(PCSZ p)
{
    int iTemp = 0;

    if (strncmp(p, "TEMP.", 5) != 0)
        return -1;
    p += 5;
    if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] != '\0'))
        return -1;
    for (; *p >= '0' && *p <= '9'; p++) {
        iTemp = iTemp * 10 + (*p - '0');
        if (iTemp >= CTEMPFILES)
            return -1;
    }
    return *p == '\0' ? iTemp : -1;
}

/* The n of a full name prefix TEMP.n as the target composes it, or -1.
 * Also after the record ended, so that a render that comes too late does
 * not make the file anew. */
static int dbTempIndex(PCSZ pszName)
{
    if (cchTempPrefix == 0 || strncmp(pszName, szTempPrefix, cchTempPrefix) != 0)
        return -1;
    return dbTempNumber(pszName + cchTempPrefix);
}

/* The mode an ordinary new file gets. The umask is read from the
 * process's status, not set and set back: other threads may be creating
 * files meanwhile. */
static mode_t dbCompleteMode(void)
{
    CHAR szLine[CCHPATH];
    FILE *fp = fopen("/proc/self/status", "re");
    unsigned int mask = 022;

    if (fp) {
        while (fgets(szLine, sizeof szLine, fp))
            if (sscanf(szLine, "Umask: %o", &mask) == 1)
                break;
        fclose(fp);
    }
    return (mode_t)(0666 & ~mask);
}

/* Removes the files of the earlier run whose manifest is the file
 * pszName, if that run has ended (its lock is free) and the file is a
 * manifest; then the manifest. */
static void dbRemoveEarlierRun(PCSZ pszName)
{
    FILEID idMan, idFile;
    CHAR szName[16];
    mode_t mode;
    int fd, iTemp;

    fd = openat(hdirStart, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    /* A live run holds its lock; one just starting has not written the
     * header yet. */
    if (!dbIdentify(fd, &idMan, &mode, NULL) || !S_ISREG(mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        pread(fd, &idFile, sizeof idFile, 0) != (ssize_t)sizeof idFile ||
        memcmp(&idFile, achManifestMagic, sizeof idFile) != 0) {
        close(fd);
        return;
    }
    for (iTemp = 0; iTemp < CTEMPFILES; iTemp++) {
        if (pread(fd, &idFile, sizeof idFile, (off_t)(iTemp + 1) * (off_t)sizeof idFile) != (ssize_t)sizeof idFile)
            break;
        if (idFile.fMade != TRUE)
            continue;
        dbTempName(iTemp, szName, sizeof szName);
        dbUnlinkIfSame(szName, &idFile);
    }
    dbUnlinkIfSame(pszName, &idMan);
    close(fd);
}

/* Looks through the start-up directory for the manifests of earlier runs. */
static void dbRemoveEarlierRuns(void)
{
    struct dirent *pEntry;
    DIR *pDir;
    int fd;

    fd = openat(hdirStart, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    pDir = fdopendir(fd);
    if (!pDir) {
        close(fd);
        return;
    }
    while ((pEntry = readdir(pDir)) != NULL)
        if (strncmp(pEntry->d_name, MANIFEST_PREFIX, sizeof MANIFEST_PREFIX - 1) == 0)
            dbRemoveEarlierRun(pEntry->d_name);
    closedir(pDir);
}

/* Makes this run's manifest and locks it before it says what it is, so
 * that no other run takes it for an ended one. */
static void dbStartManifest(void)
{
    int fd = -1, i;

    for (i = 0; i < 100 && fd < 0; i++) {
        if (i == 0)
            snprintf(szManifest, sizeof szManifest, MANIFEST_PREFIX "%d", (int)getpid());
        else
            snprintf(szManifest, sizeof szManifest, MANIFEST_PREFIX "%d-%d", (int)getpid(), i);
        fd = openat(hdirStart, szManifest, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return;
    }
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !dbIdentify(fd, &idManifest, NULL, NULL) ||
        pwrite(fd, achManifestMagic, sizeof achManifestMagic, 0) != (ssize_t)sizeof achManifestMagic) {
        unlinkat(hdirStart, szManifest, 0);
        close(fd);
        return;
    }
    hManifest = fd;
}

void dbBeginTempFiles(PCSZ pszDirPath)
{
    std::lock_guard<std::mutex> lock(mutexTemp);

    if (fTempBegun)
        return;
    snprintf(szTempPrefix, sizeof szTempPrefix, "%s", pszDirPath);
    cchTempPrefix = strlen(szTempPrefix);
    memset(aTempFile, 0, sizeof aTempFile);
    memset(aerrTempFile, 0, sizeof aerrTempFile);
    memset(afTempTaken, 0, sizeof afTempTaken);
    iTempFree = 0;
    /* O_PATH: a directory that may be searched but not listed still
     * serves; then only the earlier runs' files stay. */
    hdirStart = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (hdirStart < 0)
        hdirStart = AT_FDCWD;
    modeComplete = dbCompleteMode();
    dbRemoveEarlierRuns();
    dbStartManifest();
    fTempBegun = TRUE;
}

/* TRUE while the path the target composes names with still leads to the
 * directory held: the viewer opens a rendered file by that path. A
 * directory renamed meanwhile gets no new files. */
static BOOL dbPathLeadsHome(void)
{
    struct statx stxPath, stxHeld;

    if (statx(AT_FDCWD, szTempPrefix, AT_NO_AUTOMOUNT, STATX_INO, &stxPath) != 0)
        return FALSE;
    if (statx(hdirStart, "", AT_EMPTY_PATH, STATX_INO, &stxHeld) != 0)
        return FALSE;
    if (stxPath.stx_dev_major == stxHeld.stx_dev_major && stxPath.stx_dev_minor == stxHeld.stx_dev_minor &&
        stxPath.stx_ino == stxHeld.stx_ino)
        return TRUE;
    errno = ENOENT;
    return FALSE;
}

/* The reservation of TEMP.iTemp failed for the reason in errno. */
static int dbNotReserved(int iTemp)
{
    aerrTempFile[iTemp] = errno ? errno : EIO;
    return TEMP_FAILED;
}

/* dbReserveTempFile with mutexTemp held. */
static int dbReserveLocked(int iTemp)
{
    CHAR szName[16];
    FILEID id;
    int fd, err;

    if (!fTempBegun || iTemp < 0 || iTemp >= CTEMPFILES) {
        errno = EINVAL;
        return TEMP_FAILED;
    }
    if (!dbPathLeadsHome())
        return dbNotReserved(iTemp);
    dbTempName(iTemp, szName, sizeof szName);
    fd = openat(hdirStart, szName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0200);
    if (fd < 0)
        return errno == EEXIST ? TEMP_TAKEN : dbNotReserved(iTemp);
    if (!dbIdentify(fd, &id, NULL, NULL)) {
        /* Made but not to be told apart from another file: not kept. */
        err = errno;
        unlinkat(hdirStart, szName, 0);
        close(fd);
        errno = err;
        return dbNotReserved(iTemp);
    }
    close(fd);
    aTempFile[iTemp] = id;
    aerrTempFile[iTemp] = 0;
    /* A manifest that cannot take the file only leaves it to this run's
     * own end, as if there were none. */
    if (hManifest >= 0 && pwrite(hManifest, &id, sizeof id, (off_t)(iTemp + 1) * (off_t)sizeof id) != sizeof id)
        errno = 0;
    return TEMP_RESERVED;
}

int dbReserveTempFile(int iTemp)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    int rc = dbReserveLocked(iTemp);

    if (rc != TEMP_FAILED)
        afTempTaken[iTemp] = TRUE;
    return rc;
}

/* The names a drop's search passes are those the directory held when the
 * drop began, read once, and those taken since: made by this run, or
 * found there by an exclusive create that failed. A name this run holds
 * whose file was deleted before the drop is free again, as any missing
 * name. A directory that cannot be listed (searchable only) passes the
 * names this run holds and learns the others one create at a time. */
void dbBeginTempSearch(void)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    struct dirent *pEntry;
    DIR *pDir = NULL;
    int fd, iTemp;

    if (!fTempBegun)
        return;
    fd = openat(hdirStart, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && !(pDir = fdopendir(fd)))
        close(fd);
    for (iTemp = 0; iTemp < CTEMPFILES; iTemp++)
        afTempTaken[iTemp] = !pDir && aTempFile[iTemp].fMade;
    iTempFree = 0;
    if (!pDir)
        return;
    while ((pEntry = readdir(pDir)) != NULL)
        if ((iTemp = dbTempNumber(pEntry->d_name)) >= 0)
            afTempTaken[iTemp] = TRUE;
    closedir(pDir);
}

int dbReserveLowestTempFile(void)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    int iTemp, rc;

    for (iTemp = iTempFree; iTemp < CTEMPFILES; iTemp++) {
        if (afTempTaken[iTemp])
            continue;
        rc = dbReserveLocked(iTemp);
        if (rc != TEMP_FAILED)
            afTempTaken[iTemp] = TRUE;
        if (rc == TEMP_TAKEN)
            continue;
        iTempFree = iTemp;
        return iTemp;
    }
    iTempFree = CTEMPFILES;
    return -1;
}

/* Lets go of slot iTemp, its file deleted when the name still holds it. */
static void dbForgetTempFile(int iTemp)
{
    static const FILEID idNone = {};
    CHAR szName[16];

    aerrTempFile[iTemp] = 0;
    if (!aTempFile[iTemp].fMade)
        return;
    dbTempName(iTemp, szName, sizeof szName);
    dbUnlinkIfSame(szName, &aTempFile[iTemp]);
    /* The next item of a drop may take the name again; a file put in its
     * place meanwhile is found by the create. */
    afTempTaken[iTemp] = FALSE;
    if (iTemp < iTempFree)
        iTempFree = iTemp;
    aTempFile[iTemp] = idNone;
    /* A slot left as it was names a file that is gone: nothing to do. */
    if (hManifest >= 0 &&
        pwrite(hManifest, &idNone, sizeof idNone, (off_t)(iTemp + 1) * (off_t)sizeof idNone) != sizeof idNone)
        errno = 0;
}

void dbDeleteTempFile(PCSZ pszName)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    int iTemp = pszName ? dbTempIndex(pszName) : -1;

    if (iTemp >= 0)
        dbForgetTempFile(iTemp);
}

void dbEndTempFiles(void)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    int iTemp;

    if (!fTempBegun)
        return;
    for (iTemp = 0; iTemp < CTEMPFILES; iTemp++)
        dbForgetTempFile(iTemp);
    if (hManifest >= 0) {
        dbUnlinkIfSame(szManifest, &idManifest);
        close(hManifest);
        hManifest = -1;
    }
    if (hdirStart >= 0)
        close(hdirStart);
    hdirStart = -1;
    fTempBegun = FALSE;
}

/* Opens a temporary file for the render: the very file the reservation
 * made, else -1 with errno set. -2 when pszName is not the name of a
 * temporary file. */
static int dbOpenReserved(PCSZ pszName, off_t *pcb)
{
    std::lock_guard<std::mutex> lock(mutexTemp);
    CHAR szName[16];
    FILEID id;
    mode_t mode;
    int fd, err;
    int iTemp = dbTempIndex(pszName);

    if (iTemp < 0)
        return -2;
    if (!fTempBegun || !aTempFile[iTemp].fMade) {
        /* Why the reservation failed, or a name it did not make. */
        errno = fTempBegun && aerrTempFile[iTemp] ? aerrTempFile[iTemp] : ESTALE;
        return -1;
    }
    dbTempName(iTemp, szName, sizeof szName);
    fd = openat(hdirStart, szName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!dbIdentify(fd, &id, &mode, pcb)) {
        /* errno from statx */
    } else if (!S_ISREG(mode))
        errno = EINVAL;
    else if (!dbSameFile(&id, &aTempFile[iTemp]))
        errno = ESTALE;
    else
        return fd;
    err = errno;
    close(fd);
    errno = err;
    return -1;
}

/* ---- Opening the output file ------------------------------------------------ */

/* Opens the output file for writing as a text stream; *pfReserved tells
 * whether it is a temporary file of this run. NULL with errno set when it
 * cannot be opened.
 *
 * A temporary file of the start-up directory is the one this run reserved
 * or nothing: it is opened relative to the directory's descriptor and
 * must still be that file (not a link, a FIFO or a file put in its place).
 * Any other name (a drag out, into a place the window system reserved)
 * is opened, or created when it is not there, only as a regular file
 * that holds nothing: never through a link as its last part, never
 * waiting (a FIFO with no reader), and never emptying data it did not
 * make. A reserved file that holds something is this run's own and is
 * emptied; one that is empty, as a reservation is, is not truncated
 * again: some file systems (ext4) take a truncation as a file being
 * replaced and push it to the disk when it is closed. */
static FILE *dbOpenOutput(PCSZ pszName, PBOOL pfReserved)
{
    struct stat st;
    FILE *stream;
    off_t cb = 0;
    int fd, err;

    fd = dbOpenReserved(pszName, &cb);
    *pfReserved = fd != -2;
    if (fd == -1)
        return NULL;
    if (fd == -2) {
        fd = open(pszName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            return NULL;
        if (fstat(fd, &st) != 0)
            err = errno;
        else if (!S_ISREG(st.st_mode))
            err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        else if (st.st_size != 0)
            err = EEXIST;
        else
            err = 0;
        if (err) {
            close(fd);
            errno = err;
            return NULL;
        }
    }
    if (cb != 0 && ftruncate(fd, 0) != 0)
        err = errno;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    else if (!(stream = fdopen(fd, "w")))
        err = errno;
    else
        return stream;
    close(fd);
    errno = err;
    return NULL;
}

/* A reserved file whose rows are all written gets its ordinary mode. A
 * file system that keeps no modes leaves it as it was. */
static void dbCompleteTempFile(FILE *fpOut)
{
    if (fchmod(fileno(fpOut), modeComplete) != 0)
        return;
}

/* Why dbOpenOutput refused a file, in the user's words. */
static PCSZ dbOutputReason(int err)
{
    switch (err) {
    case ELOOP:
        return "Is a symbolic link";
    case EINVAL:
    case ENXIO: /* a FIFO no one reads, a socket */
        return "Not a regular file";
    case ESTALE:
        return "Not the file reserved for it";
    }
    return strerror(err);
}

/* ---- Pieces and key lines ------------------------------------------------ */

#define CCHPIECE (CCHPATH - 1)

/* Reads the next piece of a line into pchPiece, a buffer of CCHPATH bytes,
 * as fgets does: at most CCHPIECE characters, up to and with a line end.
 * *pcch is its length, which strlen cannot tell once the piece holds a
 * zero byte. FALSE when nothing could be read: at the end of the file, or
 * after a read error.
 *
 * The buffer is filled with line feeds first. fgets stores the piece and a
 * zero byte after it, and a line feed can only be the piece's last
 * character; so the first line feed in the buffer is either the piece's
 * own, with that zero byte right after it, or the first filler behind the
 * zero byte. */
static BOOL dbReadPiece(FILE *stream, PCHAR pchPiece, size_t *pcch)
{
    PCSZ pLf;
    size_t i;

    memset(pchPiece, '\n', CCHPATH);
    if (!fgets(pchPiece, CCHPATH, stream))
        return FALSE;
    pLf = (PCSZ)memchr(pchPiece, '\n', CCHPATH);
    if (!pLf) {
        *pcch = CCHPIECE;
        return TRUE;
    }
    i = (size_t)(pLf - pchPiece);
    *pcch = (i + 1 < CCHPATH && pchPiece[i + 1] == '\0') ? i + 1 : i - 1;
    return TRUE;
}

/* TRUE when the cch characters at pch hold the cchWord characters of
 * pszWord: each place of its last character is looked at. */
static BOOL dbHolds(PCSZ pch, size_t cch, PCSZ pszWord, size_t cchWord)
{
    PCSZ pchEnd = pch + cch;
    PCSZ p = pch + cchWord - 1;

    while (p < pchEnd && (p = (PCSZ)memchr(p, pszWord[cchWord - 1], (size_t)(pchEnd - p))) != NULL) {
        if (memcmp(p - (cchWord - 1), pszWord, cchWord - 1) == 0)
            return TRUE;
        p++;
    }
    return FALSE;
}

/* TRUE when the cch characters at pch hold the marker. */
static BOOL dbHasKey(PCSZ pch, size_t cch)
{
    return dbHolds(pch, cch, DB_TABLEKEY, CCHTABLEKEY);
}

#define PIECE_ROW 0   /* no marker: a row, or a line before the first key */
#define PIECE_TABLE 1 /* the key line of a table */
#define PIECE_END 2   /* the end key */

/* What the cch characters of a piece are. A piece that holds the marker
 * anywhere is a key line; the rest of it after its first CCHTABLEKEY
 * characters is the key's name, and a name that holds end_of_database
 * makes it the end key. For a table, the *pcchName characters at
 * *ppchName are its name as the listing shows it: without the line end,
 * and up to a zero byte, since a name travels as a string. */
static int dbKindOfPiece(PCSZ pchPiece, size_t cch, PCSZ *ppchName, size_t *pcchName)
{
    PCSZ pchName = pchPiece + CCHTABLEKEY;
    size_t cchName;
    PCSZ pchZero;

    if (!dbHasKey(pchPiece, cch))
        return PIECE_ROW;
    cchName = cch - CCHTABLEKEY;
    if (dbHolds(pchName, cchName, DB_ENDKEY, sizeof(DB_ENDKEY) - 1))
        return PIECE_END;
    if (cchName > 0 && pchName[cchName - 1] == '\n')
        cchName--;
    pchZero = (PCSZ)memchr(pchName, '\0', cchName);
    if (pchZero)
        cchName = (size_t)(pchZero - pchName);
    *ppchName = pchName;
    *pcchName = cchName;
    return PIECE_TABLE;
}

/* ---- Blocks of pieces ---------------------------------------------------- */

/* The listing and the copy of a table's rows read the file in blocks
 * rather than piece by piece, with the same outcome as reading each piece
 * with dbReadPiece. A block is cut after its last complete piece, which is a
 * line with its line end or CCHPIECE characters of a longer line; the rest
 * waits for the next block. Within a block, the first piece that holds
 * the marker ends the table (the copy) or is the next key line (the
 * listing). */

/* The fuzz build makes blocks small, so that every input crosses many. */
#ifndef CBBLOCK
#define CBBLOCK (256 * 1024)
#endif
static_assert(CBBLOCK >= CCHPIECE, "a block must hold a whole piece");

#define COPY_MORE 0 /* no key line in them, the table goes on */
#define COPY_KEY 1  /* a key line ended the table */

/* The end of the last complete piece of a block that begins with a piece
 * and is not the end of the file. */
static size_t dbLastPieceEnd(PCSZ pBlock, size_t cb)
{
    PCSZ pLf = (PCSZ)memrchr(pBlock, '\n', cb);
    size_t iLine = pLf ? (size_t)(pLf - pBlock) + 1 : 0;

    return iLine + (cb - iLine) / CCHPIECE * CCHPIECE;
}

/* Finds the pieces of pBlock[0..cb), which begins with a piece, that are
 * to be written, up to the first key line; they are then pBlock[0..
 * *pcbOut). COPY_KEY when a key line ended them.
 *
 * The scan looks for the marker's '>'. A marker is found wherever it
 * stands; it counts only when it lies inside one piece, not across the cut
 * of a long line. */
static int dbTakePieces(PCSZ pBlock, size_t cb, size_t *pcbOut)
{
    size_t iScan = CCHTABLEKEY - 1; /* where the scan goes on */
    size_t iLine = 0;               /* start of the line of the last marker */
    size_t iLooked = 0;             /* line ends before here are counted */
    size_t i, iKey, iPiece;
    PCSZ p;

    while (iScan < cb && (p = (PCSZ)memchr(pBlock + iScan, '>', cb - iScan)) != NULL) {
        i = (size_t)(p - pBlock);
        iScan = i + 1;
        iKey = i - (CCHTABLEKEY - 1);
        if (memcmp(pBlock + iKey, DB_TABLEKEY, CCHTABLEKEY - 1) != 0)
            continue;
        p = (PCSZ)memrchr(pBlock + iLooked, '\n', iKey - iLooked);
        if (p)
            iLine = (size_t)(p - pBlock) + 1;
        iLooked = iKey;
        iPiece = iLine + (iKey - iLine) / CCHPIECE * CCHPIECE;
        if (iKey + CCHTABLEKEY <= iPiece + CCHPIECE) {
            *pcbOut = iPiece;
            return COPY_KEY;
        }
    }
    *pcbOut = cb;
    return COPY_MORE;
}

/* ---- Enumeration -------------------------------------------------------- */

/* What the enumeration keeps of the file being read.
 *
 * The tables of the file, by full name, and how often each came. The
 * render serves a name with the first table of that name in its file, so a
 * later one of the same name is left out of the listing: its record would
 * render the first.
 *
 * The block of the file read last: the rows between the key lines are
 * skipped a block at a time, and only key lines are taken out as pieces.
 * pBlock[iNext..cbHave) is what is not looked at yet, beginning with a
 * piece; fEnd once a read came short, at the end of the file or after a
 * read error (fError). */
typedef struct _DBNAMES {
    std::unordered_map<std::string, int> mapSeen;
    std::unique_ptr<CHAR[]> pBlock;
    size_t iNext = 0;
    size_t cbHave = 0;
    BOOL fEnd = FALSE;
    BOOL fError = FALSE;
} DBNAMES;

#define KEY_FOUND 0    /* the next key line is in the piece */
#define KEY_EOF 1      /* the file ended first */
#define KEY_ERROR 2    /* reading failed first */
#define KEY_NOMEMORY 3 /* no memory for the block (reported) */

/* Reads the file of the enumeration up to its next key line and puts that
 * piece into pchPiece, a buffer of CCHPATH bytes, *pcch its length; the
 * pieces before it are rows. A piece begun when reading fails is lost, as
 * fgets loses it. */
static int dbNextKeyPiece(PENUMSTRUCT pEnum, PCHAR pchPiece, size_t *pcch)
{
    DBNAMES *pNames = pEnum->pNames;
    PCHAR pBlock;
    size_t cbDo, cbKey, cbPiece, cbRest, cbRead;
    PCSZ pKey, pLf;

    if (!pNames->pBlock) {
        pNames->pBlock.reset(new (std::nothrow) CHAR[CBBLOCK + CCHPIECE]);
        if (!pNames->pBlock) {
            Msg("Out of memory in dbGetNextTable!");
            return KEY_NOMEMORY;
        }
    }
    pBlock = pNames->pBlock.get();

    for (;;) {
        /* The complete pieces of what is there; at the end of the file its
         * last piece is complete. */
        cbRest = pNames->cbHave - pNames->iNext;
        cbDo = (pNames->fEnd && !pNames->fError) ? cbRest : dbLastPieceEnd(pBlock + pNames->iNext, cbRest);
        if (dbTakePieces(pBlock + pNames->iNext, cbDo, &cbKey) == COPY_KEY) {
            pKey = pBlock + pNames->iNext + cbKey;
            cbPiece = cbDo - cbKey < CCHPIECE ? cbDo - cbKey : CCHPIECE;
            pLf = (PCSZ)memchr(pKey, '\n', cbPiece);
            if (pLf)
                cbPiece = (size_t)(pLf - pKey) + 1;
            memcpy(pchPiece, pKey, cbPiece);
            pchPiece[cbPiece] = '\0';
            *pcch = cbPiece;
            pNames->iNext += cbKey + cbPiece;
            return KEY_FOUND;
        }
        pNames->iNext += cbDo;
        if (pNames->fEnd)
            return pNames->fError ? KEY_ERROR : KEY_EOF;

        /* The piece begun, shorter than a piece, goes before the next
         * block. */
        cbRest = pNames->cbHave - pNames->iNext;
        memmove(pBlock, pBlock + pNames->iNext, cbRest);
        cbRead = fread(pBlock + cbRest, 1, CBBLOCK, pEnum->stream);
        pNames->iNext = 0;
        pNames->cbHave = cbRest + cbRead;
        if (cbRead < CBBLOCK) {
            pNames->fEnd = TRUE;
            pNames->fError = ferror(pEnum->stream) ? TRUE : FALSE;
        }
    }
}

/* Forgets what was read of the last file. */
static void dbForgetFile(DBNAMES *pNames)
{
    pNames->mapSeen.clear();
    pNames->iNext = 0;
    pNames->cbHave = 0;
    pNames->fEnd = FALSE;
    pNames->fError = FALSE;
}

/* Takes the part of a found file's name before its first '.' as the first
 * part of the full names of its tables. */
static void dbSetFileName(PENUMSTRUCT pEnum, PCSZ pszFound)
{
    size_t cch = strcspn(pszFound, ".");

    if (cch > sizeof(pEnum->szFileName) - 1)
        cch = sizeof(pEnum->szFileName) - 1;
    memcpy(pEnum->szFileName, pszFound, cch);
    pEnum->szFileName[cch] = '\0';
}

/* Appends the cch characters at pch to the string in pszDest, a buffer of
 * cbDest bytes, as far as they fit. */
static void dbAppend(PSZ pszDest, size_t cbDest, PCSZ pch, size_t cch)
{
    size_t cchDest = strlen(pszDest);

    if (cch > cbDest - 1 - cchDest)
        cch = cbDest - 1 - cchDest;
    memcpy(pszDest + cchDest, pch, cch);
    pszDest[cchDest + cch] = '\0';
}

/* TRUE when the table of full name pszFullName is the first of that name in
 * its file. A later one is reported once per name and left out. FALSE
 * also when there is no memory to remember the name (reported): the
 * enumeration cannot go on knowing what it listed. */
static BOOL dbFirstOfItsName(PENUMSTRUCT pEnum, PCSZ pszFullName, PBOOL pfNoMemory)
{
    int cSeen;

    *pfNoMemory = FALSE;
    try {
        cSeen = ++pEnum->pNames->mapSeen[pszFullName];
    } catch (const std::bad_alloc &) {
        Msg("Out of memory in dbGetNextTable!");
        *pfNoMemory = TRUE;
        return FALSE;
    }
    if (cSeen == 2)
        Msg("Table %s appears twice, only the first is listed!", pszFullName);
    return cSeen == 1;
}

/* The enumeration is finished: its file is closed, and every later call
 * of dbGetNextTable returns FALSE at once. */
static void dbFinish(PENUMSTRUCT pEnum)
{
    if (pEnum->stream) {
        fclose(pEnum->stream);
        pEnum->stream = NULL;
    }
}

/* At the end key of the current file: goes on with the next database file.
 * FALSE when there is none (the enumeration is complete), the search fails
 * (reported) or the next file cannot be opened (not reported). */
static BOOL dbNextFile(PENUMSTRUCT pEnum)
{
    FILEFINDBUF3 findbuf;
    ULONG cFound = 1;
    APIRET rc;

    rc = DosFindNext(pEnum->hdir, &findbuf, sizeof(findbuf), &cFound);
    if (rc != NO_ERROR) {
        if (rc != ERROR_NO_MORE_FILES)
            Msg("DosFindNext RC(%u)", rc);
        dbFinish(pEnum);
        return FALSE;
    }

    dbFinish(pEnum);
    dbForgetFile(pEnum->pNames);
    pEnum->stream = dbOpenForReading(findbuf.achName);
    if (!pEnum->stream)
        return FALSE;
    dbSetFileName(pEnum, findbuf.achName);
    return TRUE;
}

HENUMTABLES dbBeginEnumTables(void)
{
    PENUMSTRUCT pEnum;
    FILEFINDBUF3 findbuf;
    ULONG cFound = 1;
    APIRET rc;

    pEnum = (PENUMSTRUCT)malloc(sizeof(ENUMSTRUCT));
    if (!pEnum) {
        Msg("Out of memory in dbBeginEnumTables!");
        return NULL;
    }
    memset(pEnum, 0, sizeof(ENUMSTRUCT));
    pEnum->pNames = new (std::nothrow) DBNAMES;
    if (!pEnum->pNames) {
        Msg("Out of memory in dbBeginEnumTables!");
        free(pEnum);
        return NULL;
    }

    /* No database file is an empty list; a search that cannot be made
     * would look the same to the user, so it is reported. */
    pEnum->hdir = HDIR_SYSTEM;
    rc = DosFindFirst(DB_FILEPATTERN, &pEnum->hdir, FILE_NORMAL, &findbuf, sizeof(findbuf), &cFound, FIL_STANDARD);
    if (rc != NO_ERROR) {
        if (rc != ERROR_NO_MORE_FILES && rc != ERROR_FILE_NOT_FOUND)
            Msg("DosFindFirst RC(%u)", rc);
        delete pEnum->pNames;
        free(pEnum);
        return NULL;
    }

    pEnum->stream = dbOpenForReading(findbuf.achName);
    if (!pEnum->stream) {
        DosFindClose(pEnum->hdir);
        delete pEnum->pNames;
        free(pEnum);
        return NULL;
    }
    dbSetFileName(pEnum, findbuf.achName);
    return pEnum;
}

BOOL dbGetNextTable(HENUMTABLES henum, PSZ pszTableName, long cbTableName)
{
    CHAR szPiece[CCHPATH];
    CHAR szFullName[CCHPATH];
    PCSZ pchName;
    size_t cch, cchName;
    BOOL fNoMemory;
    int rc;

    if (!pszTableName || cbTableName < 1)
        return FALSE;
    memset(pszTableName, 0, (size_t)cbTableName);
    if (!henum || !henum->stream)
        return FALSE;

    /* The lines are read into a buffer of our own, so that a small
     * pszTableName changes only how much of the name is delivered, not
     * which lines are key lines. */
    for (;;) {
        rc = dbNextKeyPiece(henum, szPiece, &cch);
        if (rc != KEY_FOUND) {
            /* Also when the last line has no line end: the end key is
             * missing either way. */
            if (rc == KEY_EOF)
                Msg("No end_of_database statement in database file!\n");
            else if (rc == KEY_ERROR)
                Msg("fgets got a bad return code in dbGetNextTable!\n");
            dbFinish(henum);
            return FALSE;
        }

        switch (dbKindOfPiece(szPiece, cch, &pchName, &cchName)) {
        case PIECE_ROW:
            continue;
        case PIECE_END:
            if (!dbNextFile(henum))
                return FALSE;
            continue;
        }

        szFullName[0] = '\0';
        dbAppend(szFullName, sizeof(szFullName), henum->szFileName, strlen(henum->szFileName));
        dbAppend(szFullName, sizeof(szFullName), ":", 1);
        dbAppend(szFullName, sizeof(szFullName), pchName, cchName);
        if (!dbFirstOfItsName(henum, szFullName, &fNoMemory)) {
            if (fNoMemory) {
                dbFinish(henum);
                return FALSE;
            }
            continue;
        }
        cch = strlen(szFullName);
        if (cch > (size_t)cbTableName - 1)
            cch = (size_t)cbTableName - 1;
        memcpy(pszTableName, szFullName, cch);
        pszTableName[cch] = '\0';
        return TRUE;
    }
}

void dbEndEnumTables(HENUMTABLES henum)
{
    if (!henum)
        return;
    if (henum->stream)
        fclose(henum->stream);
    if (henum->hdir)
        DosFindClose(henum->hdir);
    delete henum->pNames;
    free(henum);
}

/* ---- Rendering ------------------------------------------------------------ */

/* ---- Writing a large table beside the reading ------------------------------ */

/* A table that goes on beyond its first block is written by a thread of
 * its own, so that the render thread reads and scans the next block while
 * the last one is written: the copy then takes about as long as the
 * writing alone. The blocks go round: the render thread fills one while
 * the writer writes the queued ones in order. A table within one block
 * (most are) is written by the render thread itself, with no thread.
 *
 * The writer reports nothing: a failed write makes it drop what is still
 * queued, and the render thread reports the failure when it hands over
 * its next block or waits for the end. The file then holds what was
 * written before the failure and the messages are those of a copy that
 * writes each block before it reads the next. */

#define CWRITERBLOCKS 3 /* the one being filled and two queued */

typedef struct _WRITER {
    FILE *fpOut;
    BOOL fThread;                 /* the writer runs; else blocks are written here */
    PCHAR apBlock[CWRITERBLOCKS]; /* the ring; [0] the caller's */
    size_t acbOut[CWRITERBLOCKS]; /* what to write of each queued one */
    int iFirst;                   /* the oldest queued block */
    int cQueued;                  /* the one being written among them */
    BOOL fFailed;                 /* a write failed */
    BOOL fStop;                   /* nothing more will be queued */
    std::mutex mutex;
    std::condition_variable changed; /* any of the four above changed */
    std::thread thread;
} WRITER, *PWRITER;

static void dbWriterThread(PWRITER pWriter)
{
    std::unique_lock<std::mutex> lock(pWriter->mutex);
    PCHAR pBlock;
    size_t cbOut;
    BOOL fWritten;

    for (;;) {
        pWriter->changed.wait(lock, [pWriter] {
            return pWriter->cQueued > 0 || pWriter->fStop;
        });
        if (pWriter->cQueued == 0)
            return;
        pBlock = pWriter->apBlock[pWriter->iFirst];
        cbOut = pWriter->acbOut[pWriter->iFirst];
        if (!pWriter->fFailed && cbOut > 0) {
            lock.unlock();
            fWritten = fwrite(pBlock, 1, cbOut, pWriter->fpOut) == cbOut;
            lock.lock();
            if (!fWritten)
                pWriter->fFailed = TRUE;
        }
        pWriter->iFirst = (pWriter->iFirst + 1) % CWRITERBLOCKS;
        pWriter->cQueued--;
        pWriter->changed.notify_all();
    }
}

/* Starts the writer with pBlock, the block being filled, as the first of
 * its ring. Without the memory or the thread the render thread goes on
 * writing each block itself, as for a small table. */
static void dbStartWriter(PWRITER pWriter, PCHAR pBlock)
{
    int i;

    pWriter->apBlock[0] = pBlock;
    for (i = 1; i < CWRITERBLOCKS; i++) {
        pWriter->apBlock[i] = (PCHAR)malloc(CBBLOCK + CCHPIECE);
        if (!pWriter->apBlock[i])
            break;
    }
    if (i == CWRITERBLOCKS) {
        try {
            pWriter->thread = std::thread(dbWriterThread, pWriter);
            pWriter->fThread = TRUE;
            return;
        } catch (const std::exception &) {
            /* no thread (std::system_error) or no memory for it */
        }
    }
    while (--i > 0)
        free(pWriter->apBlock[i]);
}

/* Writes pBlock[0..cbOut) of the block *ppBlock, itself or through the
 * writer, and makes *ppBlock a block to fill next that begins with the
 * cbRest bytes that stood at iRest. FALSE when a write failed, this one
 * or one queued before. */
static BOOL dbWriteBlock(PWRITER pWriter, PCHAR *ppBlock, size_t cbOut, size_t iRest, size_t cbRest)
{
    PCHAR pBlock = *ppBlock;
    int iFill;

    if (!pWriter->fThread) {
        if (cbOut > 0 && fwrite(pBlock, 1, cbOut, pWriter->fpOut) != cbOut)
            return FALSE;
        memmove(pBlock, pBlock + iRest, cbRest);
        return TRUE;
    }

    /* The writer only reads the queued block, so the rest can still be
     * taken from it once the next block is free. */
    std::unique_lock<std::mutex> lock(pWriter->mutex);
    iFill = (pWriter->iFirst + pWriter->cQueued) % CWRITERBLOCKS;
    pWriter->acbOut[iFill] = cbOut;
    pWriter->cQueued++;
    pWriter->changed.notify_all();
    pWriter->changed.wait(lock, [pWriter] {
        return pWriter->cQueued < CWRITERBLOCKS || pWriter->fFailed;
    });
    if (pWriter->fFailed)
        return FALSE;
    *ppBlock = pWriter->apBlock[(iFill + 1) % CWRITERBLOCKS];
    lock.unlock();
    memcpy(*ppBlock, pBlock + iRest, cbRest);
    return TRUE;
}

/* Waits until the writer has written what was queued and ends it. FALSE
 * when a write failed that was not reported yet. */
static BOOL dbEndWriter(PWRITER pWriter)
{
    BOOL fWritten;
    int i;

    if (!pWriter->fThread)
        return TRUE;
    {
        std::lock_guard<std::mutex> lock(pWriter->mutex);
        pWriter->fStop = TRUE;
        pWriter->changed.notify_all();
    }
    pWriter->thread.join();
    fWritten = !pWriter->fFailed;
    for (i = 1; i < CWRITERBLOCKS; i++)
        free(pWriter->apBlock[i]);
    pWriter->fThread = FALSE;
    return fWritten;
}

/* ---- Copying the rows ------------------------------------------------------ */

/* The bytes the stream has read ahead of its position, at most CBBLOCK;
 * 0 when that cannot be told. */
static size_t dbReadAhead(FILE *fpIn)
{
    off_t offStream = ftello(fpIn);
    off_t offFile = lseek(fileno(fpIn), 0, SEEK_CUR);

    if (offStream < 0 || offFile < offStream)
        return 0;
    return offFile - offStream < CBBLOCK ? (size_t)(offFile - offStream) : CBBLOCK;
}

/* Copies the rows that follow the table's key line in fpIn into fpOut, up
 * to the next key line. FALSE when the file ends first, reading fails or
 * a write fails, each reported.
 *
 * The first read takes what the stream has read ahead already; with its
 * buffer empty, the stream reads each later block from the file straight
 * into the block, not through its buffer. Once the table goes on beyond
 * a block, the writer writes while the next block is read. */
static BOOL dbCopyRows(FILE *fpIn, FILE *fpOut, PCHAR pBlock)
{
    WRITER writer{};
    size_t cbHave = 0; /* the rest of the last block, a piece begun */
    size_t cbWant = dbReadAhead(fpIn);
    size_t cbRead, cb, cbDo, cbOut;
    BOOL fFirst = TRUE;
    BOOL fEnd, fError, fWritten, fResult;
    int rc;

    writer.fpOut = fpOut;
    for (;;) {
        if (cbWant == 0)
            cbWant = CBBLOCK;
        cbRead = fread(pBlock + cbHave, 1, cbWant, fpIn);
        cb = cbHave + cbRead;
        fEnd = cbRead < cbWant;
        fError = fEnd && ferror(fpIn);
        cbWant = CBBLOCK;

        /* At the end of the file its last piece is complete; after a read
         * error a piece begun is lost, as a line that fgets cannot finish. */
        cbDo = (fEnd && !fError) ? cb : dbLastPieceEnd(pBlock, cb);
        rc = dbTakePieces(pBlock, cbDo, &cbOut);
        if (rc == COPY_KEY || fEnd)
            break;
        if (fFirst) {
            dbStartWriter(&writer, pBlock);
            fFirst = FALSE;
        }
        cbHave = cb - cbDo;
        if (!dbWriteBlock(&writer, &pBlock, cbOut, cbDo, cbHave)) {
            dbEndWriter(&writer);
            Msg("Out of disk space!");
            return FALSE;
        }
    }

    /* The last block; what was queued before it is written first. */
    fWritten = dbWriteBlock(&writer, &pBlock, cbOut, cbDo, 0);
    fWritten = dbEndWriter(&writer) && fWritten;
    if (!fWritten) {
        Msg("Out of disk space!");
        fResult = FALSE;
    } else if (rc == COPY_KEY) {
        fResult = TRUE;
    } else if (fError) {
        Msg("fgets got a bad return code indbRenderToFile!\n");
        fResult = FALSE;
    } else {
        Msg("No end_of_database statement in database file!\n");
        fResult = FALSE;
    }
    return fResult;
}

/* Gives the database file a large stream buffer for the search when one
 * can be had; the runtime's own serves otherwise. The fuzz build makes it
 * small, as it does the blocks. */
#ifndef CBRENDERBUF
#define CBRENDERBUF (256 * 1024)
#endif

/* The stream buffer and the first block of a render, kept by its thread
 * from one render to the next: a drop renders table after table on one
 * thread, and memory this large is mapped afresh by every malloc and
 * faulted in page by page. They go when the thread ends. */
typedef struct _RENDERBUFFERS {
    PCHAR pStream;
    PCHAR pBlock;
    ~_RENDERBUFFERS()
    {
        free(pStream);
        free(pBlock);
    }
} RENDERBUFFERS;

static thread_local RENDERBUFFERS renderBuffers;

static void dbBigBuffer(FILE *stream)
{
    if (!renderBuffers.pStream)
        renderBuffers.pStream = (PCHAR)malloc(CBRENDERBUF);
    if (renderBuffers.pStream)
        setvbuf(stream, renderBuffers.pStream, _IOFBF, CBRENDERBUF);
}

/* The block of the render, or NULL without the memory. */
static PCHAR dbRenderBlock(void)
{
    if (!renderBuffers.pBlock)
        renderBuffers.pBlock = (PCHAR)malloc(CBBLOCK + CCHPIECE);
    return renderBuffers.pBlock;
}

/* Writes the rows after the table's key line in fpIn into pszFileName. */
static BOOL dbCopyTable(FILE *fpIn, PCSZ pszFileName)
{
    FILE *fpOut;
    PCHAR pBlock;
    BOOL fResult, fReserved;

    pBlock = dbRenderBlock();
    if (!pBlock) {
        Msg("Out of memory in dbRenderToFile!");
        return FALSE;
    }

    fpOut = dbOpenOutput(pszFileName, &fReserved);
    if (!fpOut) {
        Msg("Could not open output file %s: %s", pszFileName, dbOutputReason(errno));
        return FALSE;
    }

    fResult = dbCopyRows(fpIn, fpOut, pBlock);

    /* What is still buffered is written here; when that fails the table
     * has not arrived, and unless a failure was reported already, this is
     * the one report. A temporary file is marked complete only once
     * everything is written. */
    if (fflush(fpOut) == EOF && fResult) {
        Msg("Out of disk space!");
        fResult = FALSE;
    }
    if (fResult && fReserved)
        dbCompleteTempFile(fpOut);
    if (fclose(fpOut) == EOF && fResult) {
        Msg("Out of disk space!");
        fResult = FALSE;
    }
    return fResult;
}

/* TRUE when a key line's table name, the cchKey characters at pchKey as
 * the listing reads them, is the one asked for, pszTable of cchTable
 * characters. The whole name must be the same. A record holds only
 * CCHTABLENAME - 1 characters of a full name and the listing's record of a
 * longer one is cut there: fCut says the full name asked for is that long,
 * and then any name that begins with it is the one. */
static BOOL dbIsTheTable(PCSZ pchKey, size_t cchKey, PCSZ pszTable, size_t cchTable, BOOL fCut)
{
    if (cchKey < cchTable || (cchKey > cchTable && !fCut))
        return FALSE;
    return memcmp(pchKey, pszTable, cchTable) == 0;
}

BOOL dbRenderToFile(PCSZ pszTableName, PCSZ pszFileName)
{
    CHAR szWork[CCHPATH]; /* database file name, '\0', table name */
    CHAR szPiece[CCHPATH];
    PSZ pszTable;
    PCSZ pszColon;
    PCSZ pchKey;
    size_t cchFile;
    size_t cchName;
    size_t cchTable;
    size_t cch, cchKey;
    FILE *fpIn;
    BOOL fResult = FALSE;

    if (!pszTableName || !pszFileName)
        return FALSE;

    /* dbase_1:Customers becomes dbase_1.db and Customers. A name must have
     * its colon, and room for the extension in the work buffer. */
    cchName = strlen(pszTableName);
    pszColon = strchr(pszTableName, ':');
    if (!pszColon || cchName > CCHMAXFULLNAME) {
        Msg("Invalid table name %s in dbRenderToFile!", pszTableName);
        return FALSE;
    }
    cchFile = (size_t)(pszColon - pszTableName);
    memcpy(szWork, pszTableName, cchFile);
    strcpy(szWork + cchFile, ".db");
    pszTable = szWork + cchFile + 4;
    strcpy(pszTable, pszColon + 1);
    cchTable = strlen(pszTable);

    /* The file was there when the table was listed: without it the drop
     * of the table would come to nothing without a word. */
    fpIn = dbOpenForReading(szWork);
    if (!fpIn) {
        Msg("Could not open database file %s: %s", szWork, errno == EINVAL ? "Not a regular file" : strerror(errno));
        return FALSE;
    }
    dbBigBuffer(fpIn);

    /* The table is the first one whose name is the one asked for, as the
     * listing, which leaves out a later one of the same name. */
    for (;;) {
        if (!dbReadPiece(fpIn, szPiece, &cch)) {
            if (feof(fpIn))
                Msg("No end_of_database statement in database file!\n");
            else
                Msg("fgets got a bad return code in dbRenderToFile!\n");
            break;
        }
        switch (dbKindOfPiece(szPiece, cch, &pchKey, &cchKey)) {
        case PIECE_ROW:
            continue;
        case PIECE_END:
            Msg("Table %s not found in %s!", pszTable, szWork);
            break;
        case PIECE_TABLE:
            if (!dbIsTheTable(pchKey, cchKey, pszTable, cchTable, cchName == CCHTABLENAME - 1))
                continue;
            fResult = dbCopyTable(fpIn, pszFileName);
            break;
        }
        break;
    }

    fclose(fpIn);
    return fResult;
}
