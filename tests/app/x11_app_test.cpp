// The program on the X11 back end, under the X tests' own Xvfb, driven
// through the automation channel exactly as on the headless display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
// Last: Xlib's macros (Bool, None) clash with names of the headers above.
#include "xserver.h"

using namespace apptest;

namespace {

TEST(OnX11, TheChannelDrivesTheProgramOnTheXDisplay) {
    if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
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

    // The X server shows both frames by their titles, in the class that
    // is the program's name.
    x11test::setOurProgram(std::filesystem::path(VESPRINA_PATH).filename().string());
    EXPECT_EQ(x11test::ourProgram(), "vesprina");
    EXPECT_TRUE(x11test::eventually([] { return x11test::findWindow("'Drag' Container") != None; }));
    EXPECT_TRUE(x11test::eventually([] { return x11test::findWindow("'Drop' Container") != None; }));

    // The window manager's close request, then F3, end the program.
    p.ok(R"({"cmd":"close","window":"'Drop' Container"})");
    p.idle();
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0);
}

}  // namespace
