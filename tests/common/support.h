// Shared pieces of the layer's tests: a message recorder, a window class
// whose procedure records what it sees and runs per-window handlers, and
// threads that run a message loop.
#pragma once

#include <pm/testing.h>
#include <pm/win.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace pmtest {

// How a message reached a window procedure: sent (from this thread or
// another, or by the layer itself, as WM_CREATE), or posted (taken from
// the queue and dispatched; a WM_PAINT that fell due counts as posted).
enum How { Sent, Posted };

// One message a window procedure saw: which window (by the name the test
// gave it), which message, how it came, on which layer thread, and its
// parameters.
struct Seen {
    std::string window;
    ULONG msg;
    How how;
    ULONG tid = 0;                   // 0 in an expected sequence: any thread
    std::optional<MPARAM> mp1, mp2;  // unset in an expected sequence: any
    bool operator==(const Seen &o) const {
        auto same = [](const std::optional<MPARAM> &a, const std::optional<MPARAM> &b) { return !a || !b || *a == *b; };
        return window == o.window && msg == o.msg && how == o.how && (tid == 0 || o.tid == 0 || tid == o.tid) &&
               same(mp1, o.mp1) && same(mp2, o.mp2);
    }
};
std::ostream &operator<<(std::ostream &os, const Seen &s);

// Whether the procedures saw exactly the expected sequence (the table
// named name); if not, both lists side by side, a mark at each row that
// differs.
testing::AssertionResult sameSequence(const std::vector<Seen> &seen, const std::vector<Seen> &expected,
                                      const char *name);
// As a check: EXPECT_SEQUENCE(recorder().take(), kTable).
#define EXPECT_SEQUENCE(seen, table) EXPECT_TRUE(::pmtest::sameSequence((seen), (table), #table))

class Recorder {
public:
    void add(Seen s);
    std::vector<Seen> take();  // returns and clears
    void clear();

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};
Recorder &recorder();

// What a test window does: its name and an optional handler. A handler
// that returns a value answers the message; otherwise WinDefWindowProc
// does. Messages listed in `ignore` are passed on without being recorded.
struct Behaviour {
    std::string name;
    std::function<std::optional<MRESULT>(HWND, ULONG, MPARAM, MPARAM)> handler;
    std::vector<ULONG> ignore{WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS};
};

inline constexpr PCSZ kRecorderClass = "PmTestRecorder";

// Registers the recorder class on this thread's anchor block.
void registerRecorderClass(HAB hab);

// Creates a recorder window; its Behaviour travels as the control data and
// lands in window word 0 during WM_CREATE. The Behaviour must outlive the
// window.
HWND createRecorder(Behaviour &b, HWND parent = HWND_OBJECT, ULONG id = 1);

// The calling thread joins the window services with a queue for the scope.
class PmScope {
public:
    PmScope();
    ~PmScope();
    HAB hab = 0;
    HMQ hmq = 0;
};

// A thread with a message queue and a loop. setup runs on the thread before
// the loop (create windows there); the loop ends on WM_QUIT.
class LoopThread {
public:
    explicit LoopThread(std::function<void(HAB)> setup);
    ~LoopThread();  // waits for the loop to end; post WM_QUIT first
    ULONG tid() const { return tid_; }
    void join();

private:
    std::thread thread_;
    ULONG tid_ = 0;
};

// Runs f on a new thread (with a queue) and waits for it.
void onOtherThread(std::function<void()> f);

inline MPARAM mp(uintptr_t v) { return (MPARAM)v; }

// The calling thread's last error code (and clears it).
inline USHORT lastError() { return ERRORIDERROR(WinGetLastError(0)); }

// The layer's counters now.
inline PMSTATS statsNow() {
    PMSTATS s{};
    PmQueryStats(&s);
    return s;
}

// What the program's clipboard holds, as WinQueryClipbrdData gives it;
// "<nothing>" when it holds nothing.
std::string clipboardText(HAB hab);
// Puts text on the program's clipboard, as a program's copy would.
void setClipboardText(HAB hab, const std::string &text);
void emptyClipboard(HAB hab);

}  // namespace pmtest
