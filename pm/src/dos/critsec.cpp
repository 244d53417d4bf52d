// DosEnterCritSec, DosExitCritSec: the process-wide critical section.
//
// One mutex, taken when a thread enters for the first time and released
// when it leaves for the last time; each thread counts its own nesting. A
// thread that ends inside the critical section leaves it on the way out,
// so that the others are not locked out for good.
#include <mutex>

#include "core/fault.h"
#include "pm/dos.h"

namespace {

std::mutex critSec;

struct Nesting {
    unsigned depth = 0;
    ~Nesting() {
        if (depth) critSec.unlock();
    }
};

thread_local Nesting nesting;

}  // namespace

// Enters the critical section, waiting while another thread is inside.
extern "C" APIRET DosEnterCritSec(void) {
    PM_DOS_FAULT_POINT("DosEnterCritSec");
    if (nesting.depth == 0) critSec.lock();
    ++nesting.depth;
    return NO_ERROR;
}

// Leaves the critical section once.
extern "C" APIRET DosExitCritSec(void) {
    PM_DOS_FAULT_POINT("DosExitCritSec");
    if (nesting.depth == 0) return ERROR_CRITSEC_UNDERFLOW;
    if (--nesting.depth == 0) critSec.unlock();
    return NO_ERROR;
}
