// DosBeep: a tone, rung on the display's bell and counted.
#include "core/bell.h"
#include "core/fault.h"
#include "core/stats.h"
#include "pm/dos.h"

namespace {
constexpr ULONG lowestFrequency = 0x25;
constexpr ULONG highestFrequency = 0x7FFF;
}  // namespace

// Sounds frequency Hz for duration ms. Returns at once: the tone does not
// hold up the caller.
extern "C" APIRET DosBeep(ULONG frequency, ULONG duration) {
    PM_DOS_FAULT_POINT("DosBeep");
    if (frequency < lowestFrequency || frequency > highestFrequency) return ERROR_INVALID_FREQUENCY;
    pm::stats::beeps.fetch_add(1, std::memory_order_relaxed);
    pm::ringBell(frequency, duration);
    return NO_ERROR;
}
