// The program on the X11 back end, under an Xvfb of the test's own, driven
// through the automation channel exactly as on the headless display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program.h"

using namespace apptest;

namespace {

// Starts Xvfb on a free display for the tests and stops it at the end.
class XServer : public testing::Environment {
public:
    void SetUp() override {
        if (system("command -v Xvfb >/dev/null 2>&1") != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char buf[32] = {};
        if (poll(&p, 1, 15000) > 0 && read(fds[0], buf, sizeof buf - 1) > 0) {
            display_ = ":" + std::string(buf, strcspn(buf, "\n"));
            setenv("DISPLAY", display_.c_str(), 1);
        }
        close(fds[0]);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    static const std::string &display() { return display_; }

private:
    pid_t pid_ = -1;
    static inline std::string display_;
};

const bool installed = (testing::AddGlobalTestEnvironment(new XServer), true);

TEST(OnX11, TheChannelDrivesTheProgramOnTheXDisplay) {
    if (XServer::display().empty()) GTEST_SKIP() << "no Xvfb to run an X display";
    Options o;
    o.display = "x11";
    o.files = {{"dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>end_of_database\n"}};
    Program p(o);
    p.idle();
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *drag = window(windows, "'Drag' Container");
    ASSERT_TRUE(drag) << json::write(windows);
    EXPECT_EQ((std::vector<double>{number(*drag, "x"), number(*drag, "y"), number(*drag, "cx"), number(*drag, "cy")}),
              (std::vector<double>{0, 384, 512, 384}));
    json::Value records = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    ASSERT_EQ(array(records, "records").size(), 1u);
    EXPECT_EQ(text(array(records, "records")[0], "text"), "dbase_1:Customers");

    // The X server shows both frames by their titles.
    std::string tree;
    if (FILE *f = popen(("xwininfo -display " + XServer::display() + " -root -tree 2>/dev/null").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, f)) tree += line;
        pclose(f);
    }
    EXPECT_NE(tree.find("'Drag' Container"), std::string::npos) << tree;
    EXPECT_NE(tree.find("'Drop' Container"), std::string::npos) << tree;

    // The window manager's close request, then F3, end the program.
    p.ok(R"({"cmd":"close","window":"'Drop' Container"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0);
}

}  // namespace
