// Fault injection: public entry points ask here whether this call is armed
// to fail. The check costs one relaxed atomic load while nothing is armed.
#pragma once

#include <atomic>
#include <optional>

#include "pm/base.h"

namespace pm::fault {

namespace detail {
extern std::atomic<int> armed;
std::optional<ULONG> hitSlow(const char *function);
}  // namespace detail

// Counts this call of function and returns the error to fail with if it is
// the armed one. function must be one of the names listed in fault.cpp.
inline std::optional<ULONG> hit(const char *function) {
    if (detail::armed.load(std::memory_order_relaxed) == 0) [[likely]]
        return std::nullopt;
    return detail::hitSlow(function);
}

}  // namespace pm::fault

// At the top of a window-services entry point: fail with the armed error,
// returning failValue.
#define PM_WIN_FAULT_POINT(name, failValue)                   \
    do {                                                      \
        if (auto pmFaultErr_ = ::pm::fault::hit(name)) {      \
            ::pm::setError((USHORT)*pmFaultErr_);             \
            return failValue;                                 \
        }                                                     \
    } while (0)

// At the top of a control-program entry point: return the armed error.
#define PM_DOS_FAULT_POINT(name)                              \
    do {                                                      \
        if (auto pmFaultErr_ = ::pm::fault::hit(name))        \
            return (APIRET)*pmFaultErr_;                      \
    } while (0)
