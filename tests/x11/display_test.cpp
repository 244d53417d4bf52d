// Without a usable X display the back end says why in one line, and
// WinInitialize fails so that the program takes its own failure path.
#include "xserver.h"

#include <algorithm>

#include "disp/backend.h"

using namespace x11test;

TEST(X11Display, OpeningADisplayThatIsNotThereSaysWhyInOneLine) {
    for (const char *name : {":99999", "not-a-display-name"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_EQ(pm::disp::openX11(name, why), nullptr);
        EXPECT_NE(why.find(name), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// In a process of its own, since the back end is chosen once per process.
TEST(X11Display, WinInitializeFailsWithoutADisplayAndSaysWhyOnStderr) {
    Ran child = run({"/proc/self/exe", "--gtest_filter=X11Display.OpeningADisplayThatIsNotThereSaysWhyInOneLine"},
                    {"X11_TEST_CHILD=initialize", "PM_DISPLAY=x11", "DISPLAY=:99999"});
    EXPECT_EQ(child.status, 0) << "WinInitialize did not fail; stderr:\n" << child.stderrText;
    EXPECT_EQ(std::count(child.stderrText.begin(), child.stderrText.end(), '\n'), 1) << child.stderrText;
    EXPECT_NE(child.stderrText.find(":99999"), std::string::npos) << child.stderrText;
}
