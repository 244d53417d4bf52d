// The cost of the layer's messages, beside the plain primitives they are
// built from, measured in the same run.
#include <benchmark/benchmark.h>
#include <pm/testing.h>
#include <pm/win.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr ULONG UM_PING = WM_USER + 1;
constexpr ULONG UM_COUNT = WM_USER + 2;

// int, not long: libstdc++ 12 waits on a long through a shared proxy
// word, whose wait can miss a notify and hang the run; an int is the futex
// word itself.
std::atomic<int> counted{0};

MRESULT receiverProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_PING) return mp1;
    if (msg == UM_COUNT) {
        counted.fetch_add(1, std::memory_order_release);
        counted.notify_one();
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A thread with a queue and one object window, running its loop.
class Receiver {
public:
    Receiver() {
        std::promise<HWND> created;
        thread_ = std::thread([&created] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            WinRegisterClass(hab, "BenchReceiver", receiverProc, 0, 0);
            created.set_value(
                WinCreateWindow(HWND_OBJECT, "BenchReceiver", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr));
            QMSG qmsg;
            while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        });
        hwnd = created.get_future().get();
    }
    ~Receiver() {
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        thread_.join();
    }
    HWND hwnd;

private:
    std::thread thread_;
};

struct Caller {
    Caller() : hab(WinInitialize(0)), hmq(WinCreateMsgQueue(hab, 0)) {}
    ~Caller() {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab;
    HMQ hmq;
};

void BM_SendMsgCrossThread(benchmark::State &state) {
    Caller caller;
    Receiver receiver;
    uintptr_t i = 0;
    for (auto _ : state) {
        MRESULT r = WinSendMsg(receiver.hwnd, UM_PING, (MPARAM)++i, nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SendMsgCrossThread)->UseRealTime();

// A send to a thread that has been waiting for gap microseconds (the gap,
// spent working on the sender, is not timed): the receiver has gone to
// sleep by then, and the send pays for waking it, as each step of a
// conversation does when the step before it took a while.
void BM_SendMsgToIdleThread(benchmark::State &state) {
    Caller caller;
    Receiver receiver;
    const auto gap = std::chrono::microseconds(state.range(0));
    uintptr_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto until = std::chrono::steady_clock::now() + gap; std::chrono::steady_clock::now() < until;) {}
        state.ResumeTiming();
        MRESULT r = WinSendMsg(receiver.hwnd, UM_PING, (MPARAM)++i, nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SendMsgToIdleThread)->Arg(5)->Arg(50)->Arg(200)->UseRealTime();

// A send to a window of the calling thread; Arg 1 with the trace on (a
// hook that only counts, so no file is written): the cost of taking each
// message's origin and record.
void BM_SendMsgSameThread(benchmark::State &state) {
    Caller caller;
    WinRegisterClass(caller.hab, "BenchSame", receiverProc, 0, 0);
    HWND hwnd = WinCreateWindow(HWND_OBJECT, "BenchSame", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    long traced = 0;
    if (state.range(0)) PmSetTraceHook([](const PMTRACEREC *, void *pv) { ++*static_cast<long *>(pv); }, &traced);
    uintptr_t i = 0;
    for (auto _ : state) {
        MRESULT r = WinSendMsg(hwnd, UM_PING, (MPARAM)++i, nullptr);
        benchmark::DoNotOptimize(r);
    }
    PmSetTraceHook(nullptr, nullptr);
    WinDestroyWindow(hwnd);
    if (state.range(0) && traced < (long)state.iterations()) state.SkipWithError("not every send was traced");
}
BENCHMARK(BM_SendMsgSameThread)->Arg(0)->Arg(1);

void BM_PostMsgCrossThread(benchmark::State &state) {
    Caller caller;
    Receiver receiver;
    long posted = 0;
    counted = 0;
    for (auto _ : state) {
        WinPostMsg(receiver.hwnd, UM_COUNT, nullptr, nullptr);
        ++posted;
    }
    // The run ends when the receiver has taken every message.
    for (int c = counted.load(std::memory_order_acquire); c < posted; c = counted.load(std::memory_order_acquire))
        counted.wait(c, std::memory_order_acquire);
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_PostMsgCrossThread)->UseRealTime();

// A round trip between two threads with a mutex and a condition variable.
void BM_CondvarPingPong(benchmark::State &state) {
    std::mutex mutex;
    std::condition_variable cv;
    long turn = 0;  // odd: the other thread's turn
    bool stop = false;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return stop || turn % 2 == 1; });
            if (stop) return;
            ++turn;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        ++turn;
        cv.notify_all();
        cv.wait(lock, [&] { return turn % 2 == 0; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    cv.notify_all();
    other.join();
}
BENCHMARK(BM_CondvarPingPong)->UseRealTime();

// The same round trip with std::atomic wait and notify, which spin briefly
// before they sleep.
void BM_AtomicWaitPingPong(benchmark::State &state) {
    std::atomic<int> turn{0};  // int: see counted
    std::atomic<bool> stop{false};
    std::thread other([&] {
        int seen = 0;
        for (;;) {
            turn.wait(seen, std::memory_order_acquire);
            if (stop.load()) return;
            seen = turn.fetch_add(1, std::memory_order_acq_rel) + 1;
            turn.notify_one();
        }
    });
    int mine = 0;
    for (auto _ : state) {
        mine = turn.fetch_add(1, std::memory_order_acq_rel) + 1;
        turn.notify_one();
        turn.wait(mine, std::memory_order_acquire);
    }
    stop = true;
    turn.fetch_add(1);
    turn.notify_one();
    other.join();
}
BENCHMARK(BM_AtomicWaitPingPong)->UseRealTime();

// A plain queue: a mutex-guarded deque and a condition variable, one
// producer, one consumer, per message.
void BM_DequePost(benchmark::State &state) {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<long> queue;
    std::atomic<long> consumed{0};
    std::thread consumer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return !queue.empty(); });
            long v = queue.front();
            queue.pop_front();
            if (v < 0) return;
            lock.unlock();
            consumed.fetch_add(1, std::memory_order_release);
            consumed.notify_one();
            lock.lock();
        }
    });
    long produced = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(produced++);
        }
        cv.notify_one();
    }
    for (long c = consumed.load(std::memory_order_acquire); c < produced; c = consumed.load(std::memory_order_acquire))
        consumed.wait(c, std::memory_order_acquire);
    {
        std::lock_guard lock(mutex);
        queue.push_back(-1);
    }
    cv.notify_one();
    consumer.join();
    state.SetItemsProcessed(produced);
}
BENCHMARK(BM_DequePost)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
