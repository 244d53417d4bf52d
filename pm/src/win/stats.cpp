// The layer's counters and thread numbers, for tests and automation.
#include "core/stats.h"
#include "pm/testing.h"
#include "win/anchor.h"
#include "win/thread_state.h"
#include "win/window.h"

using namespace pm;

// The number is given out when the thread's state is first made, so this call can be what numbers
// the thread.
extern "C" ULONG PmThreadId(void) { return currentThread().tid; }

// Each counter is read by itself, so figures taken while other threads work need not belong to one
// moment. Null is ignored.
extern "C" void PmQueryStats(PPMSTATS pstats) {
    if (!pstats) return;
    pstats->cThreads = liveQueues().load(std::memory_order_relaxed);
    pstats->cWindows = (ULONG)windowTable().size();
    pstats->cBeeps = stats::beeps.load(std::memory_order_relaxed);
    pstats->cAlarms = stats::alarms.load(std::memory_order_relaxed);
    pstats->cStrHandles = stats::strHandles.load(std::memory_order_relaxed);
    pstats->cDragInfos = stats::dragInfos.load(std::memory_order_relaxed);
    pstats->cDragTransfers = stats::dragTransfers.load(std::memory_order_relaxed);
}
