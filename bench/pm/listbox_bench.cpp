// Filling a list box as the table viewer does: one LM_INSERTITEM (LIT_END)
// per line into a list box on the screen, or into one not shown yet, then
// the paint that follows.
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

// The benchmark's thread with a queue and a shown viewer window whose
// client is a list box, as the table viewer has it; all gone at the end of
// the scope. Without a display, ok() is false and the benchmark is skipped.
class ViewerWithListBox {
public:
    explicit ViewerWithListBox(benchmark::State &state) : hab(WinInitialize(0)), hmq(WinCreateMsgQueue(hab, 0)) {
        if (!hmq) {
            state.SkipWithError("no display");
            return;
        }
        WinRegisterClass(hab, "BenchViewer", WinDefWindowProc, 0, 0);
        viewer = WinCreateWindow(HWND_DESKTOP, "BenchViewer", "", 0, 100, 100, 400, 200, NULLHANDLE, HWND_TOP, 1,
                                 nullptr, nullptr);
        WinSetWindowPos(viewer, HWND_TOP, 100, 100, 400, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        lb = WinCreateWindow(viewer, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS | LS_HORZSCROLL, 0, 0, 400, 200,
                             viewer, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    }
    ~ViewerWithListBox() {
        if (hmq) {
            WinDestroyWindow(viewer);
            WinDestroyMsgQueue(hmq);
        }
        if (hab) WinTerminate(hab);
    }
    ViewerWithListBox(const ViewerWithListBox &) = delete;
    ViewerWithListBox &operator=(const ViewerWithListBox &) = delete;
    bool ok() const { return hmq != NULLHANDLE; }

    HAB hab;
    HMQ hmq;
    HWND viewer = NULLHANDLE;
    HWND lb = NULLHANDLE;
};

// Fills the list box with kLines lines, one LM_INSERTITEM each, until it
// has painted, at every iteration. hiddenWhileFilling: the viewer is shown
// only once the lines are in, the way the table viewer fills before it
// appears.
void fillListBox(benchmark::State &state, bool hiddenWhileFilling) {
    ViewerWithListBox bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    HWND lb = bench.lb;
    std::vector<std::string> lines(kLines);
    char line[128];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "%06d  Customers  Smith, John  4711 Main Street  Springfield  %d.%02d", i,
                      i % 977, i % 100);
        lines[i] = line;
    }
    if (hiddenWhileFilling) WinShowWindow(bench.viewer, FALSE);
    pump(hab);
    for (auto _ : state) {
        for (const std::string &text : lines)
            WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text.c_str()));
        if (hiddenWhileFilling) WinShowWindow(bench.viewer, TRUE);
        pump(hab);
        state.PauseTiming();
        if (LONGFROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, nullptr, nullptr)) != (ULONG)kLines)
            state.SkipWithError("items missing");
        if (hiddenWhileFilling) WinShowWindow(bench.viewer, FALSE);
        WinSendMsg(lb, LM_DELETEALL, nullptr, nullptr);
        pump(hab);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ListBoxInsert(benchmark::State &state) { fillListBox(state, false); }
BENCHMARK(BM_ListBoxInsert)->Unit(benchmark::kMillisecond);

// The same lines into the list box of a viewer that is not shown yet, then
// shown and painted.
void BM_ListBoxInsertHidden(benchmark::State &state) { fillListBox(state, true); }
BENCHMARK(BM_ListBoxInsertHidden)->Unit(benchmark::kMillisecond);

// Rows of a table of people, as many as asked for, appended one by one.
void fillWithRows(HWND lb, long cRows) {
    char line[64];
    for (long i = 0; i < cRows; ++i) {
        std::snprintf(line, sizeof line, "%07ld Smith, John  4711 Main Street", i);
        WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line));
    }
}

// One scroll of a list box of state.range(0) items and the paint that
// follows: Page Down, a wheel notch (SB_LINEDOWN) and End / Home in turn,
// the way a user moves through a long table. The time per scroll should
// not grow with the number of items.
void BM_ListBoxScroll(benchmark::State &state) {
    ViewerWithListBox bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    HWND lb = bench.lb;
    fillWithRows(lb, state.range(0));
    WinSetFocus(HWND_DESKTOP, lb);
    pump(hab);
    auto key = [&](USHORT vk) { WinSendMsg(lb, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY, 1, 0), MPFROM2SHORT(0, vk)); };
    long step = 0;
    for (auto _ : state) {
        switch (step++ % 4) {
        case 0:
            key(VK_PAGEDOWN);
            break;
        case 1:
            WinSendMsg(lb, WM_VSCROLL, MPFROMSHORT(0), MPFROM2SHORT(0, SB_LINEDOWN));
            break;
        case 2:
            key(VK_END);
            break;
        case 3:
            key(VK_HOME);
            break;
        }
        pump(hab);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListBoxScroll)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A list box of state.range(0) items scrolled to its middle, as the viewer
// shows a long table: a click on one of two rows in turn (press and
// release, the selection moving and both rows painted again), or the
// whole list box painted again.
void clickOrPaint(benchmark::State &state, bool click) {
    ViewerWithListBox bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    HWND lb = bench.lb;
    fillWithRows(lb, state.range(0));
    WinSendMsg(lb, LM_SETTOPINDEX, MPFROMLONG(state.range(0) / 2), nullptr);
    pump(hab);
    long step = 0;
    for (auto _ : state) {
        if (click) {
            MPARAM at = MPFROM2SHORT(40, step++ % 2 ? 150 : 120);
            WinSendMsg(lb, WM_BUTTON1DOWN, at, nullptr);
            WinSendMsg(lb, WM_BUTTON1UP, at, nullptr);
        } else {
            WinInvalidateRect(lb, nullptr, FALSE);
        }
        pump(hab);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_ListBoxClick(benchmark::State &state) { clickOrPaint(state, true); }
BENCHMARK(BM_ListBoxClick)->Arg(1000000)->Unit(benchmark::kMicrosecond);
void BM_ListBoxPaint(benchmark::State &state) { clickOrPaint(state, false); }
BENCHMARK(BM_ListBoxPaint)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
