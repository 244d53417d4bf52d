// The file a render writes into: a temporary file this run reserved, or a
// name given from outside (a drag out), and the record of the temporary
// files that says which are this run's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "db_support.h"
#include "pm/testing.h"

namespace dbtest {
namespace {

using namespace std::string_literals;

const std::string kDb = "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>end_of_database\n";
const std::string kRows = "Smith 1200\nJones 3400\n";
const std::string kUsers = "the user's own\n";

mode_t ModeOf(const std::string &name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : (mode_t)-1;
}

mode_t OrdinaryMode() {
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// A FIFO with a reader held open, so that a writer's open of it succeeds
// at once whether it waits or not.
struct FifoWithReader {
    int fd = -1;
    explicit FifoWithReader(const std::string &name) {
        if (mkfifo(name.c_str(), 0600) == 0) fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoWithReader() {
        if (fd >= 0) close(fd);
    }
    // What a writer put into it.
    std::string read() {
        char buf[4096];
        ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf) : -1;
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }
};

struct OutputCase {
    const char *what;
    // Puts something at OUT (and maybe "victim", which holds kUsers or is
    // empty); the FIFO's reader, when there is one, stays for the render.
    std::function<void(std::unique_ptr<FifoWithReader> &)> make;
    // Why the render refuses it, as its message says; NULL: written.
    const char *why;
};

// A name given from outside is written only when it is new or an empty
// regular file; a link as its last part is never followed, a FIFO never
// waited for and never written, a file with data never emptied.
TEST_F(DbTest, ANameFromOutsideIsWrittenOnlyAsANewOrEmptyRegularFile) {
    WriteFile("dbase_1.db", kDb);
    const OutputCase cases[] = {
        {"not there: made", [](auto &) {}, nullptr},
        {"an empty regular file", [](auto &) { WriteFile("OUT", ""); }, nullptr},
        {"a file with data", [](auto &) { WriteFile("OUT", kUsers); }, "File exists"},
        {"a link to a file with data",
         [](auto &) {
             WriteFile("victim", kUsers);
             ASSERT_EQ(symlink("victim", "OUT"), 0);
         },
         "Is a symbolic link"},
        {"a link to an empty file",
         [](auto &) {
             WriteFile("victim", "");
             ASSERT_EQ(symlink("victim", "OUT"), 0);
         },
         "Is a symbolic link"},
        {"a link to a name that is free", [](auto &) { ASSERT_EQ(symlink("victim", "OUT"), 0); }, "Is a symbolic link"},
        {"a FIFO no one reads", [](auto &) { ASSERT_EQ(mkfifo("OUT", 0600), 0); }, "Not a regular file"},
        {"a FIFO with a reader", [](auto &f) { f = std::make_unique<FifoWithReader>("OUT"); }, "Not a regular file"},
        {"a directory", [](auto &) { ASSERT_EQ(mkdir("OUT", 0700), 0); }, "Is a directory"},
        {"a link to a device", [](auto &) { ASSERT_EQ(symlink("/dev/null", "OUT"), 0); }, "Is a symbolic link"},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("OUT");
        std::filesystem::remove_all("victim");
        std::unique_ptr<FifoWithReader> fifo;
        c.make(fifo);
        if (HasFatalFailure()) return;
        std::filesystem::file_status before = std::filesystem::symlink_status("OUT");
        std::string victimBefore = Exists("victim") ? ReadFile("victim") : "";
        BOOL fResult = TRUE;
        RunReleasingFifo([&] { fResult = dbRenderToFile("dbase_1:Customers", "OUT"); }, "OUT");
        EXPECT_EQ(fResult, c.why ? FALSE : TRUE);
        if (!c.why) {
            EXPECT_EQ(ReadFile("OUT"), kRows);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Could not open output file OUT: "s + c.why});
        EXPECT_EQ(std::filesystem::symlink_status("OUT").type(), before.type());
        if (before.type() == std::filesystem::file_type::regular) {
            EXPECT_EQ(ReadFile("OUT"), kUsers);
        }
        if (Exists("victim")) {
            EXPECT_EQ(ReadFile("victim"), victimBefore);
        }
        if (fifo) {
            EXPECT_EQ(fifo->read(), "");
        }
    }
    EXPECT_FALSE(Exists("victim")) << "a link to a free name made its target";
}

// A temporary file is rendered only into the very file the reservation
// made: whatever was put in its place (a link, a FIFO, another file, also
// one made right after ours went) is neither written nor emptied, the
// render fails with its message, and the thing put there stays. A
// temporary file's name that this run did not reserve is not written
// either.
TEST_F(DbTest, ATemporaryFileIsWrittenOnlyWhileItIsTheOneReserved) {
    WriteFile("dbase_1.db", kDb);
    const std::string prefix = dir_ + "/";
    const std::string temp0 = prefix + "TEMP.0";
    const OutputCase cases[] = {
        {"as reserved", [](auto &) {}, nullptr},
        {"replaced by a link to a file with data",
         [](auto &) {
             WriteFile("victim", kUsers);
             ASSERT_EQ(unlink("TEMP.0"), 0);
             ASSERT_EQ(symlink("victim", "TEMP.0"), 0);
         },
         "Is a symbolic link"},
        {"replaced by a link to an empty file",
         [](auto &) {
             WriteFile("victim", "");
             ASSERT_EQ(unlink("TEMP.0"), 0);
             ASSERT_EQ(symlink("victim", "TEMP.0"), 0);
         },
         "Is a symbolic link"},
        {"replaced by a FIFO no one reads",
         [](auto &) {
             ASSERT_EQ(unlink("TEMP.0"), 0);
             ASSERT_EQ(mkfifo("TEMP.0", 0600), 0);
         },
         "Not a regular file"},
        {"replaced by a FIFO with a reader",
         [](auto &f) {
             ASSERT_EQ(unlink("TEMP.0"), 0);
             f = std::make_unique<FifoWithReader>("TEMP.0");
         },
         "Not a regular file"},
        {"replaced by another file with data",
         [](auto &) {
             ASSERT_EQ(unlink("TEMP.0"), 0);
             WriteFile("TEMP.0", kUsers);
         },
         "Not the file reserved for it"},
        {"replaced by another empty file",
         [](auto &) {
             ASSERT_EQ(unlink("TEMP.0"), 0);
             WriteFile("TEMP.0", "");
         },
         "Not the file reserved for it"},
        {"moved away and another file moved in",
         [](auto &) {
             WriteFile("victim", kUsers);
             ASSERT_EQ(rename("TEMP.0", "ours"), 0);
             ASSERT_EQ(rename("victim", "TEMP.0"), 0);
         },
         "Not the file reserved for it"},
        {"deleted", [](auto &) { ASSERT_EQ(unlink("TEMP.0"), 0); }, "No such file or directory"},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.what);
        dbEndTempFiles();
        for (const char *name : {"TEMP.0", "victim", "ours"}) std::filesystem::remove_all(name);
        dbBeginTempFiles(prefix.c_str());
        ASSERT_EQ(dbReserveTempFile(0), TEMP_RESERVED);
        std::unique_ptr<FifoWithReader> fifo;
        c.make(fifo);
        if (HasFatalFailure()) return;
        std::filesystem::file_status before = std::filesystem::symlink_status("TEMP.0");
        std::string victimBefore = Exists("victim") ? ReadFile("victim") : "";
        BOOL fResult = TRUE;
        RunReleasingFifo([&] { fResult = dbRenderToFile("dbase_1:Customers", temp0.c_str()); }, "TEMP.0");
        EXPECT_EQ(fResult, c.why ? FALSE : TRUE);
        if (!c.why) {
            EXPECT_EQ(ReadFile("TEMP.0"), kRows);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Could not open output file " + temp0 + ": " + c.why});
        EXPECT_EQ(std::filesystem::symlink_status("TEMP.0").type(), before.type());
        if (before.type() == std::filesystem::file_type::regular) {
            EXPECT_NE(ReadFile("TEMP.0"), kRows);
        }
        if (Exists("victim")) {
            EXPECT_EQ(ReadFile("victim"), victimBefore);
        }
        if (Exists("ours")) {
            EXPECT_EQ(ReadFile("ours"), "");
        }
        if (fifo) {
            EXPECT_EQ(fifo->read(), "");
        }
    }

    // A name the reservation did not make: TEMP.1 was free, TEMP.2 the
    // user's.
    dbEndTempFiles();
    std::filesystem::remove_all("TEMP.0");
    dbBeginTempFiles(prefix.c_str());
    WriteFile("TEMP.2", "");
    EXPECT_EQ(dbReserveTempFile(2), TEMP_TAKEN);
    for (const char *name : {"TEMP.1", "TEMP.2"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dbRenderToFile("dbase_1:Customers", (prefix + name).c_str()));
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Could not open output file " + prefix + name +
                                                           ": Not the file reserved for it"});
    }
    EXPECT_FALSE(Exists("TEMP.1"));
    EXPECT_EQ(ReadFile("TEMP.2"), "");
}

// The record deletes only its own files, each where its name still holds
// it; a file put in place of one of them stays, and so does a file the
// record let go of and the user made again.
TEST_F(DbTest, TheRecordDeletesOnlyTheVeryFilesItMade) {
    const std::string prefix = dir_ + "/";
    dbBeginTempFiles(prefix.c_str());
    for (int i = 0; i < 5; i++) ASSERT_EQ(dbReserveTempFile(i), TEMP_RESERVED) << i;
    EXPECT_EQ(dbReserveTempFile(0), TEMP_TAKEN);
    // TEMP.1 replaced by the user (deleted, made anew: perhaps on the same
    // inode number), TEMP.2 by a link, TEMP.3 let go of and made again.
    ASSERT_EQ(unlink("TEMP.1"), 0);
    WriteFile("TEMP.1", kUsers);
    WriteFile("victim", kUsers);
    ASSERT_EQ(unlink("TEMP.2"), 0);
    ASSERT_EQ(symlink("victim", "TEMP.2"), 0);
    dbDeleteTempFile((prefix + "TEMP.3").c_str());
    EXPECT_FALSE(Exists("TEMP.3"));
    WriteFile("TEMP.3", kUsers);
    // Names that are not the record's are not deleted.
    dbDeleteTempFile("TEMP.4");
    dbDeleteTempFile((prefix + "TEMP.04").c_str());
    EXPECT_TRUE(Exists("TEMP.4"));

    dbEndTempFiles();
    EXPECT_FALSE(Exists("TEMP.0"));
    EXPECT_FALSE(Exists("TEMP.4"));
    EXPECT_EQ(ReadFile("TEMP.1"), kUsers);
    EXPECT_TRUE(std::filesystem::is_symlink("TEMP.2"));
    EXPECT_EQ(ReadFile("victim"), kUsers);
    EXPECT_EQ(ReadFile("TEMP.3"), kUsers);
    // Nothing else is left: no manifest.
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TEMP.1", "TEMP.2", "TEMP.3", "victim"}));
}

// A drop's search gives each item the lowest name free: the directory is
// read once as the drop begins, the names made since are passed, and so is
// one that appeared meanwhile (found by the exclusive create). A name this
// run gives up during the drop serves the next item; a name someone else
// frees during the drop serves the next drop. A name of this run whose
// file was deleted before the drop is free again.
TEST_F(DbTest, TheSearchGivesEachItemTheLowestFreeName) {
    const std::string prefix = dir_ + "/";
    WriteFile("TEMP.0", kUsers);
    WriteFile("TEMP.2", kUsers);
    WriteFile("TEMP.07", kUsers);  // not a name of the search
    dbBeginTempFiles(prefix.c_str());
    dbBeginTempSearch();
    EXPECT_EQ(dbReserveLowestTempFile(), 1);
    ASSERT_EQ(unlink("TEMP.0"), 0);  // freed by someone else
    WriteFile("TEMP.4", kUsers);     // made by someone else
    EXPECT_EQ(dbReserveLowestTempFile(), 3);
    EXPECT_EQ(dbReserveLowestTempFile(), 5);
    dbDeleteTempFile((prefix + "TEMP.3").c_str());
    EXPECT_EQ(dbReserveLowestTempFile(), 3);
    EXPECT_EQ(dbReserveLowestTempFile(), 6);
    EXPECT_EQ(ReadFile("TEMP.4"), kUsers);

    // The next drop: TEMP.0 is free, and so is TEMP.5, deleted by the user.
    ASSERT_EQ(unlink("TEMP.5"), 0);
    dbBeginTempSearch();
    EXPECT_EQ(dbReserveLowestTempFile(), 0);
    EXPECT_EQ(dbReserveLowestTempFile(), 5);
    EXPECT_EQ(dbReserveLowestTempFile(), 7);
    dbEndTempFiles();
    EXPECT_FALSE(Exists("TEMP.0"));
    EXPECT_FALSE(Exists("TEMP.5"));
    EXPECT_EQ(ReadFile("TEMP.2"), kUsers);
    EXPECT_EQ(ReadFile("TEMP.4"), kUsers);
}

// Every name taken: -1, also for the next item.
TEST_F(DbTest, TheSearchEndsWhenEveryNameIsTaken) {
    const std::string prefix = dir_ + "/";
    for (int i = 0; i < CTEMPFILES; i++)
        if (i != 998) WriteFile("TEMP." + std::to_string(i), "");
    dbBeginTempFiles(prefix.c_str());
    dbBeginTempSearch();
    EXPECT_EQ(dbReserveLowestTempFile(), 998);
    EXPECT_EQ(dbReserveLowestTempFile(), -1);
    EXPECT_EQ(dbReserveLowestTempFile(), -1);
    dbEndTempFiles();
    EXPECT_FALSE(Exists("TEMP.998"));
}

// A reserved file cannot be read until its render has written every row:
// it is write-only for its owner until then and has the mode of an
// ordinary new file once complete. One whose render broke off stays
// write-only.
TEST_F(DbTest, AReservedFileIsMarkedCompleteOnlyWhenWhole) {
    std::string rows;
    while (rows.size() < 2 * 1024 * 1024) rows += "Row " + std::to_string(rows.size()) + " of a large table\n";
    WriteFile("dbase_1.db", "TABLEKEY=>Large\n" + rows + "TABLEKEY=>Small\nsmall\nTABLEKEY=>end_of_database\n");
    const std::string prefix = dir_ + "/";
    dbBeginTempFiles(prefix.c_str());
    for (int i = 0; i < 3; i++) ASSERT_EQ(dbReserveTempFile(i), TEMP_RESERVED);
    EXPECT_EQ(ModeOf("TEMP.0"), 0200u);

    EXPECT_TRUE(dbRenderToFile("dbase_1:Small", (prefix + "TEMP.0").c_str()));
    EXPECT_EQ(ModeOf("TEMP.0"), OrdinaryMode());
    EXPECT_EQ(ReadFile("TEMP.0"), "small\n");

    ASSERT_TRUE(PmFaultArm("fwrite", 3, 0));
    EXPECT_FALSE(dbRenderToFile("dbase_1:Large", (prefix + "TEMP.1").c_str()));
    PmFaultReset();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Out of disk space!"});
    EXPECT_EQ(ModeOf("TEMP.1"), 0200u) << "a table cut short looks complete";

    EXPECT_TRUE(dbRenderToFile("dbase_1:Large", (prefix + "TEMP.2").c_str()));
    EXPECT_EQ(ModeOf("TEMP.2"), OrdinaryMode());
    EXPECT_EQ(ReadFile("TEMP.2"), rows);
}

}  // namespace
}  // namespace dbtest
