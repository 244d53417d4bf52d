// The channel's drag through the real DrgDrag: a container frame whose
// owner starts a drag on CN_INITDRAG and one that admits it, driven by
// "drag" (with and without "escape") and by "pointer" steps that stop in
// the middle of the drag to look at it ("cursor", "idle", "screenshot").
#include <gtest/gtest.h>
#include <pm/ctl.h>
#include <pm/drg.h>

#include <atomic>

#include "harness.h"

using namespace autotest;

namespace {

std::mutex mutex;
std::vector<USHORT> targetHeard;  // the target frame's drag notifications
HWND dragResult = 0;
int dragsRun = 0;
PFNWP framePrevious;

MRESULT sourceFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_INITDRAG) {
        PDRAGINFO info = DrgAllocDraginfo(1);
        DRAGITEM item{};
        item.hwndItem = hwnd;
        item.hstrRMF = DrgAddStrHandle("<DRM_QUARVEL,DRF_UNKNOWN>");
        DrgSetDragitem(info, &item, sizeof item, 0);
        DRAGIMAGE image{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 0, 0};
        HWND to = DrgDrag(hwnd, info, &image, 1, VK_ENDDRAG, nullptr);
        if (!to) DrgDeleteDraginfoStrHandles(info);
        DrgFreeDraginfo(info);  // the source's hold, drop or not
        std::lock_guard lock(mutex);
        dragResult = to;
        ++dragsRun;
        return nullptr;
    }
    return framePrevious(hwnd, msg, mp1, mp2);
}

MRESULT targetFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        USHORT code = SHORT2FROMMP(mp1);
        auto *cdi = (PCNRDRAGINFO)mp2;
        if (code == CN_DRAGOVER || code == CN_DROP || code == CN_DRAGLEAVE) {
            std::lock_guard lock(mutex);
            targetHeard.push_back(code);
        }
        if (code == CN_DRAGOVER) {
            bool fromElsewhere = DrgAccessDraginfo(cdi->pDragInfo) && cdi->pDragInfo->hwndSource != hwnd;
            return fromElsewhere ? MRFROM2SHORT(DOR_DROP, DO_COPY) : MRFROM2SHORT(DOR_NEVERDROP, 0);
        }
        if (code == CN_DROP) {
            DrgDeleteDraginfoStrHandles(cdi->pDragInfo);
            DrgFreeDraginfo(cdi->pDragInfo);  // the target's hold
            return nullptr;
        }
    }
    return framePrevious(hwnd, msg, mp1, mp2);
}

HWND makeFrame(WindowThread &t, const char *title, PFNWP proc, LONG x, bool withRecords) {
    HWND frame = 0;
    t.run([&] {
        FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX, 0, 0};
        frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
        framePrevious = WinSubclassWindow(frame, proc);
        HWND cnr = WinCreateWindow(frame, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION,
                                   0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
        WinSetWindowText(frame, title);
        WinSetWindowPos(frame, HWND_TOP, x, 0, 300, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        if (!withRecords) return;
        static char names[2][8] = {"alpha", "beta"};
        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
        for (auto &name : names) {
            auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
            rec->pszIcon = name;
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, nullptr);
    });
    return frame;
}

Plan helperWindow() {
    Plan p{"AutoTest.Plain", "Helper", 0, 0, 10, 10};
    p.visible = false;
    return p;
}

class ChannelDrag : public testing::Test {
protected:
    void SetUp() override {
        source = makeFrame(t, "Source", sourceFrame, 0, true);
        target = makeFrame(t, "Target", targetFrame, 320, false);
        std::lock_guard lock(mutex);
        targetHeard.clear();
        dragsRun = 0;
        dragResult = 0;
        ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    }
    void TearDown() override {
        client.call(R"({"cmd":"idle","timeout_ms":30000})");
        json::Value stats = client.call(R"({"cmd":"stats"})");
        EXPECT_EQ(number(stats, "draginfos"), 0);
        EXPECT_EQ(number(stats, "strhandles"), 0);
        EXPECT_FALSE(flag(client.call(R"({"cmd":"cursor"})"), "dragging"));
        t.run([&] {
            WinDestroyWindow(source);
            WinDestroyWindow(target);
        });
    }
    std::vector<USHORT> heard() {
        std::lock_guard lock(mutex);
        return targetHeard;
    }

    WindowThread t{{helperWindow()}};
    Client client;
    HWND source = 0, target = 0;
};

TEST_F(ChannelDrag, DragDropsOnTheTarget) {
    json::Value r = client.call(R"({"cmd":"drag","window":"Source","record":"alpha","to":"Target"})");
    ASSERT_TRUE(isOk(r)) << errorOf(r);
    // The reply comes once the drag has ended and the drop is delivered;
    // what the source's owner does after the drag, idle waits for.
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(targetHeard.empty());
        EXPECT_EQ(targetHeard.back(), CN_DROP);
    }
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    std::lock_guard lock(mutex);
    EXPECT_EQ(dragsRun, 1);
    EXPECT_EQ(dragResult, WinWindowFromID(target, FID_CLIENT));
    ASSERT_FALSE(targetHeard.empty());
    EXPECT_EQ(targetHeard.front(), CN_DRAGOVER);
    EXPECT_EQ(targetHeard.back(), CN_DROP);
}

TEST_F(ChannelDrag, EscapeCancelsBeforeTheRelease) {
    json::Value r = client.call(R"({"cmd":"drag","window":"Source","record":"beta","to":"Target","escape":true})");
    ASSERT_TRUE(isOk(r)) << errorOf(r);
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    std::vector<USHORT> got = heard();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), CN_DRAGLEAVE);
    EXPECT_EQ(std::count(got.begin(), got.end(), CN_DROP), 0);
    std::lock_guard lock(mutex);
    EXPECT_EQ(dragsRun, 1);
    EXPECT_EQ(dragResult, 0u);
    json::Value bad = client.call(R"({"cmd":"drag","window":"Source","record":"beta","to":"Target","escape":1})");
    EXPECT_NE(errorOf(bad).find("\"escape\" must be true or false"), std::string::npos) << errorOf(bad);
}

// Pointer steps with the button held go on with the drag; in between the
// drag can be looked at.
TEST_F(ChannelDrag, PointerStepsStopInTheMiddle) {
    json::Value records = client.call(R"({"cmd":"records","window":"Source"})");
    const json::Value &alpha = records.find("records")->asArray()->at(0);
    int x = (int)(number(alpha, "x") + number(alpha, "cx") / 2), y = (int)(number(alpha, "y") + number(alpha, "cy") / 2);
    auto pointer = [&](const char *action, int px, int py) {
        std::string req = std::string(R"({"cmd":"pointer","action":")") + action + R"(","x":)" + std::to_string(px) +
                          R"(,"y":)" + std::to_string(py) + R"(,"button":2})";
        ASSERT_TRUE(isOk(client.call(req)));
        ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000,"in_drag":true})")));
    };
    pointer("move", x, y);
    pointer("down", x, y);
    pointer("move", x + 10, y);
    json::Value c = client.call(R"({"cmd":"cursor"})");
    EXPECT_TRUE(flag(c, "dragging"));
    EXPECT_EQ(text(c, "shape"), "nodrop") << "over its own container, which the test's owner does not admit";
    EXPECT_EQ(text(c, "over"), "Source");
    EXPECT_EQ(number(c, "x"), x + 10);
    EXPECT_EQ(number(c, "y"), y);

    int tx = 470, ty = 480 - 150;  // the target's container (a 640x480 screen)
    pointer("move", tx, ty);
    c = client.call(R"({"cmd":"cursor"})");
    EXPECT_EQ(text(c, "shape"), "drag");
    EXPECT_EQ(text(c, "over"), "Target");
    // The drag's structures are counted while they live.
    json::Value stats = client.call(R"({"cmd":"stats"})");
    EXPECT_EQ(number(stats, "draginfos"), 1);
    EXPECT_EQ(number(stats, "strhandles"), 1);
    json::Value busy = client.call(R"({"cmd":"idle","timeout_ms":50})");
    EXPECT_FALSE(isOk(busy)) << "not idle while the drag runs";
    EXPECT_EQ(heard(), (std::vector<USHORT>{CN_DRAGOVER}));

    pointer("up", tx, ty);
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    EXPECT_EQ(heard(), (std::vector<USHORT>{CN_DRAGOVER, CN_DROP}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(dragResult, WinWindowFromID(target, FID_CLIENT));
}

}  // namespace

namespace {

// The channel's drag-structure counters follow the structures as they are
// made and freed, from any thread, and are back to zero after.
TEST(ChannelStats, DragStructuresAreCountedWhileTheyLive) {
    Client client;
    auto count = [&](const char *field) {
        json::Value reply = client.call(R"({"cmd":"stats"})");
        EXPECT_TRUE(isOk(reply)) << errorOf(reply);
        return number(reply, field);
    };
    ASSERT_EQ(count("dragtransfers"), 0);
    PDRAGTRANSFER xfer = DrgAllocDragtransfer(3);
    PDRAGINFO info = DrgAllocDraginfo(2);
    HSTR a = DrgAddStrHandle("DRM_QUARVEL"), b = DrgAddStrHandle("");
    ASSERT_TRUE(xfer && info && a && b);
    EXPECT_EQ(count("dragtransfers"), 3);
    EXPECT_EQ(count("draginfos"), 1);
    EXPECT_EQ(count("strhandles"), 2);
    // An element goes with its last hold; the others stay counted.
    EXPECT_TRUE(DrgFreeDragtransfer(&xfer[1]));
    EXPECT_EQ(count("dragtransfers"), 2);
    EXPECT_TRUE(DrgDeleteStrHandle(a));
    EXPECT_EQ(count("strhandles"), 1);
    EXPECT_TRUE(DrgFreeDragtransfer(&xfer[0]));
    EXPECT_TRUE(DrgFreeDragtransfer(&xfer[2]));
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgDeleteStrHandle(b));
    for (const char *field : {"dragtransfers", "draginfos", "strhandles"}) EXPECT_EQ(count(field), 0) << field;
}

}  // namespace
