// The rendering conversation's own cost:
//   BM_DropConversation/whole         a drop of 100 one-row tables on the
//                        'Drop' window of the real program (headless),
//                        through the automation channel's drag, until the
//                        program is idle again with every table rendered and
//                        listed; per item;
//   BM_DropConversation/from_release  the same drop made step by step with
//                        the pointer, timed from the button's release over
//                        the 'Drop' window (the drag's steps before it not
//                        counted) until the program is idle again: the
//                        conversation itself, from the drop to the last
//                        record listed and both render threads ended;
//   BM_RenderTable       dbRenderToFile of one such table, in this process,
//                        the part of each item that is the rendering itself:
//                        the tables of the database in turn, as a drop of
//                        them renders them on one thread;
//   BM_TempNameSearch    the lowest free TEMP name looked for and created
//                        for each of the 100 tables in turn, as the drop
//                        of 100 does (item k passes the k names taken
//                        before it), in this process: per item, the part
//                        of each item that is the search;
//   BM_TempNameSearchAfterIdle  the same as a drop runs it: on a thread
//                        started for it (its start not timed) after the
//                        process has been idle for a few milliseconds, as
//                        the target render thread starts after the drag.
//                        On a virtual machine such a thread lands on a CPU
//                        that was idle, and there the same system calls can
//                        run much slower for a while (seen here: about 1.4
//                        times, for the whole search of a drop);
//   BM_DropGrowth/n      the drop from the release of n = 1, 10, 100, 1,000
//                        one-row tables, per item, with the program's CPU
//                        time per item (cpu_per_item), beside
//   BM_WriteLoop/n       a plain loop that creates, writes and closes the
//                        same n files with the same bytes, per item, the
//                        limit a drop is held against (its CPU time per
//                        item in cpu_per_item), and
//   BM_Cp/n              cp of the same n files into the directory, one
//                        cp for all, per item;
//   BM_DropOneTable/k    a drop of one (unselected) table into a directory
//                        that holds TEMP.0 to TEMP.k-1 already, timed from
//                        the release as above: the search for the lowest
//                        free name tries k taken names first.
// All run in one temporary directory (TMPDIR or /tmp), whose TEMP files
// are removed before each drop, so that every drop finds TEMP.0 to TEMP.99
// free. VESPRINA_PROGRAM names another build of the program to measure
// (the one built beside this benchmark by default), so that two builds can
// be compared by one benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db_fixture.h"
#include "vesprina.h"
#include "../common/channel.h"
#include "../common/db_rounds.h"

namespace {

const int kTables = 100;
const int kMaxTables = 1000;  // in the database, for BM_DropGrowth

std::string gDir;

const char *programPath() {
    const char *psz = getenv("VESPRINA_PROGRAM");
    return psz && *psz ? psz : VESPRINA_PATH;
}

// The integer after "key": at or after from in a reply; -1 if none.
long field(const std::string &reply, const std::string &key, size_t from = 0) {
    size_t at = reply.find("\"" + key + "\":", from);
    if (at == std::string::npos) return -1;
    return strtol(reply.c_str() + at + key.size() + 3, nullptr, 10);
}

std::string tableName(int i) {
    char sz[32];
    snprintf(sz, sizeof sz, "T%03d", i);
    return sz;
}

void removeTempFiles() {
    for (const auto &e : std::filesystem::directory_iterator(gDir))
        if (e.path().filename().string().rfind("TEMP.", 0) == 0) std::filesystem::remove(e.path());
}

// The program, started in gDir, and one connection to its channel.
class Program {
public:
    Program() : channel_(start()) {}
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ok(const std::string &request, std::string *reply = nullptr) { return channel_.ok(request, reply); }
    bool idle() { return channel_.idle(); }
    // The CPU time the program's threads have taken so far, those ended
    // included (in clock ticks of /proc, 10 ms); -1 if unknown.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return -1;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
    }
    // A pointer step with the right button, once the program has taken it.
    bool pointer(const char *action, long x, long y) {
        return ok(std::string(R"({"cmd":"pointer","action":")") + action + R"(","x":)" + std::to_string(x) +
                  R"(,"y":)" + std::to_string(y) + R"(,"button":2})") &&
               ok(R"({"cmd":"idle","in_drag":true,"timeout_ms":60000})");
    }

private:
    // Starts the program; the path of its channel's socket.
    std::string start() {
        std::string socketPath = gDir + "/.automation";
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(gDir.c_str()) != 0) _exit(120);
            setenv("PM_DISPLAY", "headless", 1);
            setenv("PM_SCREEN", "4000x3000", 1);
            setenv("PM_AUTOMATION", socketPath.c_str(), 1);
            execl(programPath(), programPath(), (char *)nullptr);
            _exit(121);
        }
        return socketPath;
    }

    pid_t pid_ = -1;
    Channel channel_;
};

// Selects the first cTables tables in the 'Drag' window; false if the
// program did not start or the tables could not be selected.
bool selectAllTables(Program &program, int cTables = kTables) {
    std::string first = "dbase_1:" + tableName(0), last = "dbase_1:" + tableName(cTables - 1);
    return program.idle() && program.ok(R"({"cmd":"click","window":"'Drag' Container","record":")" + first + "\"}") &&
           (cTables == 1 ||
            // The last of the database's tables may be beyond the window.
            (cTables == kMaxTables
                 ? program.ok(R"({"cmd":"key","window":"'Drag' Container","key":"End","mods":["shift"]})")
                 : program.ok(R"({"cmd":"click","window":"'Drag' Container","record":")" + last +
                              R"(","mods":["shift"]})"))) &&
           program.idle();
}

// The bytes of table i rendered.
std::string rowOf(int i) { return "row of " + tableName(i) + "\n"; }

void perItem(benchmark::State &state, int cItems) {
    state.SetItemsProcessed(state.iterations() * cItems);
    state.counters["per_item"] = benchmark::Counter((double)state.iterations() * cItems,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each drop of the first cTables tables is made by a program started
// afresh (not timed), so that every one lands on an empty 'Drop' window and
// lists its records in view, as a user's first drop does, however many
// iterations run. After the drops: the last table rendered into the last
// name. The counter cpu_per_item is the program's own CPU time in the
// timed part, all its threads, per item: less swayed by a busy machine
// than the time it took.
template <typename Drop>
void dropInFreshPrograms(benchmark::State &state, int cTables, Drop drop) {
    double cpu = 0;
    std::optional<Program> program;
    for (auto _ : state) {
        state.PauseTiming();
        program.reset();
        removeTempFiles();
        program.emplace();
        if (!selectAllTables(*program, cTables)) {
            state.SkipWithError("the program did not start, or the tables could not be selected");
            break;
        }
        double before = -1;
        bool fDropped = drop(state, *program, before);
        state.PauseTiming();
        cpu += program->cpuSeconds() - before;
        state.ResumeTiming();
        if (!fDropped) {
            state.SkipWithError("the drop failed");
            break;
        }
    }
    // Before the program ends: it removes the TEMP files it made.
    std::ifstream rendered(gDir + "/TEMP." + std::to_string(cTables - 1));
    std::string row;
    if (!std::getline(rendered, row) || row + "\n" != rowOf(cTables - 1))
        state.SkipWithError("the last table was not rendered");
    program.reset();
    removeTempFiles();
    perItem(state, cTables);
    state.counters["cpu_per_item"] = cpu / ((double)state.iterations() * cTables);
}

// The whole drop, from the drag's press; called with the timing paused,
// cpuBefore set to the program's CPU time where the timing resumes.
bool dropWhole(benchmark::State &state, Program &program, double &cpuBefore) {
    std::string drag = R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:)" + tableName(0) +
                       R"(","to":"'Drop' Container"})";
    cpuBefore = program.cpuSeconds();
    state.ResumeTiming();
    return program.ok(drag) && program.idle();
}

// The drag made step by step, then the drop timed from the release.
bool dropFromRelease(benchmark::State &state, Program &program, double &cpuBefore, int iRecord = 0) {
    // A failure resumes the timing too, so that the caller can pause it.
    auto fail = [&] {
        state.ResumeTiming();
        return false;
    };
    std::string records, windows;
    // The selection is dragged from its last table, which is in view.
    if (!program.ok(
            R"({"cmd":"records","window":"'Drag' Container","limit":1,"offset":)" + std::to_string(iRecord) + "}",
            &records) ||
        !program.ok(R"({"cmd":"windows"})", &windows))
        return fail();
    // From the middle of the table to the middle of the 'Drop' frame.
    long x0 = field(records, "x") + field(records, "cx") / 2, y0 = field(records, "y") + field(records, "cy") / 2;
    size_t drop = windows.find(R"("title":"'Drop' Container")");
    if (drop == std::string::npos) return fail();
    long x1 = field(windows, "x", drop) + field(windows, "cx", drop) / 2,
         y1 = field(windows, "y", drop) + field(windows, "cy", drop) / 2;
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || !program.pointer("down", x0, y0) ||
        !program.pointer("move", x0 + 30, y0) || !program.pointer("move", x1, y1))
        return fail();
    cpuBefore = program.cpuSeconds();
    state.ResumeTiming();
    return program.ok(R"({"cmd":"pointer","action":"up","x":)" + std::to_string(x1) + R"(,"y":)" + std::to_string(y1) +
                      R"(,"button":2})") &&
           program.idle();
}

void BM_DropWhole(benchmark::State &state) { dropInFreshPrograms(state, kTables, dropWhole); }
void BM_DropFromRelease(benchmark::State &state) {
    dropInFreshPrograms(state, kTables,
                        [](benchmark::State &s, Program &p, double &cpu) { return dropFromRelease(s, p, cpu); });
}

void BM_DropOneTable(benchmark::State &state) {
    Program program;
    if (!program.idle()) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        for (int64_t i = 0; i < state.range(0); i++) std::ofstream(gDir + "/TEMP." + std::to_string(i));
        double cpuBefore;
        if (!dropFromRelease(state, program, cpuBefore)) {
            state.SkipWithError("the drop failed");
            break;
        }
    }
    if (!std::filesystem::exists(gDir + "/TEMP." + std::to_string(state.range(0))))
        state.SkipWithError("the table was not rendered into the lowest free name");
    removeTempFiles();
}

// The drop from the release of the first n tables, dragged by the last.
void BM_DropGrowth(benchmark::State &state) {
    const int cTables = (int)state.range(0);
    dropInFreshPrograms(state, cTables, [cTables](benchmark::State &s, Program &p, double &cpu) {
        return dropFromRelease(s, p, cpu, cTables - 1);
    });
}

double processCpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// What a drop of n tables makes, written by the plainest loop.
void BM_WriteLoop(benchmark::State &state) {
    const int cFiles = (int)state.range(0);
    std::vector<std::string> names, rows;
    for (int i = 0; i < cFiles; i++) {
        names.push_back(gDir + "/TEMP." + std::to_string(i));
        rows.push_back(rowOf(i));
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        double before = processCpuSeconds();
        state.ResumeTiming();
        for (int i = 0; i < cFiles; i++) {
            int fd = open(names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, rows[i].data(), rows[i].size()) != (ssize_t)rows[i].size() || close(fd) != 0) {
                state.SkipWithError("cannot write the file");
                return;
            }
        }
        state.PauseTiming();
        cpu += processCpuSeconds() - before;
        state.ResumeTiming();
    }
    removeTempFiles();
    perItem(state, cFiles);
    state.counters["cpu_per_item"] = cpu / ((double)state.iterations() * cFiles);
}

// The same files copied by one cp from a directory beside.
void BM_Cp(benchmark::State &state) {
    const int cFiles = (int)state.range(0);
    std::string from = gDir + "/cp_from";
    std::filesystem::create_directory(from);
    std::vector<std::string> args = {"cp", "--"};
    for (int i = 0; i < cFiles; i++) {
        std::string name = from + "/TEMP." + std::to_string(i);
        std::ofstream(name) << rowOf(i);
        args.push_back(name);
    }
    args.push_back(gDir);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        state.ResumeTiming();
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    removeTempFiles();
    std::filesystem::remove_all(from);
    perItem(state, cFiles);
}

void BM_RenderTable(benchmark::State &state) {
    dbtest::InDirectory here(gDir);
    if (!Entered(here, state)) return;
    std::vector<std::string> tables;
    for (int i = 0; i < kMaxTables; i++) tables.push_back("dbase_1:" + tableName(i));
    size_t iTable = 0;
    for (auto _ : state)
        if (!RenderRound(state, tables[iTable++ % tables.size()].c_str())) break;
    unlink("TEMP.0");
    state.SetItemsProcessed(state.iterations());
}

// Looks for and creates the lowest free TEMP name of the directory for
// each of the 100 tables in turn, with the calls FindTempFile makes; false
// if a free name could not be created.
bool searchTempNames(const std::string &prefix) {
    for (int k = 0; k < kTables; k++) {
        FILESTATUS3 fs;
        std::string name;
        for (int i = 0;; i++) {
            name = prefix + std::to_string(i);
            APIRET rc = DosQueryPathInfo(name.c_str(), FIL_STANDARD, &fs, sizeof fs);
            if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) break;
        }
        FILE *fp = fopen(name.c_str(), "wx");
        if (!fp || fclose(fp) != 0) return false;
    }
    return true;
}

// The search of a drop of 100 tables, per item; when fAfterIdle, each
// drop's worth after an idle moment and on a thread of its own.
void searchTempNamesPerItem(benchmark::State &state, bool fAfterIdle) {
    std::string prefix = gDir + "/TEMP.";
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        if (fAfterIdle) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
        bool fOk;
        if (!fAfterIdle)
            fOk = searchTempNames(prefix);
        else {
            std::chrono::duration<double> taken{};
            std::thread([&] {
                auto start = std::chrono::steady_clock::now();
                fOk = searchTempNames(prefix);
                taken = std::chrono::steady_clock::now() - start;
            }).join();
            state.SetIterationTime(taken.count());
        }
        if (!fOk) {
            state.SkipWithError("cannot create the free name");
            return;
        }
    }
    removeTempFiles();
    state.SetItemsProcessed(state.iterations() * kTables);
    state.counters["per_item"] = benchmark::Counter((double)state.iterations() * kTables,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TempNameSearch(benchmark::State &state) { searchTempNamesPerItem(state, false); }
void BM_TempNameSearchAfterIdle(benchmark::State &state) { searchTempNamesPerItem(state, true); }

BENCHMARK(BM_DropWhole)->Name("BM_DropConversation/whole")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DropFromRelease)->Name("BM_DropConversation/from_release")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TempNameSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempNameSearchAfterIdle)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DropGrowth)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLoop)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DropOneTable)->Arg(0)->Arg(100)->Arg(500)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // Failures are printed, so that a benchmark that fails says why.
    dbtest::SetMsgTexts(dbtest::MsgTexts::Printed);
    dbtest::ScratchDir dir("conv_bench");
    if (dir.path().empty()) {
        perror("conv_bench: no temporary directory");
        return 1;
    }
    gDir = dir.path();
    {
        std::ofstream db(gDir + "/dbase_1.db");
        for (int i = 0; i < kMaxTables; i++) db << "TABLEKEY=>" << tableName(i) << "\nrow of " << tableName(i) << "\n";
        db << "TABLEKEY=>end_of_database\n";
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
