// DRAGINFO structures: allocation, items, access and holds.
//
// A DRAGINFO and its items are one block of memory (cbDraginfo bytes), the
// DRAGINFO first and the items after it, so that every thread reads and writes the same item
// through DrgQueryDragitemPtr. The table of live blocks, keyed by address,
// is what every call checks its argument against.
#include "drg/draginfo.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"
#include "core/fault.h"
#include "core/stats.h"

namespace pm::drg {

namespace {

struct Block {
    std::unique_ptr<std::byte[]> memory;
    int holds = 1;
    bool dragging = false;
    HWND dropTarget = 0;
};

// Guards the table and each block's holds and dragging. Programs that write through a pointer from
// DrgQueryDragitemPtr do so without it.
std::mutex mutex;
std::unordered_map<const DRAGINFO *, Block> &blocks() {
    static auto *table = new std::unordered_map<const DRAGINFO *, Block>;  // outlives every thread
    return *table;
}

// Mutex held. The block at pdinfo, or null with PMERR_INVALID_DRAGINFO.
Block *findLocked(const DRAGINFO *pdinfo) {
    auto it = pdinfo ? blocks().find(pdinfo) : blocks().end();
    if (it == blocks().end()) return fail(PMERR_INVALID_DRAGINFO, (Block *)nullptr);
    return &it->second;
}

// The items begin after the DRAGINFO, where a DRAGITEM may lie.
constexpr size_t kItemsAt = (sizeof(DRAGINFO) + alignof(DRAGITEM) - 1) / alignof(DRAGITEM) * alignof(DRAGITEM);

// Plain address arithmetic: pdinfo must already have been found in the table. kItemsAt rounds up,
// so a DRAGINFO of 44 bytes with items aligned to 8 would put them at (44 + 7) / 8 * 8 = 48.
PDRAGITEM itemsOf(PDRAGINFO pdinfo) { return (PDRAGITEM)((std::byte *)pdinfo + kItemsAt); }

// The block of the live DRAGINFO that pditem is one of the items of, or
// null (an address anywhere else, between two items included). mutex held.
const Block *holderLocked(const DRAGITEM *pditem) {
    auto at = (uintptr_t)pditem;
    for (const auto &[info, block] : blocks()) {
        auto first = (uintptr_t)info + kItemsAt;
        if (at >= first && (at - first) % sizeof(DRAGITEM) == 0 && (at - first) / sizeof(DRAGITEM) < info->cditem)
            return &block;
    }
    return nullptr;
}

}  // namespace

bool beginDrag(PDRAGINFO pdinfo, HWND hwndSource) {
    std::lock_guard lock(mutex);
    Block *b = findLocked(pdinfo);
    if (!b) return false;
    if (b->dragging) return fail(PMERR_DRAG_ACTIVE, false);
    b->dragging = true;
    pdinfo->hwndSource = hwndSource;
    return true;
}

// Clearing the flag and adding the target's hold happen under one lock. Otherwise the source could
// free its hold in between and destroy the block before the target sees it.
void endDrag(PDRAGINFO pdinfo, bool dropped) {
    std::lock_guard lock(mutex);
    auto it = blocks().find(pdinfo);
    if (it == blocks().end()) return;
    it->second.dragging = false;
    if (dropped) ++it->second.holds;
}

bool itemsForTrace(const DRAGINFO *pdinfo, size_t max, std::vector<ItemNames> &items, size_t &count) {
    std::lock_guard lock(mutex);
    if (!pdinfo || !blocks().contains(pdinfo)) return false;
    count = pdinfo->cditem;
    const DRAGITEM *all = itemsOf(const_cast<PDRAGINFO>(pdinfo));
    for (size_t i = 0; i < count && i < max; ++i)
        items.push_back(
            {all[i].hstrContainerName, all[i].hstrSourceName, all[i].ulItemID, all[i].hstrType, all[i].fsSupportedOps});
    return true;
}

void noteDropTarget(PDRAGINFO pdinfo, HWND frame) {
    std::lock_guard lock(mutex);
    auto it = blocks().find(pdinfo);
    if (it != blocks().end()) it->second.dropTarget = frame;
}

HWND dropTargetOf(const DRAGITEM *pditem) {
    std::lock_guard lock(mutex);
    const Block *block = holderLocked(pditem);
    return block ? block->dropTarget : 0;
}

bool itemForTrace(const DRAGITEM *pditem, ItemNames &item) {
    std::lock_guard lock(mutex);
    if (!holderLocked(pditem)) return false;
    item = {pditem->hstrContainerName, pditem->hstrSourceName, pditem->ulItemID, pditem->hstrType,
            pditem->fsSupportedOps};
    return true;
}

}  // namespace pm::drg

using namespace pm;
using namespace pm::drg;

extern "C" PDRAGINFO DrgAllocDraginfo(ULONG cditem) {
    PM_WIN_FAULT_POINT("DrgAllocDraginfo", nullptr);
    // cditem is stored as a USHORT, so a larger count would be cut off.
    if (cditem == 0 || cditem > 0xFFFF) return fail(PMERR_INVALID_PARAMETER, PDRAGINFO(nullptr));
    size_t size = kItemsAt + cditem * sizeof(DRAGITEM);
    Block block;
    // The trailing () zeroes the block, so items not yet set hold null handles, which
    // DrgDeleteDraginfoStrHandles skips.
    block.memory.reset(new (std::nothrow) std::byte[size]());
    if (!block.memory) return fail(PMERR_RESOURCE_LIMIT, PDRAGINFO(nullptr));
    auto *info = (PDRAGINFO)block.memory.get();
    info->cbDraginfo = (ULONG)size;
    info->cbDragitem = sizeof(DRAGITEM);
    info->usOperation = DO_DEFAULT;
    info->cditem = (USHORT)cditem;
    try {
        std::lock_guard lock(mutex);
        // Moving the block leaves its memory in place, so info stays valid as both key and result.
        // If the table cannot grow, the memory is freed on return.
        blocks().emplace(info, std::move(block));
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, PDRAGINFO(nullptr));
    }
    stats::dragInfos.fetch_add(1, std::memory_order_relaxed);
    return info;
}

extern "C" BOOL DrgSetDragitem(PDRAGINFO pdinfo, PDRAGITEM pditem, ULONG cbBuffer, ULONG iItem) {
    std::lock_guard lock(mutex);
    if (!findLocked(pdinfo)) return FALSE;
    if (!pditem || cbBuffer != sizeof(DRAGITEM) || iItem >= pdinfo->cditem) return fail(PMERR_INVALID_PARAMETER, FALSE);
    itemsOf(pdinfo)[iItem] = *pditem;
    return TRUE;
}

// Checks only that the block is live. It takes no hold, since endDrag has already counted the
// target's.
extern "C" BOOL DrgAccessDraginfo(PDRAGINFO pdinfo) {
    PM_WIN_FAULT_POINT("DrgAccessDraginfo", FALSE);
    std::lock_guard lock(mutex);
    return findLocked(pdinfo) ? TRUE : FALSE;
}

extern "C" PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i) {
    PM_WIN_FAULT_POINT("DrgQueryDragitemPtr", nullptr);
    std::lock_guard lock(mutex);
    if (!findLocked(pdinfo)) return nullptr;
    if (i >= pdinfo->cditem) return fail(PMERR_INVALID_PARAMETER, PDRAGITEM(nullptr));
    // Points into the block itself, so it is good only until the last hold is freed.
    return itemsOf(pdinfo) + i;
}

extern "C" BOOL DrgFreeDraginfo(PDRAGINFO pdinfo) {
    PM_WIN_FAULT_POINT("DrgFreeDraginfo", FALSE);
    std::unique_ptr<std::byte[]> freed;  // let go of outside the lock
    {
        std::lock_guard lock(mutex);
        // Where no DRAGINFO lives (any more), the caller holds nothing.
        auto it = pdinfo ? blocks().find(pdinfo) : blocks().end();
        if (it == blocks().end()) return fail(PMERR_DRAG_NOT_HELD, FALSE);
        Block *b = &it->second;
        if (b->dragging) return fail(PMERR_DRAG_NOT_HELD, FALSE);
        // After a drop holds is 2: the first free leaves 1 and returns here, the second reaches 0
        // and goes on to release the memory.
        if (--b->holds > 0) return TRUE;
        freed = std::move(b->memory);
        blocks().erase(pdinfo);
    }
    stats::dragInfos.fetch_sub(1, std::memory_order_relaxed);
    return TRUE;
}

extern "C" BOOL DrgDeleteDraginfoStrHandles(PDRAGINFO pdinfo) {
    PM_WIN_FAULT_POINT("DrgDeleteDraginfoStrHandles", FALSE);
    std::unordered_set<HSTR> handles;
    try {
        std::lock_guard lock(mutex);
        if (!findLocked(pdinfo)) return FALSE;
        for (ULONG i = 0; i < pdinfo->cditem; ++i) {
            const DRAGITEM &item = itemsOf(pdinfo)[i];
            for (HSTR h :
                 {item.hstrType, item.hstrRMF, item.hstrContainerName, item.hstrSourceName, item.hstrTargetName})
                if (h) handles.insert(h);
        }
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, FALSE);
    }
    // A handle that is gone already does not stop the others.
    bool all = true;
    for (HSTR h : handles) {
        fault::LayerCall layer;
        if (!DrgDeleteStrHandle(h)) all = false;
    }
    return all ? TRUE : fail(PMERR_INVALID_HSTR, FALSE);
}
