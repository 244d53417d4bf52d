// The cost of repainting a top-level window on the headless display: a
// 512x384 frame with its title bar, system menu, buttons and border
// around a client that draws 100 text items.
#include <benchmark/benchmark.h>
#include <pm/ctl.h>
#include <pm/win.h>

#include <cstdio>
#include <cstdlib>

#include "ctl/look.h"
#include "win/desktop.h"

namespace {

// The benchmarks run on the headless display unless told otherwise.
const bool headless = (setenv("PM_DISPLAY", "headless", 0), true);

MRESULT itemsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    pm::desk::Paint p;
    if (pm::desk::beginPaint(hwnd, p)) {
        pm::look::fill(p.cr, 0, 0, p.cx, p.cy, pm::look::kWindow);
        pm::look::selectFont(p.cr);
        pm::look::setColour(p.cr, pm::look::kWindowText);
        char text[32];
        for (int i = 0; i < 100; ++i) {
            std::snprintf(text, sizeof text, "dbase_%d:Table %d", i % 10, i);
            pm::look::drawText(p.cr, 4 + (i / 25) * 125, 4 + (i % 25) * 14, pm::ctl::text::shown(text));
        }
        pm::desk::endPaint(p);
    }
    return nullptr;
}

void BM_PaintFrame(benchmark::State &state) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchItems", itemsProc, 0, 0);
    FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_SIZEBORDER, 0, 0};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
    WinCreateWindow(frame, "BenchItems", "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    WinSetWindowText(frame, "'Drag' Container");
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
    for (auto _ : state) {
        WinInvalidateRect(frame, nullptr, TRUE);
        while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
    }
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
