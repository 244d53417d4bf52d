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
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "vesprina.h"

#define CCHTABLEKEY (sizeof(DB_TABLEKEY) - 1)

/* The longest full name dbRenderToFile serves: its work buffer holds the
 * database file's name with ".db" and the table's name, each with its
 * terminator. */
#define CCHMAXFULLNAME (CCHPATH - 6)

/* ---- Opening files -------------------------------------------------------- */

/* Opens the name pszName of the directory hdir (AT_FDCWD: the current one)
 * with the flags fl and, when it creates the file, the mode mode, only
 * if it is a regular file: the user may put a FIFO, a device or a
 * directory at the name of a database, rendered or temporary file at any
 * moment. The open does not wait (a FIFO without a writer would block the
 * thread for ever), and whatever it opened that is not a regular file
 * counts as a file that cannot be opened: -1 with errno set, EISDIR for a
 * directory and EINVAL for anything else that is not a regular file. Its
 * status into *pst. Reads and writes of a regular file never wait; the
 * flag goes all the same, so that a stream on it is an ordinary one. */
static int dbOpenRegularFile(int hdir, PCSZ pszName, int fl, mode_t mode, struct stat *pst)
{
    int fd, err;

    fd = openat(hdir, pszName, fl | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    if (fstat(fd, pst) != 0)
        err = errno;
    else if (!S_ISREG(pst->st_mode))
        err = S_ISDIR(pst->st_mode) ? EISDIR : EINVAL;
    /* None of the other flags F_SETFL changes is ever asked for here. */
    else if (fcntl(fd, F_SETFL, 0) != 0)
        err = errno;
    else
        return fd;
    close(fd);
    errno = err;
    return -1;
}

/* Makes a stream of mode pszMode on fd, or closes it: NULL with errno set. */
static FILE *dbStreamOn(int fd, PCSZ pszMode)
{
    FILE *stream = fdopen(fd, pszMode);
    int err;

    if (!stream) {
        err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

FILE *dbOpenForReading(PCSZ pszName)
{
    struct stat st;
    int fd = dbOpenRegularFile(AT_FDCWD, pszName, O_RDONLY, 0, &st);

    return fd < 0 ? NULL : dbStreamOn(fd, "r");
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
static struct statx stxStart;      /* its device and inode; stx_mask 0 when unknown */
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
    struct stat st;
    int fd;

    /* A look first, so that no device is opened. */
    if (statx(hdirStart, pszName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0)
        return -1;
    if (!S_ISREG(stx.stx_mode)) {
        errno = EINVAL;
        return -1;
    }
    fd = dbOpenRegularFile(hdirStart, pszName, O_RDONLY | O_NOFOLLOW, 0, &st);
    if (fd < 0 && errno == EACCES)
        fd = dbOpenRegularFile(hdirStart, pszName, O_WRONLY | O_NOFOLLOW, 0, &st);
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
    /* What the descriptor holds never changes: looked at once. */
    if (statx(hdirStart, "", AT_EMPTY_PATH, STATX_INO, &stxStart) != 0)
        stxStart.stx_mask = 0;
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
    struct statx stxPath;

    if (!(stxStart.stx_mask & STATX_INO)) {
        errno = ENOENT;
        return FALSE;
    }
    if (statx(AT_FDCWD, szTempPrefix, AT_NO_AUTOMOUNT, STATX_INO, &stxPath) != 0)
        return FALSE;
    if (stxPath.stx_dev_major == stxStart.stx_dev_major && stxPath.stx_dev_minor == stxStart.stx_dev_minor &&
        stxPath.stx_ino == stxStart.stx_ino)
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
    off_t cb = 0;
    int fd, err;

    fd = dbOpenReserved(pszName, &cb);
    *pfReserved = fd != -2;
    if (fd == -1)
        return NULL;
    if (fd == -2) {
        fd = dbOpenRegularFile(AT_FDCWD, pszName, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666, &st);
        if (fd < 0)
            return NULL;
        if (st.st_size != 0) {
            close(fd);
            errno = EEXIST;
            return NULL;
        }
    } else if (fcntl(fd, F_SETFL, 0) != 0 || (cb != 0 && ftruncate(fd, 0) != 0)) {
        err = errno;
        close(fd);
        errno = err;
        return NULL;
    }
    return dbStreamOn(fd, "w");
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

/* The listing, the render's search for its table and the copy of the
 * table's rows read the file in blocks rather than piece by piece, with
 * the same outcome as reading each piece with fgets into a buffer of
 * CCHPATH bytes. A block is cut after its last complete piece, which is a
 * line with its line end or CCHPIECE characters of a longer line; the rest
 * waits for the next block. Within a block, the first piece that holds
 * the marker ends the table (the copy) or is the next key line (the
 * listing, the search). */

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

/* A database file read in blocks: the rows between the key lines are
 * skipped, or copied, a block at a time, and only key lines are taken out
 * as pieces. pBlock[iNext..cbHave) is what is not looked at yet,
 * beginning with a piece; fEnd once a read came short, at the end of the
 * file or after a read error (fError). */
typedef struct _DBBLOCKS {
    PCHAR pBlock; /* CBBLOCK + CCHPIECE bytes */
    size_t iNext;
    size_t cbHave;
    BOOL fEnd;
    BOOL fError;
} DBBLOCKS, *PDBBLOCKS;

/* Starts the blocks of a file anew, nothing read. */
static void dbRewindBlocks(PDBBLOCKS pBlocks)
{
    pBlocks->iNext = 0;
    pBlocks->cbHave = 0;
    pBlocks->fEnd = FALSE;
    pBlocks->fError = FALSE;
}

/* The end of the complete pieces of what is there, from iNext on: at the
 * end of the file its last piece is complete; after a read error a piece
 * begun is lost, as a line that fgets cannot finish. */
static size_t dbCompletePieces(PDBBLOCKS pBlocks)
{
    size_t cbRest = pBlocks->cbHave - pBlocks->iNext;

    if (pBlocks->fEnd && !pBlocks->fError)
        return cbRest;
    return dbLastPieceEnd(pBlocks->pBlock + pBlocks->iNext, cbRest);
}

/* Reads the next block of stream. The piece begun, shorter than a piece,
 * goes before it. */
static void dbReadBlock(PDBBLOCKS pBlocks, FILE *stream)
{
    size_t cbRest = pBlocks->cbHave - pBlocks->iNext;
    size_t cbRead;

    memmove(pBlocks->pBlock, pBlocks->pBlock + pBlocks->iNext, cbRest);
    cbRead = fread(pBlocks->pBlock + cbRest, 1, CBBLOCK, stream);
    pBlocks->iNext = 0;
    pBlocks->cbHave = cbRest + cbRead;
    if (cbRead < CBBLOCK) {
        pBlocks->fEnd = TRUE;
        pBlocks->fError = ferror(stream) ? TRUE : FALSE;
    }
}

#define KEY_FOUND 0 /* the next key line is in the piece */
#define KEY_EOF 1   /* the file ended first */
#define KEY_ERROR 2 /* reading failed first */

/* Reads stream up to its next key line and puts that piece into pchPiece,
 * a buffer of CCHPATH bytes, *pcch its length; the pieces before it are
 * rows. A piece begun when reading fails is lost, as fgets loses it. */
static int dbNextKeyPiece(PDBBLOCKS pBlocks, FILE *stream, PCHAR pchPiece, size_t *pcch)
{
    size_t cbDo, cbKey, cbPiece;
    PCSZ pKey, pLf;

    for (;;) {
        cbDo = dbCompletePieces(pBlocks);
        if (dbTakePieces(pBlocks->pBlock + pBlocks->iNext, cbDo, &cbKey) == COPY_KEY) {
            pKey = pBlocks->pBlock + pBlocks->iNext + cbKey;
            cbPiece = cbDo - cbKey < CCHPIECE ? cbDo - cbKey : CCHPIECE;
            pLf = (PCSZ)memchr(pKey, '\n', cbPiece);
            if (pLf)
                cbPiece = (size_t)(pLf - pKey) + 1;
            memcpy(pchPiece, pKey, cbPiece);
            pchPiece[cbPiece] = '\0';
            *pcch = cbPiece;
            pBlocks->iNext += cbKey + cbPiece;
            return KEY_FOUND;
        }
        pBlocks->iNext += cbDo;
        if (pBlocks->fEnd)
            return pBlocks->fError ? KEY_ERROR : KEY_EOF;
        dbReadBlock(pBlocks, stream);
    }
}

/* What the enumeration keeps of the file being read: its blocks, and the
 * tables of the file by full name with how often each came. The render
 * serves a name with the first table of that name in its file, so a
 * later one of the same name is left out of the listing: its record would
 * render the first. */
typedef struct _DBNAMES {
    std::unordered_map<std::string, int> mapSeen;
    std::unique_ptr<CHAR[]> pBlock;
    DBBLOCKS blocks = {};
} DBNAMES;

/* Forgets what was read of the last file. */
static void dbForgetFile(DBNAMES *pNames)
{
    pNames->mapSeen.clear();
    dbRewindBlocks(&pNames->blocks);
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
    if (!henum->pNames->pBlock) {
        henum->pNames->pBlock.reset(new (std::nothrow) CHAR[CBBLOCK + CCHPIECE]);
        if (!henum->pNames->pBlock) {
            Msg("Out of memory in dbGetNextTable!");
            dbFinish(henum);
            return FALSE;
        }
        henum->pNames->blocks.pBlock = henum->pNames->pBlock.get();
    }
    for (;;) {
        rc = dbNextKeyPiece(&henum->pNames->blocks, henum->stream, szPiece, &cch);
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

/* A drop renders its tables one after another on one thread, mostly in
 * the order of their file. The database file a render read is kept open
 * by its thread, its blocks too, so that the next render goes on reading
 * where the last table ended instead of opening the file again and
 * reading it from the top: a drop of n tables of one file reads it once.
 *
 * A render takes up the file kept only when what it would read from the
 * top is what it reads on: the name still holds that file with the same
 * size and the same modification and change times (to the nanosecond),
 * the file system is a local one (a network file system's client may
 * answer from what it cached, where opening the file looks again), and
 * the table asked for is not one the reading passed already (the render
 * serves the first table of a name). The times show every write only if
 * a write made now stamps another time than the last one did: a file
 * whose change time lies less than the file system's step behind the
 * clock (a whole millisecond may be the time of a file system that
 * stamps whole seconds, or two) is not kept at all, so that one rewritten
 * in place within the same step cannot pass for the file read. Anything
 * else, and any failure, reads the file from the top as a first render
 * does. The file and the block go when the thread ends. Kept for what a
 * drop gains by it: see docs/performance.md. */
typedef struct _DBPASS {
    FILE *stream;                              /* the database file, or NULL */
    CHAR szFile[CCHPATH];                      /* its name as the render opened it */
    struct stat st;                            /* what it was when it was opened */
    BOOL fKeep;                                /* its changes show: it may serve the next render */
    DBBLOCKS blocks;                           /* what was read of it; the block stays */
    std::unordered_set<std::string> setPassed; /* the tables passed in it */
    ~_DBPASS()
    {
        if (stream)
            fclose(stream);
        free(blocks.pBlock);
    }
} DBPASS, *PDBPASS;

static thread_local DBPASS passRender;

/* Closes the file of the pass; its block stays for the next one. */
static void dbEndPass(PDBPASS pPass)
{
    if (pPass->stream)
        fclose(pPass->stream);
    pPass->stream = NULL;
    pPass->fKeep = FALSE;
    pPass->setPassed.clear();
    dbRewindBlocks(&pPass->blocks);
}

/* TRUE when a change of the file of fd, whose status *pst is, would show
 * in its status: see DBPASS. */
static BOOL dbChangesShow(int fd, const struct stat *pst)
{
    struct statfs sfs;
    struct timespec tsNow;
    int64_t nsStep;

    if (fstatfs(fd, &sfs) != 0)
        return FALSE;
    switch ((unsigned long)sfs.f_type) {
    case EXT4_SUPER_MAGIC: /* ext2 and ext3 too */
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        break;
    default:
        return FALSE;
    }
    /* The clock the kernel stamps file times with. */
    if (clock_gettime(CLOCK_REALTIME_COARSE, &tsNow) != 0)
        return FALSE;
    nsStep = pst->st_ctim.tv_nsec % 1000000 != 0 ? 1000000 : INT64_C(2000000000);
    return ((int64_t)tsNow.tv_sec - (int64_t)pst->st_ctim.tv_sec) * 1000000000 +
               ((int64_t)tsNow.tv_nsec - (int64_t)pst->st_ctim.tv_nsec) >=
           nsStep;
}

static BOOL dbSameTime(const struct timespec *pa, const struct timespec *pb)
{
    return pa->tv_sec == pb->tv_sec && pa->tv_nsec == pb->tv_nsec;
}

/* TRUE when the render of the table pszTable of cchTable characters in
 * the file pszFile may go on reading the file the pass holds. */
static BOOL dbMayGoOn(PDBPASS pPass, PCSZ pszFile, PCSZ pszTable, size_t cchTable, BOOL fCut)
{
    struct stat st;

    if (!pPass->stream || !pPass->fKeep || strcmp(pPass->szFile, pszFile) != 0)
        return FALSE;
    /* A cut name may stand for any name passed that begins with it. */
    if (fCut || pPass->setPassed.count(std::string(pszTable, cchTable)) != 0)
        return FALSE;
    if (stat(pszFile, &st) != 0)
        return FALSE;
    return st.st_dev == pPass->st.st_dev && st.st_ino == pPass->st.st_ino && st.st_size == pPass->st.st_size &&
           dbSameTime(&st.st_mtim, &pPass->st.st_mtim) && dbSameTime(&st.st_ctim, &pPass->st.st_ctim);
}

/* Opens pszFile for the pass, to be read from the top. FALSE with errno
 * set when it cannot be opened. */
static BOOL dbBeginPass(PDBPASS pPass, PCSZ pszFile)
{
    int fd;

    dbEndPass(pPass);
    fd = dbOpenRegularFile(AT_FDCWD, pszFile, O_RDONLY, 0, &pPass->st);
    if (fd < 0 || !(pPass->stream = dbStreamOn(fd, "r")))
        return FALSE;
    /* The blocks are read straight into the pass's block. */
    setvbuf(pPass->stream, NULL, _IONBF, 0);
    snprintf(pPass->szFile, sizeof pPass->szFile, "%s", pszFile);
    pPass->fKeep = dbChangesShow(fd, &pPass->st);
    return TRUE;
}

/* Notes that the pass went past the table of the cch characters at pch;
 * without the memory for that the pass cannot serve another render. */
static void dbPassTable(PDBPASS pPass, PCSZ pch, size_t cch)
{
    if (!pPass->fKeep)
        return;
    try {
        pPass->setPassed.emplace(pch, cch);
    } catch (const std::bad_alloc &) {
        pPass->fKeep = FALSE;
    }
}

/* Copies the rows that follow the table's key line in the pass into
 * fpOut, up to the next key line, where the pass then stands. FALSE when
 * the file ends first, reading fails or a write fails, each reported. */
static BOOL dbCopyRows(PDBPASS pPass, FILE *fpOut)
{
    PDBBLOCKS pBlocks = &pPass->blocks;
    size_t cbDo, cbOut;
    int rc;

    for (;;) {
        cbDo = dbCompletePieces(pBlocks);
        rc = dbTakePieces(pBlocks->pBlock + pBlocks->iNext, cbDo, &cbOut);
        if (cbOut > 0 && fwrite(pBlocks->pBlock + pBlocks->iNext, 1, cbOut, fpOut) != cbOut) {
            Msg("Out of disk space!");
            return FALSE;
        }
        if (rc == COPY_KEY) {
            pBlocks->iNext += cbOut;
            return TRUE;
        }
        pBlocks->iNext += cbDo;
        if (pBlocks->fEnd)
            break;
        dbReadBlock(pBlocks, pPass->stream);
    }
    if (pBlocks->fError)
        Msg("fgets got a bad return code indbRenderToFile!\n");
    else
        Msg("No end_of_database statement in database file!\n");
    return FALSE;
}

/* Writes the rows after the table's key line in the pass into
 * pszFileName. */
static BOOL dbCopyTable(PDBPASS pPass, PCSZ pszFileName)
{
    FILE *fpOut;
    BOOL fResult, fReserved;

    fpOut = dbOpenOutput(pszFileName, &fReserved);
    if (!fpOut) {
        Msg("Could not open output file %s: %s", pszFileName, dbOutputReason(errno));
        return FALSE;
    }
    /* The rows go out a block at a time, each with one write. */
    setvbuf(fpOut, NULL, _IONBF, 0);

    fResult = dbCopyRows(pPass, fpOut);

    /* When what is written cannot be flushed and closed the table has not
     * arrived, and unless a failure was reported already, this is the one
     * report. A temporary file is marked complete only once everything is
     * written. */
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
    PDBPASS pPass = &passRender;
    PSZ pszTable;
    PCSZ pszColon;
    PCSZ pchKey;
    size_t cchFile;
    size_t cchName;
    size_t cchTable;
    size_t cch, cchKey;
    BOOL fCut;
    BOOL fResult = FALSE;
    int rc, kind;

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
    fCut = cchName == CCHTABLENAME - 1;

    if (!pPass->blocks.pBlock) {
        pPass->blocks.pBlock = (PCHAR)malloc(CBBLOCK + CCHPIECE);
        if (!pPass->blocks.pBlock) {
            Msg("Out of memory in dbRenderToFile!");
            return FALSE;
        }
    }

    /* The file was there when the table was listed: without it the drop
     * of the table would come to nothing without a word. */
    if (!dbMayGoOn(pPass, szWork, pszTable, cchTable, fCut) && !dbBeginPass(pPass, szWork)) {
        Msg("Could not open database file %s: %s", szWork, errno == EINVAL ? "Not a regular file" : strerror(errno));
        return FALSE;
    }

    /* The table is the first one whose name is the one asked for, as the
     * listing, which leaves out a later one of the same name. */
    for (;;) {
        rc = dbNextKeyPiece(&pPass->blocks, pPass->stream, szPiece, &cch);
        if (rc == KEY_EOF) {
            Msg("No end_of_database statement in database file!\n");
            break;
        }
        if (rc == KEY_ERROR) {
            Msg("fgets got a bad return code in dbRenderToFile!\n");
            break;
        }
        kind = dbKindOfPiece(szPiece, cch, &pchKey, &cchKey);
        if (kind == PIECE_ROW)
            continue;
        if (kind == PIECE_END) {
            Msg("Table %s not found in %s!", pszTable, szWork);
            break;
        }
        dbPassTable(pPass, pchKey, cchKey);
        if (dbIsTheTable(pchKey, cchKey, pszTable, cchTable, fCut)) {
            fResult = dbCopyTable(pPass, pszFileName);
            break;
        }
    }

    if (!fResult || !pPass->fKeep)
        dbEndPass(pPass);
    return fResult;
}
