// Dragging tables from the 'Drag' window to the 'Drop' window, as a user
// does it with the mouse through the automation channel, and what comes
// of it: records, titles, the rendered TEMP.n files, and nothing left over
// in the layer once each conversation has ended.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <cstdio>
#include <set>
#include <sstream>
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
    return Options{{{"dbase_1.db",
                     "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>Orders\n17 Smith\n"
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
// skipped and kept as they are, also when the program ends.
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
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0", "TEMP.2"}));
    EXPECT_EQ(temp(p, 0), "the user's");
    EXPECT_EQ(temp(p, 2), "also the user's");
}

// A TEMP.n that the user makes after the program found the name free and
// before it made the file is kept as it is: the table goes into the next
// free name, and only that one goes at the end. (The fault makes the look
// at TEMP.0 say it is free though the user's TEMP.0 is there, which is
// what the program sees when the user's file appears just after it.)
TEST(Drop, AFileMadeUnderTheNameJustFoundFreeIsKept) {
    Options o = database();
    o.faults = "DosQueryPathInfo:1:2";  // ERROR_FILE_NOT_FOUND
    o.files.push_back({"TEMP.0", "the user's"});
    Program p(o);
    p.idle();
    drag(p, "dbase_1:Customers", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers"}));
    EXPECT_EQ(temp(p, 0), "the user's");
    EXPECT_EQ(temp(p, 1), kCustomers);
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));
    EXPECT_EQ(temp(p, 0), "the user's");
}

// Each dropped table is the one of its whole name, its rows byte for
// byte: Orders is not served by OldOrders before it; rows with zero bytes
// keep them and stay rows of their own, a row of 4 MiB of zero bytes too;
// a second table named Orders is reported at start-up and not listed.
TEST(Drop, TheTableOfItsWholeNameByteForByte) {
    using namespace std::string_literals;
    const std::string zeroRows = "abc\0def\n"s + "next\n" + std::string(4 << 20, '\0') + "\n" + "x\0y\0\n"s;
    Program p(Options{{{"dbase_1.db",
                        "TABLEKEY=>OldOrders\n1 Miller\nTABLEKEY=>Orders\n17 Smith\n"
                        "TABLEKEY=>Zeros\n" +
                            zeroRows +
                            "TABLEKEY=>Orders\nsecond\n"
                            "TABLEKEY=>end_of_database\n"}}});
    p.idle();
    EXPECT_EQ(openBoxes(p), std::vector<std::string>{"Table dbase_1:Orders appears twice, only the first is listed!"});
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
    EXPECT_EQ(recordTexts(p, kDrag),
              (std::vector<std::string>{"dbase_1:OldOrders", "dbase_1:Orders", "dbase_1:Zeros"}));
    click(p, "dbase_1:Orders");
    click(p, "dbase_1:Zeros", "ctrl");
    drag(p, "dbase_1:Zeros", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Orders", "dbase_1:Zeros"}));
    EXPECT_EQ(temp(p, 0), "17 Smith\n");
    std::string zeros = temp(p, 1);
    EXPECT_EQ(zeros.size(), zeroRows.size());
    EXPECT_TRUE(zeros == zeroRows) << "TEMP.1 differs from the rows";
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// A table whose database file went away after start-up fails to render:
// no record, no file, a message that says why; the next drop works.
TEST(Drop, AFailedRenderLeavesNothing) {
    Program p(database());
    p.idle();
    int threads = stats(p).threads;
    std::remove((p.dir() + "/dbase_2.db").c_str());
    click(p, "dbase_1:Customers");
    click(p, "dbase_2:Long", "ctrl");
    drag(p, "dbase_2:Long", kDrop);
    EXPECT_EQ(openBoxes(p),
              (std::vector<std::string>{"Could not open database file dbase_2.db: No such file or directory"}));
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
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
             p.ok(R"({"cmd":"idle","in_drag":true,"timeout_ms":)" + std::to_string(testbounds::kWait.count()) + "}");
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

namespace {

// One line of the trace: the thread it was seen on, how (send, post,
// dispatch), the window class, the message and its parameters.
struct Seen {
    std::string tid, how, cls, msg, mp1, mp2;
};

std::vector<Seen> trace(Program &p) {
    std::vector<Seen> lines;
    std::istringstream in(p.traceText());
    std::string line;
    auto field = [&](const std::string &name) {
        size_t at = line.find(" " + name + "=");
        if (at == std::string::npos) return std::string();
        at += name.size() + 2;
        return line.substr(at, line.find(' ', at) - at);
    };
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string time, tid, how;
        words >> time >> tid >> how;
        lines.push_back({tid, how, field("class"), field("msg"), field("mp1"), field("mp2")});
    }
    return lines;
}

// A whole conversation of three items, the third failing (its database
// file removed after start-up), from the trace: which thread saw which
// message of the conversation, in which order. Sends are written when they
// return, so a message posted while one was handled comes before it.
TEST(Drop, TheConversationOfThreeItemsMessageByMessage) {
    Options o = database();
    o.trace = true;
    Program p(o);
    p.idle();
    std::remove((p.dir() + "/dbase_2.db").c_str());
    click(p, "dbase_1:Customers");
    click(p, "dbase_1:Orders", "ctrl");
    click(p, "dbase_2:Long", "ctrl");
    drag(p, "dbase_2:Long", kDrop);
    EXPECT_EQ(openBoxes(p),
              (std::vector<std::string>{"Could not open database file dbase_2.db: No such file or directory"}));
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
    ASSERT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers", "dbase_1:Orders"}));

    const std::string kSource = "ThisIsTheSourceClass", kTarget = "ThisIsTheTargetClass";
    std::string mainTid, sourceTid, targetTid;
    std::vector<std::string> prepared, rendered, renderedOn, completedFrom, completedOn, ended, order;
    std::vector<std::string> renderStatus, completeStatus, endStatus;
    int drops = 0, sourceQuits = 0, targetQuits = 0;
    for (const Seen &s : trace(p)) {
        if (s.msg == "DM_RENDERPREPARE") {  // answered by the 'Drag' frame
            EXPECT_EQ(s.how, "send");
            EXPECT_EQ(s.cls, WC_FRAME);
            mainTid = s.tid;
            prepared.push_back(s.mp1);
            order.push_back("prepare");
        } else if (s.cls == kSource && s.msg == "DM_RENDER") {
            EXPECT_EQ(s.how, "send");
            sourceTid = s.tid;
            rendered.push_back(s.mp1);
            order.push_back("render");
        } else if (s.cls == kSource && s.msg == "UM_DOTHERENDERING") {
            if (s.how == "dispatch") {
                renderedOn.push_back(s.tid);
                order.push_back("rendering");
            }
        } else if (s.cls == kTarget && s.msg == "DM_RENDERCOMPLETE" && s.how == "post") {
            completedFrom.push_back(s.tid);
            renderStatus.push_back(s.mp2);
        } else if (s.cls == kTarget && s.msg == "DM_RENDERCOMPLETE" && s.how == "dispatch") {
            completedOn.push_back(s.tid);
            completeStatus.push_back(s.mp2);
            order.push_back("complete");
        } else if (s.cls == kSource && s.msg == "DM_ENDCONVERSATION") {
            EXPECT_EQ(s.how, "send");
            ended.push_back(s.tid);
            endStatus.push_back(s.mp2);
            order.push_back("end");
        } else if (s.cls == kTarget && s.msg == "UM_DOTHEDROP") {
            if (s.how == "dispatch") {
                targetTid = s.tid;
                ++drops;
                order.push_back("drop");
            }
        } else if (s.msg == "WM_QUIT" && s.cls == kSource) {
            EXPECT_EQ(s.tid, sourceTid);
            ++sourceQuits;
            order.push_back("source quits");
        } else if (s.msg == "WM_QUIT" && s.cls == kTarget) {
            EXPECT_EQ(s.tid, targetTid);
            ++targetQuits;
            order.push_back("target quits");
        }
    }
    // Three threads: the main thread prepares, the source renders, the
    // target processes the drop and completes.
    EXPECT_FALSE(mainTid.empty());
    EXPECT_NE(mainTid, sourceTid);
    EXPECT_NE(mainTid, targetTid);
    EXPECT_NE(sourceTid, targetTid);
    EXPECT_EQ(drops, 1);
    // Each item prepared, then rendered, with its own transfer, in order.
    ASSERT_EQ(prepared.size(), 3u);
    EXPECT_EQ(rendered, prepared);
    EXPECT_EQ(renderedOn, std::vector<std::string>(3, sourceTid));
    EXPECT_EQ(completedFrom, std::vector<std::string>(3, sourceTid));
    EXPECT_EQ(completedOn, std::vector<std::string>(3, targetTid));
    EXPECT_EQ(renderStatus, (std::vector<std::string>{"0x10", "0x10", "0x20"}));  // DMFL_RENDEROK, ..FAIL
    EXPECT_EQ(completeStatus, renderStatus);
    EXPECT_EQ(ended, std::vector<std::string>(3, sourceTid));
    EXPECT_EQ(endStatus, (std::vector<std::string>{"0x1", "0x1", "0x2"}));  // DMFL_TARGETSUCCESSFUL, ..FAIL
    // The drop is processed before any completion; each item is prepared
    // before it is rendered; the source ends at the last end of
    // conversation (its WM_QUIT is posted while that send is handled),
    // the target after it, each exactly once.
    auto at = [&](const std::string &what, int nth = 0) {
        int seen = 0;
        for (size_t i = 0; i < order.size(); i++)
            if (order[i] == what && seen++ == nth) return (int)i;
        ADD_FAILURE() << "no " << what << " #" << nth;
        return -1;
    };
    for (int i = 0; i < 3; i++) {
        EXPECT_LT(at("prepare", i), at("render", i));
        EXPECT_LT(at("render", i), at("rendering", i));
        EXPECT_LT(at("drop"), at("complete", i));
    }
    EXPECT_EQ(sourceQuits, 1);
    EXPECT_EQ(targetQuits, 1);
    EXPECT_LT(at("end", 1), at("source quits"));
    EXPECT_LT(at("source quits"), at("end", 2));
    EXPECT_LT(at("end", 2), at("target quits"));
    EXPECT_LT(at("target quits"), at("complete", 2));
}

}  // namespace

namespace {

// The value of field name in a trace line, "" when it has none.
std::string traceField(const std::string &line, const std::string &name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// What the 'Drag' frame offers for each table of a dragged selection, from
// the trace: one item per record in container order, of type "Unknown",
// that may only be copied; one image per item, the record's own icon,
// each 5 pixels further along both axes than the one before. The 'Drop'
// window admits the drag as a copy; the 'Drag' window refuses it.
TEST(Drop, TheItemsAndImagesOfADraggedSelection) {
    Options o = database();
    o.trace = true;
    Program p(o);
    p.idle();
    click(p, "dbase_1:Customers");
    click(p, "dbase_1:Orders", "ctrl");
    click(p, "dbase_2:Long", "ctrl");
    drag(p, "dbase_1:Orders", kDrop);
    ASSERT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers", "dbase_1:Orders", "dbase_2:Long"}));
    std::vector<Record> dragged = records(p, kDrag);

    std::istringstream in(p.traceText());
    std::string line, start;
    std::vector<std::pair<std::string, std::string>> answers;  // to CN_DRAGOVER: reply, op
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string time, tid, kind;
        words >> time >> tid >> kind;
        if (kind == "drag" && start.empty()) start = line;
        if (kind == "send" && traceField(line, "notify") == "CN_DRAGOVER")
            answers.push_back({traceField(line, "reply"), traceField(line, "op")});
    }
    ASSERT_FALSE(start.empty()) << "no drag in the trace";
    EXPECT_EQ(traceField(start, "items"), "3");
    const char *tables[][2] = {{"dbase_1", "Customers"}, {"dbase_1", "Orders"}, {"dbase_2", "Long"}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        std::string n = std::to_string(i + 1);
        EXPECT_EQ(traceField(start, "container" + n), tables[i][0]);
        EXPECT_EQ(traceField(start, "source" + n), tables[i][1]);
        EXPECT_EQ(traceField(start, "type" + n), "Unknown");
        EXPECT_EQ(traceField(start, "ops" + n), "DO_COPYABLE");
        EXPECT_EQ(traceField(start, "image" + n), std::to_string(dragged[i].icon));
        EXPECT_EQ(traceField(start, "imagefl" + n), "DRG_ICON");
        EXPECT_EQ(traceField(start, "imageoffset" + n), std::to_string(5 * i) + "," + std::to_string(5 * i));
    }
    EXPECT_EQ(dragged[0].icon, 1);
    EXPECT_EQ(traceField(start, "type4"), "");
    EXPECT_EQ(traceField(start, "image4"), "");

    // The drag passes over its own window, then the 'Drop' window.
    std::set<std::pair<std::string, std::string>> kinds(answers.begin(), answers.end());
    EXPECT_EQ(kinds,
              (std::set<std::pair<std::string, std::string>>{{"DOR_NEVERDROP", "0x0"}, {"DOR_DROP", "DO_COPY"}}));
}

// During a drag of the selection: every dragged record shows source
// emphasis, the pointer shows the drop refused over the 'Drag' window
// itself and admitted over the 'Drop' window; after Escape none of it is
// left and nothing was dropped.
TEST(Drop, DuringTheDragEmphasisAndThePointer) {
    Program p(database());
    p.idle();
    click(p, "dbase_1:Customers");
    click(p, "dbase_1:Orders", "ctrl");
    json::Value recs = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    const json::Value &r = array(recs, "records")[0];
    int x = (int)(number(r, "x") + number(r, "cx") / 2), y = (int)(number(r, "y") + number(r, "cy") / 2);
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *drop = window(windows, kDrop);
    ASSERT_NE(drop, nullptr);
    int dx = (int)(number(*drop, "x") + number(*drop, "cx") / 2),
        dy = (int)(number(*drop, "y") + number(*drop, "cy") / 2);
    auto pointer = [&](const char *action, int px, int py) {
        p.ok(std::string(R"({"cmd":"pointer","action":")") + action + R"(","x":)" + std::to_string(px) + R"(,"y":)" +
             std::to_string(py) + R"(,"button":2})");
        p.ok(R"({"cmd":"idle","in_drag":true,"timeout_ms":)" + std::to_string(testbounds::kWait.count()) + "}");
    };
    pointer("down", x, y);
    pointer("move", x + 30, y);
    json::Value cursor = p.ok(R"({"cmd":"cursor"})");
    EXPECT_TRUE(flag(cursor, "dragging"));
    EXPECT_EQ(text(cursor, "shape"), "nodrop");
    EXPECT_EQ(text(cursor, "over"), kDrag);
    std::vector<bool> source;
    for (const Record &rec : records(p, kDrag)) source.push_back(rec.source);
    EXPECT_EQ(source, (std::vector<bool>{true, true, false, false, false}));

    pointer("move", dx, dy);
    cursor = p.ok(R"({"cmd":"cursor"})");
    EXPECT_EQ(text(cursor, "shape"), "drag");
    EXPECT_EQ(text(cursor, "over"), kDrop);

    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"Escape"})");
    p.idle();
    pointer("up", dx, dy);
    p.idle();
    EXPECT_FALSE(flag(p.ok(R"({"cmd":"cursor"})"), "dragging"));
    for (const Record &rec : records(p, kDrag)) EXPECT_FALSE(rec.source) << rec.text;
    EXPECT_TRUE(recordTexts(p, kDrop).empty());
    EXPECT_TRUE(tempFiles(p).empty());
    expectNothingLeft(p, stats(p).threads);
}

}  // namespace
