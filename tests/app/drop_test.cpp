// Dragging tables from the 'Drag' window to the 'Drop' window, as a user
// does it with the mouse through the automation channel, and what comes
// of it: records, titles, the rendered TEMP.n files, and nothing left over
// in the layer once each conversation has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bounds.h"
#include "drops.h"

using namespace apptest;

namespace {

const std::string kLongRow = std::string(600, 'x') + "\n";
// The marker cut by the 259-character piece a long row is read in: a row
// like any other, not a key line.
const std::string kCutMarkerRow = std::string(255, 'y') + "TABLEKEY=>z\n";

Options database() {
    return Options{{{"dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>Orders\n17 Smith\n"
                                   "TABLEKEY=>end_of_database\n"},
                    {"dbase_2.db", "TABLEKEY=>Long\n" + kLongRow + kCutMarkerRow + "short\n" +
                                       "TABLEKEY=>Empty\nTABLEKEY=>Last\nno line end\nTABLEKEY=>end_of_database\n"}}};
}

const std::string kCustomers = "Smith 1200\nJones 3400\n", kOrders = "17 Smith\n";

std::string temp(Program &p, int n) { return readFile(p.dir() + "/TEMP." + std::to_string(n)); }

std::vector<std::string> tempFiles(Program &p) {
    std::vector<std::string> names;
    for (const std::string &f : p.files())
        if (f.rfind("TEMP.", 0) == 0) names.push_back(f);
    return names;
}

// One record dragged with either button: one record under icon 2 in the
// 'Drop' container, its new title, the table's rows byte for byte in
// TEMP.0, source emphasis gone, Close enabled, nothing left in the layer.
TEST(Drop, OneRecordWithEitherButton) {
    for (int button : {2, 1}) {
        SCOPED_TRACE("button " + std::to_string(button));
        Program p(database());
        p.idle();
        int threads = stats(p).threads;
        drag(p, "dbase_1:Customers", kDrop, button);
        EXPECT_EQ(records(p, kDrop), (std::vector<Record>{{"dbase_1:Customers", 2, false, false}}));
        EXPECT_EQ(title(p, kDrop), kDroppedOnTitle);
        EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));
        EXPECT_EQ(temp(p, 0), kCustomers);
        for (const Record &r : records(p, kDrag)) EXPECT_FALSE(r.source) << r.text;
        EXPECT_FALSE(closeDisabled(p, kDrop));
        EXPECT_TRUE(openBoxes(p).empty());
        EXPECT_EQ(stats(p).alarms, 0);
        expectNothingLeft(p, threads);
        expectBothFramesClose(p);
        EXPECT_TRUE(tempFiles(p).empty());
    }
}

// Dragging a selected record takes the whole selection, in container
// order, each table into the next free name; a record outside the
// selection travels alone; the selection stays as it was.
TEST(Drop, TheSelectionOrTheRecordUnderThePointer) {
    Program p(database());
    p.idle();
    int threads = stats(p).threads;
    click(p, "dbase_2:Long");
    click(p, "dbase_1:Customers", "ctrl");
    click(p, "dbase_2:Last", "ctrl");
    drag(p, "dbase_2:Long", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers", "dbase_2:Long", "dbase_2:Last"}));
    EXPECT_EQ(temp(p, 0), kCustomers);
    EXPECT_EQ(temp(p, 1), kLongRow + kCutMarkerRow + "short\n");
    EXPECT_EQ(temp(p, 2), "no line end\n");
    expectNothingLeft(p, threads);

    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop),
              (std::vector<std::string>{"dbase_1:Customers", "dbase_2:Long", "dbase_2:Last", "dbase_1:Orders"}));
    EXPECT_EQ(temp(p, 3), kOrders);
    std::vector<bool> selected;
    for (const Record &r : records(p, kDrag)) selected.push_back(r.selected);
    EXPECT_EQ(selected, (std::vector<bool>{true, false, true, false, true}));

    // The same table again: a second record, a second file.
    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop).size(), 5u);
    EXPECT_EQ(temp(p, 4), kOrders);
    expectNothingLeft(p, threads);
    expectBothFramesClose(p);
}

// An empty table renders to an empty file, and its record appears all
// the same.
TEST(Drop, AnEmptyTable) {
    Program p(database());
    p.idle();
    drag(p, "dbase_2:Empty", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_2:Empty"}));
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));
    EXPECT_EQ(temp(p, 0), "");
}

// The lowest free names are used: the user's own TEMP.0 and TEMP.2 are
// skipped and kept as they are (until the program ends).
TEST(Drop, TheLowestFreeNames) {
    Options o = database();
    o.files.push_back({"TEMP.0", "the user's"});
    o.files.push_back({"TEMP.2", "also the user's"});
    Program p(o);
    p.idle();
    click(p, "dbase_1:Customers");
    click(p, "dbase_1:Orders", "ctrl");
    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(temp(p, 0), "the user's");
    EXPECT_EQ(temp(p, 1), kCustomers);
    EXPECT_EQ(temp(p, 2), "also the user's");
    EXPECT_EQ(temp(p, 3), kOrders);
    expectBothFramesClose(p);
    EXPECT_TRUE(tempFiles(p).empty());
}

// A table whose database file went away after start-up fails to render:
// no record, no file, no message; the next drop works.
TEST(Drop, AFailedRenderLeavesNothing) {
    Program p(database());
    p.idle();
    int threads = stats(p).threads;
    std::remove((p.dir() + "/dbase_2.db").c_str());
    click(p, "dbase_1:Customers");
    click(p, "dbase_2:Long", "ctrl");
    drag(p, "dbase_2:Long", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers"}));
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));
    EXPECT_TRUE(openBoxes(p).empty());
    expectNothingLeft(p, threads);

    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers", "dbase_1:Orders"}));
    EXPECT_EQ(temp(p, 1), kOrders);
    expectBothFramesClose(p);
}

// A drag that ends without a drop (back over its own window, on the
// desktop, or cancelled with Escape) is undone: nothing rendered, nothing
// left, and the frames close.
TEST(Drop, WithoutADropNothingHappens) {
    struct Way {
        const char *what;
        void (*act)(Program &p);
    } ways[] = {
        {"over its own window", [](Program &p) { drag(p, "dbase_1:Customers", kDrag); }},
        {"on the desktop", [](Program &p) { dragToPoint(p, "dbase_1:Customers", 700, 100); }},
        {"cancelled",
         [](Program &p) {
             json::Value recs = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
             const json::Value &r = array(recs, "records")[0];
             int x = (int)(number(r, "x") + number(r, "cx") / 2), y = (int)(number(r, "y") + number(r, "cy") / 2);
             auto pointer = [&](const char *action, int px, int py) {
                 p.ok(std::string(R"({"cmd":"pointer","action":")") + action + R"(","x":)" + std::to_string(px) +
                      R"(,"y":)" + std::to_string(py) + R"(,"button":2})");
             };
             pointer("down", x, y);
             pointer("move", x + 20, y);
             pointer("move", 700, 600);
             p.ok(R"({"cmd":"idle","in_drag":true,"timeout_ms":)" + std::to_string(testbounds::kWait.count()) +
                  "}");
             // The drag runs: the record shows source emphasis.
             EXPECT_TRUE(records(p, kDrag)[0].source);
             p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"Escape"})");
             p.idle();
             pointer("up", 700, 600);
             p.idle();
         }},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.what);
        Program p(database());
        p.idle();
        int threads = stats(p).threads;
        w.act(p);
        EXPECT_TRUE(recordTexts(p, kDrop).empty());
        EXPECT_EQ(title(p, kDrop), kDropTitle);
        for (const Record &r : records(p, kDrag)) EXPECT_FALSE(r.source) << r.text;
        EXPECT_TRUE(tempFiles(p).empty());
        EXPECT_TRUE(openBoxes(p).empty());
        expectNothingLeft(p, threads);
        // Another drag starts at once.
        drag(p, "dbase_1:Orders", kDrop);
        EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Orders"}));
        expectBothFramesClose(p);
    }
}

// While a conversation runs (held here by a message box on the target
// thread), a new drag beeps and starts nothing, and neither frame closes,
// by any way of asking; once it has ended, both do.
TEST(Drop, BusyFramesRefuseNewDragsAndClosing) {
    Options o = database();
    o.faults = "CM_INSERTRECORD:6:0x1234";  // the five records of the start-up come first
    Program p(o);
    p.idle();
    int threads = stats(p).threads;
    drag(p, "dbase_1:Customers", kDrop);
    ASSERT_EQ(openBoxes(p), (std::vector<std::string>{"RenderComplete CM_INSERTRECORD RC(1234)"}));
    EXPECT_TRUE(closeDisabled(p, kDrop));

    int alarms = stats(p).alarms;
    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(stats(p).alarms, alarms + 1);
    for (const Record &r : records(p, kDrag)) EXPECT_FALSE(r.source) << r.text;
    for (const std::string &w : {kDrag, kDrop}) {
        p.ok(R"({"cmd":"key","window":")" + w + R"(","key":"F3"})");
        p.ok(R"({"cmd":"close","window":")" + w + R"("})");
        p.idle();
    }
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    EXPECT_TRUE(window(windows, kDrag) && window(windows, kDrop)) << json::write(windows);
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));

    // The box lies under the frame last asked to close: the user brings it
    // up and answers it with Enter.
    p.ok(R"({"cmd":"key","window":"Pellucor","key":"Enter"})");
    p.idle();
    // The refused record is not shown, its file is gone, and the frames
    // are idle again.
    EXPECT_TRUE(recordTexts(p, kDrop).empty());
    EXPECT_TRUE(tempFiles(p).empty());
    EXPECT_FALSE(closeDisabled(p, kDrop));
    expectNothingLeft(p, threads);
    expectBothFramesClose(p);
}

}  // namespace
