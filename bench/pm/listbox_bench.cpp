// Filling a list box as the table viewer does: one LM_INSERTITEM (LIT_END)
// per line into a list box on the screen, then the paint that follows.
#include <benchmark/benchmark.h>
#include <pm/ctl.h>
#include <pm/win.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The benchmarks draw into the headless display unless told otherwise.
const bool headlessByDefault = (setenv("PM_DISPLAY", "headless", 0), true);

constexpr int kLines = 100000;

void pump(HAB hab) {
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
}

void BM_ListBoxInsert(benchmark::State &state) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    if (!hmq) {
        state.SkipWithError("no display");
        return;
    }
    WinRegisterClass(hab, "BenchViewer", WinDefWindowProc, 0, 0);
    HWND viewer = WinCreateWindow(HWND_DESKTOP, "BenchViewer", "", 0, 100, 100, 400, 200, NULLHANDLE, HWND_TOP, 1,
                                  nullptr, nullptr);
    WinSetWindowPos(viewer, HWND_TOP, 100, 100, 400, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    HWND lb = WinCreateWindow(viewer, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS | LS_HORZSCROLL, 0, 0, 400, 200,
                              viewer, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    std::vector<std::string> lines(kLines);
    char line[128];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "%06d  Customers  Smith, John  4711 Main Street  Springfield  %d.%02d", i,
                      i % 977, i % 100);
        lines[i] = line;
    }
    pump(hab);
    for (auto _ : state) {
        for (const std::string &text : lines)
            WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text.c_str()));
        pump(hab);
        state.PauseTiming();
        if (LONGFROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, nullptr, nullptr)) != (ULONG)kLines)
            state.SkipWithError("items missing");
        WinSendMsg(lb, LM_DELETEALL, nullptr, nullptr);
        pump(hab);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    WinDestroyWindow(viewer);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
BENCHMARK(BM_ListBoxInsert)->Unit(benchmark::kMillisecond);

}  // namespace
