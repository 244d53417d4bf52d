// The message trace: every sent and posted message, to the PM_TRACE file
// and to a hook that tests install. Costs one relaxed load while off.
#pragma once

#include <atomic>

#include "pm/base.h"

namespace pm::trace {

namespace detail {
extern std::atomic<bool> on;
void write(const char *kind, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT result);
}  // namespace detail

inline bool enabled() { return detail::on.load(std::memory_order_relaxed); }

inline void record(const char *kind, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1, MPARAM mp2,
                   MRESULT result) {
    if (enabled()) [[unlikely]]
        detail::write(kind, hwnd, cls, msg, mp1, mp2, result);
}

}  // namespace pm::trace
