// Directory searches: which names a pattern finds, in which order, how the
// handles behave and how entries are laid out in the caller's buffer.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <future>
#include <thread>

#include "find_util.h"
#include "pm/dos.h"
#include "pm/testing.h"
#include "temp_dir.h"
#include "bounds.h"

using Names = std::vector<std::string>;

namespace {

// One-entry calls that hide the count in and out.
APIRET first(const std::string &pattern, HDIR &hdir, FILEFINDBUF3 &buf, ULONG attributes = FILE_NORMAL) {
    ULONG count = 1;
    // The handle goes in and out through the reference: HDIR_CREATE asks for a new handle and is
    // replaced by it, while the tests expect a failed call to leave the variable as it was.
    return DosFindFirst(pattern.c_str(), &hdir, attributes, &buf, sizeof buf, &count, FIL_STANDARD);
}
APIRET next(HDIR hdir, FILEFINDBUF3 &buf) {
    ULONG count = 1;
    return DosFindNext(hdir, &buf, sizeof buf, &count);
}

// One row of the table: files are created in a fresh directory, then pattern is searched there.
// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct PatternCase {
    const char *label;
    const char *pattern;
    Names files;
    Names expected;  // in the order the search returns them
};

// googletest finds this through the argument's type, so it has to stay in the namespace of
// PatternCase. It makes a failure show the pattern instead of the bytes of the struct.
void PrintTo(const PatternCase &c, std::ostream *os) { *os << '"' << c.pattern << '"'; }

class FindPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FindPattern, FindsExactlyTheMatchingNamesInByteOrder) {
    const PatternCase &c = GetParam();
    TempDir tmp;
    // Names are created in the row's order, which often differs from the sorted one, so a search
    // that returned them in creation order would fail.
    for (const auto &f : c.files) tmp.file(f);
    APIRET rc = 0;
    // rc holds the result of the first call unless a later one fails unexpectedly. A row with
    // matches therefore ends with NO_ERROR, although its last DosFindNext returned
    // ERROR_NO_MORE_FILES.
    Names found = findAll(tmp / c.pattern, FILE_NORMAL, &rc);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(rc, c.expected.empty() ? ERROR_NO_MORE_FILES : NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FindPattern,
    ::testing::Values(
        // '?' is exactly one character; case counts; upper case sorts first.
        PatternCase{"QuestionMarkIsOneCharacter",
                    "dbase_?.db",
                    {"dbase_1.db", "dbase_a.db", "dbase_B.db", "dbase_12.db", "dbase_.db", "dbase_1.dbx", "Dbase_1.db",
                     "dbase_1.DB"},
                    {"dbase_1.db", "dbase_B.db", "dbase_a.db"}},
        // '*' also matches nothing after the dot.
        PatternCase{"StarMayBeEmpty",
                    "TEMP.*",
                    {"TEMP.0", "TEMP.999", "TEMP.", "TEMP", "TEMP.TXT", "temp.1", "XTEMP.1", "TEMP.10"},
                    {"TEMP.", "TEMP.0", "TEMP.10", "TEMP.999", "TEMP.TXT"}},
        PatternCase{"StarAtTheStart", "*a", {"a", "ba", "ab", "A"}, {"a", "ba"}},
        PatternCase{"SeveralStars", "a*b*c", {"abc", "aXbYc", "acb", "abcc", "abcX", "ac"}, {"aXbYc", "abc", "abcc"}},
        PatternCase{"TwoQuestionMarks", "??", {"a", "ab", "abc", "Zz"}, {"Zz", "ab"}},
        PatternCase{"Extension", "*.db", {"x.db", "y.DB", "z.db.bak", "db"}, {"x.db"}},
        PatternCase{"ExactName", "exact.txt", {"exact.txt", "Exact.txt", "exact.txt2", "xexact.txt"}, {"exact.txt"}},
        // Bytes compare unsigned: a UTF-8 name sorts after every ASCII one.
        PatternCase{"UnsignedByteOrder",
                    "*",
                    {"b", "a", "B", "_x", "\xc3\xa9t\xc3\xa9", "0"},
                    {"0", "B", "_x", "a", "b", "\xc3\xa9t\xc3\xa9"}},
        PatternCase{"NoMatch", "nothing*", {"a", "b"}, {}}),
    [](const ::testing::TestParamInfo<PatternCase> &info) { return std::string(info.param.label); });

TEST(Find, PatternWithoutDirectoryResolvesInTheWorkingDirectory) {
    TempDir tmp;
    // The texts differ in length, 3 bytes here and 6 in sub, so that cbFile can tell the two files
    // of the same name apart below.
    tmp.file("x.db", "top");
    tmp.file("sub/x.db", "in sub");
    tmp.file("sub/y.db");
    // Declared after tmp and so destroyed before it: the working directory is changed back before
    // TempDir removes the directory.
    ScopedCwd cwd(tmp.path());

    EXPECT_EQ(findAll("*.db", FILE_NORMAL), Names{"x.db"});
    EXPECT_EQ(findAll("sub/*.db", FILE_NORMAL), (Names{"x.db", "y.db"}));
    EXPECT_EQ(findAll("./sub/y*", FILE_NORMAL), Names{"y.db"});

    // The size tells which of the two x.db was found.
    for (auto [pattern, size] : {std::pair{"x.db", 3u}, std::pair{"sub/x.db", 6u}}) {
        HDIR hdir = HDIR_CREATE;
        FILEFINDBUF3 buf;
        ULONG count = 1;
        ASSERT_EQ(DosFindFirst(pattern, &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
        EXPECT_EQ(buf.cbFile, size) << pattern;
        EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    }
}

// Each kind of file system object gets a name that the same pattern matches, so only its type
// decides whether it is found.
TEST(Find, FindsOnlyRegularFilesAndDirectoriesWhenAsked) {
    TempDir tmp;
    tmp.file("dbase_1.db", "rows");
    tmp.fifo("dbase_2.db");  // opening it would block
    tmp.dir("dbase_3.db");
    // Links count as what they point to: this one leads to a regular file and is found as one,
    // while the next has no target and is left out of every result.
    tmp.symlink("dbase_1.db", "dbase_4.db");
    tmp.symlink("missing", "dbase_5.db");
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = tmp / "dbase_6.db";
    // Strictly less, because sun_path is a short fixed array and strcpy also writes the
    // terminator.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    // bind creates the socket's name in the directory. Closing the descriptor does not remove it,
    // so the name is still there for the searches.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(s);

    EXPECT_EQ(findAll(tmp / "dbase_?.db", FILE_NORMAL), (Names{"dbase_1.db", "dbase_4.db"}));
    // FILE_DIRECTORY adds directories to the regular files; it does not restrict the search to
    // them.
    EXPECT_EQ(findAll(tmp / "dbase_?.db", FILE_DIRECTORY), (Names{"dbase_1.db", "dbase_3.db", "dbase_4.db"}));
    EXPECT_EQ(findAll(tmp / "dbase_?.db", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM),
              (Names{"dbase_1.db", "dbase_3.db", "dbase_4.db"}));

    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "dbase_3*").c_str(), &hdir, FILE_DIRECTORY, &buf, sizeof buf, &count, FIL_STANDARD),
              NO_ERROR);
    // Masked, so that other attribute bits on the directory do not matter here.
    EXPECT_EQ(buf.attrFile & FILE_DIRECTORY, (ULONG)FILE_DIRECTORY);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, DotNamesAreHiddenAndTheDirectoryEntriesNeverFound) {
    TempDir tmp;
    tmp.file(".hidden");
    tmp.file("visible");
    tmp.dir(".hiddendir");

    EXPECT_EQ(findAll(tmp / "*", FILE_NORMAL), Names{"visible"});
    // Spelling out the full name does not reveal a hidden file; the attribute is still required.
    EXPECT_EQ(findAll(tmp / ".hidden", FILE_NORMAL), Names{});
    // .hiddendir is missing here because it needs both attributes, FILE_HIDDEN for its dot and
    // FILE_DIRECTORY for its type.
    EXPECT_EQ(findAll(tmp / "*", FILE_HIDDEN), (Names{".hidden", "visible"}));
    // This pattern also matches "." and "..", and both attributes are given, so their absence
    // shows that they are left out on their own account.
    EXPECT_EQ(findAll(tmp / ".*", FILE_HIDDEN | FILE_DIRECTORY), (Names{".hidden", ".hiddendir"}));

    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((tmp / ".h*").c_str(), &hdir, FILE_HIDDEN, &buf, sizeof buf, &count, FIL_STANDARD),
              NO_ERROR);
    // Without FILE_DIRECTORY only .hidden can match. The comparison is exact: a hidden file that
    // can be written to carries no other bit.
    EXPECT_EQ(buf.attrFile, (ULONG)FILE_HIDDEN);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, EntryCarriesNameSizeAttributesAndLocalTimes) {
    TempDir tmp;
    tmp.file("data.db", std::string(1234, 'x'));
    tmp.file("locked.db");
    // Taking away every write permission is what makes the entry FILE_READONLY below.
    ASSERT_EQ(::chmod((tmp / "locked.db").c_str(), 0444), 0);

    // Last written 2021-03-04 05:06:08 local time, read 1975 (before the
    // dates' range, so shown as its start).
    struct tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021. With tm_isdst at
    // -1, mktime works out daylight saving itself and the hour stays 5 in any time zone.
    tm.tm_year = 121, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6, tm.tm_sec = 8, tm.tm_isdst = -1;
    struct tm old {};
    old.tm_year = 75, old.tm_mon = 5, old.tm_mday = 1, old.tm_hour = 12, old.tm_isdst = -1;
    // utimensat takes the access time first and the modification time second.
    timespec times[2] = {{std::mktime(&old), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "data.db").c_str(), times, 0), 0);

    unsigned char raw[600];
    // Filled with a nonzero pattern, so that the terminator and the zero offset checked below must
    // have been written by the call.
    std::memset(raw, 0xAA, sizeof raw);
    HDIR hdir = HDIR_CREATE;
    // More than there are files: the call succeeds with what it has and lowers count to 2.
    ULONG count = 5;
    ASSERT_EQ(DosFindFirst((tmp / "*.db").c_str(), &hdir, FILE_NORMAL, raw, sizeof raw, &count, FIL_STANDARD),
              NO_ERROR);
    ASSERT_EQ(count, 2u);
    auto entries = entriesIn(raw, count);

    const FILEFINDBUF3 &e = entries[0].buf;
    EXPECT_EQ(entries[0].name(), "data.db");
    EXPECT_EQ(e.cchName, 7);
    EXPECT_EQ(e.achName[7], '\0');
    EXPECT_EQ(e.cbFile, 1234u);
    // Only a lower bound, since the space allocated depends on the file system.
    EXPECT_GE(e.cbFileAlloc, 1234u);
    EXPECT_EQ(e.attrFile, (ULONG)FILE_NORMAL);
    // Years count from 1980, so 2021 is stored as 41.
    EXPECT_EQ(e.fdateLastWrite.year, 41);
    EXPECT_EQ(e.fdateLastWrite.month, 3);
    EXPECT_EQ(e.fdateLastWrite.day, 4);
    EXPECT_EQ(e.ftimeLastWrite.hours, 5);
    EXPECT_EQ(e.ftimeLastWrite.minutes, 6);
    // Seconds are stored in steps of two: 8 becomes 4.
    EXPECT_EQ(e.ftimeLastWrite.twosecs, 4);
    // 1975 would be year -5, which the field cannot hold, so the date becomes 1 January 1980 and
    // the hour 0 instead of 12.
    EXPECT_EQ(e.fdateLastAccess.year, 0);
    EXPECT_EQ(e.fdateLastAccess.month, 1);
    EXPECT_EQ(e.fdateLastAccess.day, 1);
    EXPECT_EQ(e.ftimeLastAccess.hours, 0);

    EXPECT_EQ(entries[1].name(), "locked.db");
    EXPECT_EQ(entries[1].buf.attrFile, (ULONG)FILE_READONLY);
    EXPECT_EQ(entries[1].buf.cbFile, 0u);
    // An offset of 0 marks the last entry in the buffer.
    EXPECT_EQ(entries[1].buf.oNextEntryOffset, 0u);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, NoMatchEndsAtOnceAndLeavesNoHandle) {
    TempDir tmp;
    tmp.file("other.txt");
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    EXPECT_EQ(DosFindFirst((tmp / "dbase_?.db").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    // The call overwrites count with the number of entries found. It has to be set again before
    // each further search, because a count of 0 going in is refused as an invalid parameter.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hdir, HDIR_CREATE);

    // Empty directory, and a pattern with an empty name part.
    tmp.dir("empty");
    count = 1;
    EXPECT_EQ(DosFindFirst((tmp / "empty/*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    count = 1;
    // The path ends in a slash here. The directory holds a file and a subdirectory, yet an empty
    // pattern matches neither, and the result is the end of the search rather than a bad path.
    EXPECT_EQ(DosFindFirst((tmp / "").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_NO_MORE_FILES);
    EXPECT_EQ(hdir, HDIR_CREATE);
}

TEST(Find, FailsOnMissingDirectoryBadLevelAndBadArguments) {
    TempDir tmp;
    tmp.file("plain");
    FILEFINDBUF3 buf;
    struct Case {
        std::string pattern;
        ULONG level;
        APIRET expected;
    } cases[] = {
        {tmp / "nodir/*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {tmp / "plain/*", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {tmp / "nodir/deeper/x", FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {tmp / "plain", 2, ERROR_INVALID_LEVEL},
        {tmp / "plain", 0, ERROR_INVALID_LEVEL},
    };
    for (const auto &c : cases) {
        HDIR hdir = HDIR_CREATE;
        ULONG count = 1;
        EXPECT_EQ(DosFindFirst(c.pattern.c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, c.level), c.expected)
            << c.pattern;
        EXPECT_EQ(hdir, HDIR_CREATE);
    }

    std::string name = tmp / "plain";
    const char *p = name.c_str();
    HDIR hdir = HDIR_CREATE;
    // zero is a variable of its own so that count stays at 1 for the other calls. Each call below
    // spoils exactly one argument, which ties the error to that argument.
    ULONG count = 1, zero = 0;
    EXPECT_EQ(DosFindFirst(nullptr, &hdir, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFindFirst(p, nullptr, 0, &buf, sizeof buf, &count, FIL_STANDARD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFindFirst(p, &hdir, 0, nullptr, sizeof buf, &count, FIL_STANDARD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFindFirst(p, &hdir, 0, &buf, sizeof buf, nullptr, FIL_STANDARD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFindFirst(p, &hdir, 0, &buf, sizeof buf, &zero, FIL_STANDARD), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(hdir, HDIR_CREATE);
}

TEST(Find, FindNextReportsTheEndUntilClosed) {
    TempDir tmp;
    tmp.file("a1");
    tmp.file("a2");
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "a*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "a1");
    count = 1;
    ASSERT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "a2");
    // Asked twice, because reaching the end must not close the handle: the second call still
    // reports the end and not an invalid handle.
    for (int i = 0; i < 2; ++i) {
        count = 1;
        EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    count = 1;
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
    // The first close gave up the handle, so a second one is refused like any other use of it.
    EXPECT_EQ(DosFindClose(hdir), ERROR_INVALID_HANDLE);
}

TEST(Find, SystemHandleIsTakenOverByTheNextSearch) {
    TempDir tmp;
    for (const char *f : {"a1", "a2", "b1", "b2"}) tmp.file(f);
    FILEFINDBUF3 buf;
    HDIR hdir = HDIR_SYSTEM;
    ASSERT_EQ(first(tmp / "a*", hdir, buf), NO_ERROR);
    // Unlike HDIR_CREATE, HDIR_SYSTEM is not replaced by another value, so the same variable can
    // start the next search.
    EXPECT_EQ(hdir, HDIR_SYSTEM);
    EXPECT_EQ(std::string(buf.achName), "a1");

    // A second search on the system handle ends the first without a close.
    ASSERT_EQ(first(tmp / "b*", hdir, buf), NO_ERROR);
    EXPECT_EQ(hdir, HDIR_SYSTEM);
    EXPECT_EQ(std::string(buf.achName), "b1");
    ASSERT_EQ(next(HDIR_SYSTEM, buf), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "b2");
    EXPECT_EQ(next(HDIR_SYSTEM, buf), ERROR_NO_MORE_FILES);

    // One that finds nothing ends it as well.
    ASSERT_EQ(first(tmp / "a*", hdir, buf), NO_ERROR);
    // The old search is dropped even though the new one finds nothing. The system handle then has
    // no search open, so both DosFindNext and DosFindClose refuse it.
    EXPECT_EQ(first(tmp / "z*", hdir, buf), ERROR_NO_MORE_FILES);
    EXPECT_EQ(next(HDIR_SYSTEM, buf), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(HDIR_SYSTEM), ERROR_INVALID_HANDLE);
}

TEST(Find, CreatedHandlesAreIndependentAndStaleOnesRefused) {
    TempDir tmp;
    for (const char *f : {"a1", "a2", "a3", "b1", "b2"}) tmp.file(f);
    FILEFINDBUF3 buf;
    HDIR ha = HDIR_CREATE, hb = HDIR_CREATE;
    ASSERT_EQ(first(tmp / "a*", ha, buf), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "a1");
    ASSERT_EQ(first(tmp / "b*", hb, buf), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "b1");
    // A created handle must not equal one of the reserved values, or a later call would take it
    // for a request instead of a handle.
    for (HDIR h : {ha, hb}) {
        EXPECT_NE(h, NULLHANDLE);
        EXPECT_NE(h, HDIR_SYSTEM);
        EXPECT_NE(h, HDIR_CREATE);
    }
    EXPECT_NE(ha, hb);

    // The two searches are advanced in turn; each continues from its own position and with its own
    // pattern.
    ASSERT_EQ(next(ha, buf), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "a2");
    ASSERT_EQ(next(hb, buf), NO_ERROR);
    EXPECT_EQ(std::string(buf.achName), "b2");

    EXPECT_EQ(DosFindClose(ha), NO_ERROR);
    EXPECT_EQ(next(ha, buf), ERROR_INVALID_HANDLE);

    // A new handle does not bring the closed one back.
    HDIR hc = HDIR_CREATE;
    ASSERT_EQ(first(tmp / "a*", hc, buf), NO_ERROR);
    // The value of a closed handle is not given out again at once, so a stale copy of ha cannot
    // reach the search of hc.
    EXPECT_NE(hc, ha);
    EXPECT_EQ(next(ha, buf), ERROR_INVALID_HANDLE);

    // hb is unaffected by the close of ha: it has returned b1 and b2 and is now at its end.
    EXPECT_EQ(next(hb, buf), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hb), NO_ERROR);
    EXPECT_EQ(DosFindClose(hc), NO_ERROR);
    EXPECT_EQ(next(0x12345u, buf), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(0x12345u), ERROR_INVALID_HANDLE);

    // A DosFindFirst on a handle that is not open is refused.
    HDIR stale = ha;
    EXPECT_EQ(first(tmp / "a*", stale, buf), ERROR_INVALID_HANDLE);
    EXPECT_EQ(stale, ha);
}

TEST(Find, FindFirstOnAnOpenHandleRestartsIt) {
    TempDir tmp;
    for (const char *f : {"a1", "a2", "b1"}) tmp.file(f);
    FILEFINDBUF3 buf;
    HDIR h = HDIR_CREATE;
    ASSERT_EQ(first(tmp / "a*", h, buf), NO_ERROR);
    // A copy goes into the call, so that h keeps the original value to compare with.
    HDIR same = h;
    ASSERT_EQ(first(tmp / "b*", same, buf), NO_ERROR);
    EXPECT_EQ(same, h);
    EXPECT_EQ(std::string(buf.achName), "b1");
    // The new search has b1 as its only match, so this is its end. Had the old one survived, a2
    // would come back here.
    EXPECT_EQ(next(h, buf), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

// Offset of the next entry for a name of n characters: the fixed part,
// the name, its terminator, rounded up to 4.
ULONG stride(size_t n) { return (ULONG)((offsetof(FILEFINDBUF3, achName) + n + 1 + 3) & ~size_t(3)); }

TEST(Find, SeveralEntriesPerCallAreChainedOnFourByteBoundaries) {
    TempDir tmp;
    Names files = {"a", "bb", "ccc", "dddd", "eeeee"};
    // Each file holds its own name, so its size equals the length of the name: 3 for "ccc".
    for (const auto &f : files) tmp.file(f, f);
    unsigned char raw[2048];

    // Everything at once.
    HDIR hdir = HDIR_CREATE;
    ULONG count = 100;
    ASSERT_EQ(DosFindFirst((tmp / "*").c_str(), &hdir, FILE_NORMAL, raw, sizeof raw, &count, FIL_STANDARD), NO_ERROR);
    ASSERT_EQ(count, 5u);
    auto entries = entriesIn(raw, count);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name(), files[i]);
        EXPECT_EQ(entries[i].buf.cbFile, files[i].size());
        EXPECT_EQ(entries[i].offset % 4, 0u);
        // The lengths 1 to 5 cover every remainder modulo 4, so each possible amount of padding
        // occurs. The last entry has no successor and keeps 0.
        EXPECT_EQ(entries[i].buf.oNextEntryOffset, i + 1 < entries.size() ? stride(files[i].size()) : 0u);
    }
    count = 100;
    EXPECT_EQ(DosFindNext(hdir, raw, sizeof raw, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);

    // The count limits the entries; so does the buffer: the last entry need
    // not have room for its padding.
    hdir = HDIR_CREATE;
    count = 2;
    ASSERT_EQ(DosFindFirst((tmp / "*").c_str(), &hdir, FILE_NORMAL, raw, sizeof raw, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(count, 2u);
    // "ccc" needs its padded length because another entry follows it. "dddd" needs only the fixed
    // part, 4 characters and the terminator. This is the smallest buffer that holds both.
    ULONG roomForTwo = stride(3) + (ULONG)offsetof(FILEFINDBUF3, achName) + 4 + 1;  // "ccc", then "dddd"
    count = 100;
    ASSERT_EQ(DosFindNext(hdir, raw, roomForTwo, &count), NO_ERROR);
    ASSERT_EQ(count, 2u);
    entries = entriesIn(raw, count);
    EXPECT_EQ(entries[0].name(), "ccc");
    EXPECT_EQ(entries[1].name(), "dddd");
    // The chain ends with the buffer and not with the search: "eeeee" is still to come, yet the
    // offset is 0.
    EXPECT_EQ(entries[1].buf.oNextEntryOffset, 0u);
    count = 100;
    // The entry that did not fit was not skipped; the next call starts with it.
    ASSERT_EQ(DosFindNext(hdir, raw, sizeof raw, &count), NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(entriesIn(raw, 1)[0].name(), "eeeee");
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, BufferTooSmallForOneEntryOverflows) {
    TempDir tmp;
    // 255 bytes is the usual limit for one file name on Linux.
    std::string longName(255, 'n');
    tmp.file("abc");
    tmp.file(longName);
    const ULONG fixed = (ULONG)offsetof(FILEFINDBUF3, achName);
    // A whole structure even where the call is told of less room, because entriesIn copies
    // sizeof(FILEFINDBUF3) bytes for each entry.
    unsigned char raw[sizeof(FILEFINDBUF3)];

    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    // Three bytes take "abc" without its terminator, so the entry is one byte short; fixed + 4
    // below is an exact fit.
    EXPECT_EQ(DosFindFirst((tmp / "abc").c_str(), &hdir, FILE_NORMAL, raw, fixed + 3, &count, FIL_STANDARD),
              ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 0u);
    // A first call that overflows opens no search, so there is nothing to close before trying
    // again.
    EXPECT_EQ(hdir, HDIR_CREATE);
    count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "abc").c_str(), &hdir, FILE_NORMAL, raw, fixed + 4, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(entriesIn(raw, 1)[0].name(), "abc");
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);

    // The longest name fits one FILEFINDBUF3.
    hdir = HDIR_CREATE;
    count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "n*").c_str(), &hdir, FILE_NORMAL, raw, sizeof raw, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(entriesIn(raw, 1)[0].name(), longName);

    // A FindNext that overflows keeps its place.
    hdir = HDIR_CREATE;
    count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "*").c_str(), &hdir, FILE_NORMAL, raw, sizeof raw, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(entriesIn(raw, 1)[0].name(), "abc");
    // The long name needs 256 bytes with its terminator and only 100 are offered. The retry with
    // the full buffer must return this same name.
    EXPECT_EQ(DosFindNext(hdir, raw, fixed + 100, &count), ERROR_BUFFER_OVERFLOW);
    count = 1;
    ASSERT_EQ(DosFindNext(hdir, raw, sizeof raw, &count), NO_ERROR);
    EXPECT_EQ(entriesIn(raw, 1)[0].name(), longName);
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, SearchKeepsTheMatchesItStartedWith) {
    TempDir tmp;
    for (const char *f : {"TEMP.0", "TEMP.1", "TEMP.2"}) tmp.file(f);
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst((tmp / "TEMP.*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              NO_ERROR);
    std::filesystem::remove(tmp / "TEMP.1");
    // TEMP.00 sorts between TEMP.0, already returned, and TEMP.1, so a search that read the
    // directory as it went would still come across it.
    tmp.file("TEMP.00");
    Names rest;
    while (next(hdir, buf) == NO_ERROR) rest.push_back(buf.achName);
    // The removed TEMP.1 is returned all the same: a name from DosFindNext need not exist any
    // more.
    EXPECT_EQ(rest, (Names{"TEMP.1", "TEMP.2"}));
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
}

TEST(Find, ConcurrentSearchesOnOwnHandlesDoNotInterfere) {
    TempDir tmp;
    Names expected[4];
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 20; ++i) {
            // Starting at 100 keeps the numbers at three digits, so creation order is also byte
            // order. Counting from 0 would put "t0_10" before "t0_2" and the comparison would
            // fail.
            std::string name = "t" + std::to_string(t) + "_" + std::to_string(100 + i);
            tmp.file(name);
            expected[t].push_back(name);
        }
    // Declared after tmp and expected, which the tasks use by reference. The futures from
    // std::async wait for their tasks when destroyed, so the tasks are over before those objects
    // go.
    std::vector<std::future<bool>> results;
    for (int t = 0; t < 4; ++t)
        results.push_back(std::async(std::launch::async, [&, t] {
            // Each round opens, reads and closes a search of its own, so handles are created and
            // released by four threads at once.
            for (int round = 0; round < 25; ++round)
                if (findAll(tmp / ("t" + std::to_string(t) + "_*"), FILE_NORMAL) != expected[t]) return false;
            return true;
        }));
    for (auto &r : results) {
        ASSERT_EQ(r.wait_for(testbounds::kWait), std::future_status::ready);
        EXPECT_TRUE(r.get());
    }
}

TEST(Find, ArmedFaultFailsTheCallAndNothingElse) {
    TempDir tmp;
    tmp.file("a1");
    FILEFINDBUF3 buf;
    HDIR hdir = HDIR_CREATE;
    ULONG count = 1;
    // The fault hits one call and is then used up: the same call below succeeds without resetting
    // anything.
    ASSERT_TRUE(PmFaultArm("DosFindFirst", 1, ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(DosFindFirst((tmp / "a*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(hdir, HDIR_CREATE);
    ASSERT_EQ(DosFindFirst((tmp / "a*").c_str(), &hdir, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD), NO_ERROR);
    // With an error code of 0 the failing call returns a default of its own, ERROR_ACCESS_DENIED
    // here and ERROR_INVALID_HANDLE for DosFindClose.
    ASSERT_TRUE(PmFaultArm("DosFindNext", 1, 0));
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_ACCESS_DENIED);
    // The real call sees the handle as it was: a1 was the only match, so the search is at its end.
    EXPECT_EQ(DosFindNext(hdir, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
    ASSERT_TRUE(PmFaultArm("DosFindClose", 1, 0));
    EXPECT_EQ(DosFindClose(hdir), ERROR_INVALID_HANDLE);
    // The failed close did not release the handle, so it can still be closed once.
    EXPECT_EQ(DosFindClose(hdir), NO_ERROR);
    PmFaultReset();
}

}  // namespace
