#include "win/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "win/queue.h"

namespace pm::quit_signals {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number into a pipe, which is all a
// handler may safely do; a thread of the layer's own reads it and posts
// the WM_QUIT. It lives until the process ends, so its state is never
// destroyed (a signal may come while static objects are being destroyed).
struct State {
    std::mutex mutex;
    ULONG tid = 0;  // the thread the program ends from; 0 before the first queue
    std::weak_ptr<MessageQueue> queue;
};

State &state() {
    static auto *s = new State;
    return *s;
}

int pipeWriteEnd = -1;
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler counts without a lock");

// The signal's own action: the default disposition, and the signal again.
void actByDefault(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    kill(getpid(), sig);
}

void onSignal(int sig) {
    int savedErrno = errno;
    if (received.fetch_add(1) > 0) {
        // A second signal: the program is ending already and is not waited
        // for. Delivered once this handler returns, with its default action.
        actByDefault(sig);
    } else {
        unsigned char number = (unsigned char)sig;
        if (::write(pipeWriteEnd, &number, 1) != 1) actByDefault(sig);
    }
    errno = savedErrno;
}

// Turns each signal the handler passes on into a WM_QUIT for the thread
// the program ends from, or into the signal's own action when that thread
// has no queue.
void watch(int readEnd) {
    for (;;) {
        unsigned char number;
        ssize_t n = ::read(readEnd, &number, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return;
        std::shared_ptr<MessageQueue> queue;
        {
            std::lock_guard lock(state().mutex);
            queue = state().queue.lock();
        }
        QMSG quit{NULLHANDLE, WM_QUIT, nullptr, nullptr, millisecondsSinceStart(), {0, 0}, 0};
        if (!queue || !queue->post(quit)) actByDefault(number);
    }
}

// The pipe, the watching thread and the handlers. FALSE when any of them
// cannot be had: the signals then keep their default action.
bool install() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The handler must never wait: a full pipe means a signal is pending.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    pipeWriteEnd = fds[1];
    try {
        // Detached: it waits in read() until the process ends.
        std::thread(watch, fds[0]).detach();
    } catch (const std::system_error &) {
        ::close(fds[0]);
        ::close(fds[1]);
        pipeWriteEnd = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        bool isDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
        if (isDefault) sigaction(sig, &action, nullptr);
    }
    return true;
}

}  // namespace

void queueCreated(ULONG tid, const std::shared_ptr<MessageQueue> &queue) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.tid == 0) {
        s.tid = tid;
        if (!install()) return;
    }
    if (s.tid == tid) s.queue = queue;
}

}  // namespace pm::quit_signals
