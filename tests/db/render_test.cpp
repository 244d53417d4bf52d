// Writing the rows of one table, named by its full name, into a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db_support.h"
#include "../common/bounds.h"
#include "pm/testing.h"

namespace dbtest {
namespace {

using namespace std::string_literals;

const std::string kNoEnd = "No end_of_database statement in database file!\n";
const std::string kEnd = "TABLEKEY=>end_of_database\n";
// What a file holds that the render must leave alone: it writes only into
// a file that is new or empty, never over data.
const char kUntouched[] = "left from before\n";

// dbase_1.db of most cases. OldOrders comes before Orders on purpose.
const std::string kShop =
    "shop database, lines before the first key are ignored\n"
    "TABLEKEY=>OldOrders\n"
    "1 Miller 1987\n"
    "TABLEKEY=>Customers\n"
    "Smith 1200\n"
    "Jones 3400\n"
    "TABLEKEY=>Empty\n"
    "TABLEKEY=>Orders\n"
    "17 Smith\n"
    "18 Jones\n"
    "  TABLEKEY=>Xyz\n"
    "x row\n"
    "TABLEKEY=>Mixed\n"
    "m1\n"
    "a row that says TABLEKEY=> ends the table here\n"
    "m2\n"
    "TABLEKEY=>Stuff_end_of_database_too\n"
    "TABLEKEY=>Stuff\n"
    "s1\n"
    "TABLEKEY=>end_of_database\n"
    "TABLEKEY=>AfterTheEnd\n"
    "never\n";

// A record holds 99 characters of a full name: the record of a key line
// TABLEKEY=>Long and 300 n.
const std::string kLong99 = "dbase_1:Long" + std::string(87, 'n');

struct RenderCase {
    const char *what;
    Files files;
    const char *name;
    bool result;
    // The output file afterwards; kUntouched when it must keep what it had.
    std::string output;
    std::vector<std::string> messages;
};

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.what; }

class RenderCases : public DbTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RenderCases, WritesTheRowsAndReports) {
    const RenderCase &c = GetParam();
    WriteFiles(c.files);
    if (c.output == kUntouched) WriteFile("TEMP.0", kUntouched);
    EXPECT_EQ(dbRenderToFile(c.name, "TEMP.0"), c.result ? TRUE : FALSE);
    EXPECT_EQ(ReadFile("TEMP.0"), c.output);
    EXPECT_EQ(TakeMessages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RenderCases,
    ::testing::Values(
        RenderCase{"a table's rows, in order, without its key",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Customers",
                   true,
                   "Smith 1200\nJones 3400\n",
                   {}},
        RenderCase{"a table directly followed by the next key is empty",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Empty",
                   true,
                   "",
                   {}},
        RenderCase{"the last table of a file ends at the end key",
                   {{"dbase_2.db", "TABLEKEY=>A\na1\nTABLEKEY=>Last\nl1\nl2\n" + kEnd}},
                   "dbase_2:Last",
                   true,
                   "l1\nl2\n",
                   {}},
        RenderCase{"the whole name is matched: Cust is not Customers",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Cust",
                   false,
                   kUntouched,
                   {"Table Cust not found in dbase_1.db!"}},
        RenderCase{"Orders is Orders, though OldOrders comes first",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Orders",
                   true,
                   "17 Smith\n18 Jones\n",
                   {}},
        RenderCase{"a name inside the marker is no table's",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:KEY",
                   false,
                   kUntouched,
                   {"Table KEY not found in dbase_1.db!"}},
        RenderCase{"an empty table name is no other table's",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:",
                   false,
                   kUntouched,
                   {"Table  not found in dbase_1.db!"}},
        RenderCase{"an empty table name is the table of an empty key",
                   {{"dbase_1.db", "TABLEKEY=>First\nf\nTABLEKEY=>\ne\n" + kEnd}},
                   "dbase_1:",
                   true,
                   "e\n",
                   {}},
        RenderCase{"a blank after a name makes another name",
                   {{"dbase_1.db", "TABLEKEY=>Pad \np\nTABLEKEY=>Pad\nq\n" + kEnd}},
                   "dbase_1:Pad",
                   true,
                   "q\n",
                   {}},
        RenderCase{"of two tables of the same name, the first",
                   {{"dbase_1.db",
                     "TABLEKEY=>Twice\nfirst\n"
                     "TABLEKEY=>Twice\nsecond\n" +
                         kEnd}},
                   "dbase_1:Twice",
                   true,
                   "first\n",
                   {}},
        RenderCase{"the name the enumeration gives a key line with text before the marker",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:=>Xyz",
                   true,
                   "x row\n",
                   {}},
        RenderCase{"a row that contains the marker ends the table",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Mixed",
                   true,
                   "m1\n",
                   {}},
        RenderCase{"a key line with the name and end_of_database ends the search",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Stuff",
                   false,
                   kUntouched,
                   {"Table Stuff not found in dbase_1.db!"}},
        RenderCase{"no table after the end key",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:AfterTheEnd",
                   false,
                   kUntouched,
                   {"Table AfterTheEnd not found in dbase_1.db!"}},
        RenderCase{"a name found nowhere",
                   {{"dbase_1.db", kShop}},
                   "dbase_1:Invoices",
                   false,
                   kUntouched,
                   {"Table Invoices not found in dbase_1.db!"}},
        RenderCase{"a database file that does not exist",
                   {{"dbase_1.db", kShop}},
                   "dbase_9:Anything",
                   false,
                   kUntouched,
                   {"Could not open database file dbase_9.db: No such file or directory"}},
        RenderCase{"a key line longer than a line piece, by its record's name: its rest is the first row",
                   {{"dbase_1.db", "TABLEKEY=>Long" + std::string(300, 'n') + "\nrow1\n" + kEnd}},
                   kLong99.c_str(),
                   true,
                   std::string(300 - (259 - 14), 'n') + "\nrow1\n",
                   {}},
        RenderCase{"a key line longer than a line piece is not found by the start of its name",
                   {{"dbase_1.db", "TABLEKEY=>Long" + std::string(300, 'n') + "\nrow1\n" + kEnd}},
                   "dbase_1:Long",
                   false,
                   kUntouched,
                   {"Table Long not found in dbase_1.db!"}},
        RenderCase{"the first colon splits the name",
                   {{"dbase_1.db", "TABLEKEY=>a:b\nab\n" + kEnd}},
                   "dbase_1:a:b",
                   true,
                   "ab\n",
                   {}},
        RenderCase{"the file ends inside the table",
                   {{"dbase_1.db", "TABLEKEY=>T\nr1\nr2\n"}},
                   "dbase_1:T",
                   false,
                   "r1\nr2\n",
                   {kNoEnd}},
        RenderCase{"the file ends inside the table, last row without a line end",
                   {{"dbase_1.db", "TABLEKEY=>T\nr1\nr2"}},
                   "dbase_1:T",
                   false,
                   "r1\nr2",
                   {kNoEnd}},
        RenderCase{"the file ends before the table, last line with its line end",
                   {{"dbase_1.db", "TABLEKEY=>T\nr1\n"}},
                   "dbase_1:U",
                   false,
                   kUntouched,
                   {kNoEnd}},
        RenderCase{"the file ends before the table, last line without a line end",
                   {{"dbase_1.db", "TABLEKEY=>T\nr1"}},
                   "dbase_1:U",
                   false,
                   kUntouched,
                   {kNoEnd}},
        RenderCase{"an empty database file", {{"dbase_1.db", ""}}, "dbase_1:T", false, kUntouched, {kNoEnd}},
        RenderCase{"a row keeps its zero bytes, and a marker after one ends the table",
                   {{"dbase_1.db", "TABLEKEY=>Z\nab\0cd\n\0\n\0\0x\0TABLEKEY=>y\nlast\n"s + kEnd}},
                   "dbase_1:Z",
                   true,
                   "ab\0cd\n\0\n"s,
                   {}},
        RenderCase{"a key's name ends at a zero byte",
                   {{"dbase_1.db", "TABLEKEY=>Ord\0junk\nr\n"s + kEnd}},
                   "dbase_1:Ord",
                   true,
                   "r\n",
                   {}},
        RenderCase{"end_of_database after a zero byte of a key's name ends the search",
                   {{"dbase_1.db", "TABLEKEY=>A\na\nTABLEKEY=>x\0end_of_database\nTABLEKEY=>B\nb\n"s + kEnd}},
                   "dbase_1:B",
                   false,
                   kUntouched,
                   {"Table B not found in dbase_1.db!"}},
        RenderCase{"a name without a colon is refused",
                   {{"dbase_1.db", kShop}},
                   "dbase_1Customers",
                   false,
                   kUntouched,
                   {"Invalid table name dbase_1Customers in dbRenderToFile!"}}));

TEST_F(DbTest, RowsLongerThanALinePieceArriveUnchanged) {
    std::string rows;
    for (size_t len : {1, 258, 259, 260, 261, 517, 518, 519, 1000, 4000}) {
        std::string row(len, 'a');
        for (size_t i = 0; i < len; i++) row[i] = (char)('a' + (i * 7 + len) % 26);
        rows += row + "\n";
    }
    rows += std::string(300, 'z') + "\n";
    WriteFile("dbase_1.db", "TABLEKEY=>Wide\n" + rows + "TABLEKEY=>Next\nn\n" + kEnd);
    EXPECT_TRUE(dbRenderToFile("dbase_1:Wide", "TEMP.1"));
    EXPECT_EQ(ReadFile("TEMP.1"), rows);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// Large tables are read in blocks of a power of two in size. The table
// below ends in the second piece of a long line, one piece after 259 x;
// sweeping where that piece begins across 256 KiB puts the key, the cut
// of the long line and the rows before it on every side of a block's end.
// Lines in which the marker crosses a piece's cut are rows.
TEST_F(DbTest, LargeTablesEndAtTheirKeyWhereverItFalls) {
    const std::string straddle = std::string(255, 'y') + "TABLEKEY=>" + std::string(100, 'y') + "\n";
    std::string filler;
    for (int i = 0; filler.size() < 262144 - 1000; i++) {
        filler += i % 97 == 0 ? straddle : "row " + std::to_string(i) + std::string(16 + i % 100, '.') + "\n";
    }
    for (size_t iKeyPiece = 262144 - 264; iKeyPiece <= 262144 + 264; iKeyPiece++) {
        size_t cbRows = iKeyPiece - 259;  // where the long line begins
        std::string rows = filler;
        while (cbRows - rows.size() > 130) rows += "some ordinary row of the table\n";
        rows += std::string(cbRows - rows.size() - 1, 'f') + "\n";
        ASSERT_EQ(rows.size(), cbRows);
        const std::string table = rows + std::string(259, 'x');
        WriteFile("dbase_1.db", "TABLEKEY=>Big\n" + table + "TABLEKEY=>Next\nn\n" + kEnd);
        unlink("TEMP.6");
        ASSERT_TRUE(dbRenderToFile("dbase_1:Big", "TEMP.6")) << iKeyPiece;
        ASSERT_EQ(ReadFile("TEMP.6"), table) << iKeyPiece;
    }
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// Zero bytes are characters like any other: their rows arrive byte for
// byte, and a marker after one ends the table. Sweeping each line across
// the end of the first block (the rows the stream read ahead while it
// searched for the key line) and of the second puts the zero bytes, the
// marker and the rows around them on every side of a block's end.
TEST_F(DbTest, ZeroBytesArriveWhereverTheyFall) {
    const std::string key = "TABLEKEY=>Big\n";
    struct ZeroLine {
        const char *what;
        std::string line;  // as it stands in the file
        bool ends;         // it is a key line: the table ends before it
    } lines[] = {
        {"a short line", "zero\0 in a row\n"s, false},
        {"zero bytes across the cut of a long line", std::string(257, 'w') + "\0\0\0\0v\n"s, false},
        {"a line of zero bytes only", std::string(600, '\0') + "\n", false},
        {"a marker after a zero byte", "x\0TABLEKEY=>y\n"s, true},
    };
    std::string filler;
    for (int i = 0; filler.size() < 262144 - 1000; i++)
        filler += "row " + std::to_string(i) + std::string(10 + i % 90, '.') + "\n";
    for (const ZeroLine &z : lines) {
        SCOPED_TRACE(z.what);
        for (size_t iBlockEnd : {262144 - key.size(), 2 * 262144 - key.size()}) {
            for (size_t iZero = iBlockEnd - 300; iZero <= iBlockEnd + 300; iZero += 7) {
                std::string rows = filler;
                while (iZero - rows.size() > 130) rows += "some ordinary row of the table\n";
                rows += std::string(iZero - rows.size() - 1, 'f') + "\n";
                ASSERT_EQ(rows.size(), iZero);
                WriteFile("dbase_1.db", key + rows + z.line + "after\n" + "TABLEKEY=>Next\nn\n" + kEnd);
                unlink("TEMP.6");
                ASSERT_TRUE(dbRenderToFile("dbase_1:Big", "TEMP.6")) << iZero;
                ASSERT_EQ(ReadFile("TEMP.6"), z.ends ? rows : rows + z.line + "after\n") << iZero;
            }
        }
    }
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// A row of 16 MiB that is a hole of the file but for its first and last
// bytes, as a sparse file of several GiB is, renders to the same bytes:
// many blocks of zero bytes, written beside the reading.
TEST_F(DbTest, ASparseRowArrivesByteForByte) {
    const off_t cbHole = 16 << 20;
    const std::string head = "TABLEKEY=>Sparse\nfirst row\nhead", tail = "tail\nlast row\nTABLEKEY=>end_of_database\n";
    int fd = open("dbase_1.db", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), (ssize_t)head.size());
    ASSERT_EQ(lseek(fd, cbHole, SEEK_CUR), (off_t)head.size() + cbHole);
    ASSERT_EQ(write(fd, tail.data(), tail.size()), (ssize_t)tail.size());
    ASSERT_EQ(close(fd), 0);

    EXPECT_TRUE(dbRenderToFile("dbase_1:Sparse", "TEMP.7"));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    const std::string out = ReadFile("TEMP.7");
    const std::string expected = "first row\nhead" + std::string(cbHole, '\0') + "tail\nlast row\n";
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected) << "the rows differ at byte "
                                 << std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
}

TEST_F(DbTest, TheOutputFileIsCreatedOnlyForAFoundTable) {
    WriteFile("dbase_1.db", kShop);
    EXPECT_FALSE(dbRenderToFile("dbase_1:Invoices", "TEMP.2"));
    EXPECT_FALSE(dbRenderToFile("dbase_8:Customers", "TEMP.2"));
    EXPECT_FALSE(Exists("TEMP.2"));
    EXPECT_TRUE(dbRenderToFile("dbase_1:Empty", "TEMP.2"));
    EXPECT_TRUE(Exists("TEMP.2"));
    EXPECT_EQ(ReadFile("TEMP.2"), "");
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{"Table Invoices not found in dbase_1.db!",
                                        "Could not open database file dbase_8.db: No such file or directory"}));
}

TEST_F(DbTest, EveryListedTableRendersToItsRows) {
    WriteFiles({{"dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>Products\nbolt 0.12\n" + kEnd},
                {"dbase_2.db", "TABLEKEY=>Employees\nAnna Berg\tSales\nTABLEKEY=>Empty\n" + kEnd}});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dbase_1:Customers", "Smith 1200\nJones 3400\n"},
        {"dbase_1:Products", "bolt 0.12\n"},
        {"dbase_2:Employees", "Anna Berg\tSales\n"},
        {"dbase_2:Empty", ""}};
    std::vector<std::string> names = EnumAll();
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(names[i], expected[i].first);
        unlink("TEMP.3");
        EXPECT_TRUE(dbRenderToFile(names[i].c_str(), "TEMP.3"));
        EXPECT_EQ(ReadFile("TEMP.3"), expected[i].second) << names[i];
    }
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// Each table the listing gives, with its name cut to what a record holds
// as the 'Drag' container's record has it, renders to its own rows: names
// that hold others, a second table of a name (left out of the listing),
// a key after a zero byte, a name with a zero byte, an empty name, a key
// line longer than a piece, the same name in another file.
TEST_F(DbTest, TheListingAndTheRenderAgreeOnEveryTable) {
    WriteFiles({{"dbase_1.db",
                 "TABLEKEY=>OldOrders\nold\nTABLEKEY=>Orders\n17 Smith\nTABLEKEY=>Orders\nsecond\n"
                 "TABLEKEY=>Ord\0junk\nord\n0\0TABLEKEY=>after zero\naz\0\n"
                 "TABLEKEY=>\nempty name\nTABLEKEY=>Long"s +
                     std::string(300, 'n') + "\nTABLEKEY=>Order\no\n" + kEnd},
                {"dbase_2.db", "TABLEKEY=>Orders\n2 Orders\n" + kEnd}});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dbase_1:OldOrders", "old\n"}, {"dbase_1:Orders", "17 Smith\n"},
        {"dbase_1:Ord", "ord\n"},       {"dbase_1:=>after zero", "az\0\n"s},
        {"dbase_1:", "empty name\n"},   {kLong99, std::string(55, 'n') + "\n"},
        {"dbase_1:Order", "o\n"},       {"dbase_2:Orders", "2 Orders\n"}};
    std::vector<std::string> names = EnumAll();
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Table dbase_1:Orders appears twice, only the first is listed!"});
    ASSERT_EQ(names.size(), expected.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::string record = names[i].substr(0, CCHTABLENAME - 1);
        EXPECT_EQ(record, expected[i].first);
        unlink("TEMP.3");
        EXPECT_TRUE(dbRenderToFile(record.c_str(), "TEMP.3")) << record;
        EXPECT_EQ(ReadFile("TEMP.3"), expected[i].second) << record;
    }
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

TEST_F(DbTest, AnOutputFileThatCannotBeOpened) {
    WriteFile("dbase_1.db", kShop);
    EXPECT_FALSE(dbRenderToFile("dbase_1:Customers", "no/such/dir/TEMP.0"));
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Could not open output file no/such/dir/TEMP.0: No such file or directory"});

    // A name too long for the message box is cut at 1023 characters.
    std::string longName = "no_such_dir/" + std::string(1100, 'p');
    EXPECT_FALSE(dbRenderToFile("dbase_1:Customers", longName.c_str()));
    std::string text = "Could not open output file " + longName;
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{text.substr(0, 1023)});
}

// A file that cannot grow (the file size limit at 0: every write that
// would lengthen it fails, as on a full disk): the first write of a small
// or a large table fails. Either way it is one message and FALSE.
TEST_F(DbTest, AWriteThatFailsIsOutOfDiskSpace) {
    std::string big;
    while (big.size() < 4 * 1024 * 1024) big += "Row " + std::to_string(big.size()) + " of a large table\n";
    WriteFile("dbase_1.db", "TABLEKEY=>Small\none row\nTABLEKEY=>Empty\nTABLEKEY=>Large\n" + big + kEnd);
    struct FileSizeLimitZero {
        rlimit old{};
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        bool set = getrlimit(RLIMIT_FSIZE, &old) == 0 && [this] {
            rlimit none = {0, old.rlim_max};
            return setrlimit(RLIMIT_FSIZE, &none) == 0;
        }();
        ~FileSizeLimitZero() {
            if (set) setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, oldHandler);
        }
    } limit;
    ASSERT_TRUE(limit.set);
    for (const char *name : {"dbase_1:Small", "dbase_1:Large"}) {
        SCOPED_TRACE(name);
        unlink("TEMP.0");
        EXPECT_FALSE(dbRenderToFile(name, "TEMP.0"));
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Out of disk space!"});
    }
    // Nothing to write: nothing fails.
    unlink("TEMP.0");
    EXPECT_TRUE(dbRenderToFile("dbase_1:Empty", "TEMP.0"));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// Only a regular file is a database file. A FIFO (which would block the
// open until some writer came), a directory or a device under the name of
// one cannot be opened: FALSE, a message that says why, no output. A link
// to a regular file is that file.
TEST_F(DbTest, ADatabaseFileThatIsNotARegularFileCannotBeOpened) {
    const std::string kNotAFile = "Could not open database file dbase_1.db: Not a regular file";
    struct Case {
        const char *what;
        std::function<int()> make;  // makes dbase_1.db
        bool served;
        std::vector<std::string> messages;
    } cases[] = {
        {"FIFO", [] { return mkfifo("dbase_1.db", 0600); }, false, {kNotAFile}},
        {"directory",
         [] { return mkdir("dbase_1.db", 0700); },
         false,
         {"Could not open database file dbase_1.db: Is a directory"}},
        {"link to a device", [] { return symlink("/dev/null", "dbase_1.db"); }, false, {kNotAFile}},
        {"link to a FIFO", [] { return mkfifo("fifo", 0600) | symlink("fifo", "dbase_1.db"); }, false, {kNotAFile}},
        {"link to a regular file",
         [] {
             std::ofstream("shop") << kShop;
             return symlink("shop", "dbase_1.db");
         },
         true,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dbase_1.db");
        std::filesystem::remove_all("fifo");
        ASSERT_EQ(c.make(), 0);
        unlink("TEMP.0");
        BOOL fResult = TRUE;
        RunReleasingFifo([&] { fResult = dbRenderToFile("dbase_1:Customers", "TEMP.0"); }, "dbase_1.db");
        EXPECT_EQ(fResult, c.served);
        EXPECT_EQ(Exists("TEMP.0"), c.served);
        if (c.served) {
            EXPECT_EQ(ReadFile("TEMP.0"), "Smith 1200\nJones 3400\n");
        }
        EXPECT_EQ(TakeMessages(), c.messages);
    }
}

// The rows of a table of about 2 MiB, several of the copy's blocks, and a
// database file of it followed by another table.
std::string LargeRows() {
    std::string rows;
    while (rows.size() < 2 * 1024 * 1024) rows += "Row " + std::to_string(rows.size()) + " of a large table\n";
    return rows;
}

std::string LargeDatabase(const std::string &rows) {
    return "TABLEKEY=>Large\n" + rows + "TABLEKEY=>Next\nnext row\n" + kEnd;
}

// What a copy of rows broken off by a failure left in out: the rows
// before the failure, each whole, none when fNone, and more at each later
// failure than at the one before (*pBefore, then moved on).
void ExpectRowsUpToTheFailure(const std::string &out, const std::string &rows, bool fNone, size_t *pBefore) {
    ASSERT_LT(out.size(), rows.size());
    EXPECT_EQ(out, rows.substr(0, out.size()));
    if (fNone)
        EXPECT_EQ(out, "");
    else {
        ASSERT_GT(out.size(), *pBefore);
        EXPECT_EQ(out.back(), '\n') << "a row cut short";
    }
    *pBefore = out.size();
}

// A read error before the table is found: FALSE, the search's message, no
// output file. In the middle of the copy: FALSE and its message; the file
// holds the rows read before the error, each whole, and nothing after it.
// The later the error, the more rows arrived.
TEST_F(DbTest, AReadErrorWhileCopyingKeepsTheRowsReadBeforeIt) {
    const std::string rows = LargeRows();
    WriteFile("dbase_1.db", LargeDatabase(rows));
    unlink("TEMP.0");
    ASSERT_TRUE(PmFaultArm("fread", 1, 0));
    EXPECT_FALSE(dbRenderToFile("dbase_1:Large", "TEMP.0"));
    PmFaultReset();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"fgets got a bad return code in dbRenderToFile!\n"});
    EXPECT_FALSE(Exists("TEMP.0"));
    size_t before = 0;
    for (ULONG nth : {2, 3, 4}) {
        SCOPED_TRACE("read " + std::to_string(nth) + " of the render fails");
        unlink("TEMP.0");
        ASSERT_TRUE(PmFaultArm("fread", nth, 0));
        EXPECT_FALSE(dbRenderToFile("dbase_1:Large", "TEMP.0"));
        EXPECT_EQ(PmFaultPending(), 0u) << "the copy did not read that often";
        PmFaultReset();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"fgets got a bad return code indbRenderToFile!\n"});
        ExpectRowsUpToTheFailure(ReadFile("TEMP.0"), rows, false, &before);
        if (HasFatalFailure()) return;
    }
    // Without the error the same table arrives whole.
    unlink("TEMP.0");
    EXPECT_TRUE(dbRenderToFile("dbase_1:Large", "TEMP.0"));
    EXPECT_EQ(ReadFile("TEMP.0"), rows);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

// A write that fails anywhere in a large table, while the blocks after it
// may be read already: FALSE and one message; the file holds the rows
// written before the failure, each whole, and nothing after it. Every
// write of the copy in turn fails, the last one (the table's end) too;
// once the fault finds no write left to fail, the table arrives whole.
TEST_F(DbTest, AWriteThatFailsInTheMiddleKeepsTheRowsWrittenBeforeIt) {
    const std::string rows = LargeRows();
    WriteFile("dbase_1.db", LargeDatabase(rows));
    size_t before = 0;
    ULONG nth = 1;
    for (;; nth++) {
        SCOPED_TRACE("write " + std::to_string(nth) + " of the copy fails");
        ASSERT_LT(nth, 100u) << "the copy never ends";
        unlink("TEMP.0");
        ASSERT_TRUE(PmFaultArm("fwrite", nth, 0));
        BOOL fResult = dbRenderToFile("dbase_1:Large", "TEMP.0");
        bool fired = PmFaultPending() == 0;
        PmFaultReset();
        if (!fired) {
            EXPECT_TRUE(fResult);
            EXPECT_EQ(ReadFile("TEMP.0"), rows);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
            break;
        }
        EXPECT_FALSE(fResult);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Out of disk space!"});
        ExpectRowsUpToTheFailure(ReadFile("TEMP.0"), rows, nth == 1, &before);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(nth, 8u) << "2 MiB written in fewer than eight writes";
}

// The render asks for memory for its block, once per thread: without it
// it cannot read: FALSE, its message, no output file; the thread's next
// render asks again and renders.
TEST_F(DbTest, WithoutMemoryALargeTableArrivesWholeOrIsOutOfMemory) {
    const std::string rows = LargeRows();
    WriteFile("dbase_1.db", LargeDatabase(rows));
    std::thread([&] {
        ASSERT_TRUE(PmFaultArm("malloc", 1, 0));
        EXPECT_FALSE(dbRenderToFile("dbase_1:Large", "TEMP.0"));
        EXPECT_EQ(PmFaultPending(), 0u) << "the render asked for no memory";
        PmFaultReset();
        EXPECT_FALSE(Exists("TEMP.0"));
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Out of memory in dbRenderToFile!"});
        EXPECT_TRUE(dbRenderToFile("dbase_1:Large", "TEMP.0"));
        EXPECT_EQ(ReadFile("TEMP.0"), rows);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    }).join();
}

// Whether this process holds the file name of the current directory open.
bool HeldOpen(const std::string &name) {
    std::string path = std::filesystem::current_path() / name;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
    }
    return false;
}

// Waits until the change time of name lies behind the clock the kernel
// stamps file times with by more than any file system's step: a change
// made from then on stamps another time.
void WaitUntilChangesShow(const std::string &name) {
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    const long long step = st.st_ctim.tv_nsec % 1000000 != 0 ? 1000000 : 2000000000;
    const long long changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    auto until = std::chrono::steady_clock::now() + testbounds::kWait;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec * 1000000000LL + now.tv_nsec - changed >= step) return;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the clock stands still";
        std::this_thread::yield();
    }
}

// A thread's renders of one database file read it once, each going on
// where the last table ended, and read it from the top again when the
// table asked for lies behind (the first of its name is served) or the
// file is not the one read: rewritten in place with the same size at once
// after it was written (its times alone cannot tell the two apart),
// changed later, replaced, gone, or no longer a regular file. The
// thread's end closes the file.
TEST_F(DbTest, ARenderGoesOnWhereTheLastEndedWhileTheFileIsTheOneRead) {
    auto db = [](const char *version) {
        return "TABLEKEY=>A\na"s + version + "\nTABLEKEY=>B\nb" + version + "\nTABLEKEY=>A\nsecond a\nTABLEKEY=>C\nc" +
               version + "\n" + kEnd;
    };
    struct Step {
        const char *what;
        std::function<void()> change;  // before the render
        const char *table;
        BOOL result;
        std::string rows;
        std::vector<std::string> messages = {};
        bool held = false;  // the file stays open for the next render
    } steps[] = {
        {"written", [&] { WriteFile("dbase_1.db", db("1")); }, "dbase_1:A", TRUE, "a1\n"},
        {"rewritten in place at once", [&] { WriteFile("dbase_1.db", db("2")); }, "dbase_1:B", TRUE, "b2\n"},
        {"its times behind the clock", [] { WaitUntilChangesShow("dbase_1.db"); }, "dbase_1:A", TRUE, "a2\n", {}, true},
        {"the next table", [] {}, "dbase_1:B", TRUE, "b2\n", {}, true},
        {"a table further on", [] {}, "dbase_1:C", TRUE, "c2\n", {}, true},
        {"a table behind", [] {}, "dbase_1:B", TRUE, "b2\n", {}, true},
        {"the first of a name behind", [] {}, "dbase_1:A", TRUE, "a2\n", {}, true},
        {"changed in place", [&] { WriteFile("dbase_1.db", db("3")); }, "dbase_1:B", TRUE, "b3\n"},
        {"replaced",
         [&] {
             WaitUntilChangesShow("dbase_1.db");
             ASSERT_EQ(TakeMessages(), std::vector<std::string>{});
             ASSERT_TRUE(dbRenderToFile("dbase_1:A", "TEMP.9"));
             WriteFile("other", db("4"));
             ASSERT_EQ(rename("other", "dbase_1.db"), 0);
         },
         "dbase_1:B", TRUE, "b4\n"},
        {"a table not there", [] {}, "dbase_1:D", FALSE, kUntouched, {"Table D not found in dbase_1.db!"}},
        {"gone",
         [] {
             WaitUntilChangesShow("dbase_1.db");
             ASSERT_TRUE(dbRenderToFile("dbase_1:A", "TEMP.9"));
             ASSERT_EQ(unlink("dbase_1.db"), 0);
         },
         "dbase_1:B",
         FALSE,
         kUntouched,
         {"Could not open database file dbase_1.db: No such file or directory"}},
        {"a FIFO",
         [&] {
             WriteFile("dbase_1.db", db("5"));
             WaitUntilChangesShow("dbase_1.db");
             ASSERT_TRUE(dbRenderToFile("dbase_1:A", "TEMP.9"));
             ASSERT_EQ(unlink("dbase_1.db"), 0);
             ASSERT_EQ(mkfifo("dbase_1.db", 0600), 0);
         },
         "dbase_1:B",
         FALSE,
         kUntouched,
         {"Could not open database file dbase_1.db: Not a regular file"}},
    };
    std::thread([&] {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            if (::testing::Test::HasFatalFailure()) return;
            unlink("TEMP.9");
            unlink("TEMP.0");
            if (step.rows == kUntouched) WriteFile("TEMP.0", kUntouched);
            EXPECT_EQ(dbRenderToFile(step.table, "TEMP.0"), step.result);
            EXPECT_EQ(ReadFile("TEMP.0"), step.rows);
            EXPECT_EQ(TakeMessages(), step.messages);
            if (step.held) {
                EXPECT_TRUE(HeldOpen("dbase_1.db"));
            }
        }
        unlink("dbase_1.db");
        WriteFile("dbase_1.db", db("6"));
        WaitUntilChangesShow("dbase_1.db");
        EXPECT_TRUE(dbRenderToFile("dbase_1:C", "TEMP.9"));
        EXPECT_TRUE(HeldOpen("dbase_1.db"));
    }).join();
    EXPECT_FALSE(HeldOpen("dbase_1.db"));
}

// The name is split in a work buffer of 260 bytes that also takes the
// extension: 254 characters fit, a longer name is refused, not cut.
TEST_F(DbTest, NamesUpTo254CharactersAreServed) {
    std::string table254(254 - 8, 't');  // dbase_1: and 246 characters
    std::string table255 = table254 + "u";
    WriteFile("dbase_1.db", "TABLEKEY=>" + table254 + "\nrow a\nTABLEKEY=>" + table255 + "\nrow b\n" + kEnd);

    std::string name254 = "dbase_1:" + table254, name255 = "dbase_1:" + table255;
    ASSERT_EQ(name254.size(), 254u);
    EXPECT_TRUE(dbRenderToFile(name254.c_str(), "TEMP.4"));
    EXPECT_EQ(ReadFile("TEMP.4"), "row a\n");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});

    WriteFile("TEMP.4", kUntouched);
    for (const std::string &name : {name255, "dbase_1:" + std::string(2000, 'q')}) {
        EXPECT_FALSE(dbRenderToFile(name.c_str(), "TEMP.4"));
        EXPECT_EQ(ReadFile("TEMP.4"), kUntouched);
        std::string text = "Invalid table name " + name + " in dbRenderToFile!";
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{text.substr(0, 1023)});
    }
}

TEST_F(DbTest, NoNameOrNoFileIsRefusedQuietly) {
    WriteFile("dbase_1.db", kShop);
    EXPECT_FALSE(dbRenderToFile(NULL, "TEMP.5"));
    EXPECT_FALSE(dbRenderToFile("dbase_1:Customers", NULL));
    EXPECT_FALSE(Exists("TEMP.5"));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dbtest
