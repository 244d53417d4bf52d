// The rendering conversation's own cost:
//   BM_DropConversation  a drop of 100 one-row tables on the 'Drop' window of
//                        the real program (headless), through the automation
//                        channel's drag, until the program is idle again with
//                        every table rendered and listed; per item;
//   BM_RenderTable       dbRenderToFile of one such table, in this process,
//                        the part of each item that is the rendering itself;
//   BM_DropOneTable/k    a drop of one table into a directory that holds
//                        TEMP.0 to TEMP.k-1 already: the search for the
//                        lowest free name tries k taken names first.
// Both run in one temporary directory (TMPDIR or /tmp), whose TEMP files
// are removed before each drop, so that every drop finds TEMP.0 to TEMP.99
// free.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "db_fixture.h"
#include "vesprina.h"

namespace {

const int kTables = 100;

std::string gDir;

std::string tableName(int i)
{
    char sz[32];
    snprintf(sz, sizeof sz, "T%03d", i);
    return sz;
}

void removeTempFiles()
{
    for (const auto &e : std::filesystem::directory_iterator(gDir))
        if (e.path().filename().string().rfind("TEMP.", 0) == 0) std::filesystem::remove(e.path());
}

// The program, started in gDir, and one connection to its channel.
class Program {
public:
    Program()
    {
        std::string socketPath = gDir + "/.automation";
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(gDir.c_str()) != 0) _exit(120);
            setenv("PM_DISPLAY", "headless", 1);
            setenv("PM_SCREEN", "4000x3000", 1);
            setenv("PM_AUTOMATION", socketPath.c_str(), 1);
            execl(VESPRINA_PATH, VESPRINA_PATH, (char *)nullptr);
            _exit(121);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fd_ < 0 && std::chrono::steady_clock::now() < deadline) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
            if (connect(fd, (sockaddr *)&addr, sizeof addr) == 0)
                fd_ = fd;
            else {
                close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Program()
    {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends one request; true when the reply says ok.
    bool ok(const std::string &request)
    {
        if (fd_ < 0) return false;
        std::string line = request + "\n";
        if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != (ssize_t)line.size()) return false;
        for (;;) {
            size_t nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::string reply = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                if (reply.find("\"ok\":true") == std::string::npos) fprintf(stderr, "%s -> %s\n", request.c_str(), reply.c_str());
                return reply.find("\"ok\":true") != std::string::npos;
            }
            char buf[65536];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            buffered_.append(buf, n);
        }
    }
    bool idle() { return ok(R"({"cmd":"idle","timeout_ms":60000})"); }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffered_;
};

void BM_DropConversation(benchmark::State &state)
{
    Program program;
    std::string first = "dbase_1:" + tableName(0), last = "dbase_1:" + tableName(kTables - 1);
    if (!program.idle() ||
        !program.ok(R"({"cmd":"click","window":"'Drag' Container","record":")" + first + "\"}") ||
        !program.ok(R"({"cmd":"click","window":"'Drag' Container","record":")" + last + R"(","mods":["shift"]})") ||
        !program.idle()) {
        state.SkipWithError("the program did not start, or the tables could not be selected");
        return;
    }
    std::string drag = R"({"cmd":"drag","window":"'Drag' Container","record":")" + first +
                       R"(","to":"'Drop' Container"})";
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        state.ResumeTiming();
        if (!program.ok(drag) || !program.idle()) {
            state.SkipWithError("the drop failed");
            break;
        }
    }
    std::ifstream rendered(gDir + "/TEMP." + std::to_string(kTables - 1));
    std::string row;
    if (!std::getline(rendered, row) || row != "row of " + tableName(kTables - 1))
        state.SkipWithError("the last table was not rendered");
    removeTempFiles();
    state.SetItemsProcessed(state.iterations() * kTables);
}

void BM_DropOneTable(benchmark::State &state)
{
    Program program;
    std::string drag = R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:)" + tableName(0) +
                       R"(","to":"'Drop' Container"})";
    if (!program.idle()) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        removeTempFiles();
        for (int64_t i = 0; i < state.range(0); i++) std::ofstream(gDir + "/TEMP." + std::to_string(i));
        state.ResumeTiming();
        if (!program.ok(drag) || !program.idle()) {
            state.SkipWithError("the drop failed");
            break;
        }
    }
    if (!std::filesystem::exists(gDir + "/TEMP." + std::to_string(state.range(0))))
        state.SkipWithError("the table was not rendered into the lowest free name");
    removeTempFiles();
}

void BM_RenderTable(benchmark::State &state)
{
    dbtest::InDirectory here(gDir);
    if (!here.ok()) {
        state.SkipWithError("cannot enter the directory");
        return;
    }
    std::string table = "dbase_1:" + tableName(kTables / 2);
    for (auto _ : state) {
        state.PauseTiming();
        unlink("TEMP.0");
        state.ResumeTiming();
        if (!dbRenderToFile(table.c_str(), "TEMP.0")) {
            state.SkipWithError("dbRenderToFile failed");
            break;
        }
    }
    unlink("TEMP.0");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DropConversation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropOneTable)->Arg(0)->Arg(500)->Arg(990)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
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
        for (int i = 0; i < kTables; i++) db << "TABLEKEY=>" << tableName(i) << "\nrow of " << tableName(i) << "\n";
        db << "TABLEKEY=>end_of_database\n";
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
