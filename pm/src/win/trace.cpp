/*
 * Turns messages and layer events into trace records and hands each one to a test hook and to a
 * line-oriented file, when these are set. The sender's side is captured first by here(); write()
 * adds the result and the time of the answer, and emit() delivers the record. The file, the hook
 * and its data are shared by all threads: delivery and hook changes hold one mutex, and a separate
 * atomic flag lets callers skip the work while neither output is set.
 */
#include "win/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "core/clock.h"
#include "pm/testing.h"
#include "win/thread_state.h"

namespace pm::trace {

namespace detail {
// Constant-initialized, so static initializers in other files can already call enabled() before
// this file's own have run.
constinit std::atomic<bool> on{false};
}

namespace {

// Recursive: a post holds it across the post and its record (postRecorded).
std::recursive_mutex mutex;
FILE *file = nullptr;
PFNPMTRACE hook = nullptr;
void *hookData = nullptr;

// To be called after each change of file or hook. Relaxed order is enough because emit() looks at
// both pointers again under the mutex.
void update() { detail::on.store(file || hook, std::memory_order_relaxed); }

// Opens path for writing, like fopen with mode "w", without waiting: a FIFO
// there with nobody reading it would hold the program before it starts.
// One that is being read, a terminal or /dev/stderr is written to as the
// file, so a trace can be followed as it is written.
FILE *openForWriting(const char *path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int flags = ::fcntl(fd, F_GETFL);
    FILE *f = nullptr;
    // Non-blocking mode was wanted only for the open. Left on, a slow reader of a FIFO would make
    // writes fail with EAGAIN and lose lines.
    if (flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) f = ::fdopen(fd, "w");
    if (!f) {
        // close() may overwrite errno, which the caller prints as the reason.
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

std::atomic<ParamsDescriber> paramsDescriber{nullptr};
std::atomic<ResultDescriber> resultDescriber{nullptr};

// PM_TRACE names a file that receives one line per message.
bool openFromEnvironment() {
    layerStart();
    const char *path = std::getenv("PM_TRACE");
    if (!path || !*path) return false;
    file = openForWriting(path);
    if (!file) {
        std::fprintf(stderr, "PM_TRACE: cannot write '%s': %s\n", path, std::strerror(errno));
        return false;
    }
    // Line buffering passes each record on at its newline, so little is lost if the process ends
    // without flushing stdio.
    std::setvbuf(file, nullptr, _IOLBF, 0);
    update();
    return true;
}

// Defined for its initializer, which opens the file during static initialization.
const bool environmentRead = openFromEnvironment();

std::string messageName(ULONG msg) {
    if (PCSZ name = PmMessageName(msg)) return name;
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", (unsigned)msg);
    return number;
}

// Mutex held. One line; the fields are described in docs/trace-format.md.
void writeLine(const PMTRACEREC &rec, const std::string &msgName) {
    std::fprintf(file,
                 "%.9f tid=%u %s hwnd=%08X class=%s msg=%s mp1=0x%" PRIxPTR " mp2=0x%" PRIxPTR " result=0x%" PRIxPTR
                 " from=%08X fromtid=%u returned=%.9f totid=%u%s\n",
                 rec.seconds, (unsigned)rec.tid, rec.kind, (unsigned)rec.hwnd, quoted(rec.pszClass).c_str(),
                 msgName.c_str(), (uintptr_t)rec.mp1, (uintptr_t)rec.mp2, (uintptr_t)rec.result, (unsigned)rec.hwndFrom,
                 (unsigned)rec.tidFrom, rec.secondsReturned, (unsigned)rec.tidTo, rec.pszParams);
}

// The hook runs with the mutex held: other threads' records wait for it, while the recursive mutex
// lets it cause records on its own thread. An event has no message number, so its name is "-".
void emit(const PMTRACEREC &rec, bool isMessage) {
    std::lock_guard lock(mutex);
    if (hook) hook(&rec, hookData);
    if (file) writeLine(rec, isMessage ? messageName(rec.msg) : "-");
}

}  // namespace

Origin here(ULONG msg, MPARAM mp1, MPARAM mp2) {
    ThreadState &self = currentThread();
    Origin o;
    o.taken = true;
    o.tid = self.tid;
    o.hwnd = self.procedureWindow;
    o.seconds = secondsSinceStart();
    if (ParamsDescriber describe = paramsDescriber.load(std::memory_order_acquire))
        o.params = describe(msg, mp1, mp2, o.hwnd);
    return o;
}

void write(const char *kind, const Origin &from, ULONG tidTo, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1,
           MPARAM mp2, MRESULT result) {
    // A message sent before the trace was turned on has no origin.
    Origin late;
    // The substitute origin names the thread writing the record and the present time, not the real
    // sender's.
    const Origin &o = from.taken ? from : (late = here(msg, mp1, mp2));
    double now = secondsSinceStart();
    std::string params = o.params;
    if (ResultDescriber describe = resultDescriber.load(std::memory_order_acquire))
        params += describe(msg, mp1, result, o.hwnd);
    // The record borrows the text of params and cls, so its pointers hold only until emit()
    // returns.
    PMTRACEREC rec{o.seconds, PmThreadId(), kind, hwnd,  cls ? cls : "", msg,   mp1,
                   mp2,       result,       now,  o.tid, o.hwnd,         tidTo, params.c_str()};
    emit(rec, true);
}

void event(const char *kind, HWND hwnd, const char *cls, MRESULT result, const std::string &params) {
    if (!enabled()) return;
    double now = secondsSinceStart();
    ThreadState &self = currentThread();
    PMTRACEREC rec{now,     self.tid, kind, hwnd,     cls ? cls : "",       0,        nullptr,
                   nullptr, result,   now,  self.tid, self.procedureWindow, self.tid, params.c_str()};
    emit(rec, false);
}

bool postRecorded(const std::function<bool()> &post, ULONG tidTo, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1,
                  MPARAM mp2) {
    // Taken before the lock, so the time is that of the post and not of a wait for other records.
    Origin origin = here(msg, mp1, mp2);
    std::lock_guard lock(mutex);
    bool posted = post();
    // Locks the mutex a second time on this thread. A failed post is recorded too, with result 0.
    write("post", origin, tidTo, hwnd, cls, msg, mp1, mp2, MRFROMLONG(posted));
    return posted;
}

void setDescribers(ParamsDescriber params, ResultDescriber result) {
    paramsDescriber.store(params, std::memory_order_release);
    resultDescriber.store(result, std::memory_order_release);
}

std::string quoted(const std::string &text) {
    bool plain = true;
    // Unsigned, so bytes above 0x7F, as in UTF-8 text, don't compare as negative and pass
    // unescaped; a tab becomes \x09.
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F) plain = false;
    if (plain) return text;
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < ' ' || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

}  // namespace pm::trace

// Under the mutex, so that no record pairs a new hook with old data. Clearing the hook leaves
// tracing on while a file is open.
extern "C" void PmSetTraceHook(PFNPMTRACE pfn, void *pv) {
    std::lock_guard lock(pm::trace::mutex);
    pm::trace::hook = pfn;
    pm::trace::hookData = pv;
    pm::trace::update();
}
