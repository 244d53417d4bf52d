// A drag passing over the container: DM_DRAGOVER, DM_DRAGLEAVE and DM_DROP
// become CN_DRAGOVER, CN_DRAGLEAVE and CN_DROP with the record under the
// drop point, the owner's drag-over answer is the container's, and target
// emphasis shows while an accepted drag is over it.
#include "cnr_fixture.h"

using namespace cnrtest;

namespace {

// Highlight-coloured pixels on the line one pixel inside a rectangle's edge.
int highlightedEdge(const Screen &s, const ScreenBox &b) {
    Rgb h = rgbOf(pm::look::kHighlight);
    return s.countIn(b.x, b.y, b.cx, 1, h) + s.countIn(b.x, b.y + b.cy - 1, b.cx, 1, h) +
           s.countIn(b.x, b.y, 1, b.cy, h) + s.countIn(b.x + b.cx - 1, b.y, 1, b.cy, h);
}

}  // namespace

TEST_F(CnrTest, DragOverAndDrop) {
    std::vector<PRECORDCORE> r = addMany(6, "dbase_2:T");
    pump();
    auto snap = snapshot();
    DRAGINFO info{};
    info.cbDraginfo = sizeof info;
    info.cbDragitem = sizeof(DRAGITEM);
    info.hwndSource = hwndOwner;
    info.cditem = 1;
    // The drop point in PM screen coordinates, counted from the bottom.
    auto over = [&](int sx, int sy) {
        info.xDrop = (SHORT)sx;
        info.yDrop = (SHORT)(768 - 1 - sy);
    };
    auto around = [&](int i) {  // a frame just outside record i
        auto &rec = snap.records[i];
        return ScreenBox{rec.x - 5, rec.y - 5, rec.cx + 10, rec.cy + 10};
    };
    ScreenBox whole{0, 768 - 384, 512, 384};
    ScreenBox empty = emptySpot();
    struct Step {
        const char *what;
        ULONG msg;
        int record;  // under the drop point; -1: empty space
        MRESULT answer;
        USHORT code;
        bool recordFramed, containerFramed;
    } steps[] = {
        {"over record 2, admitted", DM_DRAGOVER, 2, MRFROM2SHORT(DOR_DROP, DO_COPY), CN_DRAGOVER, true, false},
        {"over empty space, admitted", DM_DRAGOVER, -1, MRFROM2SHORT(DOR_DROP, DO_COPY), CN_DRAGOVER, false, true},
        {"over record 3, refused", DM_DRAGOVER, 3, MRFROM2SHORT(DOR_NEVERDROP, 0), CN_DRAGOVER, false, false},
        {"over record 3, admitted", DM_DRAGOVER, 3, MRFROM2SHORT(DOR_DROP, DO_COPY), CN_DRAGOVER, true, false},
        {"leaves", DM_DRAGLEAVE, -1, nullptr, CN_DRAGLEAVE, false, false},
        {"over record 4, admitted", DM_DRAGOVER, 4, MRFROM2SHORT(DOR_DROP, DO_COPY), CN_DRAGOVER, true, false},
        {"dropped on record 4", DM_DROP, 4, nullptr, CN_DROP, false, false},
    };
    int lastFramed = -1;
    for (const Step &s : steps) {
        if (s.record >= 0)
            over(snap.records[s.record].x + snap.records[s.record].cx / 2, snap.records[s.record].y + 10);
        else
            over(empty.x, empty.y);
        dragOverReply = s.answer;
        MRESULT reply = WinSendMsg(hwndCnr, s.msg, &info, nullptr);
        if (s.msg == DM_DRAGOVER) {
            EXPECT_EQ(reply, s.answer) << s.what << ": the owner's answer is the reply";
        }
        auto got = notes(s.code);
        ASSERT_EQ(got.size(), 1u) << s.what;
        EXPECT_EQ(got[0].info, &info) << s.what;
        EXPECT_EQ(got[0].id, FID_CLIENT) << s.what;
        EXPECT_EQ(got[0].rec, s.code == CN_DRAGLEAVE || s.record < 0 ? nullptr : r[s.record]) << s.what;
        pump();
        Screen screen;
        if (s.record >= 0) lastFramed = s.record;
        if (lastFramed >= 0) {
            EXPECT_EQ(highlightedEdge(screen, around(lastFramed)) > 100, s.recordFramed) << s.what;
        }
        EXPECT_EQ(highlightedEdge(screen, whole) > 1000, s.containerFramed) << s.what;
    }
}
