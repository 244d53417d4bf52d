// Fault injection: the armed faults, the names that can be armed, and the
// PM_FAULTS variable.
#include "core/fault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pm/dos.h"
#include "pm/drg.h"
#include "pm/testing.h"
#include "pm/win.h"

namespace pm::fault {

namespace detail {
// Holds the size of the list returned by armedFaults(). arm(), hitSlow() and PmFaultReset() change
// it while they hold the mutex, while hit() and hitMessage() read it without the lock to skip
// hitSlow() when it is zero. Relaxed order is enough because hitSlow() looks at the list again
// under the mutex. Constant initialization gives it its zero before the initializer of
// environmentRead runs, so the faults counted there are kept.
constinit std::atomic<int> armed{0};
}

namespace {

struct FaultPoint {
    const char *name;
    // Used when a fault is armed with error 0. A 0 here, as for malloc, still makes the call fail,
    // because hitSlow() reports a hit by an engaged optional and not by the number inside.
    ULONG naturalError;
};

// Every name that can be armed. An entry point checks its own name with
// PM_WIN_FAULT_POINT or PM_DOS_FAULT_POINT; a control checks the name of the
// message it fails.
constexpr FaultPoint faultPoints[] = {
    {"WinInitialize", PMERR_RESOURCE_LIMIT},
    {"WinTerminate", PMERR_INVALID_HAB},
    {"WinCreateMsgQueue", PMERR_RESOURCE_LIMIT},
    {"WinDestroyMsgQueue", PMERR_INVALID_HMQ},
    {"WinQueryAnchorBlock", PMERR_INVALID_HWND},
    {"WinRegisterClass", PMERR_RESOURCE_LIMIT},
    {"WinCreateWindow", PMERR_RESOURCE_LIMIT},
    {"WinDestroyWindow", PMERR_INVALID_HWND},
    {"WinSubclassWindow", PMERR_INVALID_HWND},
    {"WinWindowFromID", PMERR_WINDOW_NOT_FOUND},
    {"WinSetWindowText", PMERR_INVALID_HWND},
    {"WinSetWindowPtr", PMERR_INVALID_HWND},
    {"WinQueryWindowPtr", PMERR_INVALID_HWND},
    {"WinSetWindowULong", PMERR_INVALID_HWND},
    {"WinQueryWindowULong", PMERR_INVALID_HWND},
    {"WinPostMsg", PMERR_RESOURCE_LIMIT},
    {"WinSendMsg", PMERR_INVALID_HWND},
    {"WinSendDlgItemMsg", PMERR_INVALID_HWND},
    {"WinDispatchMsg", PMERR_INVALID_HWND},
    {"WinSetWindowPos", PMERR_INVALID_HWND},
    {"WinSetFocus", PMERR_INVALID_HWND},
    {"WinSetActiveWindow", PMERR_INVALID_HWND},
    {"WinQuerySysValue", PMERR_INVALID_PARAMETER},
    {"WinInvalidateRect", PMERR_INVALID_HWND},
    {"WinLoadPointer", PMERR_RESOURCE_NOT_FOUND},
    {"WinDestroyPointer", PMERR_INVALID_HPTR},
    {"WinAlarm", PMERR_INVALID_PARAMETER},
    {"WinStartTimer", PMERR_RESOURCE_LIMIT},
    {"WinStopTimer", PMERR_INVALID_PARAMETER},
    {"WinMessageBox", PMERR_RESOURCE_LIMIT},
    {"DrgAllocDraginfo", PMERR_RESOURCE_LIMIT},
    {"DrgAccessDraginfo", PMERR_INVALID_DRAGINFO},
    {"DrgQueryDragitemPtr", PMERR_INVALID_DRAGINFO},
    {"DrgFreeDraginfo", PMERR_DRAG_NOT_HELD},
    {"DrgDeleteDraginfoStrHandles", PMERR_INVALID_HSTR},
    {"DrgAddStrHandle", PMERR_RESOURCE_LIMIT},
    {"DrgQueryStrNameLen", PMERR_INVALID_HSTR},
    {"DrgDeleteStrHandle", PMERR_INVALID_HSTR},
    {"DrgAllocDragtransfer", PMERR_RESOURCE_LIMIT},
    {"DrgFreeDragtransfer", PMERR_INVALID_DRAGTRANSFER},
    {"DrgSendTransferMsg", PMERR_INVALID_HWND},
    {"DrgPostTransferMsg", PMERR_RESOURCE_LIMIT},
    {"DrgDrag", PMERR_RESOURCE_LIMIT},
    {"DosQueryCurrentDisk", ERROR_INVALID_DRIVE},
    {"DosQueryCurrentDir", ERROR_PATH_NOT_FOUND},
    {"DosFindFirst", ERROR_ACCESS_DENIED},
    {"DosFindNext", ERROR_ACCESS_DENIED},
    {"DosFindClose", ERROR_INVALID_HANDLE},
    {"DosDelete", ERROR_ACCESS_DENIED},
    {"DosQueryPathInfo", ERROR_ACCESS_DENIED},
    {"DosEnterCritSec", ERROR_ACCESS_DENIED},
    {"DosExitCritSec", ERROR_CRITSEC_UNDERFLOW},
    {"DosBeep", ERROR_INVALID_FREQUENCY},
    {"_beginthread", ERROR_NOT_ENOUGH_MEMORY},
    {"malloc", 0},
    {"fread", EIO},
    {"fwrite", ENOSPC},
    {"CM_ALLOCRECORD", PMERR_RESOURCE_LIMIT},
    {"CM_INSERTRECORD", PMERR_RESOURCE_LIMIT},
    {"CM_INVALIDATERECORD", PMERR_RESOURCE_LIMIT},
    {"CM_REMOVERECORD", PMERR_INVALID_PARAMETER},
    {"CM_SETCNRINFO", PMERR_INVALID_PARAMETER},
    {"CM_QUERYRECORDEMPHASIS", PMERR_INVALID_PARAMETER},
    {"CM_SETRECORDEMPHASIS", PMERR_INVALID_PARAMETER},
};

// Compares the whole name, case included. The result points into the static table, so its name
// stays valid after the caller's string is gone.
const FaultPoint *findPoint(const char *name) {
    for (const auto &p : faultPoints)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

struct ArmedFault {
    const char *name;  // points into faultPoints
    // Matching calls left, counting the one that fails: 1 means the next one. It must not start at
    // 0, since the decrement before the test would wrap around.
    ULONG countdown;
    ULONG error;
    ULONG thread;  // counts only the calls of this program thread; 0: of every thread
};

// The program's threads, numbered in the order of their first WinInitialize
// (1 the first): a thread's calls come in the same order from run to run,
// although the threads' calls interleave differently each time.
std::atomic<ULONG> programThreads{0};
// Stays 0 until programThreadStarts() numbers the thread, and until then faults armed for one
// thread pass it by.
thread_local ULONG programThread = 0;

// Guards the list and keeps its size in step with detail::armed, so both are changed under one
// lock.
std::mutex mutex;
std::vector<ArmedFault> &armedFaults() {
    // Built on first use, which may already be during static initialization, when PM_FAULTS is
    // read.
    static auto *list = new std::vector<ArmedFault>;  // outlives every thread
    return *list;
}

// Arming a name again adds a second entry that counts by itself: nth 1 and nth 2 together make the
// next two matching calls fail. Stores the table's name rather than the caller's, whose string may
// be a temporary.
bool arm(const char *name, ULONG nth, ULONG error, ULONG thread) {
    const FaultPoint *p = findPoint(name);
    if (!p || nth == 0) return false;
    std::lock_guard lock(mutex);
    armedFaults().push_back({p->name, nth, error ? error : p->naturalError, thread});
    detail::armed.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// PM_FAULTS=name[:nth[:error]][@thread],...
void armFromEnvironment() {
    const char *list = std::getenv("PM_FAULTS");
    if (!list) return;
    std::string all(list);
    size_t pos = 0;
    // The last item sets pos to size + 1, which ends the loop. For "malloc:2,fread" (14
    // characters) pos goes 0, 9, 15. A trailing separator leaves an empty item, skipped below.
    while (pos <= all.size()) {
        size_t end = all.find_first_of(",;", pos);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        // Cutting off "@thread" first keeps it out of the name when no count follows, as in
        // "fread@2".
        std::string spec = item.substr(0, item.find('@'));
        ULONG nth = 1, error = 0, thread = 0;
        bool valid = true;
        if (size_t at = item.find('@'); at != std::string::npos) {
            char *end = nullptr;
            thread = (ULONG)std::strtoul(item.c_str() + at + 1, &end, 10);
            // "@", "@0" and "@2x" are refused here; passing a 0 on would arm the fault for every
            // thread.
            valid = thread != 0 && *end == '\0';
        }
        std::string name = spec.substr(0, spec.find(':'));
        if (size_t c1 = spec.find(':'); c1 != std::string::npos) {
            // Base 0 also takes hexadecimal: "DosDelete:3:0x20@2" makes the third DosDelete of
            // thread 2 fail with error 32. A count that is no number reads as 0, which arm()
            // refuses, while such an error reads as 0 and selects the natural one.
            nth = (ULONG)std::strtoul(spec.c_str() + c1 + 1, nullptr, 0);
            if (size_t c2 = spec.find(':', c1 + 1); c2 != std::string::npos)
                error = (ULONG)std::strtoul(spec.c_str() + c2 + 1, nullptr, 0);
        }
        if (!valid || !arm(name.c_str(), nth, error, thread))
            std::fprintf(stderr, "PM_FAULTS: cannot arm '%s'\n", item.c_str());
    }
}

// The initializer is what runs armFromEnvironment() during static initialization; the value itself
// carries nothing.
const bool environmentRead = (armFromEnvironment(), true);

}  // namespace

namespace detail {
// Lets every entry that matches this call count it, even after one has fired, so that the
// countdowns of the others stay right.
std::optional<ULONG> hitSlow(const char *function) {
    std::lock_guard lock(mutex);
    auto &list = armedFaults();
    std::optional<ULONG> result;
    for (auto it = list.begin(); it != list.end();) {
        // The countdown comes last in the condition, so calls of another name or thread do not use
        // it up.
        if (std::strcmp(it->name, function) == 0 && (it->thread == 0 || it->thread == programThread) &&
            --it->countdown == 0) {
            // When several entries fire on the same call, the one armed first gives the error, and
            // the others are used up with it.
            if (!result) result = it->error;
            it = list.erase(it);
            armed.fetch_sub(1, std::memory_order_relaxed);
        } else {
            ++it;
        }
    }
    return result;
}
}  // namespace detail

void programThreadStarts() {
    // The layer's own calls take no number, and a later WinInitialize on the same thread keeps the
    // first one.
    if (detail::layerDepth == 0 && programThread == 0) programThread = programThreads.fetch_add(1) + 1;
}

}  // namespace pm::fault

extern "C" BOOL PmFaultArm(PCSZ function, ULONG nth, ULONG error) {
    // The null test comes first because arm() compares the name as a string. Thread 0 counts the
    // calls of all threads together.
    return function && pm::fault::arm(function, nth, error, 0) ? TRUE : FALSE;
}

extern "C" void PmFaultReset(void) {
    std::lock_guard lock(pm::fault::mutex);
    // Subtracts the size while the list still has it. Thread numbers are left alone, so they carry
    // on after a reset.
    pm::fault::detail::armed.fetch_sub((int)pm::fault::armedFaults().size(), std::memory_order_relaxed);
    pm::fault::armedFaults().clear();
}

extern "C" ULONG PmFaultPending(void) {
    std::lock_guard lock(pm::fault::mutex);
    // Counts faults that have not fired yet, not the calls left until they do.
    return (ULONG)pm::fault::armedFaults().size();
}
