// The program on the X11 back end, under the X tests' own Xvfb, driven
// through the automation channel exactly as on the headless display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
#include "x11_program.h"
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

// A drop made with the mouse of the X server (xdotool), with either
// button: the table is rendered and listed in the 'Drop' window as on
// the headless display.
TEST(OnX11, AnXDragDropsATable) {
    if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
    for (int xButton : {3, 1}) {
        SCOPED_TRACE("X button " + std::to_string(xButton));
        Options o;
        o.display = "x11";
        o.files = {{"dbase_1.db", "TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>end_of_database\n"}};
        Program p(o);
        p.idle();
        json::Value recs = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
        ASSERT_EQ(array(recs, "records").size(), 1u);
        const json::Value &r = array(recs, "records")[0];
        int x = (int)(number(r, "x") + number(r, "cx") / 2), y = (int)(number(r, "y") + number(r, "cy") / 2);
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *drop = window(windows, "'Drop' Container");
        ASSERT_TRUE(drop);
        int tx = (int)(number(*drop, "x") + number(*drop, "cx") / 2), ty = (int)(number(*drop, "y") + number(*drop, "cy") / 2);
        // Each step is awaited by what the pointer shows (cursorShows).
        ASSERT_NO_FATAL_FAILURE(beginDrag(p, xButton, {x, y}, {tx, ty}, 4));
        EXPECT_TRUE(cursorShows(p, true, "drag", "'Drop' Container")) << "the 'Drop' window does not admit the drag";
        ASSERT_TRUE(x11test::xdotool({"mouseup", std::to_string(xButton)}));
        ASSERT_TRUE(cursorShows(p, false, "")) << "the drag did not end";
        p.idle();
        json::Value dropped = p.ok(R"({"cmd":"records","window":"'Drop' Container"})");
        ASSERT_EQ(array(dropped, "records").size(), 1u);
        EXPECT_EQ(text(array(dropped, "records")[0], "text"), "dbase_1:Customers");
        EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), "Smith 1200\n");
        json::Value stats = p.ok(R"({"cmd":"stats"})");
        EXPECT_EQ(number(stats, "strhandles"), 0);
        EXPECT_EQ(number(stats, "draginfos"), 0);
        EXPECT_EQ(number(stats, "dragtransfers"), 0);
        p.ok(R"({"cmd":"close","window":"'Drop' Container"})");
        p.idle();
        p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
        EXPECT_EQ(p.waitExit(), 0);
        EXPECT_FALSE(std::filesystem::exists(p.dir() + "/TEMP.0"));
    }
}

}  // namespace
