/*
 * Sends each traced message to the installed hook and to the PM_TRACE file, whichever exist. The
 * mutex guards both targets, and the flag on tells callers without locking whether there is one.
 * Code that changes file or hook must call update() afterwards.
 */
#include "core/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/clock.h"
#include "pm/testing.h"

namespace pm::trace {

namespace detail {
// Constant initialization makes the flag readable from other units' static initializers, before
// this unit's have run.
constinit std::atomic<bool> on{false};
}

namespace {

// Held while the hook runs and not recursive, so a hook must not call PmSetTraceHook or cause a
// traced message on its own thread.
std::mutex mutex;
FILE *file = nullptr;
PFNPMTRACE hook = nullptr;
void *hookData = nullptr;

void update() { detail::on.store(file || hook, std::memory_order_relaxed); }

// PM_TRACE names a file that receives one line per message.
bool openFromEnvironment() {
    layerStart();
    const char *path = std::getenv("PM_TRACE");
    if (!path || !*path) return false;
    file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "PM_TRACE: cannot write '%s'\n", path);
        return false;
    }
    std::setvbuf(file, nullptr, _IOLBF, 0);
    update();
    return true;
}

const bool environmentRead = openFromEnvironment();

}  // namespace

void detail::write(const char *kind, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1, MPARAM mp2,
                   MRESULT result) {
    // Stamped before the lock is taken, so lines of racing threads can appear out of time order.
    PMTRACEREC rec{secondsSinceStart(), PmThreadId(), kind, hwnd, cls ? cls : "", msg, mp1, mp2, result};
    std::lock_guard lock(mutex);
    if (hook) hook(&rec, hookData);
    if (file) {
        PCSZ name = PmMessageName(msg);
        char number[16];
        if (!name) {
            std::snprintf(number, sizeof number, "0x%04X", (unsigned)msg);
            name = number;
        }
        std::fprintf(file, "%.6f tid=%u %s hwnd=%08X class=%s msg=%s mp1=%p mp2=%p result=%p\n", rec.seconds,
                     (unsigned)rec.tid, kind, (unsigned)hwnd, rec.pszClass, name, mp1, mp2, result);
    }
}

}  // namespace pm::trace

extern "C" void PmSetTraceHook(PFNPMTRACE pfn, void *pv) {
    std::lock_guard lock(pm::trace::mutex);
    pm::trace::hook = pfn;
    pm::trace::hookData = pv;
    pm::trace::update();
}
