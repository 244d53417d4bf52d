/*
 * Records the messages test windows receive, runs message-loop threads and aborts a program whose
 * test hangs. createRecorder hands a window its Behaviour, which recorderProc keeps in window word
 * 0; the procedure adds a Seen to the one process-wide recorder, then offers the message to the
 * handler. Tests take that list and compare it through sameSequence. A thread needs a PmScope
 * before it creates recorder windows, since that makes the queue and registers the class.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "bounds.h"
#include "win/thread_state.h"

namespace pmtest {

std::ostream &operator<<(std::ostream &os, const Seen &s) {
    // A null name means the number is shown in hex; std::dec is then restored so that the tid
    // below prints in decimal.
    PCSZ name = PmMessageName(s.msg);
    os << "(" << s.window << ", ";
    if (name)
        os << name;
    else
        os << "0x" << std::hex << s.msg << std::dec;
    os << (s.how == Posted ? ", posted" : ", sent");
    if (s.tid) os << ", tid " << s.tid;
    if (s.mp1) os << ", mp1 " << *s.mp1;
    if (s.mp2) os << ", mp2 " << *s.mp2;
    return os << ")";
}

testing::AssertionResult sameSequence(const std::vector<Seen> &seen, const std::vector<Seen> &expected,
                                      const char *name) {
    // Seen's == treats tid 0 and unset parameters as wildcards, so an expected {"W", WM_CLOSE,
    // Sent} matches whatever thread and parameters were recorded.
    if (seen == expected) return testing::AssertionSuccess();
    auto text = [](const std::vector<Seen> &list, size_t i) {
        if (i >= list.size()) return std::string();
        std::ostringstream out;
        out << list[i];
        return out.str();
    };
    size_t width = std::string("what the procedures saw").size();
    for (size_t i = 0; i < seen.size(); ++i) width = std::max(width, text(seen, i).size());
    std::ostringstream out;
    out << "the messages differ from " << name << ":\n";
    out << "  " << std::left << std::setw((int)width) << "what the procedures saw"
        << " | " << name << "\n";
    for (size_t i = 0; i < std::max(seen.size(), expected.size()); ++i) {
        // A row that only one list has counts as different: with three seen and two expected, row
        // three gets the mark and an empty right cell.
        bool same = i < seen.size() && i < expected.size() && seen[i] == expected[i];
        out << (same ? "  " : "! ") << std::left << std::setw((int)width) << text(seen, i) << " | " << text(expected, i)
            << "\n";
    }
    return testing::AssertionFailure() << out.str();
}

void Recorder::add(Seen s) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(s));
}

std::vector<Seen> Recorder::take() {
    std::lock_guard lock(mutex_);
    std::vector<Seen> out;
    // Swapping under the lock takes and empties in one step, so a message added by another thread
    // lands in this list or the next.
    out.swap(seen_);
    return out;
}

void Recorder::clear() { take(); }

Recorder &recorder() {
    static Recorder r;
    return r;
}

namespace {

MRESULT recorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE && mp1) WinSetWindowPtr(hwnd, 0, mp1);
    auto *b = (Behaviour *)WinQueryWindowPtr(hwnd, 0);
    if (!b) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // Recorded before the handler runs, so messages the handler sends to recorder windows are
    // listed after this one. Ignored messages still reach the handler.
    if (std::find(b->ignore.begin(), b->ignore.end(), msg) == b->ignore.end())
        recorder().add({b->name, msg, pm::currentThread().procedureDispatched ? Posted : Sent, PmThreadId(), mp1, mp2});
    if (b->handler)
        if (std::optional<MRESULT> r = b->handler(hwnd, msg, mp1, mp2)) return *r;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A test that runs longer than this is failed instead of left to hang:
// longer than any one bounded wait, shorter than ctest's own timeout.
constexpr auto kWatchdog = 3 * testbounds::kWait;

// Fails a test that runs longer than kWatchdog.
class Watchdog : public testing::EmptyTestEventListener {
public:
    Watchdog() {
        // Started in the body, not the initializer list: thread_ is declared before fields that
        // run() reads, and those must be initialized first.
        thread_ = std::thread([this] { run(); });
    }
    ~Watchdog() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void OnTestStart(const testing::TestInfo &info) override {
        std::lock_guard lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() + kWatchdog;
        armed_ = true;
        cv_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo &) override {
        std::lock_guard lock(mutex_);
        armed_ = false;
        cv_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            // Waiting releases the lock, so the next test may have moved the deadline by the time
            // a timeout is reported; hence both conditions are checked again.
            if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                std::chrono::steady_clock::now() >= deadline_) {
                std::fprintf(stderr, "watchdog: %s is still running after 30 s: deadlock?\n", name_.c_str());
                std::abort();
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool stop_ = false;
};

const bool watchdogInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

}  // namespace

void registerRecorderClass(HAB hab) {
    // The window data is one pointer wide, the room recorderProc needs for its Behaviour.
    ASSERT_TRUE(WinRegisterClass(hab, kRecorderClass, recorderProc, 0, sizeof(void *)));
}

HWND createRecorder(Behaviour &b, HWND parent, ULONG id) {
    return WinCreateWindow(parent, kRecorderClass, b.name.c_str(), 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, id, &b,
                           nullptr);
}

PmScope::PmScope() {
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    registerRecorderClass(hab);
}

PmScope::~PmScope() {
    if (hmq) WinDestroyMsgQueue(hmq);
    if (hab) WinTerminate(hab);
}

LoopThread::LoopThread(std::function<void(HAB)> setup) {
    std::promise<ULONG> started;
    auto startedFuture = started.get_future();
    thread_ = std::thread([setup = std::move(setup), &started] {
        PmScope pm;
        setup(pm.hab);
        // Set after setup, so that the windows it creates exist when the constructor returns.
        started.set_value(PmThreadId());
        QMSG qmsg;
        while (WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(pm.hab, &qmsg);
    });
    // The thread refers to the local promise, so the constructor cannot give up by returning; it
    // aborts instead.
    if (startedFuture.wait_for(testbounds::kWait) != std::future_status::ready) std::abort();
    tid_ = startedFuture.get();
}

LoopThread::~LoopThread() { join(); }

void LoopThread::join() {
    // After a first join joinable() is false, so the destructor may follow an explicit join().
    if (thread_.joinable()) thread_.join();
}

void onOtherThread(std::function<void()> f) {
    std::thread t([&] {
        PmScope pm;
        f();
    });
    t.join();
}

std::string clipboardText(HAB hab) {
    EXPECT_TRUE(WinOpenClipbrd(hab));
    uintptr_t data = WinQueryClipbrdData(hab, CF_TEXT);
    // The text is copied into a string before the clipboard is closed.
    std::string text = data ? std::string(reinterpret_cast<const char *>(data)) : "<nothing>";
    WinCloseClipbrd(hab);
    return text;
}

void setClipboardText(HAB hab, const std::string &text) {
    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_TRUE(WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(text.c_str()), CF_TEXT, CFI_POINTER));
    ASSERT_TRUE(WinCloseClipbrd(hab));
}

void emptyClipboard(HAB hab) {
    ASSERT_TRUE(WinOpenClipbrd(hab));
    ASSERT_TRUE(WinEmptyClipbrd(hab));
    ASSERT_TRUE(WinCloseClipbrd(hab));
}

}  // namespace pmtest
