// The file services: DosDelete and DosQueryPathInfo, and what they share
// with the directory search: errno values as control-program errors, the
// parts of a path, and a file's status.
#include "dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "core/fault.h"

namespace pm::dos {

APIRET errorFor(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    default:
        // EACCES, EPERM, EISDIR, EROFS and whatever else refuses the call.
        return ERROR_ACCESS_DENIED;
    }
}

APIRET errorForPath(int err, const char *path) {
    if (err != ENOENT) return errorFor(err);
    return isDirectory(directoryOf(path).c_str()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

std::string directoryOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view nameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The FAT-style date covers 1980 to 2107 in two-second steps; earlier and
// later times are clamped to its ends.
void toDateTime(int64_t seconds, FDATE &date, FTIME &time) {
    time_t t = (time_t)seconds;
    struct tm tm {};
    if (!localtime_r(&t, &tm)) tm = {};
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        tm = {};
        tm.tm_mday = 1;
        year = 1980;
    } else if (year > 2107) {
        tm = {};
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
        year = 2107;
    }
    date.year = (USHORT)(year - 1980);
    date.month = (USHORT)(tm.tm_mon + 1);
    date.day = (USHORT)tm.tm_mday;
    time.hours = (USHORT)tm.tm_hour;
    time.minutes = (USHORT)tm.tm_min;
    time.twosecs = (USHORT)(std::min(tm.tm_sec, 59) / 2);  // a leap second counts as :59
}

ULONG cap32(uint64_t v) { return (ULONG)std::min<uint64_t>(v, 0xFFFFFFFFu); }

}  // namespace

int statAt(int dirFd, const char *name, bool reportDangling, FileStatus &out) {
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx sx;
    if (!reportDangling) {
        if (::statx(dirFd, name, 0, kMask, &sx) != 0) return errno;
    } else {
        // The name itself first: a name that is not there (the common
        // answer of a search for a free name) or is no link takes one
        // look. A link is followed; one whose target is missing is
        // reported itself, since its name is there.
        if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kMask, &sx) != 0) return errno;
        if (S_ISLNK(sx.stx_mode)) {
            struct statx target;
            if (::statx(dirFd, name, 0, kMask, &target) == 0)
                sx = target;
            else if (errno != ENOENT)
                return errno;
        }
    }

    out = {};
    out.isRegular = S_ISREG(sx.stx_mode);
    out.isDirectory = S_ISDIR(sx.stx_mode);

    FILESTATUS3 &fs = out.status;
    // Linux file systems need not record a creation time; the last write
    // stands in for it there.
    int64_t created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    toDateTime(created, fs.fdateCreation, fs.ftimeCreation);
    toDateTime(sx.stx_atime.tv_sec, fs.fdateLastAccess, fs.ftimeLastAccess);
    toDateTime(sx.stx_mtime.tv_sec, fs.fdateLastWrite, fs.ftimeLastWrite);
    if (!out.isDirectory) {
        fs.cbFile = cap32(sx.stx_size);
        fs.cbFileAlloc = cap32(sx.stx_blocks * 512);
    }

    fs.attrFile = 0;
    if (out.isDirectory) fs.attrFile |= FILE_DIRECTORY;
    if (!(sx.stx_mode & S_IWUSR)) fs.attrFile |= FILE_READONLY;
    std::string_view base = nameOf(name);
    if (base.starts_with('.') && base != "." && base != "..") fs.attrFile |= FILE_HIDDEN;
    return 0;
}

}  // namespace pm::dos

// Deletes the file pszFile. Directories are not deleted.
extern "C" APIRET DosDelete(PCSZ pszFile) {
    PM_DOS_FAULT_POINT("DosDelete");
    if (!pszFile) return ERROR_INVALID_PARAMETER;
    if (::unlink(pszFile) == 0) return NO_ERROR;
    return pm::dos::errorForPath(errno, pszFile);
}

// Fills pInfoBuf with the FILESTATUS3 of pszPathName. Any name that is
// there counts, whatever it is: a directory, a FIFO, or a symbolic link
// whose target is missing (so that a caller looking for a free name does
// not write through it).
extern "C" APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    PM_DOS_FAULT_POINT("DosQueryPathInfo");
    if (!pszPathName || !pInfoBuf) return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;

    pm::dos::FileStatus fs;
    if (int err = pm::dos::statAt(AT_FDCWD, pszPathName, true, fs)) return pm::dos::errorForPath(err, pszPathName);
    std::memcpy(pInfoBuf, &fs.status, sizeof fs.status);  // the caller's buffer need not be aligned
    return NO_ERROR;
}
