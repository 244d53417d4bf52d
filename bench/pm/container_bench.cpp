// The container, in a visible 512 by 384 window on the headless display:
//   BM_InsertRecords/n   records inserted one message each, then arranged
//                        and drawn once;
//   BM_AppendShown       one record appended in view with its repaint asked
//                        for, and the paint that follows (taken out again,
//                        not timed, so that every append paints the same
//                        cell);
//   BM_PaintNewRecords   the first paint of 100 records just inserted, all
//                        in view of a 2000 by 1500 container (the size of
//                        a frame on a 4000 by 3000 screen): their texts laid
//                        out and drawn, the ground under them filled.
#include <benchmark/benchmark.h>
#include <pm/pm.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct BenchRec {
    MINIRECORDCORE mrc;
    char szText[100];
};

MRESULT ownerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

void pump(HAB hab) {
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
}

// The benchmark's thread on the headless display with a queue and the
// class of the containers' owner frames; all gone at the end of the scope.
// Without window services, ok() is false and the benchmark is skipped.
class ContainerBench {
public:
    explicit ContainerBench(benchmark::State &state) {
        setenv("PM_DISPLAY", "headless", 0);
        hab = WinInitialize(0);
        hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
        if (!hmq) {
            state.SkipWithError("no window services (PM_DISPLAY?)");
            return;
        }
        WinRegisterClass(hab, "BenchCnrOwner", ownerProc, 0, 4);
    }
    ~ContainerBench() {
        if (hmq) WinDestroyMsgQueue(hmq);
        if (hab) WinTerminate(hab);
    }
    ContainerBench(const ContainerBench &) = delete;
    ContainerBench &operator=(const ContainerBench &) = delete;
    bool ok() const { return hmq != NULLHANDLE; }

    // A shown owner frame (512 by 384 unless told) whose client is a
    // container of that size with this style; the frame is the
    // container's parent.
    HWND showContainer(ULONG style, LONG cx = 512, LONG cy = 384) const {
        HWND frame = WinCreateWindow(HWND_DESKTOP, "BenchCnrOwner", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr,
                                     nullptr);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        return WinCreateWindow(frame, WC_CONTAINER, nullptr, style, 0, 0, cx, cy, frame, HWND_TOP, FID_CLIENT, nullptr,
                               nullptr);
    }

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
};

// Per record: CM_ALLOCRECORD, the text filled in, CM_INSERTRECORD at the
// end without redraw; then one CM_INVALIDATERECORD and the paint it asks
// for.
void BM_InsertRecords(benchmark::State &state) {
    const long count = state.range(0);
    ContainerBench bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    for (auto _ : state) {
        state.PauseTiming();
        HWND cnr = bench.showContainer(WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION | CCS_EXTENDSEL);
        HWND frame = WinQueryWindow(cnr, QW_PARENT);
        pump(hab);
        state.ResumeTiming();

        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
        for (long i = 0; i < count; ++i) {
            auto *rec = (BenchRec *)WinSendMsg(cnr, CM_ALLOCRECORD,
                                               MPFROMLONG(sizeof(BenchRec) - sizeof(MINIRECORDCORE)), MPFROMLONG(1));
            std::snprintf(rec->szText, sizeof rec->szText, "dbase_%ld:Table%ld", i % 10, i);
            rec->mrc.pszIcon = rec->szText;
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, 0));
        pump(hab);

        state.PauseTiming();
        WinDestroyWindow(frame);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertRecords)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendShown(benchmark::State &state) {
    ContainerBench bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    HWND cnr = bench.showContainer(WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION);
    CNRINFO info{};
    info.cb = sizeof info;
    info.pszCnrTitle = (PSZ) "Open a table by double-clicking on it!";
    info.flWindowAttr = CV_ICON | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLEREADONLY;
    WinSendMsg(cnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 1};
    auto append = [&](int i) {
        auto *rec = (BenchRec *)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(BenchRec) - sizeof(MINIRECORDCORE)),
                                           MPFROMLONG(1));
        std::snprintf(rec->szText, sizeof rec->szText, "dbase_1:T%03d", i);
        rec->mrc.pszIcon = rec->szText;
        WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        return rec;
    };
    for (int i = 0; i < 5; ++i) append(i);
    pump(hab);
    for (auto _ : state) {
        BenchRec *rec = append(5);
        pump(hab);
        state.PauseTiming();
        WinSendMsg(cnr, CM_REMOVERECORD, &rec, MPFROM2SHORT(1, CMA_FREE));
        state.ResumeTiming();
    }
    WinDestroyWindow(WinQueryWindow(cnr, QW_PARENT));
}
BENCHMARK(BM_AppendShown)->Unit(benchmark::kMicrosecond);

void BM_PaintNewRecords(benchmark::State &state) {
    const int count = 100;
    ContainerBench bench(state);
    if (!bench.ok()) return;
    HAB hab = bench.hab;
    HWND cnr = bench.showContainer(WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION, 2000, 1500);
    pump(hab);
    RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 1};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; ++i) {
            auto *rec = (BenchRec *)WinSendMsg(cnr, CM_ALLOCRECORD,
                                               MPFROMLONG(sizeof(BenchRec) - sizeof(MINIRECORDCORE)), MPFROMLONG(1));
            std::snprintf(rec->szText, sizeof rec->szText, "dbase_1:T%03d", i);
            rec->mrc.pszIcon = rec->szText;
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        state.ResumeTiming();
        pump(hab);
        state.PauseTiming();
        WinSendMsg(cnr, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
        pump(hab);
        state.ResumeTiming();
    }
    WinDestroyWindow(WinQueryWindow(cnr, QW_PARENT));
}
BENCHMARK(BM_PaintNewRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
