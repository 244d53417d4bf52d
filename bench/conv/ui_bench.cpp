// How the program answers while it renders a big table:
//   BM_RenderBigTable   dbRenderToFile of one table of 1 GiB of rows, in this
//                       process, with nothing else running: the throughput
//                       the program's own render is held against;
//   BM_UIWhileRendering the program itself runs in this process (its main
//                       on a thread of its own, on the headless display) and
//                       the same table is dragged from 'Drag' and dropped on
//                       'Drop' through the automation channel. From the drag
//                       request until the program is idle again with the
//                       table rendered, a helper thread sends WM_NULL to the
//                       'Drag' frame once a millisecond and records how long
//                       each send took to return. Counters: p50_ms, p99_ms,
//                       worst_ms of those sends, the render's MiB/s from the
//                       drag request to idle, and its ratio to the median of
//                       BM_RenderBigTable's runs before it (vs_render_alone).
// The database is written once per run into a temporary directory (TMPDIR
// or /tmp), where both render; the directory is removed at the end.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vesprina.h"
#include "../common/big_table.h"
#include "../common/channel.h"

// The program's main, built into this benchmark under this name.
int vesprina_main(int argc, char *argv[]);

namespace {

using Clock = std::chrono::steady_clock;

const uint64_t kTableBytes = 1ull << 30;

std::string gDir;
uint64_t gRowBytes = 0;
std::vector<double> gAloneMiBps;  // BM_RenderBigTable's runs

double MiBps(uint64_t cb, Clock::duration d) { return cb / 1048576.0 / std::chrono::duration<double>(d).count(); }

bool RenderedWhole() {
    std::error_code ec;
    return std::filesystem::file_size(gDir + "/TEMP.0", ec) == gRowBytes && !ec;
}

void BM_RenderBigTable(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        unlink("TEMP.0");
        state.ResumeTiming();
        auto t0 = Clock::now();
        if (!dbRenderToFile("dbase_1:Big", "TEMP.0")) {
            state.SkipWithError("dbRenderToFile failed");
            break;
        }
        gAloneMiBps.push_back(MiBps(gRowBytes, Clock::now() - t0));
    }
    if (!RenderedWhole()) state.SkipWithError("the rendered file has the wrong size");
    unlink("TEMP.0");
    state.SetBytesProcessed((int64_t)(state.iterations() * gRowBytes));
}

// The program on a thread of this process, started at the first use and
// ended when the benchmarks are done.
class InProcessProgram {
public:
    InProcessProgram()
        : thread_([] {
              char name[] = "vesprina", *argv[] = {name, nullptr};
              vesprina_main(1, argv);
          }),
          channel_(gDir + "/.automation") {}
    ~InProcessProgram() {
        // The main loop ends on WM_QUIT; the frames are destroyed and the
        // temporary files deleted as after a close of the last window.
        HWND hwndDrag = WinWindowFromID(HWND_DESKTOP, 1);
        if (!hwndDrag || !WinPostMsg(hwndDrag, WM_QUIT, 0, 0)) fprintf(stderr, "cannot end the program\n");
        thread_.join();
    }
    Channel &channel() { return channel_; }

private:
    std::thread thread_;
    Channel channel_;
};

InProcessProgram *gProgram;

// Sends WM_NULL to the 'Drag' frame once a millisecond until told to stop:
// a plain thread ticks every millisecond and posts a tick to an object
// window on a thread with a queue, which sends and records how long the
// send took, in ms. The sending thread waits for its ticks in WinGetMsg, so
// the program can be seen idle between them; a tick is posted only when the
// one before has been taken, so a send that takes long delays the next
// instead of piling ticks up.
class Sender {
public:
    Sender() {
        current = this;
        sending_ = std::thread([this] { send(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
        if (hwndTicks_) ticking_ = std::thread([this] { tick(); });
    }
    ~Sender() { current = nullptr; }
    std::vector<double> stop() {
        stop_ = true;
        if (ticking_.joinable()) ticking_.join();
        if (hwndTicks_) WinPostMsg(hwndTicks_, WM_QUIT, 0, 0);
        sending_.join();
        return std::move(times_);
    }
    bool failed() const { return failed_; }

private:
    static const ULONG UM_TICK = WM_USER + 100;
    static inline Sender *current;

    static MRESULT wpTicks(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
        if (msg != UM_TICK) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        Sender &s = *current;
        auto t0 = Clock::now();
        WinSendMsg(s.hwndDrag_, WM_NULL, 0, 0);
        if (WinGetLastError(s.hab_) != 0) s.failed_ = true;
        s.times_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        s.pending_ = false;
        return 0;
    }

    void send() {
        hab_ = WinInitialize(0);
        HMQ hmq = hab_ ? WinCreateMsgQueue(hab_, 0) : NULLHANDLE;
        hwndDrag_ = WinWindowFromID(HWND_DESKTOP, 1);
        HWND hwnd = NULLHANDLE;
        if (hmq && hwndDrag_ && WinRegisterClass(hab_, "UIBenchTicks", wpTicks, 0, 0))
            hwnd =
                WinCreateWindow(HWND_OBJECT, "UIBenchTicks", NULL, 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, NULL, NULL);
        {
            std::lock_guard lock(mutex_);
            hwndTicks_ = hwnd;
            failed_ = !hwnd;
            started_ = true;
        }
        ready_.notify_one();
        QMSG qmsg;
        if (hwnd)
            while (WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab_, &qmsg);
        if (hwnd) WinDestroyWindow(hwnd);
        if (hmq) WinDestroyMsgQueue(hmq);
        if (hab_) WinTerminate(hab_);
    }

    void tick() {
        auto next = Clock::now();
        while (!stop_) {
            if (!pending_.exchange(true)) WinPostMsg(hwndTicks_, UM_TICK, 0, 0);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    HAB hab_ = NULLHANDLE;
    HWND hwndDrag_ = NULLHANDLE;
    HWND hwndTicks_ = NULLHANDLE;
    std::atomic<bool> stop_{false}, pending_{false};
    bool failed_ = false;  // written by the sending thread, read after it ends
    std::vector<double> times_;
    std::thread sending_, ticking_;
};

double Percentile(std::vector<double> &v, double p) {
    size_t i = std::min(v.size() - 1, (size_t)(p * (v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + i, v.end());
    return v[i];
}

void BM_UIWhileRendering(benchmark::State &state) {
    if (!gProgram) gProgram = new InProcessProgram;
    Channel &channel = gProgram->channel();
    if (!channel.connected() || !channel.idle(120000)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string drag =
        R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:Big","to":"'Drop' Container"})";
    std::vector<double> times, programMiBps;
    for (auto _ : state) {
        state.PauseTiming();
        unlink("TEMP.0");
        state.ResumeTiming();
        Sender sender;
        auto t0 = Clock::now();
        bool fDropped = channel.ok(drag) && channel.idle(300000);
        auto d = Clock::now() - t0;
        std::vector<double> these = sender.stop();
        if (!fDropped || sender.failed()) {
            state.SkipWithError(fDropped ? "a send to the 'Drag' frame failed" : "the drop failed");
            return;
        }
        if (!RenderedWhole()) {
            state.SkipWithError("the dropped table was not rendered whole");
            return;
        }
        programMiBps.push_back(MiBps(gRowBytes, d));
        times.insert(times.end(), these.begin(), these.end());
    }
    unlink("TEMP.0");
    if (times.empty() || gAloneMiBps.empty()) {
        state.SkipWithError("nothing measured (run BM_RenderBigTable first)");
        return;
    }
    state.counters["sends"] = (double)times.size();
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    double program = Percentile(programMiBps, 0.5), alone = Percentile(gAloneMiBps, 0.5);
    state.counters["render_MiBps"] = program;
    state.counters["vs_render_alone"] = program / alone;
    state.SetBytesProcessed((int64_t)(state.iterations() * gRowBytes));
}

BENCHMARK(BM_RenderBigTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UIWhileRendering)->Unit(benchmark::kMillisecond)->UseRealTime();

bool MakeDatabase() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ui_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    gDir = pattern;
    FILE *fp = fopen((gDir + "/dbase_1.db").c_str(), "w");
    if (!fp) return false;
    gRowBytes = WriteBigTable(fp, "Big", kTableBytes);
    return fclose(fp) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The program renders into the directory it starts in.
    bool fMade = MakeDatabase() && chdir(gDir.c_str()) == 0;
    if (fMade) {
        setenv("PM_DISPLAY", "headless", 1);
        setenv("PM_SCREEN", "4000x3000", 1);
        setenv("PM_AUTOMATION", (gDir + "/.automation").c_str(), 1);
        benchmark::RunSpecifiedBenchmarks();
        delete gProgram;
    } else
        fprintf(stderr, "ui_bench: cannot make the database in %s\n", gDir.c_str());
    benchmark::Shutdown();
    std::error_code ec;
    if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
    return fMade ? 0 : 1;
}
