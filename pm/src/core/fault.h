// Fault injection: public entry points ask here whether this call is armed
// to fail. The check costs one relaxed atomic load while nothing is armed.
#pragma once

#include <atomic>
#include <optional>

#include "pm/base.h"
#include "pm/testing.h"

namespace pm::fault {

namespace detail {
extern std::atomic<int> armed;
inline thread_local int layerDepth = 0;
std::optional<ULONG> hitSlow(const char *function);
}  // namespace detail

// Counts this call of function and returns the error to fail with if it is
// the armed one. function must be one of the names listed in fault.cpp.
// Calls the layer makes for itself (inside a LayerCall) are not counted.
inline std::optional<ULONG> hit(const char *function) {
    if (detail::armed.load(std::memory_order_relaxed) == 0) [[likely]]
        return std::nullopt;
    if (detail::layerDepth > 0) return std::nullopt;
    return detail::hitSlow(function);
}

// The same for a message a control is asked to handle, armed by its name
// (CM_ALLOCRECORD...; see PmMessageName): counted whoever sends it.
inline std::optional<ULONG> hitMessage(ULONG msg) {
    if (detail::armed.load(std::memory_order_relaxed) == 0) [[likely]]
        return std::nullopt;
    PCSZ name = PmMessageName(msg);
    if (!name) return std::nullopt;
    return detail::hitSlow(name);
}

// A thread's first WinInitialize of the program's own (not the layer's)
// numbers it for faults armed on one thread (PM_FAULTS=name:nth@thread).
void programThreadStarts();

// Marks the layer's own work on this thread: the standard controls'
// procedures and public functions built on other public functions. Faults
// armed for the program's calls leave these alone.
struct LayerCall {
    LayerCall() { ++detail::layerDepth; }
    ~LayerCall() { --detail::layerDepth; }
    LayerCall(const LayerCall &) = delete;
    LayerCall &operator=(const LayerCall &) = delete;
};

// Around a call out of the layer into a window procedure: whatever that
// procedure calls counts as the program's, until it calls back into a
// standard control's procedure.
struct ProgramCall {
    ProgramCall() : saved_(detail::layerDepth) { detail::layerDepth = 0; }
    ~ProgramCall() { detail::layerDepth = saved_; }
    ProgramCall(const ProgramCall &) = delete;
    ProgramCall &operator=(const ProgramCall &) = delete;

private:
    int saved_;
};

}  // namespace pm::fault

// At the top of a window-services entry point: fail with the armed error,
// returning failValue.
#define PM_WIN_FAULT_POINT(name, failValue)              \
    do {                                                 \
        if (auto pmFaultErr_ = ::pm::fault::hit(name)) { \
            ::pm::setError((USHORT)*pmFaultErr_);        \
            return failValue;                            \
        }                                                \
    } while (0)

// At the top of a control-program entry point: return the armed error.
#define PM_DOS_FAULT_POINT(name)                                                    \
    do {                                                                            \
        if (auto pmFaultErr_ = ::pm::fault::hit(name)) return (APIRET)*pmFaultErr_; \
    } while (0)
