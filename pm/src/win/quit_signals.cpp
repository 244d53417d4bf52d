#include "win/quit_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "win/owner_call.h"
#include "win/queue.h"

namespace pm::quit_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How long the program has to end after the first signal: as long as the
// layer waits for any thread to answer.
constexpr auto kEndBound = kOwnerAnswerBound;

// Lives until the process ends and is never destroyed: a signal may come
// while static objects are being destroyed.
struct State {
    std::mutex mutex;
    ULONG tid = 0;  // the thread the program ends from; 0 before the first one
    std::weak_ptr<MessageQueue> queue;
};

State &state() {
    static auto *s = new State;
    return *s;
}

// Set once, before any of the signals is handled.
sigset_t taken;  // the signals handled here
std::atomic<pid_t> watcherTid{0};
std::atomic<bool> endThreadTerminated{false};  // the thread the program ends from called WinTerminate
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler reads it");

// Runs only in a thread that does not block the signal (one that was
// running before the window services began): hands the signal on to the
// watching thread, where it waits, blocked, for sigwaitinfo.
void onSignal(int sig) {
    int savedErrno = errno;
    ::syscall(SYS_tgkill, ::getpid(), watcherTid.load(), sig);
    errno = savedErrno;
}

// The signal's own action: the default disposition, the signal let through
// on this thread, and the signal again. The process ends here.
void actByDefault(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
}

// Whether another of the signals waits already: two that came together
// (while the process was stopped, say) are a first and a second one, and
// the program may not end on the first before this thread takes the
// second.
bool anotherWaits() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int sig : kSignals)
        if (sigismember(&taken, sig) && sigismember(&pending, sig)) return true;
    return false;
}

// The program did not end within the bound after the signal sig: one of
// its threads does not answer (blocked in a call that never returns, say),
// and it may be the very thread the end runs on. Nothing that waits for
// another thread can run now, neither the program's own clean-up nor the
// destructors of static objects, which other threads may still use: the
// process ends with what was registered with at_quick_exit (the layer's
// files outside, such as the channel's socket), and the exit code a shell
// gives a process the signal ended.
[[noreturn]] void endUnanswered(int sig) {
    std::fprintf(stderr, "pm: the program did not end within %lld s of %s; ended without its own clean-up\n",
                 (long long)std::chrono::duration_cast<std::chrono::seconds>(kEndBound).count(), strsignal(sig));
    std::quick_exit(128 + sig);
}

// The program ends now: its thread takes the WM_QUIT and ends its use of
// the window services (WinTerminate) within the bound, or the process ends
// without it. What the program does after that thread's WinTerminate is
// its own (a test goes on with the next one). A second signal meanwhile is
// its own action.
void awaitTheEnd(int sig) {
    const auto deadline = std::chrono::steady_clock::now() + kEndBound;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        int next = -1;
        if (left.count() > 0) {
            timespec wait{(time_t)(left.count() / 1000000000), (long)(left.count() % 1000000000)};
            next = sigtimedwait(&taken, nullptr, &wait);
            if (next < 0 && errno == EINTR) continue;  // a handler of another signal ran here
        }
        if (next > 0) actByDefault(next);
        if (!endThreadTerminated.load()) endUnanswered(sig);
        return;
    }
}

// Takes the signals one after another: the first becomes a WM_QUIT for the
// thread the program ends from, or the signal's own action when that
// thread has no queue; the next one is the signal's own action.
void watch(std::promise<pid_t> started) {
    started.set_value((pid_t)::syscall(SYS_gettid));
    for (bool ending = false;;) {
        int sig = sigwaitinfo(&taken, nullptr);
        if (sig < 0) continue;  // EINTR: a handler of another signal ran here
        if (ending || anotherWaits()) actByDefault(sig);
        ending = true;
        std::shared_ptr<MessageQueue> queue;
        {
            std::lock_guard lock(state().mutex);
            queue = state().queue.lock();
        }
        QMSG quit{NULLHANDLE, WM_QUIT, nullptr, nullptr, millisecondsSinceStart(), {0, 0}, 0};
        if (!queue || !queue->post(quit)) actByDefault(sig);
        awaitTheEnd(sig);
    }
}

// A child process is not the program: between fork and exec it gets the
// signals' default actions back, unblocked, as the programs it runs expect.
void inForkedChild() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kSignals)
        if (sigismember(&taken, sig)) sigaction(sig, &dfl, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

// The calling thread's mask, the watching thread (which inherits it) and
// the handlers. A signal that comes meanwhile waits, blocked, for the
// watching thread. When that thread cannot be had, the mask is given back
// and the signals keep their default action.
void install() {
    sigemptyset(&taken);
    for (int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) sigaddset(&taken, sig);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &taken, &before);
    try {
        std::promise<pid_t> started;
        std::future<pid_t> tid = started.get_future();
        // Detached: it waits for signals until the process ends.
        std::thread(watch, std::move(started)).detach();
        watcherTid = tid.get();
    } catch (const std::system_error &) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals)
        if (sigismember(&taken, sig)) sigaction(sig, &action, nullptr);
    pthread_atfork(nullptr, nullptr, inForkedChild);
}

}  // namespace

void threadInitialized(ULONG tid) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.tid == tid) endThreadTerminated = false;  // it begins anew
    if (s.tid != 0) return;
    s.tid = tid;
    install();
}

void threadTerminated(ULONG tid) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.tid == tid) endThreadTerminated = true;
}

void queueCreated(ULONG tid, const std::shared_ptr<MessageQueue> &queue) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.tid == tid) s.queue = queue;
}

}  // namespace pm::quit_signals
