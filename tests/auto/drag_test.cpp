// The channel's drag through the real DrgDrag: a container frame whose
// owner starts a drag on CN_INITDRAG and one that admits it, driven by
// "drag" (with and without "escape") and by "pointer" steps that stop in
// the middle of the drag to look at it ("cursor", "idle", "screenshot").
#include <gtest/gtest.h>
#include <pm/ctl.h>
#include <pm/drg.h>

#include <algorithm>

#include "drag_frames.h"
#include "harness.h"

using namespace autotest;

namespace {

// A frame made on t's thread.
template <typename Make>
HWND onThread(WindowThread &t, Make make) {
    HWND frame = 0;
    t.run([&] { frame = make(); });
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
        source = onThread(t, [] { return dragframes::makeSource("Source", 0, 0, {"alpha", "beta"}); });
        target = onThread(t, [] { return dragframes::makeTarget("Target", 320, 0); });
        dragframes::reset();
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
    std::vector<USHORT> heard() { return dragframes::heardCodes(); }

    WindowThread t{{helperWindow()}};
    Client client;
    HWND source = 0, target = 0;
};

TEST_F(ChannelDrag, DragDropsOnTheTarget) {
    json::Value r = client.call(R"({"cmd":"drag","window":"Source","record":"alpha","to":"Target"})");
    ASSERT_TRUE(isOk(r)) << errorOf(r);
    // The reply comes once the drag has ended and the drop is delivered;
    // what the source's owner does after the drag, idle waits for.
    std::vector<USHORT> got = heard();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), CN_DROP);
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    EXPECT_EQ(dragframes::dragsEnded(), 1);
    EXPECT_EQ(dragframes::droppedOn(), WinWindowFromID(target, FID_CLIENT));
    got = heard();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), CN_DRAGOVER);
    EXPECT_EQ(got.back(), CN_DROP);
}

TEST_F(ChannelDrag, EscapeCancelsBeforeTheRelease) {
    json::Value r = client.call(R"({"cmd":"drag","window":"Source","record":"beta","to":"Target","escape":true})");
    ASSERT_TRUE(isOk(r)) << errorOf(r);
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    std::vector<USHORT> got = heard();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), CN_DRAGLEAVE);
    EXPECT_EQ(std::count(got.begin(), got.end(), CN_DROP), 0);
    EXPECT_EQ(dragframes::dragsEnded(), 1);
    EXPECT_EQ(dragframes::droppedOn(), 0u);
    json::Value bad = client.call(R"({"cmd":"drag","window":"Source","record":"beta","to":"Target","escape":1})");
    EXPECT_NE(errorOf(bad).find("\"escape\" must be true or false"), std::string::npos) << errorOf(bad);
}

// Pointer steps with the button held go on with the drag; in between the
// drag can be looked at.
TEST_F(ChannelDrag, PointerStepsStopInTheMiddle) {
    json::Value records = client.call(R"({"cmd":"records","window":"Source"})");
    const json::Value &alpha = records.find("records")->asArray()->at(0);
    int x = (int)(number(alpha, "x") + number(alpha, "cx") / 2),
        y = (int)(number(alpha, "y") + number(alpha, "cy") / 2);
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
    EXPECT_EQ(dragframes::droppedOn(), WinWindowFromID(target, FID_CLIENT));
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
