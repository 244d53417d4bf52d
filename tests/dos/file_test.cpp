// Deleting files and asking for their status, by the return codes callers
// branch on: 0, file not found (2), path not found (3), access denied (5).
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "find_util.h"
#include "pm/dos.h"
#include "temp_dir.h"

namespace {

// The files every case starts from.
void populate(const TempDir &tmp) {
    tmp.file("file.txt", "hello");
    tmp.file("sub/inner.txt", "in sub");
    tmp.dir("emptydir");
    tmp.fifo("pipe");
    tmp.symlink("file.txt", "link");
    tmp.symlink("missing", "dangling");
}

struct DeleteCase {
    const char *path;
    APIRET expected;
    bool existsAfter;
};

TEST(Delete, ReturnCodesAndEffects) {
    const DeleteCase cases[] = {
        {"file.txt", NO_ERROR, false},
        {"sub/inner.txt", NO_ERROR, false},
        {"pipe", NO_ERROR, false},
        {"link", NO_ERROR, false},
        {"dangling", NO_ERROR, false},
        {"nothere.txt", ERROR_FILE_NOT_FOUND, false},
        {"sub/nothere.txt", ERROR_FILE_NOT_FOUND, false},
        {"nodir/file.txt", ERROR_PATH_NOT_FOUND, false},
        {"nodir/deeper/file.txt", ERROR_PATH_NOT_FOUND, false},
        {"file.txt/x", ERROR_PATH_NOT_FOUND, false},
        {"emptydir", ERROR_ACCESS_DENIED, true},
        {"sub", ERROR_ACCESS_DENIED, true},
    };
    for (const auto &c : cases) {
        TempDir tmp;
        populate(tmp);
        EXPECT_EQ(DosDelete((tmp / c.path).c_str()), c.expected) << c.path;
        EXPECT_EQ(tmp.exists(c.path), c.existsAfter) << c.path;
    }
}

TEST(Delete, LinkGoesTargetStays) {
    TempDir tmp;
    populate(tmp);
    ASSERT_EQ(DosDelete((tmp / "link").c_str()), NO_ERROR);
    EXPECT_TRUE(tmp.exists("file.txt"));
}

TEST(Delete, BareNameResolvesInTheWorkingDirectory) {
    TempDir tmp;
    populate(tmp);
    ScopedCwd cwd(tmp.path());
    EXPECT_EQ(DosDelete("file.txt"), NO_ERROR);
    EXPECT_FALSE(tmp.exists("file.txt"));
    EXPECT_EQ(DosDelete("file.txt"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosDelete(nullptr), ERROR_INVALID_PARAMETER);
}

// Runs fn on a thread of its own that has given up the capabilities that
// let root write anywhere, so that permission checks apply even to root.
// Capabilities belong to each thread on Linux; the others keep theirs.
template <typename Fn>
auto withoutOverride(Fn fn) {
    return std::async(std::launch::async,
                      [fn] {
                          __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                          __user_cap_data_struct data[2]{};
                          if (::syscall(SYS_capget, &header, data) == 0) {
                              for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                                  data[0].effective &= ~(1u << cap);
                              ::syscall(SYS_capset, &header, data);
                          }
                          return fn();
                      })
        .get();
}

TEST(Delete, FileInReadOnlyDirectoryIsAccessDenied) {
    TempDir tmp;
    tmp.file("ro/file.txt");
    ASSERT_EQ(::chmod((tmp / "ro").c_str(), 0555), 0);
    std::string path = tmp / "ro/file.txt";
    EXPECT_EQ(withoutOverride([path] { return DosDelete(path.c_str()); }), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(tmp.exists("ro/file.txt"));
    ::chmod((tmp / "ro").c_str(), 0755);
}

// The shutdown clean-up: search the start-up directory for TEMP.* on the
// system handle and delete each bare name found, in the working directory.
TEST(Delete, TemporaryFilesCleanUpLeavesEverythingElse) {
    TempDir tmp;
    for (const char *f : {"TEMP.0", "TEMP.1", "TEMP.999", "TEMP.TXT", "TEMP.", "TEMP", "temp.1", "dbase_1.db"})
        tmp.file(f);
    tmp.dir("TEMP.dir");
    tmp.fifo("TEMP.fifo");
    ScopedCwd cwd(tmp.path());

    BYTE dir[PATH_MAX];
    ULONG cb = sizeof dir;
    ASSERT_EQ(DosQueryCurrentDir(0, dir, &cb), NO_ERROR);
    std::string pattern = "/" + std::string(reinterpret_cast<char *>(dir)) + "/TEMP.*";

    HDIR hdir = HDIR_SYSTEM;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET rc = DosFindFirst(pattern.c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD);
    int deleted = 0;
    while (rc == NO_ERROR) {
        EXPECT_EQ(DosDelete(buf.achName), NO_ERROR) << buf.achName;
        ++deleted;
        count = 1;
        rc = DosFindNext(hdir, &buf, sizeof buf, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(findAll(tmp / "*", FILE_NORMAL | FILE_DIRECTORY),
              (std::vector<std::string>{"TEMP", "TEMP.dir", "dbase_1.db", "temp.1"}));
    EXPECT_TRUE(tmp.exists("TEMP.fifo"));
}

struct InfoCase {
    const char *path;
    APIRET expected;
    ULONG attributes;  // when found
};

TEST(PathInfo, ReturnCodesAndAttributes) {
    TempDir tmp;
    populate(tmp);
    tmp.file(".dotfile");
    tmp.symlink("sub", "dirlink");
    const InfoCase cases[] = {
        {"file.txt", NO_ERROR, FILE_NORMAL},
        {"emptydir", NO_ERROR, FILE_DIRECTORY},
        {"sub", NO_ERROR, FILE_DIRECTORY},
        {"pipe", NO_ERROR, FILE_NORMAL},  // there, and not opened
        {"link", NO_ERROR, FILE_NORMAL},  // as its target
        {"dirlink", NO_ERROR, FILE_DIRECTORY},
        {"dangling", NO_ERROR, FILE_NORMAL},  // the name is taken
        {".dotfile", NO_ERROR, FILE_HIDDEN},
        {"nothere", ERROR_FILE_NOT_FOUND, 0},
        {"sub/nothere", ERROR_FILE_NOT_FOUND, 0},
        {"nodir/file.txt", ERROR_PATH_NOT_FOUND, 0},
        {"nodir/deeper/x", ERROR_PATH_NOT_FOUND, 0},
        {"file.txt/x", ERROR_PATH_NOT_FOUND, 0},
    };
    for (const auto &c : cases) {
        FILESTATUS3 fs;
        std::memset(&fs, 0xAA, sizeof fs);
        EXPECT_EQ(DosQueryPathInfo((tmp / c.path).c_str(), FIL_STANDARD, &fs, sizeof fs), c.expected) << c.path;
        if (c.expected == NO_ERROR) {
            EXPECT_EQ(fs.attrFile, c.attributes) << c.path;
        }
    }
}

TEST(PathInfo, StatusOfAFile) {
    TempDir tmp;
    tmp.file("data", std::string(3000, 'd'));
    ASSERT_EQ(::chmod((tmp / "data").c_str(), 0400), 0);
    struct tm tm {};
    tm.tm_year = 99, tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59, tm.tm_isdst = -1;
    timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "data").c_str(), times, 0), 0);

    // Unaligned, with room to spare: only the structure is written.
    unsigned char raw[sizeof(FILESTATUS3) + 8];
    std::memset(raw, 0xAA, sizeof raw);
    ASSERT_EQ(DosQueryPathInfo((tmp / "data").c_str(), FIL_STANDARD, raw + 1, sizeof raw - 1), NO_ERROR);
    EXPECT_EQ(raw[0], 0xAA);
    EXPECT_EQ(raw[1 + sizeof(FILESTATUS3)], 0xAA);
    FILESTATUS3 fs;
    std::memcpy(&fs, raw + 1, sizeof fs);
    EXPECT_EQ(fs.cbFile, 3000u);
    EXPECT_GE(fs.cbFileAlloc, 3000u);
    EXPECT_EQ(fs.attrFile, (ULONG)FILE_READONLY);
    EXPECT_EQ(fs.fdateLastWrite.year, 19);
    EXPECT_EQ(fs.fdateLastWrite.month, 12);
    EXPECT_EQ(fs.fdateLastWrite.day, 31);
    EXPECT_EQ(fs.ftimeLastWrite.hours, 23);
    EXPECT_EQ(fs.ftimeLastWrite.minutes, 59);
    EXPECT_EQ(fs.ftimeLastWrite.twosecs, 29);
    EXPECT_EQ(fs.fdateLastAccess.year, 19);
}

// Sets the file's access and write times to the UTC time given.
void setTimes(const std::string &path, int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The time zone of the C library for one test, the previous one back after.
class ZoneSetting {
public:
    ZoneSetting() {
        if (const char *tz = getenv("TZ")) saved_ = tz;
    }
    ~ZoneSetting() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void set(const char *tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// The write time DosQueryPathInfo shows for path, as a broken-down time
// (year from 1980, seconds in two-second steps).
struct Shown {
    int year, month, day, hours, minutes, twosecs;
    bool operator==(const Shown &) const = default;
};
void PrintTo(const Shown &t, std::ostream *os) {
    *os << t.year + 1980 << "-" << t.month << "-" << t.day << " " << t.hours << ":" << t.minutes << ":"
        << t.twosecs * 2;
}
Shown writeTimeShown(const std::string &path) {
    FILESTATUS3 fs;
    if (DosQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return {-1, 0, 0, 0, 0, 0};
    return {fs.fdateLastWrite.year,  fs.fdateLastWrite.month,   fs.fdateLastWrite.day,
            fs.ftimeLastWrite.hours, fs.ftimeLastWrite.minutes, fs.ftimeLastWrite.twosecs};
}
// What it must show for a file written at seconds (UTC) in a zone
// offsetHours ahead of UTC.
Shown expectedShown(time_t seconds, int offsetHours) {
    time_t local = seconds + offsetHours * 3600;
    struct tm tm {};
    gmtime_r(&local, &tm);
    return {tm.tm_year + 1900 - 1980, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59) / 2};
}

// Files looked at one after another on one thread each show their own
// time, and a file looked at again shows its time again; after the zone
// changes, the same file shows its time in the new zone. The files made
// just now have all their times in one second, like the files a program
// makes one after another.
TEST(PathInfo, EachFileShowsItsOwnTimeInTheZoneSetNow) {
    TempDir tmp;
    ZoneSetting zone;
    zone.set("UTC0");
    tmp.file("old");
    tmp.file("now");
    setTimes(tmp / "old", 1999, 12, 31, 23, 59, 58);
    struct stat st;
    ASSERT_EQ(::stat((tmp / "now").c_str(), &st), 0);
    const time_t old = 946684798;  // 1999-12-31 23:59:58 UTC
    struct Case {
        const char *name;
        const char *tz;
        int offsetHours;
    };
    const Case cases[] = {
        {"old", "UTC0", 0},  {"now", "UTC0", 0},  {"old", "UTC0", 0}, {"old", "XYZ-3", 3},
        {"now", "XYZ-3", 3}, {"now", "XYZ-3", 3}, {"now", "UTC0", 0}, {"now", "UTC0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.tz);
        zone.set(c.tz);
        time_t written = std::string(c.name) == "old" ? old : st.st_mtim.tv_sec;
        EXPECT_EQ(writeTimeShown(tmp / c.name), expectedShown(written, c.offsetHours));
    }
}

TEST(PathInfo, RefusesBadLevelSmallBufferAndNulls) {
    TempDir tmp;
    tmp.file("f");
    std::string f = tmp / "f";
    FILESTATUS3 fs;
    EXPECT_EQ(DosQueryPathInfo(f.c_str(), 2, &fs, sizeof fs), ERROR_INVALID_LEVEL);
    EXPECT_EQ(DosQueryPathInfo(f.c_str(), 0, &fs, sizeof fs), ERROR_INVALID_LEVEL);
    EXPECT_EQ(DosQueryPathInfo(f.c_str(), FIL_STANDARD, &fs, sizeof fs - 1), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo(nullptr, FIL_STANDARD, &fs, sizeof fs), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryPathInfo(f.c_str(), FIL_STANDARD, nullptr, sizeof fs), ERROR_INVALID_PARAMETER);
}

// How the program reserves a temporary name: the first TEMP.n, n from 0,
// that DosQueryPathInfo reports as missing.
std::string firstFreeTempName(const TempDir &tmp) {
    char name[PATH_MAX];
    std::string prefix = tmp / "TEMP.";
    std::strcpy(name, prefix.c_str());
    for (int i = 0; i < 1000; ++i) {
        _itoa(i, name + prefix.size(), 10);
        FILESTATUS3 fs;
        APIRET rc = DosQueryPathInfo(name, FIL_STANDARD, &fs, sizeof fs);
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return name + tmp.path().size() + 1;
    }
    return "";
}

TEST(PathInfo, FirstFreeTemporaryNameSkipsFilesAndDirectories) {
    TempDir tmp;
    tmp.file("TEMP.0");
    tmp.file("TEMP.1");
    tmp.file("TEMP.5");
    EXPECT_EQ(firstFreeTempName(tmp), "TEMP.2");
    tmp.file("TEMP.2");
    tmp.dir("TEMP.3");
    tmp.fifo("TEMP.4");
    EXPECT_EQ(firstFreeTempName(tmp), "TEMP.6");
}

}  // namespace
