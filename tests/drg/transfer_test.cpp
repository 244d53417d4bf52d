// DRAGTRANSFER arrays and the transfer messages between threads: a
// renderer on its own thread accepts DM_RENDER, renders, posts
// DM_RENDERCOMPLETE back and releases its hold; the target releases its
// own; each element goes with its last hold, on every path the
// conversation takes (rendered, refused prepare, refused render).
#include <gtest/gtest.h>
#include <pm/drg.h>

#include <atomic>

#include "bounds.h"
#include "support.h"

using namespace pmtest;

namespace {

ULONG liveTransfers() { return statsNow().cDragTransfers; }

constexpr ULONG UM_RENDERNOW = WM_USER + 1;

class Transfers : public testing::Test {
protected:
    void SetUp() override {
        base = liveTransfers();
        recorder().clear();
    }
    void TearDown() override { EXPECT_EQ(liveTransfers(), base) << "a DRAGTRANSFER was left behind"; }

    // Runs the calling thread's loop until pred holds (bounded).
    template <typename Pred>
    void loopUntil(Pred pred) {
        auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
        QMSG qmsg;
        while (!pred()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing came";
            if (WinPeekMsg(pm.hab, &qmsg, 0, 0, 0, PM_REMOVE))
                WinDispatchMsg(pm.hab, &qmsg);
            else
                std::this_thread::yield();
        }
    }

    PmScope pm;
    ULONG base = 0;
};

TEST_F(Transfers, AllocatedZeroedAndCheckedByAddress) {
    PDRAGTRANSFER x = DrgAllocDragtransfer(3);
    ASSERT_TRUE(x);
    EXPECT_EQ(liveTransfers(), base + 3);
    EXPECT_EQ(x[2].hwndClient, 0u);
    EXPECT_EQ(x[2].pditem, nullptr);
    DRAGTRANSFER onStack{};
    for (PDRAGTRANSFER bad : {(PDRAGTRANSFER) nullptr, &onStack, (PDRAGTRANSFER)((char *)x + 4), x + 3}) {
        EXPECT_FALSE(DrgFreeDragtransfer(bad));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGTRANSFER);
        EXPECT_FALSE(DrgPostTransferMsg(HWND_DESKTOP, DM_RENDERCOMPLETE, bad, 0, 0, FALSE));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGTRANSFER);
    }
    EXPECT_FALSE(DrgAllocDragtransfer(0));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    // The allocator's hold only: one free each, in any order.
    for (int i : {1, 0, 2}) {
        EXPECT_TRUE(DrgFreeDragtransfer(x + i));
        EXPECT_FALSE(DrgFreeDragtransfer(x + i)) << "element " << i << " is gone";
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGTRANSFER);
    }
}

// The whole exchange for three items with a renderer thread: prepared,
// accepted, rendered (the renderer writes into the item), completed.
// Item 1's prepare is refused (abandoned: the target's one free ends it);
// item 2's render is refused (no renderer hold: the target's one free
// after the failed completion ends it).
TEST_F(Transfers, AConversationAcrossThreads) {
    DRAGITEM items[3]{};
    PDRAGTRANSFER x = DrgAllocDragtransfer(3);
    ASSERT_TRUE(x);
    HWND hwndTarget = 0;
    Behaviour target{"target", [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                         if (msg != DM_RENDERCOMPLETE) return std::nullopt;
                         auto *xfer = (PDRAGTRANSFER)mp1;
                         EXPECT_EQ(SHORT1FROMMP(mp2), xfer == x ? DMFL_RENDEROK : DMFL_RENDERFAIL);
                         EXPECT_TRUE(DrgFreeDragtransfer(xfer));
                         return MRESULT(nullptr);
                     }};
    hwndTarget = createRecorder(target);
    std::atomic<int> rendered{0};
    Behaviour source{"source", [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                         auto *xfer = (PDRAGTRANSFER)mp1;
                         switch (msg) {
                         case DM_RENDERPREPARE:
                             xfer->pditem->hwndItem = hwnd;  // seen by the target after the send
                             return MRFROMLONG(xfer != x + 1);
                         case DM_RENDER:
                             if (xfer == x + 2) return MRFROMLONG(FALSE);
                             WinPostMsg(hwnd, UM_RENDERNOW, xfer, nullptr);
                             return MRFROMLONG(TRUE);
                         case UM_RENDERNOW:
                             DrgPostTransferMsg(xfer->hwndClient, DM_RENDERCOMPLETE, xfer, DMFL_RENDEROK, 0, FALSE);
                             EXPECT_TRUE(DrgFreeDragtransfer(xfer));
                             ++rendered;
                             return MRESULT(nullptr);
                         default:
                             return std::nullopt;
                         }
                     }};
    HWND hwndSource = 0;
    LoopThread renderer([&](HAB) { hwndSource = createRecorder(source); });
    recorder().clear();
    for (int i = 0; i < 3; ++i) {
        items[i].hwndItem = 0;
        x[i].cb = sizeof(DRAGTRANSFER);
        x[i].hwndClient = hwndTarget;
        x[i].pditem = &items[i];
        if (!DrgSendTransferMsg(hwndSource, DM_RENDERPREPARE, x + i, nullptr)) {
            EXPECT_EQ(i, 1);
            EXPECT_TRUE(DrgFreeDragtransfer(x + i));
            continue;
        }
        EXPECT_EQ(items[i].hwndItem, hwndSource);
        if (!DrgSendTransferMsg(items[i].hwndItem, DM_RENDER, x + i, nullptr)) {
            EXPECT_EQ(i, 2);
            EXPECT_TRUE(DrgPostTransferMsg(hwndTarget, DM_RENDERCOMPLETE, x + i, DMFL_RENDERFAIL, 0, FALSE));
        }
    }
    loopUntil([&] { return liveTransfers() == base; });
    EXPECT_EQ(rendered.load(), 1);
    std::vector<Seen> seen = recorder().take();
    // DrgSendTransferMsg of DM_RENDERPREPARE and DM_RENDER for each of the
    // three transfers: the second's preparation is refused.
    const ULONG at = renderer.tid();
    const std::vector<Seen> prepareAndRender{{"source", DM_RENDERPREPARE, Sent, at, MPARAM(x + 0)},
                                             {"source", DM_RENDER, Sent, at, MPARAM(x + 0)},
                                             {"source", DM_RENDERPREPARE, Sent, at, MPARAM(x + 1)},
                                             {"source", DM_RENDERPREPARE, Sent, at, MPARAM(x + 2)},
                                             {"source", DM_RENDER, Sent, at, MPARAM(x + 2)}};
    // DrgPostTransferMsg of DM_RENDERCOMPLETE by the renderer for the first
    // transfer and by this thread for the third, whose DM_RENDER was
    // refused; the two may come in either order.
    const std::vector<Seen> completions{
        {"target", DM_RENDERCOMPLETE, Posted, PmThreadId(), MPARAM(x + 0), MPFROMLONG(DMFL_RENDEROK)},
        {"target", DM_RENDERCOMPLETE, Posted, PmThreadId(), MPARAM(x + 2), MPFROMLONG(DMFL_RENDERFAIL)}};
    // The renderer's own message and the completions interleave with the
    // target's sends; the order per window is fixed.
    std::vector<Seen> atSource, atTarget;
    for (const Seen &s : seen) {
        if (s.window == "source" && s.msg != UM_RENDERNOW) atSource.push_back(s);
        if (s.window == "target") atTarget.push_back(s);
    }
    EXPECT_SEQUENCE(atSource, prepareAndRender);
    if (atTarget.size() == 2 && atTarget[0] == completions[1]) std::swap(atTarget[0], atTarget[1]);
    EXPECT_SEQUENCE(atTarget, completions);
    WinPostMsg(hwndSource, WM_QUIT, nullptr, nullptr);
    renderer.join();
    WinDestroyWindow(hwndTarget);
}

TEST_F(Transfers, MessagesThatCarryATransferNeedALiveOne) {
    Behaviour b{"b", nullptr};
    HWND hwnd = createRecorder(b);
    recorder().clear();
    DRAGTRANSFER fake{};
    for (ULONG msg : {DM_RENDERPREPARE, DM_RENDER, DM_RENDERCOMPLETE}) {
        EXPECT_EQ(DrgSendTransferMsg(hwnd, msg, &fake, nullptr), nullptr);
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGTRANSFER);
    }
    // DM_ENDCONVERSATION carries the item's id, not a transfer.
    DrgSendTransferMsg(hwnd, DM_ENDCONVERSATION, MPFROMLONG(7), MPFROMSHORT(DMFL_TARGETSUCCESSFUL));
    // DrgSendTransferMsg(hwnd, DM_ENDCONVERSATION, 7, DMFL_TARGETSUCCESSFUL)
    // after the three refused ones.
    const std::vector<Seen> endConversationOnly{
        {"b", DM_ENDCONVERSATION, Sent, PmThreadId(), MPFROMLONG(7), MPFROMSHORT(DMFL_TARGETSUCCESSFUL)}};
    EXPECT_SEQUENCE(recorder().take(), endConversationOnly);
    PDRAGTRANSFER x = DrgAllocDragtransfer(1);
    EXPECT_EQ(DrgSendTransferMsg(0x10000099, DM_RENDER, x, nullptr), nullptr);
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
    EXPECT_TRUE(DrgFreeDragtransfer(x)) << "a failed DM_RENDER leaves no renderer hold";
    WinDestroyWindow(hwnd);
}

}  // namespace
