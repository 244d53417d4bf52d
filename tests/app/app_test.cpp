// vesprina as a user sees it: started in a directory with database files,
// on a headless screen, driven through the automation channel.
#include <gtest/gtest.h>

#include <algorithm>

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

// A database file of an older program, in Latin-1: its table names show
// as their characters, among the others and without harm to them, and the
// channel gives their bytes beside.
TEST(StartUp, TableNamesInLatin1ShowAsTheirCharacters) {
    Program p(Options{{{"dbase_1.db", "TABLEKEY=>Caf\xE9\nrow \xE9\nTABLEKEY=>Orders\nrow\nTABLEKEY=>end_of_database\n"}}});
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
// program with exit code 0. F3, the system menu's Close and the window
// manager's close request do the same.
TEST(Closing, OneFrameThenTheOtherEndsTheProgram) {
    struct Way {
        const char *what;
        std::string (*request)(const std::string &window);
    } ways[] = {
        {"F3", [](const std::string &w) { return R"({"cmd":"key","window":")" + w + R"(","key":"F3"})"; }},
        {"system menu", [](const std::string &w) { return R"({"cmd":"sysmenu","window":")" + w + R"(","item":"Close"})"; }},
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

// At the end every TEMP.* file of the start-up directory goes, the
// program's own and the user's, and nothing else; also when the current
// drive or directory cannot be asked for.
TEST(Shutdown, DeletesEveryTempFile) {
    for (const char *faults : {"", "DosQueryCurrentDisk:1", "DosQueryCurrentDir:1"}) {
        SCOPED_TRACE(faults);
        Options o = kTwoFiles;
        o.faults = faults;
        for (const char *name : {"TEMP.0", "TEMP.999", "TEMP.TXT", "TEMP.", "TEMP", "TEMPX.1", "temp.1", "MY.TEMP.1"})
            o.files.push_back({name, "x"});
        Program p(o);
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.files(),
                  (std::vector<std::string>{"MY.TEMP.1", "TEMP", "TEMPX.1", "dbase_1.db", "dbase_2.db", "temp.1"}));
    }
}

// Every failure of the start: its message, exactly, in a box captioned
// "Pellucor"; after OK no frame is left, the temporary files are deleted
// all the same, and the exit code is 0.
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
        {"CM_SETCNRINFO:1:0x1234", "CM_SETCNRINFO('Drag' Container) RC(1234)", false},
        {"CM_SETCNRINFO:2:0x1234", "CM_SETCNRINFO('Drop' Container) RC(1234)", false},
        {"malloc:1", "Out of memory in CreateWindow!", false},
        {"malloc:2", "Out of memory in CreateWindow!", false},
        {"CM_ALLOCRECORD:2:0x1234", "InsertRecords CM_ALLOCRECORD RC(1234)", false},
        {"CM_INSERTRECORD:3:0x1234", "InsertRecords CM_INSERTRECORD RC(1234)", false},
        {"WinSetWindowPos:1:0x1234", "WinSetWindowPos( hwndDrag ) RC(1234)", false},
        {"WinSetWindowPos:2:0x1234", "WinSetWindowPos( hwndDrop ) RC(1234)", false},
        {"CM_INVALIDATERECORD:1:0x1234", "InsertRecords CM_INVALIDATERECORD RC(1234)", true},
        {"malloc:3", "Out of memory in dbBeginEnumTables!", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Options o = kTwoFiles;
        o.faults = c.faults;
        o.files.push_back({"TEMP.TXT", "left by the user"});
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
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db", "dbase_2.db"}));
    }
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
        o.files.push_back({"TEMP.1", ""});
        Program p(o);
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.stderrText(), c.stderrText);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db", "dbase_2.db"}));
    }
}

}  // namespace
