// String handles: checked handles of immutable strings, shared by every
// thread. A handle's string never changes, so a query copies it outside
// the table's lock.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/error.h"
#include "core/fault.h"
#include "core/handle_table.h"
#include "core/stats.h"
#include "drg/strhandle.h"

namespace pm::drg {

namespace {

HandleTable<const std::string> &strings() {
    // Allocated once, on first use, and never destroyed, so threads still running during process
    // exit can go on using it.
    static auto *table = new HandleTable<const std::string>(HandleKind::String);  // outlives every thread
    return *table;
}

}  // namespace

std::shared_ptr<const std::string> stringOf(HSTR hstr) {
    // The returned reference keeps the string alive even if another thread deletes the handle
    // meanwhile.
    std::shared_ptr<const std::string> s = strings().find(hstr);
    if (!s) setError(PMERR_INVALID_HSTR);
    return s;
}

}  // namespace pm::drg

using namespace pm;

extern "C" HSTR DrgAddStrHandle(PCSZ psz) {
    PM_WIN_FAULT_POINT("DrgAddStrHandle", NULLHANDLE);
    if (!psz) return fail(PMERR_INVALID_PARAMETER, NULLHANDLE);
    HSTR h;
    try {
        h = drg::strings().insert(std::make_shared<const std::string>(psz));
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    }
    // A table that gives out no handle is reported like exhausted memory, and is not counted.
    if (!h) return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    stats::strHandles.fetch_add(1, std::memory_order_relaxed);
    return h;
}

extern "C" ULONG DrgQueryStrNameLen(HSTR hstr) {
    PM_WIN_FAULT_POINT("DrgQueryStrNameLen", 0UL);
    std::shared_ptr<const std::string> s = drg::stringOf(hstr);
    return s ? (ULONG)s->size() : 0;
}

// Whatever it fills ends with a terminator, also for a bad handle (then an
// empty string), so that a caller that missed the failure reads no
// further than its buffer.
extern "C" ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
    std::shared_ptr<const std::string> s = drg::stringOf(hstr);
    if (cbBuffer == 0) return 0;
    if (!pBuffer) return s ? fail(PMERR_INVALID_PARAMETER, 0UL) : 0;
    if (!s) {
        pBuffer[0] = '\0';
        return 0;
    }
    size_t n = std::min<size_t>(s->size(), cbBuffer - 1);
    std::memcpy(pBuffer, s->data(), n);
    pBuffer[n] = '\0';
    return (ULONG)n;
}

extern "C" BOOL DrgDeleteStrHandle(HSTR hstr) {
    PM_WIN_FAULT_POINT("DrgDeleteStrHandle", FALSE);
    // Removing decides who counts down: a second delete of the same handle fails here and leaves
    // the statistics alone.
    if (!drg::strings().remove(hstr)) return fail(PMERR_INVALID_HSTR, FALSE);
    stats::strHandles.fetch_sub(1, std::memory_order_relaxed);
    return TRUE;
}
