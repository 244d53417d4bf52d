// The program on the X11 back end, under the X tests' own Xvfb, driven
// through the automation channel exactly as on the headless display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drops.h"
#include "program.h"
#include "x11_program.h"
// Last: Xlib's macros (Bool, None) clash with names of the headers above.
#include "xserver.h"

#include <X11/Xatom.h>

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
        Point from = recordMiddle(p, "dbase_1:Customers"), to = windowMiddle(p, kDrop);
        // Each step is awaited by what the pointer shows (cursorShows).
        ASSERT_NO_FATAL_FAILURE(beginDrag(p, xButton, from, to, 4));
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

// openbox on the tests' X server for the scope: a window manager that
// raises a window clicked on, stacks transients above their group and
// keeps the stacking order in _NET_CLIENT_LIST_STACKING.
class WindowManager {
public:
    WindowManager() {
        std::string path = x11test::findProgram("openbox");
        if (path.empty()) {
            ADD_FAILURE() << "openbox is not installed (scripts/deps.sh installs it)";
            return;
        }
        char *argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its complaints of a menu file that no one needs here.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start openbox";
            pid_ = -1;
            return;
        }
        // openbox takes the screen before it manages windows: it runs once a
        // window of ours that it is to manage is among its clients.
        Display *d = x11test::display();
        x11test::XWindow probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        XFlush(d);
        running_ = x11test::eventually([&] {
            std::vector<long> clients = x11test::longProperty(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
            return std::find(clients.begin(), clients.end(), (long)probe) != clients.end();
        });
        XDestroyWindow(d, probe);
        XSync(d, False);
        EXPECT_TRUE(running_) << "openbox did not manage a window";
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
        XDeleteProperty(x11test::display(), DefaultRootWindow(x11test::display()),
                        x11test::atom("_NET_SUPPORTING_WM_CHECK"));
        XSync(x11test::display(), False);
    }
    bool running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// The window manager's clients, bottom first.
std::vector<long> clientStacking() {
    return x11test::longProperty(DefaultRootWindow(x11test::display()), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

x11test::XWindow topmostClient() {
    std::vector<long> stacking = clientStacking();
    return stacking.empty() ? None : (x11test::XWindow)stacking.back();
}

// The titles of the window manager's clients, for a failure's message.
std::string clientTitles() {
    std::string titles;
    for (long w : clientStacking()) titles += " '" + x11test::textProperty(w, "_NET_WM_NAME", "UTF8_STRING") + "'";
    return "the window manager's clients:" + titles;
}

// The client titled title, or None.
x11test::XWindow clientTitled(const std::string &title) {
    for (long w : clientStacking())
        if (x11test::textProperty((x11test::XWindow)w, "_NET_WM_NAME", "UTF8_STRING") == title)
            return (x11test::XWindow)w;
    return None;
}

// The program under openbox, with one table T1.
class UnderAWindowManager : public testing::Test {
protected:
    void SetUp() override {
        if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
        wm_.emplace();
        ASSERT_TRUE(wm_->running());
        x11test::setOurProgram(std::filesystem::path(VESPRINA_PATH).filename().string());
    }
    static Options oneTable() {
        Options o;
        o.display = "x11";
        o.files = {{"dbase_1.db", "TABLEKEY=>T1\nrow a\nTABLEKEY=>end_of_database\n"}};
        return o;
    }

private:
    std::optional<WindowManager> wm_;
};

// Under a window manager a render thread's box stays above the program's
// frames: a click of the X pointer on each busy frame (the window manager
// raises it) and F3 there (refused) leave the box on top, where its OK
// button takes the channel's press.
TEST_F(UnderAWindowManager, ARenderThreadsBoxStaysAboveTheFrames) {
    Options o = oneTable();
    o.faults = "DrgAllocDragtransfer:1:0x1234";
    Program p(o);
    p.idle();
    ASSERT_TRUE(x11test::eventually([] { return clientTitled(kDrag) != None && clientTitled(kDrop) != None; }))
        << "the window manager does not manage the frames; " << clientTitles();
    p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":"dbase_1:T1","to":"'Drop' Container"})");
    p.idle();
    ASSERT_EQ(openBoxes(p), (std::vector<std::string>{"DoTheDrop DrgAllocDragtransfer RC(1234)"}));
    x11test::XWindow box = None;
    ASSERT_TRUE(x11test::eventually([&] { return (box = clientTitled("Pellucor")) != None; })) << clientTitles();
    EXPECT_TRUE(x11test::eventually([&] { return topmostClient() == box; }));
    for (const std::string &frame : {kDrag, kDrop}) {
        SCOPED_TRACE(frame);
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *w = window(windows, frame);
        ASSERT_TRUE(w);
        // Low in the frame, beside the box.
        ASSERT_TRUE(x11test::movePointer((int)(number(*w, "x") + 40), (int)(number(*w, "y") + number(*w, "cy") - 40)));
        ASSERT_TRUE(x11test::xdotool({"click", "1"}));
        auto active = [&] {
            json::Value now = p.ok(R"({"cmd":"windows"})");
            const json::Value *f = window(now, frame);
            return f && flag(*f, "active");
        };
        EXPECT_TRUE(x11test::eventually(active)) << "the click did not activate the frame";
        p.ok(R"({"cmd":"key","window":")" + frame + R"(","key":"F3"})");
        p.idle();
        ASSERT_NE(window(p.ok(R"({"cmd":"windows"})"), frame), nullptr) << "the busy frame closed";
        XSync(x11test::display(), False);
        EXPECT_EQ(topmostClient(), box) << "a frame went over the box";
    }
    p.ok(R"({"cmd":"press","button":"OK"})");
    p.idle();
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// Under a window manager a minimized frame is iconified, not withdrawn: it
// stays among the window manager's clients, in the iconic state and
// hidden, and the window manager's own activation (as a task bar's click)
// gives it back to the program, restored. A click on a title bar (press
// and release together) moves nothing when the pointer goes on.
TEST_F(UnderAWindowManager, MinimizedFramesStayWithTheWindowManager) {
    Program p(oneTable());
    p.idle();
    x11test::XWindow drop = None;
    ASSERT_TRUE(x11test::eventually([&] { return (drop = clientTitled(kDrop)) != None; })) << clientTitles();
    auto minimized = [&] {
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *w = window(windows, kDrop);
        return w && flag(*w, "minimized");
    };
    auto wmState = [&] {  // ICCCM: 1 normal, 3 iconic
        std::vector<long> s = x11test::longProperty(drop, "WM_STATE", x11test::atom("WM_STATE"));
        return s.empty() ? 0L : s[0];
    };
    auto hidden = [&] {
        std::vector<long> s = x11test::longProperty(drop, "_NET_WM_STATE", XA_ATOM);
        return std::find(s.begin(), s.end(), (long)x11test::atom("_NET_WM_STATE_HIDDEN")) != s.end();
    };
    auto clients = [] {
        return x11test::longProperty(DefaultRootWindow(x11test::display()), "_NET_CLIENT_LIST", XA_WINDOW);
    };

    // The title bar: a click, then the pointer goes on without a button.
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *w = window(windows, kDrop);
    ASSERT_TRUE(w);
    int x = (int)number(*w, "x"), y = (int)number(*w, "y");
    ASSERT_TRUE(x11test::movePointer(x + 150, y + 12));
    ASSERT_TRUE(x11test::xdotool({"click", "1"}));
    p.idle();
    ASSERT_TRUE(x11test::movePointer(x + 60, y + 100));
    p.idle();
    windows = p.ok(R"({"cmd":"windows"})");
    w = window(windows, kDrop);
    ASSERT_TRUE(w);
    EXPECT_EQ((std::vector<double>{number(*w, "x"), number(*w, "y")}), (std::vector<double>{(double)x, (double)y}));

    p.ok(R"({"cmd":"sysmenu","window":"'Drop' Container","item":"Minimize"})");
    p.idle();
    EXPECT_TRUE(minimized());
    EXPECT_TRUE(x11test::eventually([&] { return wmState() == 3; })) << wmState();
    EXPECT_TRUE(x11test::eventually(hidden));
    std::vector<long> list = clients();
    EXPECT_NE(std::find(list.begin(), list.end(), (long)drop), list.end()) << clientTitles();

    ASSERT_TRUE(x11test::xdotool({"windowactivate", std::to_string(drop)}));
    EXPECT_TRUE(x11test::eventually([&] { return !minimized(); }));
    EXPECT_TRUE(x11test::eventually([&] { return wmState() == 1; })) << wmState();
    p.idle();
    windows = p.ok(R"({"cmd":"windows"})");
    w = window(windows, kDrop);
    ASSERT_TRUE(w);
    EXPECT_EQ((std::vector<double>{number(*w, "x"), number(*w, "y"), number(*w, "cx")}),
              (std::vector<double>{(double)x, (double)y, 512}));
    expectBothFramesClose(p);
}

}  // namespace

namespace {

// What another program gets of a selection in a form (xclip, as any X
// client reads it, INCR included); "<refused>" when the owner refuses it.
std::string readSelection(const std::string &dir, const std::string &selection, const std::string &target) {
    const std::string out = dir + "/selection.out";
    std::filesystem::remove(out);
    x11test::Ran ran = x11test::run(
        {"/bin/sh", "-c", "exec timeout 30 xclip -o -selection " + selection + " -t '" + target + "' > '" + out + "'"});
    if (ran.status != 0) return "<refused>";
    return readFile(out);
}

// Opens the viewer of table and copies all its rows with Ctrl+A and
// Ctrl+C, typed through the channel or (xKeys) on the X server's keyboard
// into the viewer, which has the focus once it opens.
void openAndCopyAll(Program &p, const std::string &table, bool xKeys = false) {
    drag(p, table, "'Drop' Container");
    p.idle();
    p.ok(R"({"cmd":"click","window":"'Drop' Container","record":")" + table + R"(","count":2})");
    p.idle();
    if (xKeys) {
        x11test::setOurProgram(std::filesystem::path(VESPRINA_PATH).filename().string());
        ASSERT_TRUE(x11test::eventually([&] { return x11test::findWindow(table) != None; }));
        ASSERT_TRUE(x11test::xdotool({"key", "ctrl+a", "ctrl+c"}));
        return;
    }
    p.ok(R"({"cmd":"key","window":")" + table + R"(","key":"a","mods":["ctrl"]})");
    p.ok(R"({"cmd":"key","window":")" + table + R"(","key":"c","mods":["ctrl"]})");
    p.idle();
}

}  // namespace

// Rows copied in a viewer are on CLIPBOARD and PRIMARY for other programs,
// served by the program's X thread: UTF-8 in the UTF-8 forms (a byte that
// is not UTF-8 as the Latin-1 character the viewer shows), Latin-1 as
// STRING, which a text beyond Latin-1 refuses; a large copy goes by INCR.
TEST(OnX11, CopiedRowsAreOnTheClipboardAndPrimary) {
    if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
    if (x11test::findProgram("xclip").empty()) GTEST_SKIP() << "xclip is not installed";
    std::string many;
    for (int i = 0; i < 30000; ++i) many += std::to_string(100000 + i) + " Smith, John  4711 Main Street\n";
    Options o;
    o.display = "x11";
    o.files = {{"dbase_1.db",
                "TABLEKEY=>Rows\n17 Smith\n18 M\xC3\xBCller\n19 caf\xE9\nTABLEKEY=>Euro\n20 \xE2\x82\xAC 5\n"
                "TABLEKEY=>Many\n" +
                    many + "TABLEKEY=>end_of_database\n"}};
    Program p(o);
    p.idle();
    const std::string dir = p.dir();
    // The channel's idle does not cover the program's X thread, which
    // takes the selections in its own time after the copy: the first read
    // waits until the new text is there.
    auto arrives = [&](const std::string &text) {
        return x11test::eventually([&] { return readSelection(dir, "clipboard", "UTF8_STRING") == text; });
    };
    const std::string utf8 = "17 Smith\n18 M\xC3\xBCller\n19 caf\xC3\xA9";
    openAndCopyAll(p, "dbase_1:Rows");
    ASSERT_TRUE(arrives(utf8));
    struct Case {
        const char *selection, *target;
        std::string expected;
    };
    const Case cases[] = {
        {"clipboard", "UTF8_STRING", utf8},
        {"primary", "UTF8_STRING", utf8},
        {"clipboard", "text/plain;charset=utf-8", utf8},
        {"clipboard", "TEXT", utf8},
        {"clipboard", "STRING", "17 Smith\n18 M\xFCller\n19 caf\xE9"},
        {"primary", "STRING", "17 Smith\n18 M\xFCller\n19 caf\xE9"},
        {"clipboard", "image/png", "<refused>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readSelection(dir, c.selection, c.target), c.expected) << c.selection << " " << c.target;
    EXPECT_EQ(readSelection(dir, "clipboard", "TARGETS"),
              "TARGETS\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\nTEXT\nSTRING\n");

    openAndCopyAll(p, "dbase_1:Euro", true);
    ASSERT_TRUE(arrives("20 \xE2\x82\xAC 5"));
    EXPECT_EQ(readSelection(dir, "clipboard", "STRING"), "<refused>");
    EXPECT_EQ(readSelection(dir, "clipboard", "TARGETS"),
              "TARGETS\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\nTEXT\n");

    // About a megabyte: more than one property change can carry.
    openAndCopyAll(p, "dbase_1:Many");
    many.pop_back();
    ASSERT_TRUE(arrives(many));
    EXPECT_EQ(readSelection(dir, "primary", "STRING"), many);
}

namespace {

// Another program (xclip) owns CLIPBOARD with bytes, offered in the one
// form target ("" : xclip's own, the UTF-8 ones); waits until it serves
// them.
bool xclipOwns(const std::string &dir, const std::string &bytes, const std::string &target = "") {
    const std::string in = dir + "/clip.in";
    {
        std::FILE *f = std::fopen(in.c_str(), "wb");
        if (!f) return false;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // xclip stays behind to serve the selection until another takes it;
    // its stderr must not keep the test's pipe open meanwhile.
    const std::string type = target.empty() ? "" : " -t " + target;
    if (x11test::run({"/bin/sh", "-c", "xclip -selection clipboard" + type + " -i '" + in + "' 2>/dev/null"}).status !=
        0)
        return false;
    return x11test::eventually(
        [&] { return readSelection(dir, "clipboard", target.empty() ? "UTF8_STRING" : target) == bytes; });
}

}  // namespace

// Ctrl+V in the find field takes what another program copied last, in
// UTF-8, as Latin-1 from an owner that has only STRING, and a text large
// enough to come by INCR (xclip sends more than a megabyte in pieces; the
// field takes its first line). An owner
// that never answers costs about a second: nothing is pasted, and the
// field takes keys as before. The program's own copy, older than all of
// these, is never what is pasted.
TEST(OnX11, PasteTakesWhatAnotherProgramCopied) {
    if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
    if (x11test::findProgram("xclip").empty()) GTEST_SKIP() << "xclip is not installed";
    Options o;
    o.display = "x11";
    o.files = {{"dbase_1.db", "TABLEKEY=>Rows\n17 Smith\n18 Jones\nTABLEKEY=>end_of_database\n"}};
    Program p(o);
    p.idle();
    const std::string dir = p.dir(), t = "dbase_1:Rows";
    openAndCopyAll(p, t);
    ASSERT_TRUE(
        x11test::eventually([&] { return readSelection(dir, "clipboard", "UTF8_STRING") == "17 Smith\n18 Jones"; }));
    auto key = [&](const char *name, const char *mods = "[]") {
        p.ok(R"({"cmd":"key","window":")" + t + R"(","key":")" + name + R"(","mods":)" + mods + "}");
        p.idle();
    };
    auto field = [&] { return text(p.ok(R"({"cmd":"field","window":")" + t + R"("})"), "text"); };
    // Ctrl+F (again) selects the field's text, so that a paste replaces it.
    auto paste = [&](bool shiftInsert = false) {
        key("Escape");
        key("f", R"(["ctrl"])");
        if (shiftInsert)
            key("Insert", R"(["shift"])");
        else
            key("v", R"(["ctrl"])");
    };
    key("f", R"(["ctrl"])");

    std::string large = "Z\xC3\xBCrich \xE2\x82\xAC\n";
    while (large.size() < 2 * 1024 * 1024) large += std::string(79, 'x') + "\n";
    struct Case {
        const char *what;
        std::string bytes, target, expected;
        bool shiftInsert = false;
    };
    const Case cases[] = {
        {"UTF-8", "M\xC3\xBCller \xE2\x82\xAC 5", "", "M\xC3\xBCller \xE2\x82\xAC 5"},
        {"STRING only, by Shift+Insert", "caf\xE9", "STRING", "caf\xC3\xA9", true},
        {"by INCR", large, "", "Z\xC3\xBCrich \xE2\x82\xAC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(xclipOwns(dir, c.bytes, c.target));
        paste(c.shiftInsert);
        EXPECT_EQ(field(), c.expected);
    }

    // An owner that takes CLIPBOARD and then answers nothing.
    Display *dpy = x11test::display();
    const x11test::XWindow silent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, x11test::atom("CLIPBOARD"), silent, CurrentTime);
    XSync(dpy, False);
    ASSERT_EQ(XGetSelectionOwner(dpy, x11test::atom("CLIPBOARD")), silent);
    const auto start = std::chrono::steady_clock::now();
    paste();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(field(), "Z\xC3\xBCrich \xE2\x82\xAC");
    p.ok(R"({"cmd":"type","window":")" + t + R"(","text":"Smith"})");
    p.idle();
    EXPECT_EQ(field(), "Smith");
    XDestroyWindow(dpy, silent);
    XSync(dpy, False);
}
