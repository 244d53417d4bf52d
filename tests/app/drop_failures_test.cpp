// Every failure of a drag and of its rendering conversation, made to
// happen with PM_FAULTS: its message exactly as the user reads it, what
// the drop still delivers, and both frames idle afterwards (nothing left
// in the layer, a new drop works, both frames close).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bounds.h"
#include "drops.h"

using namespace apptest;

namespace {

// Three tables; the 'Drag' container's start-up makes three records.
Options threeTables() {
    return Options{{{"dbase_1.db", "TABLEKEY=>T1\nrow a\nTABLEKEY=>T2\nrow b\nTABLEKEY=>end_of_database\n"},
                    {"dbase_2.db", "TABLEKEY=>T3\nrow c\nTABLEKEY=>end_of_database\n"}}};
}

std::vector<std::string> tempFiles(Program &p) {
    std::vector<std::string> names;
    for (const std::string &f : p.files())
        if (f.rfind("TEMP.", 0) == 0) names.push_back(f);
    return names;
}

// Waits (bounded) until n message boxes are open, without waiting for the
// program to be idle: a box may come up while a drag is still running.
std::vector<std::string> waitForBoxes(Program &p, size_t n) {
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    std::vector<std::string> boxes;
    for (;;) {
        json::Value reply = p.call(R"({"cmd":"msgboxes"})");
        if (!reply.find("ok")) return boxes;  // the program has gone: its stderr tells why
        boxes.clear();
        for (const json::Value &b : array(reply, "open")) boxes.push_back(text(b, "text"));
        if (boxes.size() >= n || std::chrono::steady_clock::now() >= deadline) return boxes;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The middle of the 'Drop' frame.
Point dropMiddle(Program &p) {
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *w = window(windows, kDrop);
    if (!w) return {0, 0};
    return {(int)(number(*w, "x") + number(*w, "cx") / 2), (int)(number(*w, "y") + number(*w, "cy") / 2)};
}

void pointer(Program &p, const char *action, Point at) {
    p.ok(std::string(R"({"cmd":"pointer","action":")") + action + R"(","x":)" + std::to_string(at.x) + R"(,"y":)" +
         std::to_string(at.y) + R"(,"button":2})");
}

void idleInDrag(Program &p) {
    p.ok(R"({"cmd":"idle","in_drag":true,"timeout_ms":)" + std::to_string(testbounds::kWait.count()) + "}");
}

// Waits (bounded) until the window's records are the expected ones; the
// records then.
std::vector<std::string> waitForRecords(Program &p, const std::string &window,
                                        const std::vector<std::string> &expected) {
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    for (;;) {
        std::vector<std::string> texts = recordTexts(p, window);
        if (texts == expected || std::chrono::steady_clock::now() >= deadline) return texts;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Dismisses each expected box in turn, checking its text. A box shown
// while the drag is being set up leaves the drag waiting for its button to
// come up: then the program is idle but for that drag.
void answerBoxes(Program &p, const std::vector<std::string> &expected, bool inDrag) {
    for (const std::string &text : expected) {
        std::vector<std::string> boxes = waitForBoxes(p, 1);
        ASSERT_FALSE(boxes.empty()) << "no box \"" << text << "\"";
        EXPECT_EQ(boxes[0], text);
        p.ok(R"({"cmd":"press","button":"OK"})");
    }
    p.ok(std::string(R"({"cmd":"idle","in_drag":)") + (inDrag ? "true" : "false") + R"(,"timeout_ms":)" +
         std::to_string(testbounds::kWait.count()) + "}");
    EXPECT_TRUE(openBoxes(p).empty());
}

// The failures of starting a drag, each on a drag that goes nowhere (a
// point of the desktop), one that drops a single record, or one that
// drops the whole selection of three.
TEST(DragFailures, EachReportedAndUndone) {
    // Nowhere: a point of the desktop; One, Selection: the 'Drop' window.
    // Pending: the box comes up before the drag runs, which then waits for
    // the button the drag command released meanwhile: the pointer belongs
    // to that drag, which the user carries to the 'Drop' window and lets go
    // there.
    enum To { Nowhere, One, Selection, PendingOne, PendingSelection };
    struct Case {
        const char *faults;
        To to;
        std::vector<std::string> boxes;
        std::vector<std::string> dropped;           // the 'Drop' records afterwards
        int strhandlesLeft = 0, draginfosLeft = 0;  // what a failed release leaves
    } cases[] = {
        {"WinQueryWindowPtr:1:0x1234", One, {"dragInit cant get Inst data RC(1234)"}, {}},
        {"malloc:4", One, {"Out of memory in dragInit"}, {}},
        {"DrgAllocDraginfo:1:0x1234", One, {"DrgAllocDraginfo failed. RC(1234)"}, {}},
        {"DrgDrag:1", One, {"dragInit DrgDrag RC(100F)"}, {}},
        // The count stops at its failed query and drags the record alone.
        {"CM_QUERYRECORDEMPHASIS:1:0x1234",
         PendingSelection,
         {"CountSelectedRecs..CM_QUERYRECORDEMPHASIS RC(1234)"},
         {"dbase_1:T1"}},
        // Queries 1 to 4 count the selection; 5 to 7 fill the items: the
        // second slot and the third stay empty, the first travels.
        {"CM_QUERYRECORDEMPHASIS:6:0x1234",
         PendingSelection,
         {"SetSelectedDragItems..CM_QUERYRECORDEMPHASIS RC(1234)"},
         {"dbase_1:T1"}},
        {"CM_SETRECORDEMPHASIS:1:0x1234",
         PendingOne,
         {"SetOneDragItem..CM_SETRECORDEMPHASIS RC(1234)"},
         {"dbase_1:T1"}},
        // An item's string handles are its type, mechanism, container and
        // source names: without one of them the item is left out, its
        // slot empty. A drag whose first slot is empty drops nowhere.
        {"DrgAddStrHandle:1:0x1234", PendingOne, {"SetOneDragItem DrgAddStrHandle RC(1234)"}, {}},
        {"DrgAddStrHandle:3", PendingOne, {"SetOneDragItem DrgAddStrHandle RC(100F)"}, {}},
        {"DrgAddStrHandle:4:0x1234", PendingOne, {"SetOneDragItem DrgAddStrHandle RC(1234)"}, {}},
        {"DrgAddStrHandle:7:0x1234",
         PendingSelection,
         {"SetOneDragItem DrgAddStrHandle RC(1234)"},
         {"dbase_1:T1", "dbase_2:T3"}},
        {"DrgDeleteDraginfoStrHandles:1:0x1234", Nowhere, {"dragInit DrgDeleteDraginfoStrHandles RC(1234)"}, {}, 4, 0},
        {"DrgFreeDraginfo:1:0x1234", Nowhere, {"dragInit DrgFreeDraginfo RC(1234)"}, {}, 0, 1},
        // A selection query is the first; removing the emphasis, the second.
        {"CM_QUERYRECORDEMPHASIS:2:0x1234", Nowhere, {"RemoveSourceEmphasis..CM_QUERYRECORDEMPHASIS RC(1234)"}, {}},
        {"CM_SETRECORDEMPHASIS:2:0x1234", Nowhere, {"RemoveSourceEmphasis..CM_SETRECORDEMPHASIS RC(1234)"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Options o = threeTables();
        o.faults = c.faults;
        Program p(o);
        p.idle();
        int threads = stats(p).threads;
        bool pending = c.to == PendingOne || c.to == PendingSelection;
        if (c.to == Selection || c.to == PendingSelection) {
            click(p, "dbase_1:T1");
            click(p, "dbase_1:T2", "ctrl");
            click(p, "dbase_2:T3", "ctrl");
        }
        std::string request = R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1",)";
        request += c.to == Nowhere ? R"("x":700,"y":100})" : R"("to":"'Drop' Container"})";
        p.ok(request);
        answerBoxes(p, c.boxes, pending);
        if (pending) {
            // The pointer is the pending drag's: a new drag cannot press a record.
            json::Value refused =
                p.call(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
            EXPECT_EQ(text(refused, "error"), "record \"dbase_1:T1\" cannot be reached: the pointer is held by a drag");
            Point to = dropMiddle(p);
            pointer(p, "move", to);
            idleInDrag(p);
            pointer(p, "up", to);
            p.idle();
        }
        EXPECT_EQ(recordTexts(p, kDrop), c.dropped);
        Stats s = stats(p);
        EXPECT_EQ(s.strhandles, c.strhandlesLeft);
        EXPECT_EQ(s.draginfos, c.draginfosLeft);
        EXPECT_EQ(s.dragtransfers, 0);
        EXPECT_EQ(s.threads, threads);
        EXPECT_EQ(tempFiles(p).size(), c.dropped.size());
        expectBothFramesClose(p);
    }
}

}  // namespace

namespace {

// Presses the mouse's drag button on the record and moves it, step by
// step as a hand does, onto the middle of the 'Drop' frame, where it is
// still held; that point.
Point holdOverDrop(Program &p, const std::string &record) {
    Point from = recordMiddle(p, record), to = dropMiddle(p);
    pointer(p, "down", from);
    pointer(p, "move", {from.x + 20, from.y});
    idleInDrag(p);
    pointer(p, "move", to);
    idleInDrag(p);
    return to;
}

// The failures of the drop and its rendering conversation, each on a drag
// of T1 alone, or of the selection of three, to the 'Drop' window, made by
// the mouse step by step so that a box that comes up during the drag or
// the drop does not hold up the channel. Each box is closed as from the
// task bar. Pending: the box came up during the drag, which took the
// button's release meanwhile; the user lets go once more.
TEST(ConversationFailures, EachReportedAndUndone) {
    const std::string kAll1000 = "all 1000";
    struct Case {
        const char *faults;
        bool selection;
        std::vector<std::string> boxes;
        bool pending;
        std::vector<std::string> dropped;                // the 'Drop' records afterwards
        std::vector<std::pair<int, std::string>> files;  // TEMP.n left, with their contents
        std::string stderrText = "";
        int beeps = 0;
        int strhandlesLeft = 0, draginfosLeft = 0, threadsLeft = 0;  // what the failure leaves behind
        int tempNamesTaken = 0;  // the directory holds TEMP.0 to TEMP.<this - 1> already
        // The 'Drop' records that come up while the (first) box is open,
        // waited for before it is closed: renders completing meanwhile.
        std::vector<std::string> renderedUnderBox = {};
        const char *what = nullptr;           // names a case that arms no fault
        void (*change)(Program &) = nullptr;  // done to the directory before the drop
        bool signalAtFirstBox = false;        // SIGTERM then ends the program as closing it does
    } cases[] = {
        // Over the 'Drop' window: the box ends the drag, which drops nothing.
        {"DrgAccessDraginfo:1:0x1234", false, {"dragOver DrgAccessDraginfo RC(1234)"}, false, {}, {}},
        {"DrgQueryDragitemPtr:1:0x1234", false, {"dragOver DrgQueryDragitemPtr RC(1234)"}, false, {}, {}},
        {"DrgFreeDraginfo:1:0x1234", false, {"dragOver DrgFreeDraginfo RC(1234)"}, false, {}, {}},
        // The drop is undone: nothing rendered, both frames idle.
        {"WinQueryWindowPtr:3:0x1234", false, {"dragDrop cant get Inst data RC(1234)"}, false, {}, {}},
        {"_beginthread:1", false, {"_beginthread for target window failed!"}, false, {}, {}},
        // A thread without a queue cannot show a box: its starter shows it.
        {"WinInitialize:2", false, {"WinInitialize failed!"}, false, {}, {}, "WinInitialize failed!", 1},
        {"WinCreateMsgQueue:2:0x1234", false, {"WinCreateMsgQueue RC(1234)"}, false, {}, {}},
        {"WinRegisterClass:1", false, {"WinCreateWindow( hwndObj ) RC(1007)"}, false, {}, {}},
        {"DrgAccessDraginfo:3:0x1234", false, {"DoTheDrop DrgAccessDraginfo RC(1234)"}, false, {}, {}},
        {"DrgAllocDragtransfer:1:0x1234", false, {"DoTheDrop DrgAllocDragtransfer RC(1234)"}, false, {}, {}},
        // The source render thread does not start: the item is given up and
        // its empty file stays until the program ends.
        {"_beginthread:2", false, {"_beginthread for source window failed!"}, false, {}, {{0, ""}}},
        {"WinInitialize:3", false, {"WinInitialize failed!"}, false, {}, {{0, ""}}, "WinInitialize failed!", 1},
        {"WinCreateMsgQueue:3:0x1234", false, {"WinCreateMsgQueue RC(1234)"}, false, {}, {{0, ""}}},
        {"WinRegisterClass:2", false, {"WinCreateWindow( hwndObj ) RC(1007)"}, false, {}, {{0, ""}}},
        // A lost step of the conversation: the render thread whose answer
        // is lost fails as one without a window (its starter hears that,
        // or gives up in time), a lost drop is undone.
        {"WinPostMsg:1", false, {"TargetThread WinPostMsg RC(100F)"}, false, {}, {}},
        {"WinPostMsg:1,WinPostMsg:2", false, {"TargetThread WinPostMsg RC(100F)"}, false, {}, {}},
        // Both answers lost, SIGTERM while the starter still waits.
        {.faults = "WinPostMsg:1,WinPostMsg:2",
         .boxes = {"TargetThread WinPostMsg RC(100F)"},
         .what = "WinPostMsg:1,WinPostMsg:2, SIGTERM while the starter waits",
         .signalAtFirstBox = true},
        {"WinPostMsg:2", false, {"dragDrop WinPostMsg RC(100F)"}, false, {}, {}},
        // A wait that cannot be bounded is not begun: the drop is undone,
        // and the thread's answer ends it.
        {"WinStartTimer:1", false, {"WaitForRenderThread WinStartTimer RC(100F)"}, false, {}, {}},
        {"WinQueryAnchorBlock:3", false, {"WaitForRenderThread WinQueryAnchorBlock RC(1001)"}, false, {}, {}},
        // A bound that cannot be stopped after its wait is said; it stops
        // at its next tick, and the drop goes on.
        {"WinStopTimer:1",
         false,
         {"WaitForRenderThread WinStopTimer RC(1008)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        {"WinPostMsg:3", false, {"SourceThread WinPostMsg RC(100F)"}, false, {}, {{0, ""}}},
        // A step that never reaches its object window (its dispatch fails
        // on the render thread: the program's threads are 1 main, 2 the
        // target's, 3 the source's): a lost drop is undone, a lost render
        // or its lost completion ends the item as failed, its file gone.
        {"WinDispatchMsg:1@2", false, {"TargetThread WinDispatchMsg RC(1001)"}, false, {}, {}},
        {"WinDispatchMsg:2@2", false, {"TargetThread WinDispatchMsg RC(1001)"}, false, {}, {}},
        {"WinDispatchMsg:1@3", false, {"SourceThread WinDispatchMsg RC(1001)"}, false, {}, {}},
        {"WinDispatchMsg:3@2",
         true,
         {"TargetThread WinDispatchMsg RC(1001)"},
         false,
         {"dbase_1:T1", "dbase_2:T3"},
         {{0, "row a\n"}, {2, "row c\n"}}},
        {"WinDispatchMsg:2@3",
         true,
         {"SourceThread WinDispatchMsg RC(1001)"},
         false,
         {"dbase_1:T1", "dbase_2:T3"},
         {{0, "row a\n"}, {2, "row c\n"}}},
        // The target whose frame's window words cannot be read: said, and
        // the drop goes on with the instance data kept beside them.
        {"WinQueryWindowPtr:4:0x1234",
         false,
         {"DoTheDrop cant get Inst data RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        {"WinQueryWindowPtr:6:0x1234",
         false,
         {"RenderComplete cant get Inst data RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        // The source's: the prepare is refused, said, and the item given up
        // as after any refusal (its empty file stays).
        {"WinQueryWindowPtr:5:0x1234", false, {"srcRenderPrepare cant get Inst data RC(1234)"}, false, {}, {{0, ""}}},
        // The target object window without its frame: the step is refused,
        // and ended as a lost one.
        {"WinQueryWindowULong:2:0x1234@2", false, {"wpTarget WinQueryWindowULong RC(1234)"}, false, {}, {}},
        {"WinQueryWindowULong:3:0x1234@2", false, {"wpTarget WinQueryWindowULong RC(1234)"}, false, {}, {}},
        // The source object window without its frame at an item's end:
        // said, and the end counted on the 'Drag' frame all the same.
        {"WinQueryWindowULong:4:0x1234@3",
         false,
         {"wpSource WinQueryWindowULong RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        {"WinSetWindowULong:1", false, {"WinCreateWindow( hwndObj ) RC(1001)"}, false, {}, {}},
        {"WinSetWindowULong:2", false, {"WinCreateWindow( hwndObj ) RC(1001)"}, false, {}, {{0, ""}}},
        // A render that cannot be queued is done at once; a report of it
        // that cannot be posted is sent: the table arrives all the same.
        {"WinPostMsg:4", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}},
        {"DrgPostTransferMsg:1", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}},
        // A render thread that cannot be told to end stays, idle; its frame
        // is idle all the same.
        {"WinPostMsg:5",
         false,
         {"dragSourceCleanup WinPostMsg RC(100F)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}},
         "",
         0,
         0,
         0,
         1},
        {"WinPostMsg:6",
         false,
         {"dragTargetCleanup WinPostMsg RC(100F)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}},
         "",
         0,
         0,
         0,
         1},
        // One item of three: the others are rendered as usual.
        {"DrgQueryDragitemPtr:3:0x1234",
         true,
         {"DoTheDrop DrgQueryDragitemPtr RC(1234)"},
         false,
         {"dbase_1:T1", "dbase_2:T3"},
         {{0, "row a\n"}, {1, "row c\n"}}},
        // The second item's DM_RENDERPREPARE, then its DM_RENDER, cannot be
        // sent: said, and the item given up as after the source's refusal:
        // a refused prepare keeps its empty file, a refused render gives its
        // file up, whose name the next item takes.
        {"DrgSendTransferMsg:3:0x1234",
         true,
         {"ProcessDroppedItem DrgSendTransferMsg RC(1234)"},
         false,
         {"dbase_1:T1", "dbase_2:T3"},
         {{0, "row a\n"}, {1, ""}, {2, "row c\n"}}},
        {"DrgSendTransferMsg:4:0x1234",
         true,
         {"ProcessDroppedItem DrgSendTransferMsg RC(1234)"},
         false,
         {"dbase_1:T1", "dbase_2:T3"},
         {{0, "row a\n"}, {1, "row c\n"}}},
        // An item's end of conversation that cannot reach the source's
        // window reaches the source's frame, which counts it off.
        {"DrgSendTransferMsg:3:0x1234", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}},
        // A transfer without its names is given up, its file too.
        {"DrgAddStrHandle:5:0x1234", false, {"ProcessDroppedItem DrgAddStrHandle RC(1234)"}, false, {}, {}},
        {"DrgAddStrHandle:6:0x1234", false, {"ProcessDroppedItem DrgAddStrHandle RC(1234)"}, false, {}, {}},
        // The source without the memory for an item's names.
        {"malloc:5", false, {"Out of memory in DoTheRendering!"}, false, {}, {}},
        {"malloc:6", false, {"Out of memory in DoTheRendering!"}, false, {}, {}},
        {"", false, {"Can't get a temporary file name!!!"}, false, {}, {}, "", 0, 0, 0, 0, 1000},
        // The names run out at the third item, while the first two render:
        // their completions, taken by the box's loop, end the drop.
        {"",
         true,
         {"Can't get a temporary file name!!!"},
         false,
         {"dbase_1:T1", "dbase_1:T2"},
         {{998, "row a\n"}, {999, "row b\n"}},
         "",
         0,
         0,
         0,
         0,
         998,
         {"dbase_1:T1", "dbase_1:T2"}},
        // Said once for the whole drop; the items after it end unsearched.
        {"", true, {"Can't get a temporary file name!!!"}, false, {}, {}, "", 0, 0, 0, 0, 1000},
        // A name the source cannot read (the container's, the file's): the
        // render fails and its file goes.
        {"DrgQueryStrNameLen:1:0x1234", false, {"DoTheRendering DrgQueryStrNameLen RC(1234)"}, false, {}, {}},
        {"DrgQueryStrNameLen:3:0x1234", false, {"DoTheRendering DrgQueryStrNameLen RC(1234)"}, false, {}, {}},
        // The rendered table gets no record: its file goes. The render's
        // read of the database file fails before the table is found (the
        // listing read each of the two files once).
        {"fwrite:1", false, {"Out of disk space!"}, false, {}, {}},
        {"fread:3", false, {"fgets got a bad return code in dbRenderToFile!\n"}, false, {}, {}},
        {"CM_ALLOCRECORD:4:0x1234", false, {"RenderComplete CM_ALLOCRECORD RC(1234)"}, false, {}, {}},
        {"CM_INSERTRECORD:4:0x1234", false, {"RenderComplete CM_INSERTRECORD RC(1234)"}, false, {}, {}},
        // The cleanups go on past a failed release, which leaves its part.
        {"DrgDeleteDraginfoStrHandles:1:0x1234",
         false,
         {"dragTargetCleanup DrgDeleteDraginfoStrHandles RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}},
         "",
         0,
         4,
         0},
        {"DrgFreeDraginfo:2:0x1234",
         false,
         {"dragSourceCleanup DrgFreeDraginfo RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}},
         "",
         0,
         0,
         1},
        {"DrgFreeDraginfo:3:0x1234",
         false,
         {"dragTargetCleanup DrgFreeDraginfo RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}},
         "",
         0,
         0,
         1},
        // A release that the platform answers with 0x1502 is no error: no
        // box, and the cleanup goes on (the hold it did not release stays).
        {"DrgFreeDraginfo:2:0x1502", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}, "", 0, 0, 1},
        {"DrgFreeDraginfo:3:0x1502", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}, "", 0, 0, 1},
        // Nor does it become one when the anchor block for its error cannot
        // be had (the drag-over's release answers 0x1502).
        {"WinQueryAnchorBlock:2", false, {}, false, {"dbase_1:T1"}, {{0, "row a\n"}}},
        // A side whose frame's window words cannot be read still ends its
        // part, said once: both frames idle afterwards.
        {"WinQueryWindowPtr:7:0x1234",
         false,
         {"EndConversation cant get Inst data RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        {"WinQueryWindowPtr:8:0x1234",
         false,
         {"dragSourceCleanup cant get Inst data RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        {"WinQueryWindowPtr:9:0x1234",
         false,
         {"dragTargetCleanup cant get Inst data RC(1234)"},
         false,
         {"dbase_1:T1"},
         {{0, "row a\n"}}},
        // The start-up directory changes under the program before the drop.
        // The database file is not there, or not a file: the table is not
        // rendered and its file goes.
        {.faults = "",
         .boxes = {"Could not open database file dbase_1.db: No such file or directory"},
         .what = "the database file deleted",
         .change = [](Program &p) { std::filesystem::remove(p.startDir() + "/dbase_1.db"); }},
        {.faults = "",
         .boxes = {"Could not open database file dbase_1.db: Not a regular file"},
         .what = "a FIFO at the database file's name",
         .change =
             [](Program &p) {
                 std::filesystem::remove(p.startDir() + "/dbase_1.db");
                 mkfifo((p.startDir() + "/dbase_1.db").c_str(), 0600);
             }},
        {.faults = "",
         .boxes = {"Could not open database file dbase_1.db: Is a directory"},
         .what = "a directory at the database file's name",
         .change =
             [](Program &p) {
                 std::filesystem::remove(p.startDir() + "/dbase_1.db");
                 std::filesystem::create_directory(p.startDir() + "/dbase_1.db");
             }},
        {.faults = "",
         .boxes = {"Could not open database file dbase_1.db: No such file or directory"},
         .what = "the start-up directory deleted",
         .change = [](Program &p) { std::filesystem::remove_all(p.startDir()); }},
        // Moved, the directory still holds the database, but not the path of
        // the temporary file.
        {.faults = "",
         .boxes = {"Could not open output file {dir}/TEMP.0: No such file or directory"},
         .what = "the start-up directory moved",
         .change = [](Program &p) { std::filesystem::rename(p.startDir(), p.dir() + "/moved"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what        ? c.what
                     : c.faults[0] ? c.faults
                                   : std::to_string(c.tempNamesTaken) + " temporary names taken" +
                                         (c.selection ? ", three tables" : ""));
        Options o = threeTables();
        o.faults = c.faults;
        if (c.change) o.pathLength = 40;  // a start-up directory inside the test's, which may go
        for (int n = 0; n < c.tempNamesTaken; n++) o.files.push_back({"TEMP." + std::to_string(n), "the user's"});
        Program p(o);
        p.idle();
        Stats before = stats(p);
        std::string startDir = p.startDir();
        if (c.selection) {
            click(p, "dbase_1:T1");
            click(p, "dbase_1:T2", "ctrl");
            click(p, "dbase_2:T3", "ctrl");
        }
        if (c.change) c.change(p);
        Point to = holdOverDrop(p, "dbase_1:T1");
        pointer(p, "up", to);
        for (size_t i = 0; i < c.boxes.size(); i++) {
            std::string box = c.boxes[i];
            if (size_t at = box.find("{dir}"); at != std::string::npos) box.replace(at, 5, startDir);
            std::vector<std::string> open = waitForBoxes(p, 1);
            ASSERT_FALSE(open.empty()) << "no box \"" << box << "\"; stderr: " << p.stderrText();
            EXPECT_EQ(open[0], box);
            if (c.signalAtFirstBox) break;
            if (i == 0 && !c.renderedUnderBox.empty()) {
                EXPECT_EQ(waitForRecords(p, kDrop, c.renderedUnderBox), c.renderedUnderBox);
            }
            p.ok(R"({"cmd":"close","window":"Pellucor"})");
            idleInDrag(p);
        }
        if (c.signalAtFirstBox) {
            p.signal(SIGTERM);
            EXPECT_EQ(p.waitExit(), 0);
            continue;
        }
        if (c.pending) {
            // A little further on, as a hand does.
            pointer(p, "move", {to.x + 10, to.y});
            idleInDrag(p);
            pointer(p, "up", {to.x + 10, to.y});
        }
        p.idle();
        EXPECT_TRUE(openBoxes(p).empty());
        EXPECT_EQ(recordTexts(p, kDrop), c.dropped);
        {
            std::vector<std::string> names;
            for (int n = 0; n < c.tempNamesTaken; n++) names.push_back("TEMP." + std::to_string(n));
            for (const auto &[n, contents] : c.files) {
                names.push_back("TEMP." + std::to_string(n));
                EXPECT_EQ(readFile(p.dir() + "/" + names.back()), contents) << names.back();
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(tempFiles(p), names);
        }
        EXPECT_EQ(p.stderrText(), c.stderrText);
        Stats s = stats(p);
        EXPECT_EQ(s.beeps - before.beeps, c.beeps);
        EXPECT_EQ(s.strhandles, c.strhandlesLeft);
        EXPECT_EQ(s.draginfos, c.draginfosLeft);
        EXPECT_EQ(s.dragtransfers, 0);
        EXPECT_EQ(s.threads, before.threads + c.threadsLeft);
        if (c.threadsLeft == 0) expectBothFramesClose(p);
    }
}

}  // namespace

namespace {

// Between the two sides' cleanups the 'Drag' frame is idle again while
// the 'Drop' frame still ends its drop (held here by the box of a failed
// release): a new drag starts, but the 'Drop' window refuses it, and the
// release there drops nothing; once the 'Drop' frame is idle the same drag
// drops as usual.
TEST(ConversationFailures, ANewDropWaitsForTheEndOfThePreviousOne) {
    Options o = threeTables();
    o.faults = "DrgDeleteDraginfoStrHandles:1:0x1234";
    Program p(o);
    p.idle();
    drag(p, "dbase_1:T1", kDrop);
    std::vector<std::string> open = waitForBoxes(p, 1);
    ASSERT_EQ(open, (std::vector<std::string>{"dragTargetCleanup DrgDeleteDraginfoStrHandles RC(1234)"}));
    int alarms = stats(p).alarms;

    Point to = holdOverDrop(p, "dbase_1:T2");
    json::Value cursor = p.ok(R"({"cmd":"cursor"})");
    EXPECT_TRUE(flag(cursor, "dragging")) << "the 'Drag' frame, idle again, starts the drag";
    EXPECT_EQ(text(cursor, "shape"), "nodrop");
    pointer(p, "up", to);
    p.idle();
    EXPECT_EQ(stats(p).alarms, alarms);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:T1"}));
    EXPECT_EQ(tempFiles(p), (std::vector<std::string>{"TEMP.0"}));
    EXPECT_EQ(openBoxes(p), open);

    p.ok(R"({"cmd":"close","window":"Pellucor"})");
    p.idle();
    drag(p, "dbase_1:T2", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:T1", "dbase_1:T2"}));
    EXPECT_EQ(readFile(p.dir() + "/TEMP.1"), "row b\n");
    Stats s = stats(p);
    EXPECT_EQ(s.strhandles, 4);  // the first drop's, whose deletion failed
    EXPECT_EQ(s.draginfos, 0);
    EXPECT_EQ(s.dragtransfers, 0);
    expectBothFramesClose(p);
}

}  // namespace

namespace {

// A box that dragOver opens while the drag runs (the drag's DRAGINFO
// cannot be accessed) is answered as any box is: the pointer on OK, Enter,
// Space or Escape. Its opening ended the drag, which drops nothing; the
// next drag drops as usual.
TEST(ConversationFailures, ABoxOpenedDuringTheDragTakesEveryAnswer) {
    const char *answers[] = {
        R"({"cmd":"press","button":"OK"})",
        R"({"cmd":"key","window":"Pellucor","key":"Enter"})",
        R"({"cmd":"key","window":"Pellucor","key":"Space"})",
        R"({"cmd":"key","window":"Pellucor","key":"Escape"})",
    };
    for (const char *answer : answers) {
        SCOPED_TRACE(answer);
        Options o = threeTables();
        o.faults = "DrgAccessDraginfo:1";
        Program p(o);
        p.idle();
        int threads = stats(p).threads;
        holdOverDrop(p, "dbase_1:T1");
        std::vector<std::string> open = waitForBoxes(p, 1);
        ASSERT_EQ(open, (std::vector<std::string>{"dragOver DrgAccessDraginfo RC(1501)"}));
        EXPECT_FALSE(flag(p.ok(R"({"cmd":"cursor"})"), "dragging"));
        p.ok(answer);
        p.idle();
        EXPECT_TRUE(openBoxes(p).empty());
        EXPECT_TRUE(recordTexts(p, kDrop).empty());
        EXPECT_TRUE(tempFiles(p).empty());
        expectNothingLeft(p, threads);

        drag(p, "dbase_1:T1", kDrop);
        EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:T1"}));
        EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), "row a\n");
        expectBothFramesClose(p);
    }
}

// A render thread's box stays above the frames: F3 on each busy frame
// (refused) activates it but does not raise it over the box, whose OK the
// pointer reaches. A press on a point that another window covers fails and
// presses nothing.
TEST(ConversationFailures, ARenderThreadsBoxStaysAboveTheFrames) {
    Options o = threeTables();
    o.faults = "DrgAllocDragtransfer:1:0x1234";
    Program p(o);
    p.idle();
    drag(p, "dbase_1:T1", kDrop);
    ASSERT_EQ(openBoxes(p), (std::vector<std::string>{"DoTheDrop DrgAllocDragtransfer RC(1234)"}));
    for (const std::string &frame : {kDrag, kDrop}) {
        SCOPED_TRACE(frame);
        p.ok(R"({"cmd":"key","window":")" + frame + R"(","key":"F3"})");
        p.idle();
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        ASSERT_NE(window(windows, frame), nullptr) << "the busy frame closed";
        EXPECT_TRUE(flag(*window(windows, frame), "active"));
        std::string topmost;  // of those on the screen
        for (const json::Value &w : array(windows, "windows"))
            if (flag(w, "visible") && topmost.empty()) topmost = text(w, "title");
        EXPECT_EQ(topmost, "Pellucor") << "a frame went over the box";
    }
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
    EXPECT_TRUE(openBoxes(p).empty());
    EXPECT_TRUE(recordTexts(p, kDrop).empty());
    expectBothFramesClose(p);
}

}  // namespace
