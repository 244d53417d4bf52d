/*
 * Helpers for database tests: whole-file reading and writing, table enumeration, a guard for calls
 * stuck on a FIFO, and a fixture. SetUp enters a fresh scratch directory, so relative file names
 * land there, and TearDown goes back and deletes it. Problems surface as test failures.
 */
#include "db_support.h"

#include "bounds.h"
#include "pm/testing.h"

#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace dbtest {

void WriteFile(const std::string &name, const std::string &content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << name;
    out << content;
    // Closing flushes the buffer, so a write error that was still hidden shows in the check below.
    out.close();
    ASSERT_TRUE(out) << name;
}

void WriteFiles(const Files &files) {
    for (const auto &[name, content] : files) WriteFile(name, content);
}

std::string ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    EXPECT_TRUE(in) << name << " cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// symlink_status does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string &name) { return std::filesystem::exists(std::filesystem::symlink_status(name)); }

std::vector<std::string> EnumAll(long cb) {
    std::vector<std::string> names;
    HENUMTABLES henum = dbBeginEnumTables();
    if (!henum) return names;
    std::vector<char> buf(cb);
    while (dbGetNextTable(henum, buf.data(), cb)) {
        // With cb 10, a name may take nine characters at most, leaving buf[9] as the terminator.
        EXPECT_EQ(buf[cb - 1], '\0') << "name not terminated inside its buffer";
        names.emplace_back(buf.data());
        if (names.size() > 100000) {
            ADD_FAILURE() << "the enumeration does not end";
            break;
        }
    }
    dbEndEnumTables(henum);
    return names;
}

void RunReleasingFifo(const std::function<void()> &call, const std::string &fifo) {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(testbounds::kWait) == std::future_status::ready) return;
    ADD_FAILURE() << "still waiting for the FIFO " << fifo;
    // Open for both ends, which never waits: a reader or a writer waiting
    // for its other end goes on. A writer then finds no reader: its write
    // fails (EPIPE) rather than ending the tests.
    signal(SIGPIPE, SIG_IGN);
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    // The call may use objects of the caller, so it must have ended before this returns.
    done.wait();
}

void DbTest::SetUp() {
    scratch_ = std::make_unique<ScratchDir>("vesprina-db");
    ASSERT_FALSE(scratch_->path().empty()) << "no scratch directory";
    dir_ = scratch_->path();
    here_ = std::make_unique<InDirectory>(dir_);
    ASSERT_TRUE(here_->ok()) << dir_;
    PmFaultReset();
    // Drops texts kept before this test, so that it sees only its own.
    TakeMessages();
}

void DbTest::TearDown() {
    PmFaultReset();
    dbEndTempFiles();
    // SetUp may have stopped before here_ was made. The directory is left before it is removed.
    if (here_) {
        EXPECT_TRUE(here_->leave());
    }
    std::string why;
    if (scratch_) {
        EXPECT_TRUE(scratch_->remove(&why)) << why;
    }
}

}  // namespace dbtest
