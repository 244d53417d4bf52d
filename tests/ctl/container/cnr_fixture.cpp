/*
 * Sets up a container control inside a recorder window and gives tests ways to fill it, drive it
 * and read it back. The container's WM_CONTROL messages reach the owner's handler, which turns
 * them into Notes that tests collect by code with notes(). Input helpers pump the queue after each
 * action, so its effects can be checked on return. Mouse positions and boxes count from the top
 * left of the screen, while window calls count from the bottom left, so boxOf and toWindow convert
 * between them.
 */
#include "cnr_fixture.h"

#include <cstring>

#include "win/desktop.h"

namespace cnrtest {

void CnrTest::SetUp() {
    owner.name = "Owner";
    owner.ignore = {WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS};
    owner.handler = [this](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
        if (msg != WM_CONTROL) return std::nullopt;
        Note n;
        // mp1 packs two 16-bit values, the id low and the code high: 0x00050008 gives id 8 and
        // code 5.
        n.id = SHORT1FROMMP(mp1);
        n.code = SHORT2FROMMP(mp1);
        n.tid = PmThreadId();
        switch (n.code) {
        case CN_ENTER: {
            auto *ne = (PNOTIFYRECORDENTER)mp2;
            n.hwndCnr = ne->hwndCnr;
            n.fKey = ne->fKey;
            n.rec = ne->pRecord;
            break;
        }
        case CN_INITDRAG: {
            auto *di = (PCNRDRAGINIT)mp2;
            n.hwndCnr = di->hwndCnr;
            n.rec = di->pRecord;
            n.x = di->x;
            n.y = di->y;
            // The selection is read now, while the notification is being handled, because it may
            // have changed by the time the test looks at the note.
            n.selected = walk(CRA_SELECTED);
            break;
        }
        case CN_DRAGOVER:
        case CN_DRAGLEAVE:
        case CN_DROP: {
            auto *cdi = (PCNRDRAGINFO)mp2;
            n.info = cdi->pDragInfo;
            n.rec = cdi->pRecord;
            break;
        }
        default:
            break;
        }
        {
            // The lock ends before onControl runs; notesMutex is not recursive, so a callback that
            // calls notes() would otherwise deadlock.
            std::lock_guard lock(notesMutex);
            received.push_back(n);
        }
        if (onControl) onControl(n.code, mp2);
        return n.code == CN_DRAGOVER ? dragOverReply : MRFROMLONG(0);
    };
    hwndOwner = pmtest::createRecorder(owner, HWND_DESKTOP);
    ASSERT_TRUE(hwndOwner);
    ASSERT_TRUE(WinSetWindowPos(hwndOwner, HWND_TOP, 0, 0, 512, 384,
                                SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE));
    hwndCnr = WinCreateWindow(hwndOwner, WC_CONTAINER, nullptr, kStyle, 0, 0, 0, 0, hwndOwner, HWND_TOP, FID_CLIENT,
                              nullptr, nullptr);
    ASSERT_TRUE(hwndCnr);
    ASSERT_TRUE(WinSetWindowPos(hwndCnr, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    CNRINFO info{};
    info.cb = sizeof info;
    info.pszCnrTitle = (PSZ) "Take a 'table' and drop it on the other window";
    info.flWindowAttr = kAttr;
    // The flags name the CNRINFO fields that count, here the title and the window attributes; the
    // zeroed rest is not applied.
    ASSERT_TRUE(WinSendMsg(hwndCnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR)));
    pump();
}

void CnrTest::TearDown() {
    // A test may have destroyed the owner itself. Destroying it also destroys the container, its
    // child.
    if (WinIsWindow(pm.hab, hwndOwner)) WinDestroyWindow(hwndOwner);
}

void CnrTest::pump() { pmtest::drain(pm.hab); }

PRECORDCORE CnrTest::add(const std::string &text, PRECORDCORE order, bool invalidate) {
    // CM_ALLOCRECORD wants the bytes beyond a MINIRECORDCORE, not the whole size of Rec.
    auto *rec =
        (Rec *)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(Rec) - sizeof(MINIRECORDCORE)), MPFROMLONG(1));
    EXPECT_TRUE(rec);
    if (!rec) return nullptr;
    std::strncpy(rec->szText, text.c_str(), sizeof rec->szText - 1);
    // The label points into the record itself, so it stays valid as long as the record does.
    rec->mrc.pszIcon = rec->szText;
    rec->mrc.hptrIcon = 0x4711;
    RECORDINSERT ri{sizeof ri, order, nullptr, invalidate ? (ULONG)TRUE : (ULONG)FALSE, CMA_TOP, 1};
    EXPECT_TRUE(WinSendMsg(hwndCnr, CM_INSERTRECORD, rec, &ri));
    return &rec->mrc;
}

std::vector<PRECORDCORE> CnrTest::addMany(int n, const std::string &prefix) {
    std::vector<PRECORDCORE> recs;
    for (int i = 0; i < n; ++i) recs.push_back(add(prefix + std::to_string(i)));
    return recs;
}

pm::ctl::ContainerSnapshot CnrTest::snapshot() {
    auto snap = pm::ctl::snapshotContainer(hwndCnr);
    EXPECT_TRUE(snap.has_value());
    // A failed snapshot is reported above, and the caller goes on with an empty one.
    return snap.value_or(pm::ctl::ContainerSnapshot{});
}

std::vector<std::string> CnrTest::texts() {
    std::vector<std::string> out;
    for (auto &r : snapshot().records) out.push_back(r.text);
    return out;
}

ScreenBox CnrTest::boxOf(PRECORDCORE rec, ULONG extent) {
    RECTL r{};
    QUERYRECORDRECT q{sizeof q, rec, FALSE, extent};
    EXPECT_TRUE(WinSendMsg(hwndCnr, CM_QUERYRECORDRECT, &r, &q));
    // The RECTL is mapped as two points, its lower left and upper right corners. On a screen 768
    // high, yTop 700 and yBottom 680 then give y 68 and height 20.
    WinMapWindowPoints(hwndCnr, HWND_DESKTOP, (PPOINTL)&r, 2);
    int height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    return {r.xLeft, height - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom};
}

std::vector<PRECORDCORE> CnrTest::walk(ULONG flag) {
    std::vector<PRECORDCORE> out;
    MPARAM after = MPFROMLONG(CMA_FIRST);
    for (;;) {
        MRESULT r = WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, after, MPFROMSHORT(flag));
        // Null ends the walk and -1 reports an error; otherwise the record found is where the next
        // query starts.
        if (!r || r == (MRESULT)(intptr_t)-1) break;
        out.push_back((PRECORDCORE)r);
        after = (MPARAM)r;
    }
    return out;
}

std::set<PRECORDCORE> CnrTest::withEmphasis(ULONG flag) {
    std::vector<PRECORDCORE> w = walk(flag);
    return {w.begin(), w.end()};
}

POINTL CnrTest::toWindow(int sx, int sy) {
    // A pixel row needs the extra -1 that an edge in boxOf does not: on a screen 768 high, row 0
    // becomes 767.
    POINTL pt{sx, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 1 - sy};
    WinMapWindowPoints(HWND_DESKTOP, hwndCnr, &pt, 1);
    return pt;
}

std::vector<Note> CnrTest::notes(USHORT code) {
    std::lock_guard lock(notesMutex);
    std::vector<Note> out, rest;
    // Notes with other codes stay queued in their order; those returned are removed, so a second
    // call gives only newer ones.
    for (auto &n : received) (n.code == code ? out : rest).push_back(n);
    received.swap(rest);
    return out;
}

void CnrTest::click(int x, int y, ULONG mods, int button) {
    pmtest::click(x, y, mods, button);
    pump();
}

void CnrTest::doubleClick(int x, int y) {
    pmtest::doubleClick(x, y);
    pump();
}

void CnrTest::key(ULONG vk, ULONG mods) {
    pmtest::key(vk, vk == VK_SPACE ? ' ' : 0, mods);
    pump();
}

ScreenBox CnrTest::emptySpot() {
    auto snap = snapshot();
    SWP swp;
    WinQueryWindowPos(hwndCnr, &swp);
    // Used as a screen position, which holds because SetUp places both owner and container at 0,0.
    // With a screen 768 high and a container 384 high, top is 384.
    int top = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - (swp.y + swp.cy);
    // Low in the container, left of any scroll bar, away from every record.
    for (int y = top + swp.cy - 30; y > top + 40; y -= 10)
        for (int x = 20; x < swp.cx - 40; x += 10) {
            bool free = true;
            for (auto &r : snap.records)
                if (ScreenBox{r.x - 8, r.y - 8, r.cx + 16, r.cy + 16}.contains(x, y)) free = false;
            if (free) return {x, y, 1, 1};
        }
    ADD_FAILURE() << "no empty space in the container";
    return {};
}

}  // namespace cnrtest
