// The enumeration of the tables of every dbase_?.db file under their full
// names, and how it ends.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db_support.h"
#include "pm/testing.h"

namespace dbtest {
namespace {

using namespace std::string_literals;

// Writes small dbase_?.db files into the test's directory, runs the enumeration over them and
// compares both the names delivered and the messages left behind. Many layouts go through one
// table of cases; the tests after it drive dbBeginEnumTables, dbGetNextTable and dbEndEnumTables
// by hand, where handles, buffer sizes, injected search failures or special files matter. Names
// and messages are checked together because several endings deliver the same names and differ only
// in what is reported. Some endings are deliberately silent, so an empty message list is an
// expectation too.
const std::string kNoEnd = "No end_of_database statement in database file!\n";
// The end key is itself a key line, told from a table only by end_of_database in its name. It
// carries its own line feed, so it can be appended directly after a row that ends in one.
const std::string kEnd = "TABLEKEY=>end_of_database\n";

// One layout of database files with its expected outcome. The order of names counts, since the
// vectors are compared element by element.
struct EnumCase {
    const char *what;
    Files files;
    std::vector<std::string> names;
    // Expected messages in order; an empty list asserts that the enumeration stayed silent.
    std::vector<std::string> messages;
};

// 1,012 rows of 259 bytes after "TABLEKEY=>A\n": what follows begins 24
// bytes before 256 KiB, where the file is read in blocks of that size.
std::string RowsToNearABlockEnd() {
    // The key line takes 12 bytes and the rows 1012 * 259 = 262108, together 262120, which is 24
    // short of 262144. Changing either length moves the marker off the block boundary and the
    // cases built on it would no longer test the split.
    std::string rows = "TABLEKEY=>A\n";
    // 258 characters and the line feed make 259 bytes, so a row still fits one line piece and is
    // not split.
    for (int i = 0; i < 1012; i++) rows += std::string(258, 'r') + "\n";
    return rows;
}

// GoogleTest finds this by argument-dependent lookup and shows the description when a case fails,
// instead of a dump of the struct's bytes.
void PrintTo(const EnumCase &c, std::ostream *os) { *os << c.what; }

class EnumCases : public DbTest, public ::testing::WithParamInterface<EnumCase> {};

// The enumeration has to run to its end before the messages are taken, because a missing end key
// is only noticed after the last table has been delivered.
TEST_P(EnumCases, DeliversTheNamesAndMessages) {
    const EnumCase &c = GetParam();
    WriteFiles(c.files);
    EXPECT_EQ(EnumAll(), c.names);
    EXPECT_EQ(TakeMessages(), c.messages);
}

// A name is whatever follows the first 10 characters of the line, the length of "TABLEKEY=>",
// wherever the marker stands: "  TABLEKEY=>Xyz" gives "=>Xyz". A line piece holds 259 characters,
// so 300 n's are cut to 259 - 10 = 249. In the block cases the marker starts at 262120 + 20 =
// 262140, 4 bytes before the boundary, which splits it into "TABL" and "EKEY". Cases with a zero
// byte need the s suffix; a plain literal would end at that byte when converted to a string.
INSTANTIATE_TEST_SUITE_P(
    Files, EnumCases,
    ::testing::Values(
        EnumCase{"tables of all files, files in byte order of their names",
                 {{"dbase_2.db", "TABLEKEY=>Parts\nbolt 12\n" + kEnd},
                  {"dbase_a.db", "TABLEKEY=>Lower\n" + kEnd},
                  {"dbase_A.db", "TABLEKEY=>Upper\n" + kEnd},
                  {"dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>Orders\n17 Smith\n" + kEnd}},
                 {"dbase_1:Customers", "dbase_1:Orders", "dbase_2:Parts", "dbase_A:Upper", "dbase_a:Lower"},
                 {}},
        EnumCase{"only names of the pattern dbase_?.db are read",
                 {{"dbase_1.db", "TABLEKEY=>One\n" + kEnd},
                  {"dbase_10.db", "TABLEKEY=>Ten\n" + kEnd},
                  {"dbase_2.txt", "TABLEKEY=>Text\n" + kEnd},
                  {"xdbase_3.db", "TABLEKEY=>Prefixed\n" + kEnd},
                  {"dbase_4.db.bak", "TABLEKEY=>Backup\n" + kEnd}},
                 {"dbase_1:One"},
                 {}},
        EnumCase{"blanks in a name are kept, only the line feed goes",
                 {{"dbase_1.db", "TABLEKEY=>My Table\nrow\nTABLEKEY=> Padded  \n" + kEnd}},
                 {"dbase_1:My Table", "dbase_1: Padded  "},
                 {}},
        EnumCase{"the marker after other text still makes a key line",
                 {{"dbase_1.db", "TABLEKEY=>A\n  TABLEKEY=>Xyz\nrow\n" + kEnd}},
                 {"dbase_1:A", "dbase_1:=>Xyz"},
                 {}},
        EnumCase{"lines before the first key line and rows are not tables",
                 {{"dbase_1.db", "comment line\nTABLEKEY\n\nTABLEKEY=>Real\nTABLEKEY=\nrow TABLEKEY\n" + kEnd}},
                 {"dbase_1:Real"},
                 {}},
        EnumCase{"a file with only the end key adds nothing",
                 {{"dbase_1.db", kEnd}, {"dbase_2.db", "TABLEKEY=>Parts\n" + kEnd}},
                 {"dbase_2:Parts"},
                 {}},
        EnumCase{"nothing after the end key is read",
                 {{"dbase_1.db", "TABLEKEY=>A\n" + kEnd + "TABLEKEY=>After\n"}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}},
                 {"dbase_1:A", "dbase_2:B"},
                 {}},
        EnumCase{"an end key without a line end closes the last file",
                 {{"dbase_1.db", "TABLEKEY=>A\nrow\nTABLEKEY=>end_of_database"}},
                 {"dbase_1:A"},
                 {}},
        EnumCase{"the end key inside a longer word ends the file",
                 {{"dbase_1.db", "TABLEKEY=>A\nTABLEKEY=>my_end_of_database_notes\nTABLEKEY=>Hidden\n" + kEnd},
                  {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}},
                 {"dbase_1:A", "dbase_2:B"},
                 {}},
        EnumCase{"a missing end key, last line with its line end, stops the enumeration",
                 {{"dbase_1.db", "TABLEKEY=>A\nrow 1\n"}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}},
                 {"dbase_1:A"},
                 {kNoEnd}},
        EnumCase{"a missing end key, last line without a line end, is reported the same way",
                 {{"dbase_1.db", "TABLEKEY=>A\nrow 1"}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}},
                 {"dbase_1:A"},
                 {kNoEnd}},
        EnumCase{"a key line without a line end and no end key",
                 {{"dbase_1.db", "TABLEKEY=>A\nTABLEKEY=>Last"}},
                 {"dbase_1:A", "dbase_1:Last"},
                 {kNoEnd}},
        EnumCase{"an empty database file", {{"dbase_1.db", ""}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}}, {}, {kNoEnd}},
        EnumCase{"a key line longer than a line piece: the name is cut, the rest is a row",
                 {{"dbase_1.db", "TABLEKEY=>" + std::string(300, 'n') + "\nTABLEKEY=>Next\n" + kEnd}},
                 {"dbase_1:" + std::string(249, 'n'), "dbase_1:Next"},
                 {}},
        EnumCase{"a piece of a long row that holds the marker is a key line",
                 {{"dbase_1.db", "TABLEKEY=>A\n" + std::string(259, 'r') + "TABLEKEY=>Tail\n" + kEnd}},
                 {"dbase_1:A", "dbase_1:Tail"},
                 {}},
        EnumCase{"a key line across the end of a read block",
                 {{"dbase_1.db", RowsToNearABlockEnd() + std::string(19, 'r') + "\nTABLEKEY=>Across\n" + kEnd}},
                 {"dbase_1:A", "dbase_1:Across"},
                 {}},
        EnumCase{"a marker across the end of a read block, in a piece of a long row",
                 {{"dbase_1.db", "TABLEKEY=>A\n" + std::string(259 * 1012 + 20, 'r') + "TABLEKEY=>Tail\n" + kEnd}},
                 {"dbase_1:A", "dbase_1:" + std::string(10, 'r') + "TABLEKEY=>Tail"},
                 {}},
        EnumCase{"a zero byte hides no marker: a line with one after it is a key line",
                 {{"dbase_1.db", "TABLEKEY=>A\nr\0TABLEKEY=>B\nrow\n"s + kEnd}},
                 {"dbase_1:A", "dbase_1:=>B"},
                 {}},
        EnumCase{"a zero byte hides no end_of_database in a key's name",
                 {{"dbase_1.db", "TABLEKEY=>A\nTABLEKEY=>x\0end_of_database\nTABLEKEY=>Hidden\n"s + kEnd},
                  {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}},
                 {"dbase_1:A", "dbase_2:B"},
                 {}},
        EnumCase{"a key's name ends at a zero byte",
                 {{"dbase_1.db", "TABLEKEY=>Ord\0ers\nrow\n"s + kEnd}},
                 {"dbase_1:Ord"},
                 {}},
        EnumCase{"a later table of a name is reported once and left out; another file's is its own",
                 {{"dbase_1.db",
                   "TABLEKEY=>Orders\n1\nTABLEKEY=>Orders\n2\nTABLEKEY=>Other\nTABLEKEY=>Orders\n3\n"
                   "TABLEKEY=>Order\n" +
                       kEnd},
                  {"dbase_2.db", "TABLEKEY=>Orders\n" + kEnd}},
                 {"dbase_1:Orders", "dbase_1:Other", "dbase_1:Order", "dbase_2:Orders"},
                 {"Table dbase_1:Orders appears twice, only the first is listed!"}}));

// Two digits do not match the single ? of the pattern, so the directory counts as having no
// database file. The NULL handle this yields must be accepted by the other two calls.
TEST_F(DbTest, NoDatabaseFileGivesNoEnumerationAndNoMessage) {
    WriteFile("dbase_12.db", "TABLEKEY=>X\n" + kEnd);
    EXPECT_EQ(dbBeginEnumTables(), nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    dbEndEnumTables(NULL);

    char buf[8];
    // Filling with x first makes the clearing visible: with a NULL handle the call returns FALSE
    // but still zeroes the whole buffer.
    memset(buf, 'x', sizeof buf);
    EXPECT_FALSE(dbGetNextTable(NULL, buf, sizeof buf));
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
}

// The directory sorts before dbase_2.db, so it would be met first if the search did not pass over
// it.
TEST_F(DbTest, ADirectoryWithTheNameOfADatabaseFileIsNotOne) {
    ASSERT_EQ(mkdir("dbase_1.db", 0755), 0);
    WriteFile("dbase_2.db", "TABLEKEY=>Parts\n" + kEnd);
    EXPECT_EQ(EnumAll(), std::vector<std::string>{"dbase_2:Parts"});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

TEST_F(DbTest, EndEnumTablesAfterBeginOnlyAndCallsAfterTheEnd) {
    WriteFile("dbase_1.db", "TABLEKEY=>A\n" + kEnd);
    // Ending without fetching a single name must work and must not disturb the enumeration begun
    // next.
    dbEndEnumTables(dbBeginEnumTables());

    // Once finished, the enumeration stays finished and says nothing more.
    HENUMTABLES henum = dbBeginEnumTables();
    ASSERT_NE(henum, nullptr);
    char buf[CCHPATH];
    EXPECT_TRUE(dbGetNextTable(henum, buf, sizeof buf));
    EXPECT_STREQ(buf, "dbase_1:A");
    EXPECT_FALSE(dbGetNextTable(henum, buf, sizeof buf));
    EXPECT_FALSE(dbGetNextTable(henum, buf, sizeof buf));
    dbEndEnumTables(henum);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});

    // The same file without its end key: the second call meets the end of the file and reports it,
    // and the third must not report it again.
    WriteFile("dbase_1.db", "TABLEKEY=>A\n");
    henum = dbBeginEnumTables();
    ASSERT_NE(henum, nullptr);
    EXPECT_TRUE(dbGetNextTable(henum, buf, sizeof buf));
    EXPECT_FALSE(dbGetNextTable(henum, buf, sizeof buf));
    EXPECT_FALSE(dbGetNextTable(henum, buf, sizeof buf));
    dbEndEnumTables(henum);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{kNoEnd});
}

// The longest name a line piece can carry is 259 - 10 = 249 characters. With the 8 of "dbase_1:"
// that makes 257, or 258 bytes with the terminator.
TEST_F(DbTest, TheLongestNameFitsTheProgramsBuffer) {
    std::string name(249, 'L');
    WriteFile("dbase_1.db", "TABLEKEY=>" + name + "\n" + kEnd);
    std::vector<std::string> names = EnumAll(CCHPATH);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 257u);
    EXPECT_EQ(names[0], "dbase_1:" + name);
}

// A buffer smaller than a full name gets the name cut to what fits, always
// terminated; the bytes behind the buffer are not touched, and the same
// tables come in the same order whatever the buffer's size.
TEST_F(DbTest, SmallBuffersGetCutNamesOfTheSameTables) {
    // Read in pieces of the buffer's size, the last key line and the end
    // key would lose their markers; they do not.
    WriteFile("dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>Orders\n17 Smith\n  TABLEKEY=>Parts\n" + kEnd);
    // A buffer of cb bytes holds cb - 1 characters: 12 leaves 11, "dbase_1:" and three of the
    // name. 18 is exactly enough for the 17 of "dbase_1:Customers". With cb 1 only the terminator
    // fits, yet the call still returns TRUE, so three empty names are expected rather than none.
    struct {
        long cb;
        std::vector<std::string> names;
    } cases[] = {
        {1, {"", "", ""}},
        {8, {"dbase_1", "dbase_1", "dbase_1"}},
        {12, {"dbase_1:Cus", "dbase_1:Ord", "dbase_1:=>P"}},
        {18, {"dbase_1:Customers", "dbase_1:Orders", "dbase_1:=>Parts"}},
        {CCHPATH, {"dbase_1:Customers", "dbase_1:Orders", "dbase_1:=>Parts"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cb);
        // The 16 extra bytes are a guard zone that shows a write past cb, which is the size the
        // call is told.
        std::vector<char> buf(c.cb + 16, '#');
        HENUMTABLES henum = dbBeginEnumTables();
        ASSERT_NE(henum, nullptr);
        std::vector<std::string> names;
        // The return value alone ends the loop; an empty name is a valid result here and must not
        // be taken for the end.
        while (dbGetNextTable(henum, buf.data(), c.cb)) {
            names.emplace_back(buf.data());
            EXPECT_EQ(std::string(buf.data() + c.cb, 16), std::string(16, '#'));
            // The rest of the buffer is cleared.
            for (long i = (long)names.back().size(); i < c.cb; i++) EXPECT_EQ(buf[i], '\0') << i;
        }
        dbEndEnumTables(henum);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    }
}

// A size of zero or less, or no buffer, returns FALSE just as the end does, but the enumeration
// stays usable afterwards.
TEST_F(DbTest, NoBufferIsRefused) {
    WriteFile("dbase_1.db", "TABLEKEY=>A\n" + kEnd);
    HENUMTABLES henum = dbBeginEnumTables();
    ASSERT_NE(henum, nullptr);
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_FALSE(dbGetNextTable(henum, buf, 0));
    EXPECT_FALSE(dbGetNextTable(henum, buf, -5));
    EXPECT_FALSE(dbGetNextTable(henum, NULL, CCHPATH));
    EXPECT_EQ(std::string(buf, 4), "####");
    // The refused calls read nothing.
    EXPECT_TRUE(dbGetNextTable(henum, buf, sizeof buf));
    // Four bytes hold three characters and the terminator. That the first table still arrives
    // shows the refusals did not use it up.
    EXPECT_STREQ(buf, "dba");
    dbEndEnumTables(henum);
}

// The search moves on to dbase_2.db only once dbase_1.db is finished, so the first table is
// delivered before the failure shows.
TEST_F(DbTest, AFailingSearchEndsTheEnumerationWithItsCode) {
    WriteFiles({{"dbase_1.db", "TABLEKEY=>A\n" + kEnd}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}});
    // ERROR_ACCESS_DENIED is 5, the number expected in the message below.
    ASSERT_TRUE(PmFaultArm("DosFindNext", 1, ERROR_ACCESS_DENIED));
    std::vector<std::string> names = EnumAll();
    PmFaultReset();
    EXPECT_EQ(names, std::vector<std::string>{"dbase_1:A"});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"DosFindNext RC(5)"});
}

// A search that fails gives no enumeration either, but unlike a directory
// without database files, it is reported: the empty list would say nothing
// of why.
TEST_F(DbTest, AFailingFirstSearchGivesNoEnumerationAndIsReported) {
    WriteFile("dbase_1.db", "TABLEKEY=>A\n" + kEnd);
    // Armed with 0 instead of a code of its own, the failure is still reported as 5.
    ASSERT_TRUE(PmFaultArm("DosFindFirst", 1, 0));
    EXPECT_EQ(dbBeginEnumTables(), nullptr);
    PmFaultReset();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"DosFindFirst RC(5)"});
}

// Special files that stat as regular files: reading the process's own
// memory from offset 0 fails, and a write-only control file cannot be
// opened for reading even by root.
const char kUnreadable[] = "/proc/self/mem";
const char kUnopenable[] = "/proc/sys/vm/compact_memory";

// Probes whether this system gives the condition the read error test needs: the open succeeds and
// the first read fails.
bool OpensButCannotBeRead(const char *path) {
    FILE *fp = fopen(path, "r");
    if (!fp) return false;
    char line[16];
    // fgets returns NULL at the end of an empty file as well, so ferror is needed to tell a failed
    // read from nothing to read.
    bool failed = !fgets(line, sizeof line, fp) && ferror(fp);
    fclose(fp);
    return failed;
}

// The link stands first in name order, so the empty list also shows that a read error stops the
// enumeration before dbase_2.db. The error surfaces while fetching a name, not while beginning,
// since the file does open.
TEST_F(DbTest, AReadErrorIsReported) {
    if (!OpensButCannotBeRead(kUnreadable)) GTEST_SKIP() << kUnreadable << " reads on this system";
    ASSERT_EQ(symlink(kUnreadable, "dbase_1.db"), 0);
    WriteFile("dbase_2.db", "TABLEKEY=>B\n" + kEnd);
    EXPECT_EQ(EnumAll(), std::vector<std::string>{});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"fgets got a bad return code in dbGetNextTable!\n"});
}

// A database file replaced by a FIFO after the directory search found it:
// opening it waits for no writer; it is a file that cannot be opened.
TEST_F(DbTest, AFileReplacedByAFifoEndsTheEnumerationSilently) {
    WriteFiles({{"dbase_1.db", "TABLEKEY=>A\n" + kEnd}, {"dbase_2.db", "TABLEKEY=>B\n" + kEnd}});
    // Beginning must come before the swap, so that the search meets dbase_2.db while it is still a
    // regular file.
    HENUMTABLES henum = dbBeginEnumTables();
    ASSERT_NE(henum, nullptr);
    // mkfifo fails on a name that exists, so the regular file has to go first.
    ASSERT_EQ(unlink("dbase_2.db"), 0);
    ASSERT_EQ(mkfifo("dbase_2.db", 0600), 0);
    std::vector<std::string> names;
    // The fetching loop runs under the helper because an open that waited for a writer would
    // otherwise hang the whole test program. The names are read only after the helper has
    // returned.
    RunReleasingFifo(
        [&] {
            char name[CCHPATH];
            while (dbGetNextTable(henum, name, sizeof name)) names.emplace_back(name);
        },
        "dbase_2.db");
    dbEndEnumTables(henum);
    EXPECT_EQ(names, std::vector<std::string>{"dbase_1:A"});
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

TEST_F(DbTest, AnUnopenableFileEndsTheEnumerationSilently) {
    FILE *fp = fopen(kUnopenable, "r");
    if (fp) fclose(fp);
    // A failed open alone could also mean that the file does not exist, so its presence is checked
    // separately.
    if (fp || access(kUnopenable, F_OK) != 0) GTEST_SKIP() << kUnopenable << " is not write-only here";
    // dbase_3.db sorts after the unopenable file; its table missing from the result shows that the
    // enumeration ends there instead of skipping to the next file.
    WriteFiles({{"dbase_1.db", "TABLEKEY=>A\n" + kEnd}, {"dbase_3.db", "TABLEKEY=>C\n" + kEnd}});
    ASSERT_EQ(symlink(kUnopenable, "dbase_2.db"), 0);
    EXPECT_EQ(EnumAll(), std::vector<std::string>{"dbase_1:A"});

    // The first file unopenable: no enumeration at all.
    ASSERT_EQ(unlink("dbase_1.db"), 0);
    ASSERT_EQ(symlink(kUnopenable, "dbase_1.db"), 0);
    // The first file is opened while beginning, so the failure shows as a NULL handle, the same
    // silent answer as for a directory without database files.
    EXPECT_EQ(dbBeginEnumTables(), nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dbtest
