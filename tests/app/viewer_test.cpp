// The table viewer as a user sees it: a table is dragged onto the 'Drop'
// container and rendered there, its record double-clicked, and the
// viewer's window, list and record checked through the automation channel.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "ctl/look.h"
#include "drops.h"

using namespace apptest;

namespace {

std::string quote(const std::string &s) { return json::write(json::Value(s)); }

// Drags the 'Drag' record named table onto the 'Drop' container and
// returns the name of the file the table was rendered into, once the
// conversation is over.
std::string dropTable(Program &p, const std::string &table) {
    std::vector<std::string> before = p.files();
    p.ok(R"({"cmd":"drag","window":")" + kDrag + R"(","record":)" + quote(table) + R"(,"to":")" + kDrop + R"("})");
    p.idle();
    std::vector<std::string> after = p.files(), added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added.size(), 1u) << table;
    return added.empty() ? std::string() : added[0];
}

// Double-clicks the 'Drop' record named table.
void openRecord(Program &p, const std::string &table) {
    p.ok(R"({"cmd":"click","window":")" + kDrop + R"(","record":)" + quote(table) + R"(,"count":2})");
    p.idle();
}

std::vector<std::string> items(Program &p, const std::string &window) {
    std::vector<std::string> out;
    json::Value reply = p.ok(R"({"cmd":"items","window":)" + quote(window) + "}");
    for (const json::Value &v : array(reply, "items")) out.push_back(v.asString() ? *v.asString() : "<not a string>");
    return out;
}

// How many top-level windows have this title.
int windowsTitled(Program &p, const std::string &title) {
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    int n = 0;
    for (const json::Value &w : array(windows, "windows")) n += text(w, "title") == title;
    return n;
}

bool inUse(Program &p, const std::string &table) {
    json::Value reply = p.ok(R"({"cmd":"records","window":")" + kDrop + R"("})");
    for (const json::Value &r : array(reply, "records"))
        if (text(r, "text") == table) return flag(r, "inuse");
    ADD_FAILURE() << "no 'Drop' record " << table;
    return false;
}

void writeFile(const std::string &path, const std::string &contents) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << contents;
}

std::string database(const std::vector<std::pair<std::string, std::string>> &tables) {
    std::string db;
    for (const auto &[name, rows] : tables) db += "TABLEKEY=>" + name + "\n" + rows;
    return db + "TABLEKEY=>end_of_database\n";
}

// What the viewer lists for each kind of rendered file: one item per piece
// of at most 259 characters, the newline of a line's last piece removed.
TEST(Viewer, ListsTheRenderedFilePieceByPiece) {
    const std::string x259(259, 'x'), y600(600, 'y');
    struct Case {
        const char *table;
        const char *contents;  // written over the rendered file; null: as rendered
        std::vector<std::string> items;
    };
    std::vector<Case> cases = {
        {"Rows", nullptr, {"Smith 1200", "Jones 3400"}},
        {"Empty", nullptr, {}},
        {"NoNewline", "first\nlast", {"first", "last"}},
        {"Exactly259", nullptr, {x259, ""}},
        {"Longer", nullptr, {std::string(259, 'y'), std::string(259, 'y'), std::string(82, 'y')}},
        {"BlankLines", "\n\nz\n", {"", "", "z"}},
        {"Missing", nullptr, {"Could not open file!"}},
        // Put at the file's name by the user: nothing that is not a regular
        // file is read, and a FIFO does not hold the program.
        {"Fifo", nullptr, {"Could not open file!"}},
        {"Directory", nullptr, {"Could not open file!"}},
    };
    Options o;
    o.files = {{"dbase_1.db", database({{"Rows", "Smith 1200\nJones 3400\n"},
                                        {"Empty", ""},
                                        {"NoNewline", "x\n"},
                                        {"Exactly259", x259 + "\n"},
                                        {"Longer", y600 + "\n"},
                                        {"BlankLines", "x\n"},
                                        {"Missing", "x\n"},
                                        {"Fifo", "x\n"},
                                        {"Directory", "x\n"}})}};
    Program p(o);
    p.idle();
    // All are dropped first: an open viewer covers some 'Drag' records.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        std::string file = dropTable(p, std::string("dbase_1:") + c.table);
        ASSERT_FALSE(file.empty());
        if (c.contents) writeFile(p.dir() + "/" + file, c.contents);
        const std::string path = p.dir() + "/" + file, table = c.table;
        if (table == "Missing" || table == "Fifo" || table == "Directory") {
            ASSERT_EQ(std::remove(path.c_str()), 0) << path;
        }
        if (table == "Fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        }
        if (table == "Directory") {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const std::string table = std::string("dbase_1:") + c.table;
        EXPECT_FALSE(inUse(p, table));
        openRecord(p, table);
        EXPECT_EQ(items(p, table), c.items);
        EXPECT_TRUE(inUse(p, table));

        // On the screen (where and how large: Viewer.CascadeFromAboveTheDropWindow,
        // Viewer.SizedToItsFirstRows), in front and active.
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *viewer = window(windows, table);
        ASSERT_TRUE(viewer) << json::write(windows);
        EXPECT_EQ(&array(windows, "windows")[0], viewer);
        EXPECT_EQ(text(*viewer, "class"), "frame");
        EXPECT_GE(number(*viewer, "x"), 0);
        EXPECT_GE(number(*viewer, "y"), 0);
        EXPECT_LE(number(*viewer, "x") + number(*viewer, "cx"), 1024);
        EXPECT_LE(number(*viewer, "y") + number(*viewer, "cy"), 768);
        EXPECT_TRUE(flag(*viewer, "visible"));
        EXPECT_TRUE(flag(*viewer, "active"));
    }
    // Every viewer stays open beside the others.
    for (const Case &c : cases) EXPECT_EQ(windowsTitled(p, std::string("dbase_1:") + c.table), 1) << c.table;
}

Options twoTables() {
    Options o;
    o.files.push_back({"dbase_1.db",
                       "TABLEKEY=>T1\nrow a\nTABLEKEY=>T2\nrow "
                       "b\nTABLEKEY=>end_of_database\n"});
    return o;
}

// A record has one viewer at most: opening it again brings that viewer to
// the front. Closed, the record loses its emphasis, and the next viewer
// reads the file anew.
TEST(Viewer, OnePerRecordReopenedAfterClose) {
    Program p(twoTables());
    p.idle();
    std::string file1 = dropTable(p, "dbase_1:T1");
    dropTable(p, "dbase_1:T2");
    openRecord(p, "dbase_1:T1");
    openRecord(p, "dbase_1:T2");
    EXPECT_TRUE(flag(*window(p.ok(R"({"cmd":"windows"})"), "dbase_1:T2"), "active"));

    openRecord(p, "dbase_1:T1");
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    ASSERT_TRUE(window(windows, "dbase_1:T1"));
    EXPECT_TRUE(flag(*window(windows, "dbase_1:T1"), "active"));
    EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 1);
    EXPECT_EQ(windowsTitled(p, "dbase_1:T2"), 1);

    // The file changes under the open viewer: it keeps what it read.
    writeFile(p.dir() + "/" + file1, "changed\n");
    openRecord(p, "dbase_1:T1");
    EXPECT_EQ(items(p, "dbase_1:T1"), (std::vector<std::string>{"row a"}));

    p.ok(R"({"cmd":"sysmenu","window":"dbase_1:T1","item":"Close"})");
    p.idle();
    EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 0);
    EXPECT_FALSE(inUse(p, "dbase_1:T1"));
    EXPECT_TRUE(inUse(p, "dbase_1:T2"));

    openRecord(p, "dbase_1:T1");
    EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 1);
    EXPECT_EQ(items(p, "dbase_1:T1"), (std::vector<std::string>{"changed"}));
    EXPECT_TRUE(inUse(p, "dbase_1:T1"));
}

// A viewer that cannot be built is not reported and leaves the record as
// it was: no window, no emphasis, and the next double-click builds the
// viewer. Each case fails one step of building it, counted from the start
// for one drop of one table: the start makes four windows, subclasses two
// frames and stores the data of two, the drop's two render threads make
// an object window each, and the start and the drop make seven heap
// requests of the program's. The data of the viewer that cannot be stored
// in its frame is reported, as a frame's is, and the viewer goes.
TEST(Viewer, OneThatCannotBeBuiltLeavesTheRecordToTryAgain) {
    struct Case {
        const char *faults;
        const char *box;
    } cases[] = {
        {"WinCreateWindow:7:0x1234", nullptr},    // the viewer's frame
        {"WinCreateWindow:8:0x1234", nullptr},    // its list box
        {"WinSubclassWindow:3:0x1234", nullptr},  // the subclassing of its frame
        {"malloc:8", nullptr},                    // its LBFRAMEDATA
        {"WinSetWindowPtr:3:0x1234", "WinSetWindowPtr(dbase_1:T1) RC(1234)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Options o = twoTables();
        o.faults = c.faults;
        Program p(o);
        p.idle();
        dropTable(p, "dbase_1:T1");
        openRecord(p, "dbase_1:T1");
        if (c.box) {
            EXPECT_EQ(openBoxes(p), std::vector<std::string>{c.box});
            p.ok(R"({"cmd":"press","button":"OK"})");
            p.idle();
        }
        EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 0);
        EXPECT_EQ(array(p.ok(R"({"cmd":"windows"})"), "windows").size(), 2u);
        EXPECT_FALSE(inUse(p, "dbase_1:T1"));
        EXPECT_TRUE(openBoxes(p).empty());

        openRecord(p, "dbase_1:T1");
        EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 1);
        EXPECT_EQ(items(p, "dbase_1:T1"), (std::vector<std::string>{"row a"}));
        EXPECT_TRUE(inUse(p, "dbase_1:T1"));
        p.ok(R"({"cmd":"sysmenu","window":"dbase_1:T1","item":"Close"})");
        p.idle();
        EXPECT_FALSE(inUse(p, "dbase_1:T1"));
        expectBothFramesClose(p);
    }
}

// A long table stays usable: the keys and the vertical scroll bar reach
// its end and its start, and its first line, longer than the window is
// wide, brings a horizontal bar. (A quarter of a million lines, far past
// what a SHORT index reaches, keeps the test quick under the thread
// sanitizer; the list box's own test and the benchmark take a million.)
TEST(Viewer, ALongTableScrollsWithKeysAndScrollBar) {
    Program p(twoTables());
    p.idle();
    const std::string file = dropTable(p, "dbase_1:T1");
    ASSERT_FALSE(file.empty());
    constexpr int kLines = 250000;
    {
        std::ofstream f(p.dir() + "/" + file, std::ios::binary | std::ios::trunc);
        f << std::string(258, 'w') << "\n";  // the longest piece that is one item
        char line[48];
        for (int i = 1; i < kLines; ++i) {
            std::snprintf(line, sizeof line, "%07d Smith, John  4711 Main Street\n", i);
            f << line;
        }
    }
    const std::string t = "dbase_1:T1";
    openRecord(p, t);
    auto listAt = [&](long offset) {
        return p.ok(R"({"cmd":"items","window":")" + t + R"(","offset":)" + std::to_string(offset) + R"(,"limit":1})");
    };
    auto only = [](const json::Value &reply) {
        const json::Array &a = array(reply, "items");
        return a.size() == 1 && a[0].asString() ? *a[0].asString() : "<not one item>";
    };
    json::Value first = listAt(0);
    ASSERT_EQ(number(first, "total"), kLines);
    EXPECT_EQ(only(first), std::string(258, 'w'));
    EXPECT_TRUE(flag(first, "hbar"));
    EXPECT_EQ(number(first, "top"), 0);
    const long rows = (long)number(first, "rows"), last = kLines - rows;
    ASSERT_GT(rows, 3);
    EXPECT_EQ(only(listAt(kLines - 1)), "0249999 Smith, John  4711 Main Street");

    auto key = [&](const char *name) {
        p.ok(R"({"cmd":"key","window":")" + t + R"(","key":")" + name + R"("})");
        p.idle();
    };
    // The viewer's list box on the screen: inside the frame's border of 4
    // and title bar of 22; the vertical bar 14 wide inside the list's
    // border of 1, above the horizontal one.
    const json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *viewer = window(windows, t);
    ASSERT_TRUE(viewer);
    const int x0 = (int)number(*viewer, "x"), y0 = (int)number(*viewer, "y");
    const int cx = (int)number(*viewer, "cx"), cy = (int)number(*viewer, "cy");
    const int barX = x0 + cx - 4 - 1 - 7, barTop = y0 + 4 + 22 + 1, barBottom = y0 + cy - 4 - 1 - 14;
    auto press = [&](int x, int y, int toY) {
        p.ok(R"({"cmd":"pointer","action":"move","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}");
        p.ok(R"({"cmd":"pointer","action":"down","button":1,"x":)" + std::to_string(x) + R"(,"y":)" +
             std::to_string(y) + "}");
        p.idle();
        p.ok(R"({"cmd":"pointer","action":"move","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(toY) + "}");
        p.ok(R"({"cmd":"pointer","action":"up","button":1,"x":)" + std::to_string(x) + R"(,"y":)" +
             std::to_string(toY) + "}");
        p.idle();
    };
    struct Step {
        const char *name;
        std::function<void()> act;
        long top, selected;
    };
    const Step steps[] = {
        {"End", [&] { key("End"); }, last, kLines - 1},
        {"PageUp", [&] { key("PageUp"); }, last, kLines - rows},
        {"Up", [&] { key("Up"); }, last - 1, kLines - rows - 1},
        {"Home", [&] { key("Home"); }, 0, 0},
        {"PageDown", [&] { key("PageDown"); }, 0, rows - 1},
        {"Down", [&] { key("Down"); }, 1, rows},
        {"the bar's down arrow", [&] { press(barX, barBottom - 7, barBottom - 7); }, 2, rows},
        {"the thumb to the bar's end", [&] { press(barX, barTop + 14 + 2, barBottom + 60); }, last, rows},
        {"the bar's up arrow", [&] { press(barX, barTop + 7, barTop + 7); }, last - 1, rows},
    };
    for (const Step &s : steps) {
        s.act();
        json::Value now = listAt(0);
        EXPECT_EQ(number(now, "top"), s.top) << s.name;
        EXPECT_EQ(number(now, "selected"), s.selected) << s.name;
    }
}

// The title bar shows the table's name as the 'Drop' container shows it,
// also for a name in Latin-1 bytes: the same characters, the same bytes.
TEST(Viewer, TitledWithTheNameAsTheContainerShowsIt) {
    Options o;
    o.files = {{"dbase_1.db", "TABLEKEY=>Caf\xE9s\nrow\nTABLEKEY=>end_of_database\n"}};
    Program p(o);
    p.idle();
    const std::string drawn = "dbase_1:Caf\xC3\xA9s";
    ASSERT_FALSE(dropTable(p, drawn).empty());
    openRecord(p, drawn);
    json::Value recs = p.ok(R"({"cmd":"records","window":")" + kDrop + R"("})");
    ASSERT_EQ(array(recs, "records").size(), 1u);
    const json::Value &rec = array(recs, "records")[0];
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *viewer = window(windows, drawn);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(text(*viewer, "title"), text(rec, "text"));
    EXPECT_EQ(text(*viewer, "title_hex"), text(rec, "text_hex"));
    EXPECT_EQ(text(*viewer, "title_hex"), "64626173655f313a436166e973");
    EXPECT_EQ(items(p, drawn), (std::vector<std::string>{"row"}));
}

// A drop goes on while a viewer is open: the new record comes in beside
// the open one, which keeps its viewer, its list and its emphasis, and the
// new one opens a viewer of its own. The viewer is first moved by its
// title bar.
TEST(Viewer, DropsGoOnWhileAViewerIsOpen) {
    Program p(twoTables());
    p.idle();
    ASSERT_FALSE(dropTable(p, "dbase_1:T1").empty());
    openRecord(p, "dbase_1:T1");
    const json::Value before = p.ok(R"({"cmd":"windows"})");
    const json::Value *opened = window(before, "dbase_1:T1");
    ASSERT_TRUE(opened);
    const int x0 = (int)number(*opened, "x"), y0 = (int)number(*opened, "y");
    const int tx = x0 + (int)number(*opened, "cx") / 2;
    const std::string titleX = std::to_string(tx), titleY = std::to_string(y0 + 4 + 11);
    for (const std::string &step :
         {R"("action":"move","x":)" + titleX + R"(,"y":)" + titleY,
          R"("action":"down","button":1,"x":)" + titleX + R"(,"y":)" + titleY,
          R"("action":"move","x":)" + std::to_string(tx + 20) + R"(,"y":)" + std::to_string(y0 + 60),
          R"("action":"move","x":)" + std::to_string(tx + 40) + R"(,"y":)" + std::to_string(y0 + 115),
          R"("action":"up","button":1,"x":)" + std::to_string(tx + 40) + R"(,"y":)" + std::to_string(y0 + 115)}) {
        p.ok(R"({"cmd":"pointer",)" + step + "}");
        p.idle();
    }
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *viewer = window(windows, "dbase_1:T1");
    ASSERT_TRUE(viewer);
    EXPECT_EQ((std::vector<double>{number(*viewer, "x"), number(*viewer, "y")}),
              (std::vector<double>{x0 + 40.0, y0 + 100.0}));
    ASSERT_FALSE(dropTable(p, "dbase_1:T2").empty());
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:T1", "dbase_1:T2"}));
    EXPECT_EQ(windowsTitled(p, "dbase_1:T1"), 1);
    EXPECT_EQ(items(p, "dbase_1:T1"), (std::vector<std::string>{"row a"}));
    EXPECT_TRUE(inUse(p, "dbase_1:T1"));
    EXPECT_FALSE(inUse(p, "dbase_1:T2"));
    openRecord(p, "dbase_1:T2");
    EXPECT_EQ(items(p, "dbase_1:T2"), (std::vector<std::string>{"row b"}));
    EXPECT_TRUE(inUse(p, "dbase_1:T1"));
    EXPECT_TRUE(inUse(p, "dbase_1:T2"));
    EXPECT_TRUE(openBoxes(p).empty());
}

// Double-clicks that open nothing: empty space of the 'Drop' container.
TEST(Viewer, EmptySpaceOpensNothing) {
    Program p(twoTables());
    p.idle();
    dropTable(p, "dbase_1:T1");
    json::Value drop = *window(p.ok(R"({"cmd":"windows"})"), kDrop);
    int x = (int)(number(drop, "x") + number(drop, "cx") - 40), y = (int)(number(drop, "y") + number(drop, "cy") - 40);
    for (int i = 0; i < 2; ++i) {
        p.ok(R"({"cmd":"pointer","action":"down","button":1,"x":)" + std::to_string(x) + R"(,"y":)" +
             std::to_string(y) + "}");
        p.ok(R"({"cmd":"pointer","action":"up","button":1,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
             "}");
    }
    p.idle();
    EXPECT_EQ(array(p.ok(R"({"cmd":"windows"})"), "windows").size(), 2u);
}

// The viewer's frame works as the container frames do: its buttons and its
// system menu minimize, maximize and restore it; F3 is not a viewer's key.
TEST(Viewer, FrameButtonsAndSystemMenuWork) {
    Program p(twoTables());
    p.idle();
    dropTable(p, "dbase_1:T1");
    openRecord(p, "dbase_1:T1");
    const std::string t = "dbase_1:T1";
    auto state = [&] {
        json::Value w = *window(p.ok(R"({"cmd":"windows"})"), t);
        return std::vector<bool>{flag(w, "minimized"), flag(w, "maximized")};
    };
    auto sysmenu = [&](const char *item) {
        p.ok(R"({"cmd":"sysmenu","window":")" + t + R"(","item":")" + item + R"("})");
        p.idle();
    };
    // The buttons at the right end of the title row: minimize, maximize.
    auto button = [&](int fromRight) {
        json::Value w = *window(p.ok(R"({"cmd":"windows"})"), t);
        int x = (int)(number(w, "x") + number(w, "cx")) - 4 - 22 * fromRight + 11, y = (int)number(w, "y") + 4 + 11;
        for (const char *action : {"down", "up"})
            p.ok(std::string(R"({"cmd":"pointer","action":")") + action + R"(","button":1,"x":)" + std::to_string(x) +
                 R"(,"y":)" + std::to_string(y) + "}");
        p.idle();
    };

    p.ok(R"({"cmd":"key","window":")" + t + R"(","key":"F3"})");
    p.idle();
    EXPECT_EQ(windowsTitled(p, t), 1);
    EXPECT_EQ(windowsTitled(p, kDrag) + windowsTitled(p, kDrop), 2);

    const json::Value opened = *window(p.ok(R"({"cmd":"windows"})"), t);
    const std::vector<double> restored = {number(opened, "x"), number(opened, "y"), number(opened, "cx"),
                                          number(opened, "cy")};
    button(1);  // maximize
    EXPECT_EQ(state(), (std::vector<bool>{false, true}));
    json::Value w = *window(p.ok(R"({"cmd":"windows"})"), t);
    EXPECT_EQ((std::vector<double>{number(w, "cx"), number(w, "cy")}), (std::vector<double>{1024, 768}));
    button(1);  // restore
    EXPECT_EQ(state(), (std::vector<bool>{false, false}));
    sysmenu("Maximize");
    EXPECT_EQ(state(), (std::vector<bool>{false, true}));
    sysmenu("Restore");
    EXPECT_EQ(state(), (std::vector<bool>{false, false}));
    w = *window(p.ok(R"({"cmd":"windows"})"), t);
    EXPECT_EQ((std::vector<double>{number(w, "x"), number(w, "y"), number(w, "cx"), number(w, "cy")}), restored);
    button(2);  // minimize
    EXPECT_EQ(state(), (std::vector<bool>{true, false}));
    p.ok(R"({"cmd":"close","window":")" + t + R"("})");
    p.idle();
    EXPECT_EQ(windowsTitled(p, t), 0);
    EXPECT_FALSE(inUse(p, t));

    openRecord(p, t);
    sysmenu("Minimize");
    EXPECT_EQ(state(), (std::vector<bool>{true, false}));
    p.ok(R"({"cmd":"close","window":")" + t + R"("})");
    p.idle();
    EXPECT_EQ(windowsTitled(p, t), 0);
}

// When a viewer closes, its neighbour below is activated and drawn so,
// and the keys go there; a minimized viewer is an icon, and opening its
// record again gives it back. Closing 'Drag' while 'Drop' is minimized
// gives 'Drop' back too: the program always has a window to reach.
TEST(Viewer, WindowsComeBackAndTheNextIsActive) {
    Program p(twoTables());
    p.idle();
    dropTable(p, "dbase_1:T1");
    const std::string t = "dbase_1:T1";
    auto active = [&] {
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        for (const json::Value &w : array(windows, "windows"))
            if (flag(w, "active"))
                return text(w, "class") == "icon" ? "icon of " + text(w, "icon_of") : text(w, "title");
        return std::string("nothing");
    };
    openRecord(p, t);
    EXPECT_EQ(active(), t);
    p.ok(R"({"cmd":"sysmenu","window":")" + t + R"(","item":"Close"})");
    p.idle();
    EXPECT_EQ(active(), kDrop);

    openRecord(p, t);
    p.ok(R"({"cmd":"sysmenu","window":")" + t + R"(","item":"Minimize"})");
    p.idle();
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    ASSERT_TRUE(window(windows, t));
    EXPECT_TRUE(flag(*window(windows, t), "minimized"));
    int icons = 0;
    for (const json::Value &w : array(windows, "windows"))
        icons += text(w, "class") == "icon" && text(w, "icon_of") == t;
    EXPECT_EQ(icons, 1);
    EXPECT_EQ(active(), kDrop);
    openRecord(p, t);
    windows = p.ok(R"({"cmd":"windows"})");
    ASSERT_TRUE(window(windows, t)) << json::write(windows);
    EXPECT_FALSE(flag(*window(windows, t), "minimized"));
    EXPECT_EQ(active(), t);
    EXPECT_TRUE(inUse(p, t));

    p.ok(R"({"cmd":"sysmenu","window":"'Drop' Container","item":"Minimize"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":")" + kDrag + R"(","key":"F3"})");
    p.idle();
    windows = p.ok(R"({"cmd":"windows"})");
    ASSERT_TRUE(window(windows, kDrop)) << json::write(windows);
    EXPECT_FALSE(flag(*window(windows, kDrop), "minimized"));
    EXPECT_EQ(active(), kDrop);
    EXPECT_TRUE(p.running());
}

// A screenshot of the channel, read pixel by pixel (top-left coordinates).
class Shot {
public:
    explicit Shot(Program &p, const std::string &name) {
        const std::string path = p.dir() + "/" + name;
        p.ok(R"({"cmd":"screenshot","path":)" + quote(path) + "}");
        s_ = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(s_), CAIRO_STATUS_SUCCESS) << path;
    }
    ~Shot() { cairo_surface_destroy(s_); }
    Shot(const Shot &) = delete;
    Shot &operator=(const Shot &) = delete;
    // How many pixels of the box are the colour (give or take the rounding
    // of its channels).
    int countOf(int x, int y, int cx, int cy, pm::look::Colour c) const {
        if (cairo_surface_status(s_) != CAIRO_STATUS_SUCCESS) return -1;
        const int w = cairo_image_surface_get_width(s_), h = cairo_image_surface_get_height(s_);
        const unsigned char *data = cairo_image_surface_get_data(s_);
        const int stride = cairo_image_surface_get_stride(s_);
        auto close = [](int have, double want) { return std::abs(have - (int)(want * 255 + 0.5)) <= 2; };
        int n = 0;
        for (int j = std::max(y, 0); j < std::min(y + cy, h); ++j)
            for (int i = std::max(x, 0); i < std::min(x + cx, w); ++i) {
                uint32_t px = *(const uint32_t *)(data + j * stride + i * 4);
                n += close(px >> 16 & 0xFF, c.r) && close(px >> 8 & 0xFF, c.g) && close(px & 0xFF, c.b);
            }
        return n;
    }

private:
    cairo_surface_t *s_;
};

// The window that takes the keys is the one drawn active, and whatever the
// keys change is drawn: after a viewer closes, the next window's title bar
// shows it active and the others' inactive, and each key that moves the
// selection in 'Drag' shows the new selection in the next screenshot.
TEST(Viewer, TheActiveTitleAndEveryMoveOfTheSelectionAreDrawn) {
    Program p(twoTables());
    p.idle();
    dropTable(p, "dbase_1:T1");
    openRecord(p, "dbase_1:T1");
    p.ok(R"({"cmd":"sysmenu","window":"dbase_1:T1","item":"Close"})");
    p.idle();
    // A strip along the top of the title bar, where its text never reaches
    // (inside the border of 4, right of the system menu button of 22).
    auto titleStrip = [&](const Shot &shot, const std::string &title, pm::look::Colour c) {
        const json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *w = window(windows, title);
        if (!w) return -1;
        return shot.countOf((int)number(*w, "x") + 4 + 22, (int)number(*w, "y") + 4, 100, 2, c);
    };
    auto activeTitle = [&] {
        const json::Value windows = p.ok(R"({"cmd":"windows"})");
        for (const json::Value &w : array(windows, "windows"))
            if (flag(w, "active")) return text(w, "title");
        return std::string("nothing");
    };
    {
        Shot shot(p, "closed.png");
        EXPECT_EQ(activeTitle(), kDrop);
        EXPECT_EQ(titleStrip(shot, kDrop, pm::look::kActiveTitle), 200);
        EXPECT_EQ(titleStrip(shot, kDrag, pm::look::kInactiveTitle), 200);
    }
    // The highlight drawn behind each record of 'Drag', by its text.
    auto highlighted = [&](const Shot &shot) {
        std::vector<std::string> out;
        const json::Value reply = p.ok(R"({"cmd":"records","window":")" + kDrag + R"("})");
        for (const json::Value &r : array(reply, "records"))
            if (shot.countOf((int)number(r, "x"), (int)number(r, "y"), (int)number(r, "cx"), (int)number(r, "cy"),
                             pm::look::kHighlight) > 20)
                out.push_back(text(r, "text") + (flag(r, "selected") ? "" : " (not selected)"));
        return out;
    };
    const struct {
        const char *key;
        std::vector<std::string> shown;
    } moves[] = {{"End", {"dbase_1:T2"}}, {"Home", {"dbase_1:T1"}}, {"Right", {"dbase_1:T2"}}};
    for (const auto &m : moves) {
        p.ok(R"({"cmd":"key","window":")" + kDrag + R"(","key":")" + m.key + R"("})");
        p.idle();
        Shot shot(p, std::string("after-") + m.key + ".png");
        EXPECT_EQ(highlighted(shot), m.shown) << m.key;
        EXPECT_EQ(titleStrip(shot, kDrag, pm::look::kActiveTitle), 200) << m.key;
        EXPECT_EQ(titleStrip(shot, kDrop, pm::look::kInactiveTitle), 200) << m.key;
    }
}

// Alt+Tab brings up the window at the bottom, Alt+Esc sends the active
// one to the bottom: either way round the program's windows in turn.
TEST(Viewer, AltTabAndAltEscSwitchWindows) {
    Program p(twoTables());
    p.idle();
    dropTable(p, "dbase_1:T1");
    openRecord(p, "dbase_1:T1");
    auto order = [&] {
        std::vector<std::string> titles;
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        for (const json::Value &w : array(windows, "windows")) titles.push_back(text(w, "title"));
        return titles;
    };
    auto activeTitle = [&] {
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        for (const json::Value &w : array(windows, "windows"))
            if (flag(w, "active")) return text(w, "title");
        return std::string();
    };
    const std::vector<std::string> start = order();
    ASSERT_EQ(start.size(), 3u);
    ASSERT_EQ(activeTitle(), start[0]);
    struct Case {
        const char *key, *mods;
        std::vector<std::string> after;
    } cases[] = {
        {"Tab", R"(["alt"])", {start[2], start[0], start[1]}},
        {"Escape", R"(["alt"])", {start[0], start[1], start[2]}},
        {"Tab", R"(["alt","shift"])", {start[1], start[2], start[0]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + c.mods);
        p.ok(R"({"cmd":"key","window":)" + quote(activeTitle()) + R"(,"key":")" + c.key + R"(","mods":)" + c.mods +
             "}");
        p.idle();
        EXPECT_EQ(order(), c.after);
        EXPECT_EQ(activeTitle(), c.after[0]);
    }
}

// No viewer outlives its record: closing the 'Drop' frame closes its
// viewers with it, and so does the end of the program, which then deletes
// the rendered files.
TEST(Viewer, ClosedWithTheirContainer) {
    for (bool dropFirst : {true, false}) {
        SCOPED_TRACE(dropFirst ? "'Drop' frame closed first" : "'Drag' frame closed first");
        Program p(twoTables());
        p.idle();
        dropTable(p, "dbase_1:T1");
        dropTable(p, "dbase_1:T2");
        openRecord(p, "dbase_1:T1");
        openRecord(p, "dbase_1:T2");
        const std::string &first = dropFirst ? kDrop : kDrag, &last = dropFirst ? kDrag : kDrop;
        p.ok(R"({"cmd":"sysmenu","window":")" + first + R"(","item":"Close"})");
        p.idle();
        std::vector<std::string> titles;
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        for (const json::Value &w : array(windows, "windows")) titles.push_back(text(w, "title"));
        std::sort(titles.begin(), titles.end());
        if (dropFirst)
            EXPECT_EQ(titles, (std::vector<std::string>{kDrag}));
        else
            EXPECT_EQ(titles, (std::vector<std::string>{kDrop, "dbase_1:T1", "dbase_1:T2"}));
        p.ok(R"({"cmd":"key","window":")" + last + R"(","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db"}));
        EXPECT_EQ(p.stderrText(), "");
    }
}

// Columns aligned with blanks or a tab stay aligned: the viewer draws in
// a fixed-pitch face, so whatever precedes column 8 (narrow letters, wide
// ones, blanks, a tab to the next multiple of eight), what follows is
// drawn at the same place, pixel for pixel.
TEST(Viewer, ColumnsLineUpInAFixedPitchFace) {
    const std::string t = "dbase_1:T1";
    const std::vector<std::string> rows = {"ii      XX 42", "WWWWWWWWXX 42", "WM\tXX 42"};
    Program p(twoTables());
    p.idle();
    const std::string file = dropTable(p, t);
    ASSERT_FALSE(file.empty());
    writeFile(p.dir() + "/" + file, rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n");
    openRecord(p, t);
    ASSERT_EQ(items(p, t).size(), rows.size());

    const std::string path = p.dir() + "/columns.png";
    p.ok(R"({"cmd":"screenshot","path":)" + quote(path) + "}");
    cairo_surface_t *shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *viewer = nullptr;
    for (const json::Value &w : array(windows, "windows"))
        if (text(w, "title") == t) viewer = &w;
    ASSERT_TRUE(viewer);
    // The list's items: inside the frame's border of 4, its title bar of 22
    // and the list's border of 1, one line of 16 pixels each.
    const int x0 = (int)number(*viewer, "x"), y0 = (int)number(*viewer, "y");
    const int left = x0 + 4 + 1, right = x0 + (int)number(*viewer, "cx") - 4 - 1 - 14, top = y0 + 4 + 22 + 1,
              kLine = 16;
    const unsigned char *data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    auto pixel = [&](int x, int y) { return *(const uint32_t *)(data + y * stride + x * 4); };
    auto dark = [&](int x, int y) {
        uint32_t px = pixel(x, y);
        return ((px >> 16 & 0xFF) + (px >> 8 & 0xFF) + (px & 0xFF)) < 3 * 128;
    };
    // Where each row's text ends: the rightmost column with a dark pixel.
    std::vector<int> ends;
    for (int r = 0; r < 3; ++r) {
        int end = -1;
        for (int x = left; x < right; ++x)
            for (int y = top + r * kLine; y < top + (r + 1) * kLine; ++y)
                if (dark(x, y)) end = x;
        ends.push_back(end);
    }
    ASSERT_GT(ends[0], left + 40) << "no text drawn";
    EXPECT_EQ(ends[1], ends[0]);
    EXPECT_EQ(ends[2], ends[0]);
    // "XX 42", the columns behind column 8 (short of the first one, which a
    // W before it may reach into), pixel for pixel the same.
    int differ = 0;
    for (int r = 1; r < 3; ++r)
        for (int x = ends[0] - 30; x <= ends[0]; ++x)
            for (int y = 0; y < kLine; ++y) differ += pixel(x, top + y) != pixel(x, top + r * kLine + y);
    EXPECT_EQ(differ, 0);
    cairo_surface_destroy(shot);
}

// Where viewers open, on the 1024 by 768 screen with 'Drag' and 'Drop'
// side by side along its bottom: the first above 'Drop' at the top of the
// screen, its left edge on that window's; each next one a title bar (22)
// down and right of the last, whether or not the last is still open; one
// that would reach past the screen's edge starts over, so none is ever off
// the screen.
TEST(Viewer, CascadeFromAboveTheDropWindow) {
    std::vector<std::pair<std::string, std::string>> tables;
    // One row of 54 characters: a viewer of 395 by 48 (see
    // Viewer.SizedToItsFirstRows).
    for (int i = 1; i <= 8; ++i) tables.push_back({"T" + std::to_string(i), std::string(54, 'r') + "\n"});
    Options o;
    o.files = {{"dbase_1.db", database(tables)}};
    Program p(o);
    p.idle();
    for (int i = 1; i <= 8; ++i) ASSERT_FALSE(dropTable(p, "dbase_1:T" + std::to_string(i)).empty());
    struct Case {
        const char *what;
        int table;        // the record opened
        bool closeFirst;  // the viewer of the last one is closed before
        double x, y;      // where its viewer opens, y from the screen's top
    };
    const Case cases[] = {
        {"the first, above 'Drop'", 1, false, 512, 0},
        {"cascaded from the first", 2, false, 534, 22},
        {"from the last, though it was closed", 3, true, 556, 44},
        {"cascaded", 4, false, 578, 66},
        {"cascaded", 5, false, 600, 88},
        {"the last that fits on the screen", 6, false, 622, 110},
        {"past the screen's right edge: starts over", 7, false, 512, 0},
        {"cascaded again", 8, false, 534, 22},
    };
    std::string last;
    for (const Case &c : cases) {
        const std::string t = "dbase_1:T" + std::to_string(c.table);
        if (c.closeFirst) {
            p.ok(R"({"cmd":"close","window":)" + quote(last) + "}");
            p.idle();
            ASSERT_EQ(windowsTitled(p, last), 0) << c.what;
        }
        openRecord(p, t);
        const json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *viewer = window(windows, t);
        ASSERT_TRUE(viewer) << c.what;
        EXPECT_EQ((std::vector<double>{number(*viewer, "x"), number(*viewer, "y"), number(*viewer, "cx"),
                                       number(*viewer, "cy")}),
                  (std::vector<double>{c.x, c.y, 395, 48}))
            << c.what;
        last = t;
    }
}

}  // namespace

namespace {

// Finding a row as a user does: Ctrl+F opens the field below the list,
// typed text and Enter (F3) find the next row holding it whatever the
// case, Shift+Enter the one before; going round the table sounds the
// alarm, so does finding nothing, which leaves the selection; the row
// found is selected and scrolled into view, sideways too; Escape hides the
// field and gives the keys back to the list, where F3 is no key.
TEST(Viewer, FindsRowsFromTheFindField) {
    const std::string t = "dbase_1:T1";
    const std::string longRow = std::string(240, '.') + " NEEDLE";
    const std::vector<std::string> rows = {"Smith 1200",
                                           "Jones 3400",
                                           "smithers 99",
                                           "Caf\xC3\xA9 M\xC3\xBCller",
                                           longRow,
                                           "\xC3\x89"
                                           "COLE 7"};
    Program p(twoTables());
    p.idle();
    const std::string file = dropTable(p, t);
    ASSERT_FALSE(file.empty());
    std::string contents;
    for (int i = 0; i < 40; ++i) contents += "filler " + std::to_string(i) + "\n";
    for (const std::string &r : rows) contents += r + "\n";
    writeFile(p.dir() + "/" + file, contents);
    openRecord(p, t);
    const long first = 40;  // the index of rows[0]

    auto key = [&](const std::string &name, const std::string &mods = "[]") {
        p.ok(R"({"cmd":"key","window":")" + t + R"(","key":)" + quote(name) + R"(,"mods":)" + mods + "}");
    };
    // Keys go where the focus is when they are typed: the field has it
    // once the program has taken Ctrl+F.
    auto find = [&](const std::string &text) {
        key("f", R"(["ctrl"])");
        p.idle();
        p.ok(R"({"cmd":"type","window":")" + t + R"(","text":)" + quote(text) + "}");
        key("Enter");
    };
    auto alarms = [&] { return (long)number(p.ok(R"({"cmd":"stats"})"), "alarms"); };
    struct Step {
        const char *what;
        std::function<void()> act;
        long selected;  // -1: none
        int bells;      // the alarms it sounds
    };
    const Step steps[] = {
        {"found", [&] { find("smith"); }, first, 0},
        {"the next, another case", [&] { key("Enter"); }, first + 2, 0},
        {"round the end to the first", [&] { key("Enter"); }, first, 1},
        {"Shift+Enter: round the start, back to the last", [&] { key("Enter", R"(["shift"])"); }, first + 2, 1},
        {"F3 in the field: the next", [&] { key("F3"); }, first, 1},
        {"not found: the selection stays", [&] { find("zzz"); }, first, 1},
        {"case beyond ASCII", [&] { find("M\xC3\x9CLLER"); }, first + 3, 0},
        {"an accented capital",
         [&] {
             find(
                 "\xC3\xA9"
                 "cole");
         },
         first + 5, 0},
        {"the only row: found again, round the end", [&] { key("Enter"); }, first + 5, 1},
        {"a row longer than the view, round the end", [&] { find("needle"); }, first + 4, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const long before = alarms();
        s.act();
        p.idle();
        json::Value list = p.ok(R"({"cmd":"items","window":")" + t + R"(","limit":0})");
        EXPECT_EQ(number(list, "selected"), s.selected);
        const long top = (long)number(list, "top"), shown = (long)number(list, "rows");
        EXPECT_TRUE(s.selected >= top && s.selected < top + shown) << top << " " << shown;
        EXPECT_EQ(alarms() - before, s.bells);
    }
    // The row found last is shown from where the text lies: scrolled
    // sideways past the dots before it.
    json::Value list = p.ok(R"({"cmd":"items","window":")" + t + R"(","limit":0})");
    EXPECT_GT(number(list, "xscroll"), 1000);
    json::Value field = p.ok(R"({"cmd":"field","window":")" + t + R"("})");
    EXPECT_EQ(text(field, "text"), "needle");
    EXPECT_TRUE(flag(field, "visible"));
    EXPECT_TRUE(flag(field, "focused"));

    key("Escape");
    p.idle();
    field = p.ok(R"({"cmd":"field","window":")" + t + R"("})");
    EXPECT_FALSE(flag(field, "visible"));
    EXPECT_FALSE(flag(field, "focused"));
    key("Down");
    key("F3");
    p.idle();
    EXPECT_EQ(number(p.ok(R"({"cmd":"items","window":")" + t + R"(","limit":0})"), "selected"), first + 5);
    EXPECT_EQ(windowsTitled(p, t), 1);
    // Ctrl+F again: the text kept, and selected, so typing replaces it.
    key("f", R"(["ctrl"])");
    p.idle();
    field = p.ok(R"({"cmd":"field","window":")" + t + R"("})");
    EXPECT_EQ(text(field, "text"), "needle");
    EXPECT_EQ((std::vector<double>{number(field, "anchor"), number(field, "caret")}), (std::vector<double>{0, 6}));
}

// How large a viewer opens: as many rows as the table has, up to 25, as
// wide as the longest of them in the fixed-pitch face (7 pixels a
// character, one more for the blank before each row; a tab to the next
// eighth column), with a scroll bar for more rows, never narrower than 200,
// nor larger than the screen (where a row too wide brings the horizontal
// bar); rows past the first 25 do not widen it. Frame: borders of 4, a
// title bar of 22; list: a border of 1, rows of 16.
TEST(Viewer, SizedToItsFirstRows) {
    auto rows = [](int n, int length) {
        std::string r;
        for (int i = 0; i < n; ++i) r += std::string(length, 'a' + i % 26) + "\n";
        return r;
    };
    const std::string thousand = rows(500, 40) + std::string(200, 'w') + "\n" + rows(499, 40);
    struct Case {
        const char *table;
        std::string rows;
        const char *screen;
        double cx, cy;
        bool hbar;
    };
    const Case cases[] = {
        {"Short", "a\nbb\n", "1024x768", 200, 2 * 16 + 32, false},
        {"Long", std::string(100, 'x') + "\n" + std::string(120, 'y') + "\n", "1024x768", 121 * 7 + 10, 2 * 16 + 32,
         false},
        {"Three", rows(3, 40), "1024x768", 41 * 7 + 10, 3 * 16 + 32, false},
        {"Tabs", std::string(30, 't') + "\tx\n", "1024x768", 34 * 7 + 10, 16 + 32, false},
        {"Thousand", thousand, "1024x768", 41 * 7 + 10 + 14, 25 * 16 + 32, true},
        {"WiderThanTheScreen", std::string(258, 'z') + "\n", "1024x768", 1024, 16 + 32 + 14, true},
        {"Thousand", thousand, "640x300", 41 * 7 + 10 + 14, 300, true},
        {"WiderThanTheScreen", std::string(258, 'z') + "\n", "640x300", 640, 16 + 32 + 14, true},
    };
    for (const char *screen : {"1024x768", "640x300"}) {
        std::vector<std::pair<std::string, std::string>> tables;
        for (const Case &c : cases)
            if (std::string(c.screen) == screen) tables.push_back({c.table, c.rows});
        Options o;
        o.files = {{"dbase_1.db", database(tables)}};
        o.screen = screen;
        Program p(o);
        p.idle();
        for (const auto &t : tables) ASSERT_FALSE(dropTable(p, "dbase_1:" + t.first).empty());
        const double width = std::stod(screen), height = std::stod(std::strchr(screen, 'x') + 1);
        for (const Case &c : cases) {
            if (std::string(c.screen) != screen) continue;
            const std::string t = std::string("dbase_1:") + c.table;
            SCOPED_TRACE(t + " on " + screen);
            openRecord(p, t);
            const json::Value windows = p.ok(R"({"cmd":"windows"})");
            const json::Value *viewer = window(windows, t);
            ASSERT_TRUE(viewer);
            EXPECT_EQ((std::vector<double>{number(*viewer, "cx"), number(*viewer, "cy")}),
                      (std::vector<double>{c.cx, c.cy}));
            EXPECT_GE(number(*viewer, "x"), 0);
            EXPECT_GE(number(*viewer, "y"), 0);
            EXPECT_LE(number(*viewer, "x") + number(*viewer, "cx"), width);
            EXPECT_LE(number(*viewer, "y") + number(*viewer, "cy"), height);
            EXPECT_EQ(flag(p.ok(R"({"cmd":"items","window":")" + t + R"(","limit":0})"), "hbar"), c.hbar);
            // Out of the way of the next record.
            p.ok(R"({"cmd":"close","window":")" + t + R"("})");
            p.idle();
        }
    }
}

}  // namespace

// Rows selected and copied as a user does: clicks on the rows with Shift
// and Ctrl, Ctrl+C and Ctrl+Insert, Ctrl+A; the channel's select sets the
// selection and its clipboard reads what was copied, byte for byte as the
// file holds the rows, a newline between two.
TEST(Viewer, RowsSelectedAndCopied) {
    const std::string t = "dbase_1:T1";
    const std::vector<std::string> rows = {"17 Smith  1200", "18 M\xC3\xBCller 3400", "19 caf\xE9", "20\tJones",
                                           "21 last"};
    Program p(twoTables());
    p.idle();
    const std::string file = dropTable(p, t);
    ASSERT_FALSE(file.empty());
    std::string content;
    for (const std::string &r : rows) content += r + "\n";
    writeFile(p.dir() + "/" + file, content);
    openRecord(p, t);
    json::Value list = p.ok(R"({"cmd":"items","window":")" + t + R"("})");
    ASSERT_EQ(array(list, "items").size(), rows.size());
    EXPECT_TRUE(array(list, "selection").empty());
    const int x = (int)number(list, "row_x") + 30, y0 = (int)number(list, "row_y"), h = (int)number(list, "row_height");
    auto clickRow = [&](int r, const std::string &mods) {
        const std::string at = R"(,"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y0 + r * h + h / 2);
        for (const char *action : {"move", "down", "up"})
            p.ok(std::string(R"({"cmd":"pointer","action":")") + action + "\"" + at +
                 (std::string(action) == "move" ? "" : R"(,"button":1)") + R"(,"mods":[)" + mods + "]}");
        p.idle();
    };
    auto keyIn = [&](const std::string &key) {
        p.ok(R"({"cmd":"key","window":")" + t + R"(","key":")" + key + R"(","mods":["ctrl"]})");
        p.idle();
    };
    auto clipboard = [&] {
        json::Value c = p.ok(R"({"cmd":"clipboard"})");
        return flag(c, "held") ? bytes(c, "text") : "<nothing>";
    };
    auto selection = [&] {
        std::vector<std::pair<int, int>> out;
        json::Value reply = p.ok(R"({"cmd":"items","window":")" + t + R"("})");
        for (const json::Value &run : array(reply, "selection"))
            out.emplace_back((int)*run.asArray()->at(0).asNumber(), (int)*run.asArray()->at(1).asNumber());
        return out;
    };
    using Runs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(clipboard(), "<nothing>");

    clickRow(1, "");
    clickRow(3, R"("shift")");
    EXPECT_EQ(selection(), (Runs{{1, 3}}));
    keyIn("c");
    EXPECT_EQ(clipboard(), rows[1] + "\n" + rows[2] + "\n" + rows[3]);

    clickRow(0, R"("ctrl")");
    clickRow(2, R"("ctrl")");
    EXPECT_EQ(selection(), (Runs{{0, 1}, {3, 3}}));
    keyIn("Insert");
    EXPECT_EQ(clipboard(), rows[0] + "\n" + rows[1] + "\n" + rows[3]);

    p.ok(R"({"cmd":"select","window":")" + t + R"(","first":4})");
    p.ok(R"({"cmd":"select","window":")" + t + R"(","first":0,"last":1,"add":true})");
    EXPECT_EQ(selection(), (Runs{{0, 1}, {4, 4}}));
    keyIn("c");
    EXPECT_EQ(clipboard(), rows[0] + "\n" + rows[1] + "\n" + rows[4]);

    keyIn("a");
    EXPECT_EQ(selection(), (Runs{{0, 4}}));
    keyIn("c");
    EXPECT_EQ(clipboard(), content.substr(0, content.size() - 1));

    json::Value bad = p.call(R"({"cmd":"select","window":")" + t + R"(","first":5})");
    EXPECT_FALSE(flag(bad, "ok"));
    EXPECT_EQ(text(bad, "error"), "window \"dbase_1:T1\" has no rows 5 to 5");
}
