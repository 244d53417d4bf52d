// The table database against the limit of the machine:
//   BM_RenderTable  dbRenderToFile of one table of about 256 MiB of rows of
//                   20 to 120 characters;
//   BM_CopyFile     a plain copy of the same database file in 64 KiB blocks,
//                   the throughput rendering is measured against;
//   BM_EnumTables   the enumeration of 10,000 tables in 10 files.
// The files are made at start in a temporary directory (TMPDIR or /tmp)
// and removed at the end.
#include <benchmark/benchmark.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vesprina.h"
#include "../common/big_table.h"

// Failures are printed, so that a benchmark that fails says why.
void Msg(PCSZ szFormat, ...)
{
    PSZ psz = (PSZ)malloc(CCHMSG);
    if (!psz) return;
    va_list args;
    va_start(args, szFormat);
    vsnprintf(psz, CCHMSG, szFormat, args);
    va_end(args);
    fprintf(stderr, "Msg: %s\n", psz);
    free(psz);
}

namespace {

const uint64_t kTableBytes = 256ull << 20;
const int kEnumFiles = 10;
const int kTablesPerFile = 1000;

std::string gRoot;       // the temporary directory
std::string gRenderDir;  // dbase_1.db with the big table
std::string gEnumDir;    // dbase_0.db to dbase_9.db
uint64_t gRowBytes = 0;  // the rows of the big table
uint64_t gFileBytes = 0; // the whole database file

bool MakeFiles()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesprina-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    gRoot = pattern;
    gRenderDir = gRoot + "/render";
    gEnumDir = gRoot + "/enum";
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

// Runs in dir; the output file of the previous round is removed before
// each round, outside the measured time.
class InDirectory {
public:
    explicit InDirectory(const std::string &dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

void BM_RenderTable(benchmark::State &state)
{
    InDirectory here(gRenderDir);
    for (auto _ : state) {
        state.PauseTiming();
        unlink("TEMP.0");
        state.ResumeTiming();
        if (!dbRenderToFile("dbase_1:Big", "TEMP.0")) {
            state.SkipWithError("dbRenderToFile failed");
            break;
        }
    }
    if (std::filesystem::file_size("TEMP.0") != gRowBytes) state.SkipWithError("rendered file has the wrong size");
    unlink("TEMP.0");
    state.SetBytesProcessed((int64_t)(state.iterations() * gRowBytes));
}

void BM_CopyFile(benchmark::State &state)
{
    InDirectory here(gRenderDir);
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

void BM_EnumTables(benchmark::State &state)
{
    InDirectory here(gEnumDir);
    char szName[CCHPATH];
    for (auto _ : state) {
        long cTables = 0;
        HENUMTABLES henum = dbBeginEnumTables();
        while (henum && dbGetNextTable(henum, szName, sizeof szName)) cTables++;
        dbEndEnumTables(henum);
        if (cTables != kEnumFiles * kTablesPerFile) {
            state.SkipWithError("wrong number of tables");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEnumFiles * kTablesPerFile);
}

BENCHMARK(BM_RenderTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnumTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bool fMade = MakeFiles();
    if (fMade) benchmark::RunSpecifiedBenchmarks();
    else fprintf(stderr, "db_bench: cannot make the files in %s\n", gRoot.c_str());
    benchmark::Shutdown();
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
    return fMade ? 0 : 1;
}
