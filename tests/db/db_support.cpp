#include "db_support.h"

#include "bounds.h"
#include "pm/testing.h"

#include <stdarg.h>
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

// The program's Msg shows its text in a message box; this one formats the
// same way (at most 1023 characters in a 1024-byte buffer from the heap)
// and keeps the text for the test to look at.
namespace {
std::mutex msgMutex;
std::vector<std::string> msgTexts;
}  // namespace

void Msg(PCSZ szFormat, ...)
{
    PSZ psz = (PSZ)malloc(CCHMSG);
    if (!psz) return;
    va_list args;
    va_start(args, szFormat);
    vsnprintf(psz, CCHMSG, szFormat, args);
    va_end(args);
    {
        std::lock_guard lock(msgMutex);
        msgTexts.emplace_back(psz);
    }
    free(psz);
}

namespace dbtest {

std::vector<std::string> TakeMessages()
{
    std::lock_guard lock(msgMutex);
    return std::exchange(msgTexts, {});
}

void WriteFile(const std::string &name, const std::string &content)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << name;
    out << content;
    out.close();
    ASSERT_TRUE(out) << name;
}

void WriteFiles(const Files &files)
{
    for (const auto &[name, content] : files) WriteFile(name, content);
}

std::string ReadFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    EXPECT_TRUE(in) << name << " cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string &name) { return std::filesystem::exists(std::filesystem::symlink_status(name)); }

std::vector<std::string> EnumAll(long cb)
{
    std::vector<std::string> names;
    HENUMTABLES henum = dbBeginEnumTables();
    if (!henum) return names;
    std::vector<char> buf(cb);
    while (dbGetNextTable(henum, buf.data(), cb)) {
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

void RunReleasingFifo(const std::function<void()> &call, const std::string &fifo)
{
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(testbounds::kWait) == std::future_status::ready) return;
    ADD_FAILURE() << "still waiting for the FIFO " << fifo;
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    done.wait();
}

void DbTest::SetUp()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesprina-db-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    PmFaultReset();
    TakeMessages();
}

void DbTest::TearDown()
{
    PmFaultReset();
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_FALSE(ec) << ec.message();
}

}  // namespace dbtest
