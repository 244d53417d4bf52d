// scripts/pmctl, the channel's command-line client, run as a person runs
// it against this process's channel.
#include <gtest/gtest.h>

#include "harness.h"

using namespace autotest;

namespace {

// Runs the command-line client as a child process once per table row and compares its exit status,
// its whole standard output and the start of its standard error. The rows fix three statuses: 0
// when the replies were ok, 1 when one was not, even if a later one was, and 2 when no request
// could be made. The window outlives the loop, so afterwards its record shows which close requests
// arrived.
TEST(Pmctl, PrintsEachReplyAndExitsWithWhetherItWasOk) {
#ifndef PMCTL_PYTHON
    GTEST_SKIP() << "no python3 was found when the build was configured";
#else
    WindowThread t({{"AutoTest.Plain", "Shell", 10, 20, 30, 40}});
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out, errStart;
    } cases[] = {
        {{channelPath(), R"({"cmd":"close","window":"Shell"})"}, "", 0, "{\"ok\":true}\n", ""},
        {{channelPath(), R"({"cmd":"fly"})"}, "", 1, "{\"ok\":false,\"error\":\"unknown command \\\"fly\\\"\"}\n", ""},
        {{channelPath(), "-"},
         "{\"cmd\":\"idle\",\"timeout_ms\":10000}\n\n{\"cmd\":\"close\",\"window\":\"Shell\"}\n",
         0,
         "{\"ok\":true}\n{\"ok\":true}\n",
         ""},
        {{channelPath(), "-"},
         "{\"cmd\":\"close\",\"window\":\"Gone\"}\n{\"cmd\":\"idle\",\"timeout_ms\":10000}\n",
         1,
         "{\"ok\":false,\"error\":\"no window titled \\\"Gone\\\"\"}\n{\"ok\":true}\n",
         ""},
        {{channelPath() + ".missing", R"({"cmd":"stats"})"}, "", 2, "", "pmctl: cannot connect to "},
        {{channelPath(), "{\"cmd\":\n\"stats\"}"}, "", 2, "", "pmctl: a request must be one line"},
        {{channelPath()}, "", 2, "", "Sends requests"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv{PMCTL_PYTHON, PMCTL_SCRIPT};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Outcome o = runProgram(argv, {}, c.input);
        std::string what = c.args.size() > 1 ? c.args[1] : "(no request)";
        EXPECT_EQ(o.status, c.status) << what << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << what;
        // rfind from position 0 can match only at the start, so this is a starts-with test. An
        // empty errStart matches whatever was written.
        EXPECT_EQ(o.err.rfind(c.errStart, 0), 0u) << what << ": " << o.err;
    }
    // The window got the two close requests that reached it.
    EXPECT_TRUE(t.waitFor([](const std::vector<Seen> &seen) {
        // The first and third rows close "Shell", and "Gone" matches no window, hence exactly two.
        return std::count_if(seen.begin(), seen.end(), [](const Seen &s) { return s.msg == WM_SYSCOMMAND; }) == 2;
    }));
#endif
}

}  // namespace
