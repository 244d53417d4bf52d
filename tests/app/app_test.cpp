// vesprina as a user sees it: started in a directory with database files,
// on a headless screen, driven through the automation channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "program.h"

using namespace apptest;

namespace {

const std::string kDrag = "'Drag' Container", kDrop = "'Drop' Container";

const Options kTwoFiles{{{"dbase_1.db", "TABLEKEY=>T1\nrow a\nTABLEKEY=>T2\nrow b\nTABLEKEY=>end_of_database\n"},
                         {"dbase_2.db", "TABLEKEY=>T3\nrow c\nTABLEKEY=>end_of_database\n"}}};

std::vector<std::string> recordTexts(Program &p, const std::string &window) {
    std::vector<std::string> texts;
    json::Value reply = p.ok(R"({"cmd":"records","window":")" + window + R"("})");
    for (const json::Value &r : array(reply, "records")) texts.push_back(text(r, "text"));
    return texts;
}

std::vector<std::string> windowTitles(Program &p) {
    std::vector<std::string> titles;
    json::Value reply = p.ok(R"({"cmd":"windows"})");
    for (const json::Value &w : array(reply, "windows")) titles.push_back(text(w, "title"));
    return titles;
}

// Both frames in the lower half, side by side, each half the screen; the
// 'Drag' frame active; the records of every database file in order.
TEST(StartUp, TwoFramesSideBySideWithTheTables) {
    Program p(kTwoFiles);
    p.idle();
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *drag = window(windows, kDrag), *drop = window(windows, kDrop);
    ASSERT_TRUE(drag && drop) << json::write(windows);
    struct Expect {
        const json::Value *w;
        double x, y;
        bool active;
    } expected[] = {{drag, 0, 384, true}, {drop, 512, 384, false}};
    for (const Expect &e : expected) {
        SCOPED_TRACE(text(*e.w, "title"));
        EXPECT_EQ(text(*e.w, "class"), "frame");
        EXPECT_EQ((std::vector<double>{number(*e.w, "x"), number(*e.w, "y"), number(*e.w, "cx"), number(*e.w, "cy")}),
                  (std::vector<double>{e.x, e.y, 512, 384}));
        EXPECT_TRUE(flag(*e.w, "visible"));
        EXPECT_EQ(flag(*e.w, "active"), e.active);
    }
    EXPECT_EQ(text(p.ok(R"({"cmd":"title","window":"'Drag' Container"})"), "title"),
              "Take a 'table' and drop it on the other window");
    EXPECT_EQ(text(p.ok(R"({"cmd":"title","window":"'Drop' Container"})"), "title"),
              "Go ahead. Drag one of those tables on me!");
    EXPECT_EQ(recordTexts(p, kDrag), (std::vector<std::string>{"dbase_1:T1", "dbase_1:T2", "dbase_2:T3"}));
    json::Value records = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    for (const json::Value &r : array(records, "records")) EXPECT_EQ(number(r, "icon"), 1);
    EXPECT_TRUE(recordTexts(p, kDrop).empty());

    // The keyboard reaches the 'Drag' container: Down moves its cursor.
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"Down"})");
    p.idle();
    int cursored = 0;
    records = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    for (const json::Value &r : array(records, "records")) cursored += flag(r, "cursored");
    EXPECT_EQ(cursored, 1);
}

// A record holds 99 characters of a full name: a longer one is cut there,
// and the records after it are whole. A key line longer than a line piece
// gives the longest full name there is (257 characters).
TEST(StartUp, FullNamesLongerThanARecordHoldsAreCut) {
    std::string file;
    std::vector<std::string> expected;
    for (size_t length : {98, 99, 100, 101, 150, 257}) {
        std::string table;  // abc...zabc... up to the full name's length
        for (size_t i = 0; table.size() < length - 8; ++i) table += (char)('a' + i % 26);
        expected.push_back(("dbase_1:" + table).substr(0, 99));
        file += "TABLEKEY=>" + table + "\nrow\n";
    }
    file += "TABLEKEY=>" + std::string(300, 'k') + "\nrest of the key line\nTABLEKEY=>Short\nrow\n";
    expected.push_back("dbase_1:" + std::string(91, 'k'));
    expected.push_back("dbase_1:Short");
    Program p(Options{{{"dbase_1.db", file + "TABLEKEY=>end_of_database\n"}}});
    p.idle();
    EXPECT_EQ(recordTexts(p, kDrag), expected);
    EXPECT_TRUE(array(p.ok(R"({"cmd":"msgboxes"})"), "shown").empty());
}

// An odd screen width leaves the last pixel column to the desktop.
TEST(StartUp, OddScreenWidthLeavesTheLastColumnUncovered) {
    Options o = kTwoFiles;
    o.screen = "1025x769";
    Program p(o);
    p.idle();
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *drop = window(windows, kDrop);
    ASSERT_TRUE(drop);
    EXPECT_EQ(number(*drop, "x") + number(*drop, "cx"), 1024);
    EXPECT_EQ(number(*drop, "cy"), 384);
    EXPECT_EQ(number(*drop, "y"), 769 - 384);
}

TEST(StartUp, NoDatabaseGivesAnEmptyDragContainer) {
    Program p(Options{});
    p.idle();
    EXPECT_TRUE(recordTexts(p, kDrag).empty());
    EXPECT_EQ(text(p.ok(R"({"cmd":"title","window":"'Drag' Container"})"), "title"),
              "Take a 'table' and drop it on the other window");
}

// Long start-up directories: up to 250 characters the path of a temporary
// file still fits behind it; beyond, the program names its directory "./"
// and finds its files there all the same. At 259 characters the closing
// '/' alone would fill the path buffer. The root needs no closing '/'.
TEST(StartUp, InLongDirectoriesAndInTheRoot) {
    for (size_t length : {0, 257, 258, 259, 260, 261}) {
        SCOPED_TRACE(length ? std::to_string(length) + " characters" : std::string("in '/'"));
        Options o = kTwoFiles;
        o.pathLength = length;
        o.inRoot = length == 0;
        o.files.push_back({"TEMP.TXT", "x"});
        Program p(o);
        if (length) {
            ASSERT_EQ(p.startDir().size(), length);
        }
        p.idle();
        std::vector<std::string> tables;
        if (length) tables = {"dbase_1:T1", "dbase_1:T2", "dbase_2:T3"};
        EXPECT_EQ(recordTexts(p, kDrag), tables);
        if (length) {  // a table rendered into TEMP.0 there
            p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
            p.idle();
            EXPECT_EQ(readFile(p.startDir() + "/TEMP.0"), "row a\n");
        }
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.stderrText(), "");
        if (length) {
            EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.TXT", "dbase_1.db", "dbase_2.db"}));
        }
    }
}

// A database file of an older program, in Latin-1: its table names show
// as their characters, among the others and without harm to them, and the
// channel gives their bytes beside.
TEST(StartUp, TableNamesInLatin1ShowAsTheirCharacters) {
    Program p(
        Options{{{"dbase_1.db", "TABLEKEY=>Caf\xE9\nrow \xE9\nTABLEKEY=>Orders\nrow\nTABLEKEY=>end_of_database\n"}}});
    p.idle();
    EXPECT_EQ(recordTexts(p, kDrag), (std::vector<std::string>{"dbase_1:Caf\xC3\xA9", "dbase_1:Orders"}));
    json::Value records = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    EXPECT_EQ(text(array(records, "records")[0], "text_hex"), "64626173655f313a436166e9");
    for (const json::Value &r : array(records, "records")) EXPECT_GT(number(r, "cx"), 40) << text(r, "text");
    p.ok(R"({"cmd":"click","window":"'Drag' Container","record":"dbase_1:Café"})");
    p.idle();
    records = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    EXPECT_TRUE(flag(array(records, "records")[0], "selected"));
}

// Closing one frame leaves the other active; closing the last ends the
// program with exit code 0. F3, Alt+F4, the system menu's Close and the
// window manager's close request do the same.
TEST(Closing, OneFrameThenTheOtherEndsTheProgram) {
    struct Way {
        const char *what;
        std::string (*request)(const std::string &window);
    } ways[] = {
        {"F3", [](const std::string &w) { return R"({"cmd":"key","window":")" + w + R"(","key":"F3"})"; }},
        {"Alt+F4",
         [](const std::string &w) { return R"({"cmd":"key","window":")" + w + R"(","key":"F4","mods":["alt"]})"; }},
        {"system menu",
         [](const std::string &w) { return R"({"cmd":"sysmenu","window":")" + w + R"(","item":"Close"})"; }},
        {"close request", [](const std::string &w) { return R"({"cmd":"close","window":")" + w + R"("})"; }},
    };
    for (const Way &first : ways)
        for (bool dragFirst : {true, false}) {
            SCOPED_TRACE(std::string(first.what) + (dragFirst ? ", 'Drag' first" : ", 'Drop' first"));
            Program p(kTwoFiles);
            p.idle();
            const std::string &closed = dragFirst ? kDrag : kDrop, &left = dragFirst ? kDrop : kDrag;
            p.ok(first.request(closed));
            p.idle();
            json::Value windows = p.ok(R"({"cmd":"windows"})");
            EXPECT_EQ(window(windows, closed), nullptr);
            ASSERT_TRUE(window(windows, left));
            EXPECT_TRUE(flag(*window(windows, left), "active"));
            p.ok(first.request(left));
            EXPECT_EQ(p.waitExit(), 0);
        }
}

// A close that cannot be carried out (F3's close request, the frame's
// destruction, the end of the program after the last frame) is said, the
// frame stays, and the user's next close goes through.
TEST(Closing, ACloseThatFailsIsSaidAndCanBeAskedAgain) {
    struct Case {
        const char *faults;
        bool dropFirst;
        int failingClose;  // 0 the first frame's, 1 the last one's
        const char *box;
    } cases[] = {
        {"WinPostMsg:1", false, 0, "wpFrame WinPostMsg RC(100F)"},
        {"WinDestroyWindow:1:0x1234", false, 0, "UserWantsToClose WinDestroyWindow RC(1234)"},
        {"WinDestroyWindow:1:0x1234", true, 0, "UserWantsToClose WinDestroyWindow RC(1234)"},
        {"WinPostMsg:3", false, 1, "UserWantsToClose WinPostMsg RC(100F)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.faults) + (c.dropFirst ? ", 'Drop' first" : ", 'Drag' first"));
        Options o = kTwoFiles;
        o.faults = c.faults;
        Program p(o);
        p.idle();
        const std::string order[] = {c.dropFirst ? kDrop : kDrag, c.dropFirst ? kDrag : kDrop};
        for (int i = 0; i < 2; i++) {
            std::string f3 = R"({"cmd":"key","window":")" + order[i] + R"(","key":"F3"})";
            p.ok(f3);
            if (i == c.failingClose) {
                p.idle();
                json::Value boxes = p.ok(R"({"cmd":"msgboxes"})");
                ASSERT_EQ(array(boxes, "open").size(), 1u) << json::write(boxes);
                EXPECT_EQ(text(array(boxes, "open")[0], "text"), c.box);
                p.ok(R"({"cmd":"press","button":"OK"})");
                p.idle();
                ASSERT_NE(window(p.ok(R"({"cmd":"windows"})"), order[i]), nullptr) << "the frame went all the same";
                p.ok(f3);
            }
            if (i == 0) {
                p.idle();
                EXPECT_EQ(windowTitles(p), std::vector<std::string>{order[1]});
            }
        }
        EXPECT_EQ(p.waitExit(), 0);
    }
}

// The system menu of each frame shows beside Close the frame's own key for
// it, F3, and beside the other items the keys that choose them.
TEST(Closing, TheSystemMenuShowsF3BesideClose) {
    Program p(kTwoFiles);
    p.idle();
    for (const std::string &frame : {kDrag, kDrop}) {
        SCOPED_TRACE(frame);
        json::Value menu = p.ok(R"({"cmd":"menu","window":")" + frame + R"("})");
        std::vector<std::string> shown;
        for (const json::Value &item : array(menu, "items"))
            shown.push_back(text(item, "text") + " " + text(item, "key"));
        EXPECT_EQ(shown, (std::vector<std::string>{"Restore Alt+F5", "Move Alt+F7", "Size Alt+F8", "Minimize Alt+F9",
                                                   "Maximize Alt+F10", "Close F3"}));
    }
}

// At the end the program deletes the TEMP.n files it made and nothing
// else: a user's own files of any TEMP name stay as they were, also one
// put under the name of a file the program made and deleted again (a
// failed render); also when the current drive or directory cannot be
// asked for.
TEST(Shutdown, DeletesOnlyTheTempFilesItMade) {
    const std::vector<std::string> users = {"MY.TEMP.1", "TEMP",     "TEMP.",   "TEMP.0",
                                            "TEMP.999",  "TEMP.TXT", "TEMPX.1", "temp.1"};
    for (const char *faults : {"", "DosQueryCurrentDisk:1", "DosQueryCurrentDir:1"}) {
        SCOPED_TRACE(faults);
        Options o = kTwoFiles;
        o.faults = faults;
        for (const std::string &name : users) o.files.push_back({name, "the user's"});
        Program p(o);
        p.idle();
        // T1 and T2 render into TEMP.1 and TEMP.2, past the user's TEMP.0.
        p.ok(R"({"cmd":"click","window":"'Drag' Container","record":"dbase_1:T1"})");
        p.idle();
        p.ok(R"({"cmd":"click","window":"'Drag' Container","record":"dbase_1:T2","mods":["ctrl"]})");
        p.idle();
        p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T2","to":"'Drop' Container"})");
        p.idle();
        EXPECT_EQ(readFile(p.dir() + "/TEMP.1"), "row a\n");
        EXPECT_EQ(readFile(p.dir() + "/TEMP.2"), "row b\n");
        // T3's file is gone: its render into TEMP.3 fails and the file goes;
        // then the user makes a TEMP.3 of their own.
        std::filesystem::remove(p.dir() + "/dbase_2.db");
        p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_2:T3","to":"'Drop' Container"})");
        p.idle();
        json::Value boxes = p.ok(R"({"cmd":"msgboxes"})");
        ASSERT_EQ(array(boxes, "open").size(), 1u) << json::write(boxes);
        EXPECT_EQ(text(array(boxes, "open")[0], "text"),
                  "Could not open database file dbase_2.db: No such file or directory");
        p.ok(R"({"cmd":"press","button":"OK"})");
        p.idle();
        EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:T1", "dbase_1:T2"}));
        ASSERT_FALSE(std::filesystem::exists(p.dir() + "/TEMP.3"));
        std::ofstream(p.dir() + "/TEMP.3") << "the user's";
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        std::vector<std::string> left = users;
        left.push_back("TEMP.3");
        left.push_back("dbase_1.db");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(p.files(), left);
        for (const std::string &name : left) {
            if (name != "dbase_1.db") {
                EXPECT_EQ(readFile(p.dir() + "/" + name), "the user's") << name;
            }
        }
    }
}

// The program deletes only the very files it made, and those in the
// directory it started in: a TEMP.0 the user put in place of its own
// stays, and so does one in a new directory made at the old path of the
// start-up directory, which was renamed meanwhile; the program's own file
// goes from the renamed one.
TEST(Shutdown, DeletesItsOwnFilesWhereverTheirDirectoryWent) {
    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "start-up directory renamed" : "TEMP.0 replaced");
        Options o = kTwoFiles;
        o.pathLength = 40;  // a directory of its own inside p.dir()
        Program p(o);
        p.idle();
        p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
        p.idle();
        ASSERT_EQ(readFile(p.startDir() + "/TEMP.0"), "row a\n");
        const std::string moved = p.startDir() + "-moved";
        if (renamed) {
            ASSERT_EQ(rename(p.startDir().c_str(), moved.c_str()), 0);
            ASSERT_TRUE(std::filesystem::create_directory(p.startDir()));
        } else
            ASSERT_TRUE(std::filesystem::remove(p.startDir() + "/TEMP.0"));
        std::ofstream(p.startDir() + "/TEMP.0") << "the user's";
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(readFile(p.startDir() + "/TEMP.0"), "the user's");
        if (renamed) {
            EXPECT_FALSE(std::filesystem::exists(moved + "/TEMP.0"));
            EXPECT_TRUE(std::filesystem::exists(moved + "/dbase_1.db"));
        }
    }
}

// The hidden files of a directory.
std::vector<std::string> hiddenFiles(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run killed in the middle leaves its files; the next run started in
// the same directory removes them, and only them: a file the user put in
// place of one of them and the user's own TEMP.n stay, and so do the
// files of a run that still lives there. The names are free again for
// the new run's drops, whose files go when it ends.
TEST(Shutdown, TheNextRunRemovesTheFilesOfAKilledOne) {
    Options o = kTwoFiles;
    o.files.push_back({"TEMP.2", "the user's"});
    Program killed(o);
    killed.idle();
    killed.ok(R"({"cmd":"click","window":"'Drag' Container","record":"dbase_1:T1"})");
    killed.ok(R"({"cmd":"click","window":"'Drag' Container","record":"dbase_2:T3","mods":["ctrl"]})");
    killed.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_2:T3","to":"'Drop' Container"})");
    killed.idle();
    killed.signal(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(killed.waitStatus()));
    const std::string dir = killed.startDir();
    EXPECT_EQ(killed.files(), (std::vector<std::string>{"TEMP.0", "TEMP.1", "TEMP.2", "dbase_1.db", "dbase_2.db"}));
    const std::vector<std::string> hiddenAfterKill = hiddenFiles(dir);
    // The user replaces TEMP.1 with a file of their own.
    ASSERT_TRUE(std::filesystem::remove(dir + "/TEMP.1"));
    std::ofstream(dir + "/TEMP.1") << "the user's";

    Options there = kTwoFiles;
    there.files.clear();
    there.startIn = dir;
    Program p(there);
    p.idle();
    EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.1", "TEMP.2", "dbase_1.db", "dbase_2.db"}));
    EXPECT_EQ(readFile(dir + "/TEMP.1"), "the user's");
    EXPECT_EQ(readFile(dir + "/TEMP.2"), "the user's");
    p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T2","to":"'Drop' Container"})");
    p.idle();
    EXPECT_EQ(readFile(dir + "/TEMP.0"), "row b\n");

    // A run started beside it keeps its hands off p's TEMP.0.
    {
        Program beside(there);
        beside.idle();
        beside.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_2:T3","to":"'Drop' Container"})");
        beside.idle();
        EXPECT_EQ(readFile(dir + "/TEMP.0"), "row b\n");
        EXPECT_EQ(readFile(dir + "/TEMP.3"), "row c\n");
        beside.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        beside.idle();
        beside.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(beside.waitExit(), 0);
    }
    EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.0", "TEMP.1", "TEMP.2", "dbase_1.db", "dbase_2.db"}));

    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.1", "TEMP.2", "dbase_1.db", "dbase_2.db"}));
    // Of the hidden files only those of the test's programs are left
    // (the killed one's channel and standard streams), none of the runs'.
    std::vector<std::string> hiddenNow = hiddenFiles(dir);
    for (const std::string &name : hiddenNow)
        EXPECT_TRUE(name == ".automation" || name == ".stderr" || name == ".stdout") << name;
    EXPECT_GT(hiddenAfterKill.size(), hiddenNow.size()) << "the killed run left nothing to know its files by";
}

// A temporary file that cannot be deleted at the end (immutable, which
// binds root too) stays, without a word (no window is left to show one
// in); the others still go.
TEST(Shutdown, ATempFileThatCannotBeDeletedStays) {
    Program p(kTwoFiles);
    p.idle();
    p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
    p.idle();
    p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T2","to":"'Drop' Container"})");
    p.idle();
    ASSERT_EQ(p.files(), (std::vector<std::string>{"TEMP.0", "TEMP.1", "dbase_1.db", "dbase_2.db"}));
    struct Immutable {
        int fd, flags = 0;
        bool set = false;
        explicit Immutable(const std::string &path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
        }
        ~Immutable() {
            flags &= ~FS_IMMUTABLE_FL;
            if (set) ioctl(fd, FS_IOC_SETFLAGS, &flags);
            if (fd >= 0) close(fd);
        }
    } temp0(p.dir() + "/TEMP.0");
    if (!temp0.set) GTEST_SKIP() << "no immutable files here (file system or privilege)";
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_EQ(p.stderrText(), "");
    EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.0", "dbase_1.db", "dbase_2.db"}));
}

// A frame's instance data goes with the frame also when its window words
// cannot be read, whichever of the reads fails: when a frame is closed,
// when it is destroyed then, or at the end. (The address sanitizer build's
// leak check makes the exit code tell.)
TEST(Closing, AFrameWhoseWindowWordsCannotBeReadStillGoes) {
    for (int nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE("WinQueryWindowPtr:" + std::to_string(nth));
        Options o = kTwoFiles;
        o.faults = "WinQueryWindowPtr:" + std::to_string(nth);
        Program p(o);
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        p.idle();
        EXPECT_EQ(windowTitles(p), std::vector<std::string>{kDrop});
        p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.stderrText(), "");
    }
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its last window
// does: exit code 0, the TEMP.n files it made and the channel's socket
// gone, the user's TEMP file kept. Also while a start-up message box waits
// for OK.
TEST(Shutdown, ASignalEndsTheProgramCleanly) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        for (bool box : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (box ? ", message box up" : ""));
            Options o = kTwoFiles;
            if (box) o.files[1].second = "TABLEKEY=>T3\nrow c\n";  // no end key
            o.files.push_back({"TEMP.TXT", "the user's"});
            Program p(o);
            p.idle();
            EXPECT_EQ(array(p.ok(R"({"cmd":"msgboxes"})"), "open").size(), box ? 1u : 0u);
            if (!box) {
                p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
                p.idle();
                EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), "row a\n");
            }
            p.signal(sig);
            EXPECT_EQ(p.waitExit(), 0);
            EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.TXT", "dbase_1.db", "dbase_2.db"}));
            EXPECT_EQ(readFile(p.dir() + "/TEMP.TXT"), "the user's");
            EXPECT_FALSE(std::filesystem::exists(p.dir() + "/.automation"));
            EXPECT_EQ(p.stderrText(), "");
        }
}

// A second signal while the program ends kills it at once. Both signals
// wait while the program is stopped, so the second comes before the end.
TEST(Shutdown, ASecondSignalKillsAtOnce) {
    Program p(kTwoFiles);
    p.idle();
    p.signal(SIGSTOP);
    p.signal(SIGINT);
    p.signal(SIGTERM);
    p.signal(SIGCONT);
    int status = p.waitStatus();
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << strsignal(WTERMSIG(status));
}

// Every failure of the start: its message, exactly, in a box captioned
// "Pellucor"; after OK no frame is left, the user's TEMP file is kept as
// at any other end, and the exit code is 0.
TEST(StartUpFailures, EachIsReportedAndLeavesNothingBehind) {
    struct Case {
        const char *faults;
        const char *message;
        bool startsAnyway;  // a failure that is reported only
    } cases[] = {
        {"WinCreateWindow:1:0x1234", "WinCreateWindow('Drag' Container) RC(1234)", false},
        {"WinCreateWindow:2:0x1234", "WinCreateWindow(hwndCnr,'Drag' Container) RC(1234)", false},
        {"WinCreateWindow:3:0x1234", "WinCreateWindow('Drop' Container) RC(1234)", false},
        {"WinCreateWindow:4:0x1234", "WinCreateWindow(hwndCnr,'Drop' Container) RC(1234)", false},
        {"WinSubclassWindow:1:0x1234", "WinSubclassWindow('Drag' Container) RC(1234)", false},
        {"WinSubclassWindow:2:0x1234", "WinSubclassWindow('Drop' Container) RC(1234)", false},
        {"WinSetWindowText:1:0x1234", "WinSetWindowText('Drag' Container) RC(1234)", false},
        {"WinSetWindowText:2:0x1234", "WinSetWindowText('Drop' Container) RC(1234)", false},
        {"CM_SETCNRINFO:1:0x1234", "CM_SETCNRINFO('Drag' Container) RC(1234)", false},
        {"CM_SETCNRINFO:2:0x1234", "CM_SETCNRINFO('Drop' Container) RC(1234)", false},
        {"WinSetWindowPtr:1:0x1234", "WinSetWindowPtr('Drag' Container) RC(1234)", false},
        {"WinSetWindowPtr:2:0x1234", "WinSetWindowPtr('Drop' Container) RC(1234)", false},
        {"malloc:1", "Out of memory in CreateWindow!", false},
        {"malloc:2", "Out of memory in CreateWindow!", false},
        {"CM_ALLOCRECORD:2:0x1234", "InsertRecords CM_ALLOCRECORD RC(1234)", false},
        {"CM_INSERTRECORD:3:0x1234", "InsertRecords CM_INSERTRECORD RC(1234)", false},
        {"WinSetWindowPos:1:0x1234", "WinSetWindowPos( hwndDrag ) RC(1234)", false},
        {"WinSetWindowPos:2:0x1234", "WinSetWindowPos( hwndDrop ) RC(1234)", false},
        {"CM_INVALIDATERECORD:1:0x1234", "InsertRecords CM_INVALIDATERECORD RC(1234)", true},
        {"malloc:3", "Out of memory in dbBeginEnumTables!", true},
        // The tables cannot be looked for: the list stays empty, but not
        // without a word.
        {"DosFindFirst:1", "DosFindFirst RC(5)", true},
        // Frames of the size of a screen that cannot be measured would be
        // 0 by 0: nowhere to be seen.
        {"WinQuerySysValue:1:0x1234", "WinQuerySysValue( SV_CXSCREEN ) RC(1234)", false},
        {"WinQuerySysValue:2:0x1234", "WinQuerySysValue( SV_CYSCREEN ) RC(1234)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Options o = kTwoFiles;
        o.faults = c.faults;
        o.files.push_back({"TEMP.TXT", "the user's"});
        Program p(o);
        p.idle();
        json::Value boxes = p.ok(R"({"cmd":"msgboxes"})");
        const json::Array &open = array(boxes, "open");
        ASSERT_EQ(open.size(), 1u) << json::write(boxes);
        EXPECT_EQ(text(open[0], "caption"), "Pellucor");
        EXPECT_EQ(text(open[0], "text"), c.message);
        p.ok(R"({"cmd":"press","button":"OK"})");
        if (c.startsAnyway) {
            p.idle();
            std::vector<std::string> titles = windowTitles(p);
            std::sort(titles.begin(), titles.end());
            EXPECT_EQ(titles, (std::vector<std::string>{kDrag, kDrop}));
            p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
            p.idle();
            p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        }
        // Closed by the user after a start that went on: 0; a start that
        // failed: not 0.
        EXPECT_EQ(p.waitExit(), c.startsAnyway ? 0 : 1);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.TXT", "dbase_1.db", "dbase_2.db"}));
    }
}

// While a start-up message box is up, the frames (not yet shown) get no
// input: F3 and the window manager's close request are dropped, not
// turned into a close of a frame the start is still filling. After OK the
// start goes on as if nothing had been typed.
TEST(StartUpFailures, AMessageBoxKeepsInputFromTheFrames) {
    Options o;
    o.files = {{"dbase_1.db", "TABLEKEY=>T1\nrow a\n"}};  // no end key
    Program p(o);
    p.idle();
    json::Value boxes = p.ok(R"({"cmd":"msgboxes"})");
    ASSERT_EQ(array(boxes, "open").size(), 1u) << json::write(boxes);
    for (const std::string &w : {kDrag, kDrop}) {
        p.call(R"({"cmd":"key","window":")" + w + R"(","key":"F3"})");
        p.call(R"({"cmd":"close","window":")" + w + R"("})");
    }
    p.idle();
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
    boxes = p.ok(R"({"cmd":"msgboxes"})");
    EXPECT_TRUE(array(boxes, "open").empty()) << json::write(boxes);
    std::vector<std::string> shown;
    for (const json::Value &b : array(boxes, "shown")) shown.push_back(bytes(b, "text"));
    EXPECT_EQ(shown, std::vector<std::string>{"No end_of_database statement in database file!\n"});
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    for (const std::string &w : {kDrag, kDrop}) {
        ASSERT_TRUE(window(windows, w)) << w << " is gone: " << json::write(windows);
        EXPECT_TRUE(flag(*window(windows, w), "visible")) << w;
    }
    EXPECT_EQ(recordTexts(p, kDrag), std::vector<std::string>{"dbase_1:T1"});
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0);
}

// Without a message queue there is no message box: the report goes to the
// standard error stream. Without the window services the program beeps
// and says so there too.
TEST(StartUpFailures, WithoutQueueOrWindowServicesTheReportGoesToStandardError) {
    struct Case {
        const char *faults, *stderrText;
    } cases[] = {
        {"WinCreateMsgQueue:1:0x1234", "Pellucor: WinCreateMsgQueue RC(1234)\n"},
        {"WinInitialize:1", "WinInitialize failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Options o = kTwoFiles;
        o.faults = c.faults;
        o.files.push_back({"TEMP.1", "the user's"});
        Program p(o);
        EXPECT_EQ(p.waitExit(), 1);
        EXPECT_EQ(p.stderrText(), c.stderrText);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.1", "dbase_1.db", "dbase_2.db"}));
        EXPECT_EQ(readFile(p.dir() + "/TEMP.1"), "the user's");
    }
}

}  // namespace
