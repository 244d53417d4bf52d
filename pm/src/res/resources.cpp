/*
 * Publishes one resource table through an atomic pointer and scans it by id; lookups return null
 * before registration or for a nonzero hmod.
 */
#include "res/resources.h"

#include <atomic>

namespace pm::res {

namespace {
std::atomic<const PMRESOURCES *> program{nullptr};
}

const PMICONRES *findIcon(ULONG hmod, ULONG id) {
    const PMRESOURCES *set = program.load(std::memory_order_acquire);
    if (hmod != 0 || !set) return nullptr;
    for (ULONG i = 0; i < set->cIcons; ++i)
        if (set->pIcons[i].id == id) return &set->pIcons[i];
    return nullptr;
}

const PMACCELRES *findAccelTable(ULONG hmod, ULONG id) {
    const PMRESOURCES *set = program.load(std::memory_order_acquire);
    if (hmod != 0 || !set) return nullptr;
    for (ULONG i = 0; i < set->cAccels; ++i)
        if (set->pAccels[i].id == id) return &set->pAccels[i];
    return nullptr;
}

}  // namespace pm::res

extern "C" BOOL PmRegisterResources(const PMRESOURCES *pres) {
    if (!pres) return FALSE;
    // Only the pointer is kept, so the table must outlive the lookups and their results; this
    // release pairs with their acquire loads.
    pm::res::program.store(pres, std::memory_order_release);
    return TRUE;
}
