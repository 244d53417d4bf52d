// Opening a table viewer on a long rendered file:
//   BM_FgetsRead    reading the file with fgets into a 260-byte buffer and
//                   nothing else, the limit the viewer is measured against;
//   BM_OpenViewer   DisplayTable on the same file, until the viewer has
//                   painted; its counter rss_per_file_byte is the resident
//                   memory the open viewer added (taken on the first
//                   opening, before the heap has been used), per byte of
//                   the file. Its later rounds reuse the heap the first
//                   one grew, so they run faster than a user's opening;
//   BM_FirstOpening the same as a user meets it: each round in a fresh
//                   process (forked before anything of the layer started),
//                   timed from DisplayTable to the viewer painted; its
//                   rss_per_file_byte is the median round's;
//   BM_FindInViewer a search of the open viewer that finds nothing, as the
//                   user starts it: Enter in the find field, until the
//                   alarm has sounded;
//   BM_CopyViewer   Ctrl+A and Ctrl+C in the open viewer, until the rows
//                   are on the clipboard (the headless display's: what
//                   building the one buffer costs); its counter
//                   rss_per_file_byte is what the first copy added.
// The file, 1,000,000 lines of 40 characters, is made at start in a
// temporary directory (TMPDIR or /tmp) and removed at the end.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <filesystem>
#include <string>

#include "pm/testing.h"
#include "vesprina.h"

namespace {

const bool headlessByDefault = (setenv("PM_DISPLAY", "headless", 0), true);

constexpr int kLines = 1000000;
constexpr int kLineLength = 40;

std::string gRoot, gFile;
long gFileBytes = 0;
long gRssAdded = -1;  // by the first viewer this process opened

bool MakeFile() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/viewer_benchXXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    gRoot = pattern;
    gFile = gRoot + "/TEMP.0";
    FILE *fp = fopen(gFile.c_str(), "w");
    if (!fp) return false;
    char line[kLineLength + 2];
    for (int i = 0; i < kLines; ++i) {
        snprintf(line, sizeof line, "%07d %-32.32s", i,
                 i % 2 ? "Smith, John  4711 Main Street" : "Jones, Mary  17 Leeds Road");
        fprintf(fp, "%s\n", line);
    }
    gFileBytes = ftell(fp);
    return fclose(fp) == 0;
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    FILE *fp = fopen("/proc/self/statm", "r");
    if (fp) {
        if (fscanf(fp, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(fp);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void Pump(HAB hab) {
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
}

void BM_FgetsRead(benchmark::State &state) {
    char szLine[CCHPATH];
    long cLines = 0;
    for (auto _ : state) {
        FILE *fp = fopen(gFile.c_str(), "r");
        if (!fp) {
            state.SkipWithError("cannot open the file");
            return;
        }
        while (fgets(szLine, sizeof szLine, fp)) ++cLines;
        fclose(fp);
    }
    benchmark::DoNotOptimize(cLines);
    state.SetBytesProcessed(state.iterations() * gFileBytes);
}

// The 'Drop' container with one rendered table, shown and painted as the
// shell has it when the user opens the table (so that what the first
// drawing of text loads, the libraries' pages and the system font, is not
// counted to the viewer); NULL when it cannot be made.
PCNRREC MakeContainer(HAB hab, HWND *phwndCnr);

double Seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// One opening in this process, which has not started the layer yet: what
// it took, what it added, and whether the viewer holds every line.
struct Opening {
    double seconds = 0;
    long rssAdded = 0;
    bool ok = false;
};

Opening OpenOnce() {
    Opening o;
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndCnr;
    PCNRREC pCnrRec = hmq ? MakeContainer(hab, &hwndCnr) : NULL;
    if (!pCnrRec) return o;
    long before = ResidentBytes();
    double t0 = Seconds();
    DisplayTable(hwndCnr, pCnrRec);
    Pump(hab);
    o.seconds = Seconds() - t0;
    o.rssAdded = ResidentBytes() - before;
    HWND hwndLB = WinWindowFromID(pCnrRec->hwndDisplay, FID_CLIENT);
    o.ok = pCnrRec->hwndDisplay && LONGFROMMR(WinSendMsg(hwndLB, LM_QUERYITEMCOUNT, 0, 0)) == (ULONG)kLines;
    return o;
}

void BM_FirstOpening(benchmark::State &state) {
    std::vector<long> rss;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Opening o = OpenOnce();
            ssize_t n = write(fds[1], &o, sizeof o);
            _exit(n == (ssize_t)sizeof o ? 0 : 1);
        }
        close(fds[1]);
        Opening o;
        bool fRead = pid > 0 && read(fds[0], &o, sizeof o) == (ssize_t)sizeof o;
        close(fds[0]);
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        if (!fRead || !o.ok) {
            state.SkipWithError("the opening failed or the viewer is missing lines");
            return;
        }
        state.SetIterationTime(o.seconds);
        rss.push_back(o.rssAdded);
    }
    std::sort(rss.begin(), rss.end());
    state.counters["rss_per_file_byte"] = (double)rss[rss.size() / 2] / (double)gFileBytes;
    state.SetBytesProcessed(state.iterations() * gFileBytes);
}

PCNRREC MakeContainer(HAB hab, HWND *phwndCnr) {
    HWND hwndCnr =
        WinCreateWindow(HWND_DESKTOP, WC_CONTAINER, NULL, CCS_MINIRECORDCORE, 0, 0, 0, 0, 0, HWND_TOP, 2, NULL, NULL);
    PCNRREC pCnrRec = (PCNRREC)WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(CNRREC) - sizeof(MINIRECORDCORE)),
                                          MPFROMSHORT(1));
    if (!pCnrRec) return NULL;
    RECORDINSERT recins;
    memset(&recins, 0, sizeof recins);
    recins.cb = sizeof recins;
    recins.pRecordOrder = (PRECORDCORE)CMA_END;
    recins.zOrder = CMA_TOP;
    recins.cRecordsInsert = 1;
    pCnrRec->flAttr = ATTR_OPENABLE;
    snprintf(pCnrRec->szTableName, sizeof pCnrRec->szTableName, "dbase_1:Customers");
    snprintf(pCnrRec->szRenderedFileName, sizeof pCnrRec->szRenderedFileName, "%s", gFile.c_str());
    pCnrRec->mrc.pszIcon = pCnrRec->szTableName;
    WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(pCnrRec), MPFROMP(&recins));
    WinSetWindowPos(hwndCnr, HWND_TOP, 0, 0, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER);
    Pump(hab);
    *phwndCnr = hwndCnr;
    return pCnrRec;
}

void BM_OpenViewer(benchmark::State &state) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndCnr;
    PCNRREC pCnrRec = hmq ? MakeContainer(hab, &hwndCnr) : NULL;
    if (!pCnrRec) {
        state.SkipWithError("no display or no record");
        return;
    }

    for (auto _ : state) {
        long before = ResidentBytes();
        DisplayTable(hwndCnr, pCnrRec);
        Pump(hab);
        state.PauseTiming();
        if (gRssAdded < 0) gRssAdded = ResidentBytes() - before;
        HWND hwndViewer = pCnrRec->hwndDisplay;
        HWND hwndLB = WinWindowFromID(hwndViewer, FID_CLIENT);
        if (!hwndViewer || LONGFROMMR(WinSendMsg(hwndLB, LM_QUERYITEMCOUNT, 0, 0)) != (ULONG)kLines)
            state.SkipWithError("the viewer is missing lines");
        WinDestroyWindow(hwndViewer);
        Pump(hab);
        state.ResumeTiming();
    }
    state.counters["rss_per_file_byte"] = (double)gRssAdded / (double)gFileBytes;
    state.SetBytesProcessed(state.iterations() * gFileBytes);
    WinDestroyWindow(hwndCnr);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

// The layer started, the container shown and its table opened in a viewer,
// for the benchmarks that work in an open viewer; all of it gone after.
struct OpenedViewer {
    OpenedViewer() {
        if (pCnrRec) {
            DisplayTable(hwndCnr, pCnrRec);
            Pump(hab);
        }
    }
    ~OpenedViewer() {
        if (pCnrRec) WinDestroyWindow(pCnrRec->hwndDisplay);
        if (hwndCnr) WinDestroyWindow(hwndCnr);
        Pump(hab);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndCnr = 0;
    PCNRREC pCnrRec = hmq ? MakeContainer(hab, &hwndCnr) : NULL;
};

void BM_FindInViewer(benchmark::State &state) {
    OpenedViewer opened;
    const HAB hab = opened.hab;
    if (!opened.pCnrRec) {
        state.SkipWithError("no display or no record");
        return;
    }
    HWND hwndViewer = opened.pCnrRec->hwndDisplay;
    // Ctrl+F, as the accelerator makes it, and a text no row holds.
    WinSendMsg(hwndViewer, WM_COMMAND, MPFROMSHORT(101), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    HWND hwndField = WinQueryFocus(HWND_DESKTOP);
    WinSetWindowText(hwndField, "Smith, Jane");
    Pump(hab);
    PMSTATS stats;
    PmQueryStats(&stats);
    const ULONG cAlarms = stats.cAlarms;
    for (auto _ : state) {
        WinSendMsg(hwndField, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY | KC_CHAR, 1, 0), MPFROM2SHORT('\r', VK_NEWLINE));
        Pump(hab);
    }
    PmQueryStats(&stats);
    if (stats.cAlarms - cAlarms != state.iterations()) state.SkipWithError("the search did not come up empty");
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Ctrl and a letter, as the display delivers it to the list box.
void CtrlKey(HWND hwnd, char ch) {
    WinSendMsg(hwnd, WM_CHAR, MPFROMSH2CH(KC_CHAR | KC_CTRL, 1, 0), MPFROM2SHORT(ch, 0));
}

void BM_CopyViewer(benchmark::State &state) {
    OpenedViewer opened;
    const HAB hab = opened.hab;
    if (!opened.pCnrRec) {
        state.SkipWithError("no display or no record");
        return;
    }
    HWND hwndLB = WinWindowFromID(opened.pCnrRec->hwndDisplay, FID_CLIENT);
    long added = -1;
    for (auto _ : state) {
        long before = ResidentBytes();
        CtrlKey(hwndLB, 'a');
        CtrlKey(hwndLB, 'c');
        Pump(hab);
        state.PauseTiming();
        if (added < 0) added = ResidentBytes() - before;
        WinOpenClipbrd(hab);
        const char *text = (const char *)WinQueryClipbrdData(hab, CF_TEXT);
        if (!text || (long)strlen(text) != gFileBytes - 1) state.SkipWithError("the rows are not on the clipboard");
        WinEmptyClipbrd(hab);
        WinCloseClipbrd(hab);
        state.ResumeTiming();
    }
    state.counters["rss_per_file_byte"] = (double)added / (double)gFileBytes;
    state.SetBytesProcessed(state.iterations() * gFileBytes);
}

// The fresh processes are forked before this one starts the layer; then
// the viewer, whose memory figure is taken before anything else has grown
// the heap.
BENCHMARK(BM_FirstOpening)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_OpenViewer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindInViewer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FgetsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyViewer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (MakeFile())
        benchmark::RunSpecifiedBenchmarks();
    else
        fprintf(stderr, "viewer_bench: cannot make the file in %s\n", gRoot.c_str());
    benchmark::Shutdown();
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
    return 0;
}
