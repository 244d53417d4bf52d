// The table database against the limit of the machine:
//   BM_RenderTable  dbRenderToFile of one table of about 256 MiB of rows of
//                   20 to 120 characters;
//   BM_CopyFile     a plain copy of the same database file in 64 KiB blocks,
//                   the throughput rendering is measured against;
//   BM_EnumTables   the enumeration of 10,000 tables in 10 files;
//   BM_EnumBigFile  the enumeration of the database file of the big table,
//                   the whole file read for its one table;
//   BM_ReadFile     a plain read of the same file in 256 KiB blocks, what
//                   listing it is measured against.
// The files are made at start in a temporary directory (TMPDIR or /tmp)
// and removed at the end.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "vesprina.h"
#include "../common/big_table.h"
#include "../common/db_rounds.h"

namespace {

const uint64_t kTableBytes = 256ull << 20;
const int kEnumFiles = 10;
const int kTablesPerFile = 1000;

std::string gRenderDir;   // dbase_1.db with the big table
std::string gEnumDir;     // dbase_0.db to dbase_9.db
uint64_t gRowBytes = 0;   // the rows of the big table
uint64_t gFileBytes = 0;  // the whole database file

bool MakeFiles(const std::string &root) {
    if (root.empty()) return false;
    gRenderDir = root + "/render";
    gEnumDir = root + "/enum";
    std::filesystem::create_directory(gRenderDir);
    std::filesystem::create_directory(gEnumDir);

    std::string big = gRenderDir + "/dbase_1.db";
    FILE *fp = fopen(big.c_str(), "w");
    if (!fp) return false;
    gRowBytes = WriteBigTable(fp, "Big", kTableBytes);
    if (fclose(fp) != 0) return false;
    gFileBytes = std::filesystem::file_size(big);

    for (int f = 0; f < kEnumFiles; f++) {
        std::string name = gEnumDir + "/dbase_" + std::to_string(f) + ".db";
        fp = fopen(name.c_str(), "w");
        if (!fp) return false;
        for (int t = 0; t < kTablesPerFile; t++)
            fprintf(fp, "TABLEKEY=>Table %d of file %d\n%d Smith 1200\n%d Jones 3400\n", t, f, t, t);
        fputs("TABLEKEY=>end_of_database\n", fp);
        if (fclose(fp) != 0) return false;
    }
    return true;
}

// Each benchmark runs in its directory; the output file of the previous
// round is removed before each round, outside the measured time.
using dbtest::InDirectory;

void BM_RenderTable(benchmark::State &state) {
    InDirectory here(gRenderDir);
    if (!Entered(here, state)) return;
    for (auto _ : state)
        if (!RenderRound(state, "dbase_1:Big")) break;
    if (std::filesystem::file_size("TEMP.0") != gRowBytes) state.SkipWithError("rendered file has the wrong size");
    unlink("TEMP.0");
    state.SetBytesProcessed((int64_t)(state.iterations() * gRowBytes));
}

void BM_CopyFile(benchmark::State &state) {
    InDirectory here(gRenderDir);
    if (!Entered(here, state)) return;
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        unlink("TEMP.0");
        state.ResumeTiming();
        FILE *in = fopen("dbase_1.db", "rb");
        FILE *out = fopen("TEMP.0", "wb");
        if (!in || !out) {
            state.SkipWithError("cannot open the files");
            break;
        }
        size_t cb;
        while ((cb = fread(block.data(), 1, block.size(), in)) > 0)
            if (fwrite(block.data(), 1, cb, out) != cb) break;
        fclose(in);
        if (fclose(out) != 0) state.SkipWithError("copy failed");
    }
    unlink("TEMP.0");
    state.SetBytesProcessed((int64_t)(state.iterations() * gFileBytes));
}

// Lists the tables of the database files in dir, expecting cTables.
void enumerate(benchmark::State &state, const std::string &dir, long cTables) {
    InDirectory here(dir);
    if (!Entered(here, state)) return;
    char szName[CCHPATH];
    for (auto _ : state) {
        long cFound = 0;
        HENUMTABLES henum = dbBeginEnumTables();
        while (henum && dbGetNextTable(henum, szName, sizeof szName)) cFound++;
        dbEndEnumTables(henum);
        if (cFound != cTables) {
            state.SkipWithError("wrong number of tables");
            break;
        }
    }
}

void BM_EnumTables(benchmark::State &state) {
    enumerate(state, gEnumDir, kEnumFiles * kTablesPerFile);
    state.SetItemsProcessed(state.iterations() * kEnumFiles * kTablesPerFile);
}

void BM_EnumBigFile(benchmark::State &state) {
    enumerate(state, gRenderDir, 1);
    state.SetBytesProcessed((int64_t)(state.iterations() * gFileBytes));
}

void BM_ReadFile(benchmark::State &state) {
    InDirectory here(gRenderDir);
    if (!Entered(here, state)) return;
    std::vector<char> block(256 * 1024);
    for (auto _ : state) {
        FILE *in = fopen("dbase_1.db", "rb");
        if (!in) {
            state.SkipWithError("cannot open the file");
            break;
        }
        uint64_t cbAll = 0;
        size_t cb;
        while ((cb = fread(block.data(), 1, block.size(), in)) > 0) cbAll += cb;
        fclose(in);
        benchmark::DoNotOptimize(cbAll);
        if (cbAll != gFileBytes) {
            state.SkipWithError("short read");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * gFileBytes));
}

BENCHMARK(BM_RenderTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnumTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnumBigFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Failures are printed, so that a benchmark that fails says why.
    dbtest::SetMsgTexts(dbtest::MsgTexts::Printed);
    dbtest::ScratchDir root("vesprina-bench");
    bool fMade = MakeFiles(root.path());
    if (fMade)
        benchmark::RunSpecifiedBenchmarks();
    else
        fprintf(stderr, "db_bench: cannot make the files in %s\n", root.path().c_str());
    benchmark::Shutdown();
    return fMade ? 0 : 1;
}
