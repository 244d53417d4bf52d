// The drag services: one pointer move during a drag, from the input to
// the moved images on the screen (beside BM_PaintFrame, a full repaint of a
// frame of the same size), and the string handles of a drag item.
#include <benchmark/benchmark.h>
#include <pm/ctl.h>
#include <pm/drg.h>
#include <pm/win.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "win/desktop.h"
#include "drg/drag.h"
#include "win/idle.h"

namespace {

// The benchmarks run on the headless display unless told otherwise.
const bool headless = (setenv("PM_DISPLAY", "headless", 0), true);

constexpr ULONG UM_DRAG = WM_USER + 1;
constexpr auto kBound = std::chrono::seconds(30);

std::atomic<long> containerPaints{0};
PFNWP containerPrevious, framePrevious;

MRESULT countPaints(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT) containerPaints.fetch_add(1, std::memory_order_relaxed);
    return containerPrevious(hwnd, msg, mp1, mp2);
}

// The 'Drop' frame admits the drag; the 'Drag' frame runs it.
MRESULT dropFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_DRAGOVER) return MRFROM2SHORT(DOR_DROP, DO_COPY);
    return framePrevious(hwnd, msg, mp1, mp2);
}

MRESULT dragFrame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_DRAG) {
        PDRAGINFO info = DrgAllocDraginfo(3);
        DRAGIMAGE images[3];
        for (int i = 0; i < 3; ++i)
            images[i] = DRAGIMAGE{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, (SHORT)(5 * i), (SHORT)(5 * i)};
        DrgDrag(hwnd, info, images, 3, VK_ENDDRAG, nullptr);
        DrgFreeDraginfo(info);
        return nullptr;
    }
    return framePrevious(hwnd, msg, mp1, mp2);
}

HWND makeFrame(const char *title, PFNWP proc, LONG x, int records) {
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, 0, 0};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
    framePrevious = WinSubclassWindow(frame, proc);
    HWND cnr = WinCreateWindow(frame, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION, 0, 0,
                               0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    WinSetWindowText(frame, title);
    WinSetWindowPos(frame, HWND_TOP, x, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    static char names[8][24];
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
    for (int i = 0; i < records; ++i) {
        std::snprintf(names[i], sizeof names[i], "dbase_1:Table%d", i);
        auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
        rec->pszIcon = names[i];
        WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
    }
    WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, nullptr);
    return frame;
}

void move(int x, int y) {
    pm::disp::InputEvent e;
    e.kind = pm::disp::InputEvent::PointerMove;
    e.x = x;
    e.y = y;
    pm::desk::input(e);
}

// Moves the pointer to and fro over the empty part of an admitting
// container during a drag of three images; each iteration lasts until the
// drag has taken the move and shown the images at their new place (the
// drag's thread waits for input again). The windows' thread is not this
// one, which has no queue, so that the program can be idle.
void BM_DragMove(benchmark::State &state) {
    std::promise<HWND> made;
    HWND dragFrameHwnd = 0;
    std::thread ui([&] {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        HWND source = makeFrame("'Drag' Container", dragFrame, 0, 6);
        HWND target = makeFrame("'Drop' Container", dropFrame, 512, 2);
        containerPrevious = WinSubclassWindow(WinWindowFromID(target, FID_CLIENT), countPaints);
        made.set_value(source);
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
        WinDestroyWindow(source);
        WinDestroyWindow(target);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    dragFrameHwnd = made.get_future().get();
    int y = 768 - 60;  // near the bottom of the 'Drop' container, below its records
    move(760, y);
    pm::idle::waitUntilIdle(kBound);
    WinPostMsg(dragFrameHwnd, UM_DRAG, nullptr, nullptr);
    if (!pm::idle::waitUntilIdle(kBound, true) || !pm::drg::dragState().dragging) state.SkipWithError("no drag");
    long paintsBefore = containerPaints.load();
    int step = 0;
    for (auto _ : state) {
        int odd = ++step % 2;
        move(760 + odd * 7, y - odd * 3);
        pm::idle::waitUntilIdle(kBound, true);
    }
    state.counters["container_paints_per_move"] =
        benchmark::Counter((double)(containerPaints.load() - paintsBefore) / (double)std::max<long>(step, 1));
    if (pm::drg::dragState().refused) state.SkipWithError("the container did not admit the drag");
    pm::disp::InputEvent esc;
    esc.kind = pm::disp::InputEvent::Key;
    esc.vkey = VK_ESC;
    pm::desk::input(esc);
    pm::idle::waitUntilIdle(kBound);
    WinPostMsg(dragFrameHwnd, WM_QUIT, nullptr, nullptr);
    ui.join();
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The four calls a drag item's string takes: made, measured, read, deleted.
void BM_StrHandleAddQueryDelete(benchmark::State &state) {
    char buf[64];
    for (auto _ : state) {
        HSTR h = DrgAddStrHandle("<DRM_QUARVEL,DRF_UNKNOWN>");
        ULONG n = DrgQueryStrNameLen(h);
        benchmark::DoNotOptimize(DrgQueryStrName(h, n + 1, buf));
        DrgDeleteStrHandle(h);
    }
}
BENCHMARK(BM_StrHandleAddQueryDelete);

}  // namespace
