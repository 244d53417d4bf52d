// Every failure of a drag and of its rendering conversation, made to
// happen with PM_FAULTS: its message exactly as the user reads it, what
// the drop still delivers, and both frames idle afterwards (nothing left
// in the layer, a new drop works, both frames close).
#include <gtest/gtest.h>

#include <chrono>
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
    std::vector<std::string> boxes = openBoxes(p);
    while (boxes.size() < n && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        boxes = openBoxes(p);
    }
    return boxes;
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
    p.ok(std::string(R"({"cmd":"idle","in_drag":)") + (inDrag ? "true" : "false") +
         R"(,"timeout_ms":)" + std::to_string(testbounds::kWait.count()) + "}");
    EXPECT_TRUE(openBoxes(p).empty());
}

// The failures of starting a drag, each on a drag that goes nowhere (a
// point of the desktop), one that drops a single record, or one that
// drops the whole selection of three.
TEST(DragFailures, EachReportedAndUndone) {
    // Nowhere: a point of the desktop; One, Selection: the 'Drop' window.
    // Pending: the box comes up before the drag runs, which then waits for
    // the button the drag command released meanwhile; the user drags again
    // to the 'Drop' window and lets go there.
    enum To { Nowhere, One, Selection, PendingOne, PendingSelection };
    struct Case {
        const char *faults;
        To to;
        std::vector<std::string> boxes;
        std::vector<std::string> dropped;  // the 'Drop' records afterwards
        int strhandlesLeft = 0, draginfosLeft = 0;  // what a failed release leaves
    } cases[] = {
        {"WinQueryWindowPtr:1:0x1234", One, {"dragInit cant get Inst data RC(1234)"}, {}},
        {"malloc:4", One, {"Out of memory in dragInit"}, {}},
        {"DrgAllocDraginfo:1:0x1234", One, {"DrgAllocDraginfo failed. RC(1234)"}, {}},
        // The count stops at its failed query and drags the record alone.
        {"CM_QUERYRECORDEMPHASIS:1:0x1234", PendingSelection, {"CountSelectedRecs..CM_QUERYRECORDEMPHASIS RC(1234)"},
         {"dbase_1:T1"}},
        // Queries 1 to 4 count the selection; 5 to 7 fill the items: the
        // second slot and the third stay empty, the first travels.
        {"CM_QUERYRECORDEMPHASIS:6:0x1234", PendingSelection, {"SetSelectedDragItems..CM_QUERYRECORDEMPHASIS RC(1234)"},
         {"dbase_1:T1"}},
        {"CM_SETRECORDEMPHASIS:1:0x1234", PendingOne, {"SetOneDragItem..CM_SETRECORDEMPHASIS RC(1234)"}, {"dbase_1:T1"}},
        {"DrgDeleteDraginfoStrHandles:1:0x1234", Nowhere, {"dragInit DrgDeleteDraginfoStrHandles RC(1234)"}, {},
         4, 0},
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
            p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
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
