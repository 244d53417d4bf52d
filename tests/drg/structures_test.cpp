// DRAGINFO structures: items shared by every thread, and the holds on
// every path a drag can take (no drop, drop with the two cleanups in either
// order, frees refused while the drag runs).
#include <gtest/gtest.h>
#include <pm/drg.h>

#include "drg/draginfo.h"
#include "support.h"

using namespace pmtest;

namespace {

ULONG liveDragInfos() { return statsNow().cDragInfos; }

ULONG liveStrHandles() { return statsNow().cStrHandles; }

class DragInfo : public testing::Test {
protected:
    void SetUp() override { base = liveDragInfos(); }
    void TearDown() override { EXPECT_EQ(liveDragInfos(), base) << "a DRAGINFO was left behind"; }
    PmScope pm;
    ULONG base = 0;
};

TEST_F(DragInfo, AllocatedZeroedWithItsItemsAfterIt) {
    PDRAGINFO p = DrgAllocDraginfo(3);
    ASSERT_TRUE(p);
    EXPECT_EQ(liveDragInfos(), base + 1);
    EXPECT_EQ(p->cditem, 3);
    EXPECT_EQ(p->cbDragitem, sizeof(DRAGITEM));
    EXPECT_EQ(p->hwndSource, 0u);
    // The items follow the DRAGINFO in its own block, each where a DRAGITEM may lie.
    char *first = (char *)DrgQueryDragitemPtr(p, 0);
    EXPECT_GE(first, (char *)(p + 1));
    EXPECT_EQ(first + 3 * sizeof(DRAGITEM), (char *)p + p->cbDraginfo);
    for (ULONG i = 0; i < 3; ++i) {
        PDRAGITEM item = DrgQueryDragitemPtr(p, i);
        ASSERT_EQ((char *)item, first + i * sizeof(DRAGITEM));
        ASSERT_EQ((uintptr_t)item % alignof(DRAGITEM), 0u);
        EXPECT_EQ(item->hstrRMF, 0u);
        EXPECT_EQ(item->ulItemID, 0u);
    }
    EXPECT_TRUE(DrgFreeDraginfo(p));
}

TEST_F(DragInfo, BadArgumentsFailWithTheirError) {
    EXPECT_FALSE(DrgAllocDraginfo(0));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(DrgAllocDraginfo(0x10000));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);

    PDRAGINFO p = DrgAllocDraginfo(2);
    DRAGITEM item{};
    item.ulItemID = 7;
    EXPECT_FALSE(DrgSetDragitem(p, &item, sizeof item - 1, 0));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(DrgSetDragitem(p, &item, sizeof item, 2));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(DrgSetDragitem(p, nullptr, sizeof item, 0));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_FALSE(DrgQueryDragitemPtr(p, 2));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);

    // Addresses that are no DRAGINFO: null, inside one, and one freed.
    DRAGINFO onStack{};
    for (PDRAGINFO bad : {(PDRAGINFO) nullptr, &onStack, (PDRAGINFO)((char *)p + 1)}) {
        EXPECT_FALSE(DrgAccessDraginfo(bad));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
        EXPECT_FALSE(DrgQueryDragitemPtr(bad, 0));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
        EXPECT_FALSE(DrgSetDragitem(bad, &item, sizeof item, 0));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
        EXPECT_FALSE(DrgFreeDraginfo(bad));
        EXPECT_EQ(lastError(), PMERR_DRAG_NOT_HELD) << "the caller holds nothing there";
        EXPECT_FALSE(DrgDeleteDraginfoStrHandles(bad));
        EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
    }
    ASSERT_TRUE(DrgFreeDraginfo(p));
    EXPECT_FALSE(DrgAccessDraginfo(p));
    EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
    EXPECT_FALSE(DrgFreeDraginfo(p));
    EXPECT_EQ(lastError(), PMERR_DRAG_NOT_HELD);
}

// What one thread writes into an item through its pointer, another reads
// through the pointer it gets itself.
TEST_F(DragInfo, ItemsAreTheSameMemoryForEveryThread) {
    PDRAGINFO p = DrgAllocDraginfo(2);
    DRAGITEM item{};
    item.hwndItem = 0x1234;
    item.ulItemID = (uintptr_t)&item;
    item.fsControl = DC_PREPARE;
    ASSERT_TRUE(DrgSetDragitem(p, &item, sizeof item, 1));
    item.hwndItem = 0;  // a copy was taken
    PDRAGITEM mine = DrgQueryDragitemPtr(p, 1);
    EXPECT_EQ(mine->hwndItem, 0x1234u);
    PDRAGITEM theirs = nullptr;
    onOtherThread([&] {
        ASSERT_TRUE(DrgAccessDraginfo(p));
        theirs = DrgQueryDragitemPtr(p, 1);
        EXPECT_EQ(theirs->ulItemID, (uintptr_t)&item);
        theirs->hwndItem = 0x5678;
    });
    EXPECT_EQ(theirs, mine);
    EXPECT_EQ(mine->hwndItem, 0x5678u);
    EXPECT_TRUE(DrgFreeDraginfo(p));
}

// The paths of a drag, each a sequence of frees with the result each must
// have. "drag" marks the drag running: frees then fail with 0x1502.
TEST_F(DragInfo, HoldsOnEveryPath) {
    struct Path {
        const char *what;
        bool dropped;
        int freesDuringDrag;         // drag-over tests that free each time
        std::vector<int> afterDrag;  // 1: the free must succeed; 0: the structure is gone
    } paths[] = {
        {"no drag at all (DrgDrag failed): the source frees it", false, 0, {1, 0}},
        {"no drop: the source frees it once", false, 3, {1, 0}},
        {"drop: source then target", true, 2, {1, 1, 0}},
        {"drop: target then source", true, 2, {1, 1, 0}},
        {"drop over a window that never frees in its drag-over test", true, 0, {1, 1, 0}},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.what);
        PDRAGINFO p = DrgAllocDraginfo(1);
        ASSERT_TRUE(p);
        if (path.freesDuringDrag || path.dropped) {
            ASSERT_TRUE(pm::drg::beginDrag(p, 0x42));
            EXPECT_EQ(p->hwndSource, 0x42u);
            for (int i = 0; i < path.freesDuringDrag; ++i) {
                EXPECT_TRUE(DrgAccessDraginfo(p));
                EXPECT_FALSE(DrgFreeDraginfo(p));
                EXPECT_EQ(lastError(), PMERR_DRAG_NOT_HELD);
            }
            // A structure can be in one drag at a time.
            EXPECT_FALSE(pm::drg::beginDrag(p, 0x42));
            EXPECT_EQ(lastError(), PMERR_DRAG_ACTIVE);
            pm::drg::endDrag(p, path.dropped);
        }
        for (size_t i = 0; i < path.afterDrag.size(); ++i) {
            if (path.afterDrag[i]) {
                EXPECT_TRUE(DrgAccessDraginfo(p)) << "still readable before free " << i;
                EXPECT_EQ(DrgQueryDragitemPtr(p, 0)->hwndItem, 0u);
                EXPECT_TRUE(DrgFreeDraginfo(p)) << "free " << i;
            } else {
                EXPECT_FALSE(DrgAccessDraginfo(p)) << "gone after free " << i - 1;
                EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
                EXPECT_FALSE(DrgFreeDraginfo(p)) << "a side that holds nothing";
                EXPECT_EQ(lastError(), PMERR_DRAG_NOT_HELD);
            }
        }
    }
}

// The two cleanups of a drop run on two other threads, in either order.
TEST_F(DragInfo, TheTwoSidesReleaseOnTheirOwnThreads) {
    for (bool sourceFirst : {true, false}) {
        PDRAGINFO p = DrgAllocDraginfo(1);
        ASSERT_TRUE(pm::drg::beginDrag(p, 0x42));
        pm::drg::endDrag(p, true);
        auto release = [p] {
            ASSERT_TRUE(DrgAccessDraginfo(p));
            EXPECT_TRUE(DrgFreeDraginfo(p));
        };
        onOtherThread(release);
        EXPECT_TRUE(DrgAccessDraginfo(p)) << (sourceFirst ? "source" : "target") << " released first";
        onOtherThread(release);
        EXPECT_FALSE(DrgAccessDraginfo(p));
    }
}

// The items' string handles go once each, a handle two fields share
// included, and a handle deleted already does not keep the others.
TEST_F(DragInfo, DeletingTheItemsStringHandles) {
    ULONG handlesBefore = liveStrHandles();
    PDRAGINFO p = DrgAllocDraginfo(2);
    for (ULONG i = 0; i < 2; ++i) {
        DRAGITEM item{};
        item.hstrType = DrgAddStrHandle("Unknown");
        item.hstrRMF = DrgAddStrHandle("<DRM_QUARVEL,DRF_UNKNOWN>");
        item.hstrContainerName = DrgAddStrHandle("dbase_1");
        item.hstrSourceName = DrgAddStrHandle("Customers");
        item.hstrTargetName = item.hstrSourceName;
        ASSERT_TRUE(DrgSetDragitem(p, &item, sizeof item, i));
    }
    EXPECT_EQ(liveStrHandles(), handlesBefore + 8);
    EXPECT_TRUE(DrgDeleteDraginfoStrHandles(p));
    EXPECT_EQ(liveStrHandles(), handlesBefore);
    EXPECT_EQ(DrgQueryStrNameLen(DrgQueryDragitemPtr(p, 1)->hstrRMF), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);

    // Again: every handle is stale now; the call says so and changes nothing.
    EXPECT_FALSE(DrgDeleteDraginfoStrHandles(p));
    EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);

    // One stale handle among live ones: the live ones still go.
    DRAGITEM item{};
    item.hstrType = DrgAddStrHandle("Unknown");
    item.hstrRMF = DrgQueryDragitemPtr(p, 0)->hstrRMF;  // stale
    ASSERT_TRUE(DrgSetDragitem(p, &item, sizeof item, 0));
    EXPECT_FALSE(DrgDeleteDraginfoStrHandles(p));
    EXPECT_EQ(liveStrHandles(), handlesBefore);
    EXPECT_TRUE(DrgFreeDraginfo(p));
}

}  // namespace

namespace {

// The drag calls can be made to fail for tests of their callers, each
// with its natural error, leaving nothing behind.
TEST(DragFaults, ArmedCallsFailWithTheirError) {
    PmScope pm;
    PMSTATS before{};
    PmQueryStats(&before);
    ASSERT_TRUE(PmFaultArm("DrgAllocDraginfo", 1, 0));
    EXPECT_FALSE(DrgAllocDraginfo(1));
    EXPECT_EQ(lastError(), PMERR_RESOURCE_LIMIT);
    ASSERT_TRUE(PmFaultArm("DrgAddStrHandle", 1, 0));
    EXPECT_FALSE(DrgAddStrHandle("Unknown"));
    EXPECT_EQ(lastError(), PMERR_RESOURCE_LIMIT);
    ASSERT_TRUE(PmFaultArm("DrgAllocDragtransfer", 1, 0));
    EXPECT_FALSE(DrgAllocDragtransfer(2));
    EXPECT_EQ(lastError(), PMERR_RESOURCE_LIMIT);

    PDRAGINFO p = DrgAllocDraginfo(1);
    ASSERT_TRUE(PmFaultArm("DrgFreeDraginfo", 1, 0));
    EXPECT_FALSE(DrgFreeDraginfo(p));
    EXPECT_EQ(lastError(), PMERR_DRAG_NOT_HELD);
    ASSERT_TRUE(PmFaultArm("DrgAccessDraginfo", 1, 0x1234));
    EXPECT_FALSE(DrgAccessDraginfo(p));
    EXPECT_EQ(lastError(), 0x1234);
    EXPECT_EQ(PmFaultPending(), 0u);
    EXPECT_TRUE(DrgFreeDraginfo(p)) << "the failed free changed nothing";

    PMSTATS after{};
    PmQueryStats(&after);
    EXPECT_EQ(after.cDragInfos, before.cDragInfos);
    EXPECT_EQ(after.cStrHandles, before.cStrHandles);
    EXPECT_EQ(after.cDragTransfers, before.cDragTransfers);
}

}  // namespace
