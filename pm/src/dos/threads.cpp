// _beginthread, _endthread: threads of the runtime library on POSIX threads;
// DosEnterCritSec, DosExitCritSec: the process-wide critical section.
//
// Threads are detached: nobody waits for them, they end when their start
// routine returns or calls _endthread. The stack is at least what the
// caller asks for, plus room for what the layer itself does on the thread
// (message boxes are drawn there with cairo, whose frames are deep).
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include "core/fault.h"
#include "pm/dos.h"
#include "win/idle.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PM_SANITIZED 1
#endif
#endif

// Sanitizers make every frame bigger, so the layer's margin grows with them.
#ifdef PM_SANITIZED
constexpr size_t layerStackMargin = size_t(4) << 20;
#else
constexpr size_t layerStackMargin = size_t(1) << 20;
#endif

// What the new thread needs to start; it owns the record from then on.
struct StartRecord {
    void (*start)(void *);
    void *arg;
};

std::atomic<unsigned> lastThreadId{0};

size_t stackSizeFor(unsigned requested) {
    const size_t page = (size_t)::sysconf(_SC_PAGESIZE);
    size_t size = std::max<size_t>(requested, PTHREAD_STACK_MIN) + layerStackMargin;
    return (size + page - 1) / page * page;
}

extern "C" void *threadMain(void *p) {
    void (*start)(void *);
    void *arg;
    {
        // Freed before start runs: _endthread does not come back here.
        std::unique_ptr<StartRecord> record(static_cast<StartRecord *>(p));
        start = record->start;
        arg = record->arg;
    }
    pm::idle::runtimeThreadBegins();
    start(arg);
    pm::idle::runtimeThreadEnds();
    return nullptr;
}

struct ThreadAttr {
    pthread_attr_t attr;
    bool ok;
    ThreadAttr() : ok(::pthread_attr_init(&attr) == 0) {}
    ~ThreadAttr() {
        if (ok) ::pthread_attr_destroy(&attr);
    }
    ThreadAttr(const ThreadAttr &) = delete;
    ThreadAttr &operator=(const ThreadAttr &) = delete;
};

}  // namespace

// Starts start(arglist) on a new thread with a stack of at least stacksize
// bytes; pstack is not used. Returns the thread's id, or -1.
extern "C" int _beginthread(void (*start)(void *), void * /*pstack*/, unsigned stacksize, void *arglist) {
    if (pm::fault::hit("_beginthread")) return -1;
    if (!start) return -1;

    ThreadAttr a;
    if (!a.ok || ::pthread_attr_setdetachstate(&a.attr, PTHREAD_CREATE_DETACHED) != 0 ||
        ::pthread_attr_setstacksize(&a.attr, stackSizeFor(stacksize)) != 0)
        return -1;

    std::unique_ptr<StartRecord> record(new (std::nothrow) StartRecord{start, arglist});
    if (!record) return -1;
    pthread_t thread;
    pm::idle::runtimeThreadStarting();
    if (::pthread_create(&thread, &a.attr, threadMain, record.get()) != 0) {
        pm::idle::runtimeThreadNotStarted();
        return -1;
    }
    record.release();  // the new thread has it now

    // Ids count from 1 and stay positive when the counter wraps.
    return (int)(lastThreadId.fetch_add(1, std::memory_order_relaxed) % INT_MAX) + 1;
}

// Ends the calling thread.
extern "C" void _endthread(void) {
    pm::idle::runtimeThreadEnds();
    ::pthread_exit(nullptr);
}

// The critical section is one mutex, taken when a thread enters for the
// first time and released when it leaves for the last time; each thread
// counts its own nesting. A thread that ends inside the critical section
// leaves it on the way out, so that the others are not locked out for good.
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
