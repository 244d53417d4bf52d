// What the table database tests share: a fresh current directory per test,
// small file helpers, and (from db_fixture.h) the recording Msg.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.h"
#include "vesprina.h"

namespace dbtest {

using Files = std::vector<std::pair<std::string, std::string>>;

void WriteFile(const std::string &name, const std::string &content);
void WriteFiles(const Files &files);
std::string ReadFile(const std::string &name);
bool Exists(const std::string &name);

// Every full name the enumeration delivers, with a buffer of cb bytes.
std::vector<std::string> EnumAll(long cb = CCHPATH);

// Runs call on a thread of its own until it returns. A call still waiting
// after the tests' bound (blocked in opening the FIFO fifo) fails the test
// and is released: the FIFO is opened for reading and writing and closed
// again.
void RunReleasingFifo(const std::function<void()> &call, const std::string &fifo);

// Each test runs in a new empty directory that is its current directory,
// removed afterwards; no message is left over from another test, and the
// record of temporary files a test began is ended.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir_;

private:
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<InDirectory> here_;
};

}  // namespace dbtest
