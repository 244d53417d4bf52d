// The display as a whole: without a usable one the back end says why in
// one line and WinInitialize fails, so that the program takes its own
// failure path; with one, DosBeep rings its bell.
#include "scene.h"  // first: gtest before Xlib

#include <X11/XKBlib.h>
#include <pm/dos.h>

#include <algorithm>

#include "disp/x11/backend.h"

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

// The server tells clients that ask (through XKB) when a bell rings.
TEST_F(X11Test, DosBeepRingsTheDisplaysBell) {
    int opcode, eventBase, errorBase, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(display(), &opcode, &eventBase, &errorBase, &major, &minor))
        << "the X server has no XKB extension";
    ASSERT_TRUE(XkbSelectEvents(display(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask));
    XSync(display(), False);
    ASSERT_EQ(DosBeep(440, 50), (APIRET)NO_ERROR);
    bool rang = eventually([&] {
        while (XPending(display())) {
            XEvent e;
            XNextEvent(display(), &e);
            if (e.type == eventBase && ((XkbAnyEvent *)&e)->xkb_type == XkbBellNotify) return true;
        }
        return false;
    });
    EXPECT_TRUE(rang) << "no bell on the X display within 10 s of DosBeep";
    XkbSelectEvents(display(), XkbUseCoreKbd, XkbBellNotifyMask, 0);
}
