// Records: what the container shows in which order and where, inserting and
// removing with their counts and failures, records of a container that goes
// away, and many records.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators count what is in use (GCC ships no header
// that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "bounds.h"
#include "cnr_fixture.h"
#include "ctl/container.h"

using namespace cnrtest;

namespace {

const MRESULT kMinusOne = (MRESULT)(intptr_t)-1;

USHORT lastError(HAB hab) { return ERRORIDERROR(WinGetLastError(hab)); }

ULONG recordCount(HWND hwndCnr) {
    CNRINFO info{};
    WinSendMsg(hwndCnr, CM_QUERYCNRINFO, &info, MPFROMLONG(sizeof info));
    return info.cRecords;
}

// Rows of the snapshot: records grouped by their top edge, top to bottom.
std::vector<std::vector<pm::ctl::RecordSnapshot>> rowsOf(const pm::ctl::ContainerSnapshot &snap) {
    std::vector<std::vector<pm::ctl::RecordSnapshot>> rows;
    for (auto &r : snap.records) {
        if (rows.empty() || rows.back().front().y + rows.back().front().cy <= r.y) rows.emplace_back();
        rows.back().push_back(r);
    }
    return rows;
}

// Records fill rows left to right, top to bottom, inside width, with as
// many in each row as the first one holds.
void expectRows(const pm::ctl::ContainerSnapshot &snap, int width, size_t &perRow) {
    auto rows = rowsOf(snap);
    ASSERT_FALSE(rows.empty());
    perRow = rows.front().size();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + 1 < rows.size()) {
            EXPECT_EQ(rows[i].size(), perRow) << "row " << i;
        }
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const auto &r = rows[i][j];
            EXPECT_GE(r.x, 0);
            EXPECT_LE(r.x + r.cx, width) << r.text;
            if (j > 0) {
                EXPECT_GT(r.x, rows[i][j - 1].x + rows[i][j - 1].cx / 2) << r.text;
            }
            if (i > 0) {
                EXPECT_GT(r.y, rows[i - 1][0].y) << r.text;
            }
            EXPECT_NEAR(r.x + r.cx / 2, rows[0][j].x + rows[0][j].cx / 2, 1) << r.text << ": columns line up";
        }
    }
}

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

// The records appear in container order (CMA_END, CMA_FIRST, after a
// record) in rows under the title and its separator line, and flow into
// fewer columns when the container gets narrower.
TEST_F(CnrTest, RecordsShowInOrderInRowsAndReflowWhenNarrower) {
    PRECORDCORE a = add("alpha");
    add("bravo");
    add("charlie");
    add("zulu", (PRECORDCORE)CMA_FIRST);
    add("after alpha", a);
    for (int i = 0; i < 5; ++i) add("dbase_1:Table" + std::to_string(i));
    std::vector<std::string> expected{"zulu",           "alpha",          "after alpha",    "bravo",
                                      "charlie",        "dbase_1:Table0", "dbase_1:Table1", "dbase_1:Table2",
                                      "dbase_1:Table3", "dbase_1:Table4"};
    EXPECT_EQ(texts(), expected);
    std::vector<std::string> walked;
    for (MRESULT r = WinSendMsg(hwndCnr, CM_QUERYRECORD, nullptr, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER)); r;
         r = WinSendMsg(hwndCnr, CM_QUERYRECORD, r, MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))
        walked.push_back(((PRECORDCORE)r)->pszIcon);
    EXPECT_EQ(walked, expected);
    pump();

    auto snap = snapshot();
    EXPECT_EQ(snap.title, "Take a 'table' and drop it on the other window");
    size_t wide = 0;
    expectRows(snap, 512, wide);
    EXPECT_GT(wide, 2u);
    EXPECT_LT(wide, expected.size());
    // The snapshot and CM_QUERYRECORDRECT agree on where records are.
    ScreenBox first = boxOf((PRECORDCORE)WinSendMsg(hwndCnr, CM_QUERYRECORD, nullptr, MPFROM2SHORT(CMA_FIRST, 0)));
    EXPECT_EQ(first.x, snap.records[0].x);
    EXPECT_EQ(first.y, snap.records[0].y);

    // On the screen: the title's text in the band above the records, a
    // separator line across the whole width below it, and every record's
    // text under its icon.
    Screen screen;
    int top = 768 - 384;
    EXPECT_GT(screen.darkIn(100, top, 312, 20), 30) << "title text";
    int separator = -1;
    for (int y = top; y < snap.records[0].y && separator < 0; ++y)
        if (screen.countIn(0, y, 512, 1, rgbOf(pm::look::kBorder)) == 512) separator = y;
    EXPECT_GT(separator, top + 10) << "a full-width separator line under the title";
    for (auto &r : snap.records) {
        EXPECT_TRUE(r.visible) << r.text;
        EXPECT_GT(screen.darkIn(r.x, r.y + r.cy - 16, r.cx, 16), 10) << r.text << ": text drawn under the icon";
    }

    // Narrower: fewer columns, more rows, still in order, still inside.
    ASSERT_TRUE(WinSetWindowPos(hwndOwner, HWND_TOP, 0, 0, 260, 384, SWP_SIZE));
    ASSERT_TRUE(WinSetWindowPos(hwndCnr, HWND_TOP, 0, 0, 260, 384, SWP_SIZE));
    pump();
    auto narrow = snapshot();
    EXPECT_EQ(texts(), expected);
    size_t fewer = 0;
    expectRows(narrow, 260, fewer);
    EXPECT_LT(fewer, wide);
    EXPECT_GT(rowsOf(narrow).size(), rowsOf(snap).size());
}

// Table names are bytes from the user's files. One that is not UTF-8 (an
// old Latin-1 file's "caf\xE9") shows as its Latin-1 characters, exactly as
// the same name in UTF-8 does; control characters show as their pictures;
// the records after them still draw, text is still measured afterwards,
// and the records keep their bytes.
TEST_F(CnrTest, AnyBytesInRecordsAndTitleShowSafely) {
    CNRINFO info{};
    info.pszCnrTitle = (PSZ) "Tables of caf\xE9";
    ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE)));
    add("first");
    PRECORDCORE utf8 = add("dbase_1:caf\xC3\xA9");
    PRECORDCORE latin1 = add("dbase_1:caf\xE9");
    PRECORDCORE pictures = add("esc\xE2\x90\x9Bnew\xE2\x90\x8A");  // "esc␛new␊" in UTF-8
    PRECORDCORE controls = add("esc\x1Bnew\x0A");
    PRECORDCORE after = add("after them");
    pump();

    Screen screen;
    ScreenBox u = boxOf(utf8, CMA_TEXT), l = boxOf(latin1, CMA_TEXT);
    EXPECT_GT(screen.darkIn(u.x, u.y, u.cx, u.cy), 10);
    EXPECT_EQ(l.cx, u.cx) << "the Latin-1 name is as wide as the UTF-8 one";
    EXPECT_EQ(screen.darkIn(l.x, l.y, l.cx, l.cy), screen.darkIn(u.x, u.y, u.cx, u.cy)) << "and looks the same";
    ScreenBox p = boxOf(pictures, CMA_TEXT), c = boxOf(controls, CMA_TEXT);
    EXPECT_EQ(c.cx, p.cx) << "escape and newline as their pictures";
    EXPECT_EQ(screen.darkIn(c.x, c.y, c.cx, c.cy), screen.darkIn(p.x, p.y, p.cx, p.cy));
    ScreenBox a = boxOf(after, CMA_TEXT);
    EXPECT_GT(screen.darkIn(a.x, a.y, a.cx, a.cy), 10) << "the record after them is drawn";
    EXPECT_GT(screen.darkIn(100, 768 - 384, 312, 20), 30) << "the title is drawn";
    EXPECT_GT(pm::look::textWidth(pm::ctl::text::shown("after them")), 30) << "text is still measured";

    auto snap = snapshot();
    ASSERT_EQ(snap.records.size(), 6u);
    EXPECT_EQ(snap.title, "Tables of caf\xE9");
    EXPECT_EQ(snap.records[2].text, "dbase_1:caf\xE9");
    EXPECT_EQ(snap.records[4].text, "esc\x1Bnew\x0A");
    EXPECT_STREQ(latin1->pszIcon, "dbase_1:caf\xE9");
}

// With fInvalidateRecord FALSE nothing is drawn until CM_INVALIDATERECORD.
TEST_F(CnrTest, RecordsInsertedWithoutRedrawShowAfterInvalidate) {
    add("shown at once");
    pump();
    for (int i = 0; i < 3; ++i) add("later " + std::to_string(i), (PRECORDCORE)CMA_END, false);
    pump();
    auto snap = snapshot();
    ASSERT_EQ(snap.records.size(), 4u);
    {
        Screen screen;
        for (size_t i = 1; i < 4; ++i) {
            auto &r = snap.records[i];
            EXPECT_EQ(screen.darkIn(r.x, r.y, r.cx, r.cy), 0) << r.text << " is not drawn yet";
        }
    }
    ASSERT_TRUE(WinSendMsg(hwndCnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, 0)));
    pump();
    Screen screen;
    for (auto &r : snap.records) EXPECT_GT(screen.darkIn(r.x, r.y, r.cx, r.cy), 10) << r.text << " is drawn";
}

// CM_ALLOCRECORD, CM_INSERTRECORD, CM_REMOVERECORD and CM_FREERECORD: their
// counts, their failures and the errors they leave.
TEST_F(CnrTest, RecordCountsAndFailures) {
    // Three zero-filled records chained, each with room for a Rec.
    const ULONG extra = sizeof(Rec) - sizeof(MINIRECORDCORE);
    auto *chain = (PRECORDCORE)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(extra), MPFROMLONG(3));
    ASSERT_TRUE(chain);
    std::vector<PRECORDCORE> three{chain, chain->preccNextRecord, chain->preccNextRecord->preccNextRecord};
    for (PRECORDCORE r : three) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->cb, sizeof(MINIRECORDCORE));
        EXPECT_EQ(r->flRecordAttr, 0u);
        EXPECT_EQ(r->pszIcon, nullptr);
        Rec zero{};
        zero.mrc = *r;
        EXPECT_EQ(std::memcmp(r, &zero, sizeof(Rec)), 0) << "zero-filled";
        r->pszIcon = (PSZ) "chained";
    }
    EXPECT_EQ(three[2]->preccNextRecord, nullptr);
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 3};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_INSERTRECORD, chain, &ri)), 3u);
    PRECORDCORE fourth = add("fourth");
    EXPECT_EQ(recordCount(hwndCnr), 4u);

    // Failures change nothing and say why.
    PRECORDCORE loose = (PRECORDCORE)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(extra), MPFROMLONG(1));
    HWND other = WinCreateWindow(hwndOwner, WC_CONTAINER, nullptr, kStyle, 0, 0, 10, 10, hwndOwner, HWND_BOTTOM, 7,
                                 nullptr, nullptr);
    PRECORDCORE foreign = (PRECORDCORE)WinSendMsg(other, CM_ALLOCRECORD, MPFROMLONG(extra), MPFROMLONG(1));
    PRECORDCORE looped = (PRECORDCORE)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(extra), MPFROMLONG(1));
    ASSERT_TRUE(loose && foreign && looped);
    looped->preccNextRecord = looped;
    struct BadInsert {
        const char *what;
        PRECORDCORE rec;
        bool withInsert;
        PRECORDCORE order;
        ULONG count;
        USHORT error;
    } bad[] = {
        {"no record", nullptr, true, (PRECORDCORE)CMA_END, 1, PMERR_INVALID_PARAMETER},
        {"no RECORDINSERT", loose, false, (PRECORDCORE)CMA_END, 1, PMERR_INVALID_PARAMETER},
        {"no records to insert", loose, true, (PRECORDCORE)CMA_END, 0, PMERR_INVALID_PARAMETER},
        {"another container's record", foreign, true, (PRECORDCORE)CMA_END, 1, PMERR_CNR_NOT_OWN_RECORD},
        {"a record inserted already", fourth, true, (PRECORDCORE)CMA_END, 1, PMERR_CNR_RECORD_INSERTED},
        {"after a record not inserted", loose, true, loose, 1, PMERR_CNR_RECORD_NOT_INSERTED},
        {"after another container's record", loose, true, foreign, 1, PMERR_CNR_NOT_OWN_RECORD},
        {"a record chained twice", looped, true, (PRECORDCORE)CMA_END, 2, PMERR_CNR_RECORD_INSERTED},
        {"more records than the chain has", loose, true, (PRECORDCORE)CMA_END, 2, PMERR_INVALID_PARAMETER},
    };
    for (const BadInsert &b : bad) {
        RECORDINSERT bri{sizeof bri, b.order, nullptr, TRUE, CMA_TOP, b.count};
        EXPECT_EQ(WinSendMsg(hwndCnr, CM_INSERTRECORD, b.rec, b.withInsert ? &bri : nullptr), nullptr) << b.what;
        EXPECT_EQ(lastError(pm.hab), b.error) << b.what;
        EXPECT_EQ(recordCount(hwndCnr), 4u) << b.what;
    }
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(extra), MPFROMLONG(0)), nullptr);
    EXPECT_EQ(lastError(pm.hab), PMERR_INVALID_PARAMETER);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_SETCNRINFO, nullptr, MPFROMLONG(CMA_CNRTITLE)), nullptr);
    EXPECT_EQ(lastError(pm.hab), PMERR_INVALID_PARAMETER);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, loose, MPFROMSHORT(CRA_SELECTED)), kMinusOne);
    EXPECT_EQ(lastError(pm.hab), PMERR_CNR_RECORD_NOT_INSERTED);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, foreign, MPFROM2SHORT(TRUE, CRA_SELECTED)), nullptr);
    EXPECT_EQ(lastError(pm.hab), PMERR_CNR_NOT_OWN_RECORD);

    // Removing two leaves two; a removed record can come back; removing a
    // record that is not there fails; freeing an inserted one fails.
    PRECORDCORE two[] = {three[0], three[2]};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_REMOVERECORD, two, MPFROM2SHORT(2, CMA_INVALIDATE))), 2u);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_REMOVERECORD, two, MPFROM2SHORT(1, 0)), kMinusOne);
    EXPECT_EQ(lastError(pm.hab), PMERR_CNR_RECORD_NOT_INSERTED);
    three[0]->preccNextRecord = nullptr;
    RECORDINSERT one{sizeof one, (PRECORDCORE)CMA_FIRST, nullptr, TRUE, CMA_TOP, 1};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_INSERTRECORD, three[0], &one)), 3u);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_FREERECORD, &fourth, MPFROMLONG(1)), nullptr);
    EXPECT_EQ(lastError(pm.hab), PMERR_CNR_RECORD_INSERTED);
    EXPECT_EQ(texts(), (std::vector<std::string>{"chained", "chained", "fourth"}));

    // All out, freed; what was never inserted or was taken out is freed
    // with CM_FREERECORD (or with the container).
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE))), 0u);
    EXPECT_EQ(recordCount(hwndCnr), 0u);
    EXPECT_EQ(WinSendMsg(hwndCnr, CM_QUERYRECORD, nullptr, MPFROM2SHORT(CMA_FIRST, 0)), nullptr);
    PRECORDCORE outside[] = {loose, three[2]};
    EXPECT_TRUE(WinSendMsg(hwndCnr, CM_FREERECORD, outside, MPFROMLONG(2)));
    WinDestroyWindow(other);
}

// A thread that is not the container's (as the program's render thread)
// allocates and inserts records; a message that fails leaves its error in
// that thread's WinGetLastError.
TEST_F(CnrTest, RecordsFromAnotherThreadAndTheirErrors) {
    constexpr ULONG UM_DONE = WM_USER + 7;
    std::atomic<bool> done{false};
    USHORT insertError = 0, emphasisError = 0, allocError = 0;
    MRESULT badInsert = nullptr, badQuery = nullptr;
    std::thread render([&] {
        pmtest::PmScope other;
        for (const char *name : {"dbase_1:One", "dbase_2:Two"}) {
            auto *rec = (Rec *)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(Rec) - sizeof(MINIRECORDCORE)),
                                          MPFROMLONG(1));
            if (!rec) break;
            std::strcpy(rec->szText, name);
            rec->mrc.pszIcon = rec->szText;
            RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 1};
            WinSendMsg(hwndCnr, CM_INSERTRECORD, rec, &ri);
        }
        Rec notOurs{};
        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 1};
        badInsert = WinSendMsg(hwndCnr, CM_INSERTRECORD, &notOurs, &ri);
        insertError = lastError(other.hab);
        badQuery = WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, &notOurs, MPFROMSHORT(CRA_SELECTED));
        emphasisError = lastError(other.hab);
        WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMLONG(0));
        allocError = lastError(other.hab);
        done = true;
        WinPostMsg(hwndOwner, UM_DONE, nullptr, nullptr);
    });
    QMSG qmsg;
    while (!done && WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(pm.hab, &qmsg);
    render.join();
    EXPECT_EQ(badInsert, nullptr);
    EXPECT_EQ(insertError, PMERR_CNR_NOT_OWN_RECORD);
    EXPECT_EQ(badQuery, kMinusOne);
    EXPECT_EQ(emphasisError, PMERR_CNR_NOT_OWN_RECORD);
    EXPECT_EQ(allocError, PMERR_INVALID_PARAMETER);
    EXPECT_EQ(lastError(pm.hab), 0) << "the container's own thread keeps no error of the sender's";
    EXPECT_EQ(texts(), (std::vector<std::string>{"dbase_1:One", "dbase_2:Two"}));
}

// Destroying the container frees every record it allocated, inserted or
// not, removed or not (LeakSanitizer checks the same in its build).
TEST_F(CnrTest, DestroyingTheContainerFreesItsRecords) {
    constexpr ULONG kExtra = 8000, kCount = 1000;
    size_t before = heapInUse();
    auto *recs = (PRECORDCORE)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(kCount));
    ASSERT_TRUE(recs);
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, kCount / 2};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_INSERTRECORD, recs, &ri)), kCount / 2);
    PRECORDCORE firstTwo[] = {recs, recs->preccNextRecord};
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndCnr, CM_REMOVERECORD, firstTwo, MPFROM2SHORT(2, 0))), kCount / 2 - 2);
    size_t during = heapInUse();
    EXPECT_GE(during, before + kExtra * kCount);
    ASSERT_TRUE(WinDestroyWindow(hwndCnr));
    EXPECT_FALSE(WinIsWindow(pm.hab, hwndCnr));
    EXPECT_LT(heapInUse(), before + kExtra * kCount / 10) << "the records went with the container";
}

// 10,000 records: inserted one by one without redraw, drawn once, and the
// last one brought into view with the scroll bar as a user drags it.
TEST_F(CnrTest, TenThousandRecordsInsertDrawAndScroll) {
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i) add("Table " + std::to_string(i), (PRECORDCORE)CMA_END, false);
    EXPECT_TRUE(WinSendMsg(hwndCnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, 0)));
    pump();
    auto snap = snapshot();
    ASSERT_EQ(snap.records.size(), (size_t)kCount);
    EXPECT_EQ(snap.records[9999].text, "Table 9999");
    EXPECT_TRUE(snap.records.front().visible);
    EXPECT_FALSE(snap.records.back().visible);

    // One turn of the wheel scrolls the records up.
    pointer(pm::disp::InputEvent::Wheel, 200, 600, -1);
    pump();
    EXPECT_LT(snapshot().records.front().y, snap.records.front().y);

    // The thumb of the scroll bar at the right edge, found on the screen,
    // is dragged to the bottom.
    int thumbY = -1;
    {
        Screen screen;
        Rgb thumb = rgbOf(pm::look::kScrollThumb);
        for (int y = 384; y < 768 && thumbY < 0; ++y)
            if (screen.at(512 - 7, y) == thumb) thumbY = y;
    }
    ASSERT_GT(thumbY, 0) << "a scroll bar thumb on the right";
    pointer(pm::disp::InputEvent::ButtonDown, 512 - 7, thumbY + 2);
    pointer(pm::disp::InputEvent::PointerMove, 512 - 7, thumbY + 100);
    pointer(pm::disp::InputEvent::PointerMove, 512 - 7, 767);
    pointer(pm::disp::InputEvent::ButtonUp, 512 - 7, 767);
    pump();
    auto end = snapshot();
    const auto &last = end.records.back();
    EXPECT_TRUE(last.visible);
    EXPECT_FALSE(end.records.front().visible);
    EXPECT_GE(last.y, 384);
    EXPECT_LE(last.y + last.cy, 768);
    {
        Screen screen;
        EXPECT_GT(screen.darkIn(last.x, last.y + last.cy - 16, last.cx, 16), 10) << "the last record's text is drawn";
    }

    // Keys move the cursor to either end and scroll it into view.
    key(VK_HOME);
    auto home = snapshot();
    EXPECT_TRUE(home.records.front().visible && home.records.front().cursored);
    EXPECT_FALSE(home.records.back().visible);
    key(VK_END);
    auto back = snapshot();
    EXPECT_TRUE(back.records.back().visible && back.records.back().cursored);
    EXPECT_FALSE(back.records.front().cursored);
}

// The automation channel asks for snapshots from a thread of its own while
// the container's thread inserts, scrolls and repaints; that thread takes
// them whenever it looks at its queue: every snapshot is a consistent
// picture (records in order, never fewer than before).
TEST_F(CnrTest, SnapshotsFromAnotherThreadWhileRecordsChange) {
    constexpr int kCount = 400;
    std::atomic<bool> done{false}, finished{false};
    std::atomic<int> snapshots{0};
    std::string fault;
    std::thread reader([&] {
        struct Finish {
            std::atomic<bool> &flag;
            ~Finish() { flag = true; }
        } finish{finished};
        size_t seen = 0;
        while (!done.load() || snapshots.load() == 0) {
            auto snap = pm::ctl::snapshotContainer(hwndCnr);
            if (!snap) {
                fault = "no snapshot";
                return;
            }
            if (snap->records.size() < seen) fault = "records went missing";
            seen = snap->records.size();
            for (size_t i = 0; i < snap->records.size(); ++i)
                if (snap->records[i].text != "Record " + std::to_string(i))
                    fault = "out of order at " + std::to_string(i);
            if (!fault.empty()) return;
            snapshots.fetch_add(1);
        }
    });
    for (int i = 0; i < kCount; ++i) {
        add("Record " + std::to_string(i));
        if (i % 50 == 0) {
            pointer(pm::disp::InputEvent::Wheel, 200, 600, -1);
            pump();
        }
    }
    done = true;
    // The reader's last question waits for this thread's loop.
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (!finished.load() && std::chrono::steady_clock::now() < deadline) {
        pump();
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(fault, "");
    EXPECT_GT(snapshots.load(), 0);
    EXPECT_EQ(snapshot().records.size(), (size_t)kCount);
}

// The empty view's text shows where the records would be while there are
// none, one line per '\n', centred, under the title, which stays; the
// first record takes its place (all of it goes, not only the record's
// cell), and it is back when the last record is removed. NULL takes it
// away.
TEST_F(CnrTest, TheEmptyViewsTextShowsOnlyWithoutRecords) {
    const int top = 768 - 384, textTop = top + pm::ctl::cnr::kTitleHeight + 10;
    auto textDark = [&](const Screen &s) { return s.darkIn(150, textTop, 212, 2 * pm::look::kLineHeight); };
    pump();
    int titleDark = Screen().darkIn(100, top, 312, 20);
    ASSERT_GT(titleDark, 30);
    ASSERT_EQ(textDark(Screen()), 0);

    ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETEMPTYTEXT, MPFROMP("No records in this folder\nOpen another one"), 0));
    pump();
    {
        Screen s;
        EXPECT_GT(s.darkIn(150, textTop, 212, pm::look::kLineHeight), 60) << "first line";
        EXPECT_GT(s.darkIn(150, textTop + pm::look::kLineHeight, 212, pm::look::kLineHeight), 40) << "second line";
        EXPECT_EQ(s.darkIn(0, textTop + 3 * pm::look::kLineHeight, 512, 100), 0) << "nothing below the lines";
        EXPECT_EQ(s.darkIn(100, top, 312, 20), titleDark) << "the title as it was";
    }
    EXPECT_EQ(snapshot().title, "Take a 'table' and drop it on the other window");

    PRECORDCORE rec = add("dbase_1:Customers");
    pump();
    EXPECT_EQ(textDark(Screen()), 0) << "the text stays beside the first record";
    EXPECT_EQ(texts(), std::vector<std::string>{"dbase_1:Customers"});

    ASSERT_EQ(
        LONGFROMMR(WinSendMsg(hwndCnr, CM_REMOVERECORD, MPFROMP(&rec), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE))), 0);
    pump();
    EXPECT_GT(textDark(Screen()), 100) << "back once the last record has gone";

    ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETEMPTYTEXT, nullptr, 0));
    pump();
    EXPECT_EQ(textDark(Screen()), 0);
}
