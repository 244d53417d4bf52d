#include "dos/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "dos/path.h"

namespace pm::dos {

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
    struct statx sx;
    if (::statx(dirFd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        int err = errno;
        if (!reportDangling || err != ENOENT) return err;
        // The name is there but its target is not: report the link itself.
        if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            return err;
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
