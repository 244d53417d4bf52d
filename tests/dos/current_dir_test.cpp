// The drive and the working directory as the program sees them: '/' then
// the directory, then '/' when it is not the root, is the start-up path.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pm/dos.h"
#include "temp_dir.h"

namespace {

// Tests move the process into a known directory, ask where it is and compare the answer with the
// canonical path less its leading slash. The buffer is filled with 'X' first, so a missing
// terminator shows as trailing characters, and a failure becomes "<failed>", which cannot pass for
// the empty string of the root. The working directory belongs to the whole process, so these tests
// must not run beside threads that rely on it.
std::string currentDir(ULONG disk = 0, APIRET *rc = nullptr) {
    BYTE buf[PATH_MAX];
    std::memset(buf, 'X', sizeof buf);
    ULONG cb = sizeof buf;
    APIRET r = DosQueryCurrentDir(disk, buf, &cb);
    if (rc) *rc = r;
    return r == NO_ERROR ? std::string(reinterpret_cast<char *>(buf)) : std::string("<failed>");
}

std::string startupPath() {
    std::string dir = currentDir();
    return "/" + dir + (dir.empty() ? "" : "/");
}

TEST(CurrentDisk, IsDriveCAlone) {
    ULONG disk = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    // The number counts from 1 and the map from bit 0: C is drive 3 but bit 2, so the map is 4.
    EXPECT_EQ(disk, 3u);
    EXPECT_EQ(map, 1u << 2);
    EXPECT_EQ(DosQueryCurrentDisk(nullptr, &map), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryCurrentDisk(&disk, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(CurrentDir, RootIsEmpty) {
    ScopedCwd cwd("/");
    for (ULONG disk : {0u, 3u}) {
        APIRET rc = 1;
        EXPECT_EQ(currentDir(disk, &rc), "");
        EXPECT_EQ(rc, NO_ERROR);
    }
    EXPECT_EQ(startupPath(), "/");
}

TEST(CurrentDir, SubdirectoryComesWithoutLeadingSlash) {
    TempDir tmp;
    tmp.dir("my sub/deeper");
    // The temporary directory may lie behind a symbolic link, while the system reports the
    // resolved path.
    std::string real = std::filesystem::canonical(tmp / "my sub/deeper").string();
    ScopedCwd cwd(real);
    EXPECT_EQ(currentDir(0), real.substr(1));
    EXPECT_EQ(currentDir(3), real.substr(1));
    EXPECT_EQ(startupPath(), real + "/");
}

TEST(CurrentDir, TooSmallBufferTellsTheSizeNeeded) {
    TempDir tmp;
    std::string real = std::filesystem::canonical(tmp.path()).string();
    ScopedCwd cwd(real);
    // For "/tmp/ab", 7 characters, the answer "tmp/ab" takes 6 bytes and its terminator 1, which
    // makes 7 again.
    const ULONG needed = (ULONG)real.size();  // without the '/', with the terminator

    BYTE buf[PATH_MAX];
    std::memset(buf, 'X', sizeof buf);
    ULONG cb = needed - 1;
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(cb, needed);
    EXPECT_EQ(buf[0], 'X');
    cb = 0;
    EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(cb, needed);

    cb = needed;
    ASSERT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf)), real.substr(1));
}

TEST(CurrentDir, RefusesOtherDrivesAndBadArguments) {
    BYTE buf[PATH_MAX];
    // 26 would be Z and 27 lies past the alphabet.
    for (ULONG disk : {1u, 2u, 4u, 26u, 27u}) {
        ULONG cb = sizeof buf;
        EXPECT_EQ(DosQueryCurrentDir(disk, buf, &cb), ERROR_INVALID_DRIVE) << disk;
    }
    ULONG cb = sizeof buf;
    EXPECT_EQ(DosQueryCurrentDir(0, nullptr, &cb), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryCurrentDir(0, buf, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(CurrentDir, RemovedWorkingDirectoryIsPathNotFound) {
    TempDir tmp;
    tmp.dir("gone");
    ScopedCwd cwd(tmp / "gone");
    // Linux lets an empty directory be removed while a process is in it; that process is then left
    // with a working directory that has no path.
    ASSERT_EQ(::rmdir((tmp / "gone").c_str()), 0);
    APIRET rc = 0;
    currentDir(0, &rc);
    EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
}

}  // namespace
