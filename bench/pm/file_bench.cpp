// The file services: DosQueryPathInfo of a name that is taken and of one
// that is free, beside the bare statx call each is built on, measured in
// the same run. A search for a free name pays the first once per name it
// passes over.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pm/dos.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// A scratch directory holding the file "taken" and not the name "free",
// removed at the end.
class ProbeDir {
public:
    ProbeDir() {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/file_bench.XXXXXX";
        if (!mkdtemp(templ.data())) return;
        dir_ = templ;
        int fd = open(taken().c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            dir_.clear();
            return;
        }
        close(fd);
    }
    ~ProbeDir() {
        if (dir_.empty()) return;
        unlink(taken().c_str());
        rmdir(dir_.c_str());
    }
    bool ok() const { return !dir_.empty(); }
    std::string taken() const { return dir_ + "/TEMP.0"; }
    std::string free() const { return dir_ + "/TEMP.1"; }

private:
    std::string dir_;
};

// The name a benchmark of range(0) taken:1 or taken:0 asks for; empty,
// with the benchmark skipped, when there is no scratch directory.
std::string probedName(benchmark::State &state, const ProbeDir &dir) {
    if (!dir.ok()) {
        state.SkipWithError("no scratch directory");
        return {};
    }
    return state.range(0) ? dir.taken() : dir.free();
}

void BM_QueryPathInfo(benchmark::State &state) {
    ProbeDir dir;
    std::string path = probedName(state, dir);
    if (path.empty()) return;
    APIRET expected = state.range(0) ? NO_ERROR : ERROR_FILE_NOT_FOUND;
    FILESTATUS3 fs;
    for (auto _ : state) {
        if (DosQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) != expected) {
            state.SkipWithError("DosQueryPathInfo gave an unexpected answer");
            break;
        }
    }
}
BENCHMARK(BM_QueryPathInfo)->ArgName("taken")->Arg(1)->Arg(0);

void BM_StatxBare(benchmark::State &state) {
    ProbeDir dir;
    std::string path = probedName(state, dir);
    if (path.empty()) return;
    struct statx sx;
    for (auto _ : state) benchmark::DoNotOptimize(statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx));
}
BENCHMARK(BM_StatxBare)->ArgName("taken")->Arg(1)->Arg(0);

}  // namespace
