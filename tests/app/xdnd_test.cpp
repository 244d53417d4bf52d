// Tables dragged out of the program onto a real file manager: Debian's
// thunar on the X tests' Xvfb, with a session bus of its own
// (dbus-run-session) and a home of its own, and a real mouse (xdotool).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bounds.h"
#include "drops.h"
#include "program.h"
#include "x11_program.h"
// Last: Xlib's macros (Bool, None) clash with names of the headers above.
#include "xserver.h"
#include <X11/Xatom.h>

extern char **environ;

using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kCustomers = "Smith 1200\nJones 3400\ncaf\xE9 au lait 7\n";
const std::string kOrders = "17 Smith\n18 Jones\n";
const std::string kEmployees = "Miller 3\n";

Options database(const std::string &runtimeDir) {
    Options o;
    o.display = "x11";
    o.files = {{"dbase_1.db",
                "TABLEKEY=>Customers\n" + kCustomers + "TABLEKEY=>Orders\n" + kOrders + "TABLEKEY=>end_of_database\n"},
               {"dbase_2.db", "TABLEKEY=>Employees\n" + kEmployees + "TABLEKEY=>end_of_database\n"}};
    o.env = {"XDG_RUNTIME_DIR=" + runtimeDir};
    return o;
}

std::vector<std::string> namesIn(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Where thunar's folder view shows the folder's empty space, and a point
// between it and our windows where only the root window is.
constexpr int kFolderX = 700, kFolderY = 250;
constexpr int kRootX = 700, kRootY = 362;

// thunar showing a folder, its window placed above our windows (there is
// no window manager: it keeps the place it is given).
class FileManager {
public:
    FileManager(const std::string &folder, const std::string &home) {
        for (const char *d : {"", "/.config", "/.local/share", "/.cache", "/run"}) fs::create_directories(home + d);
        fs::permissions(home + "/run", fs::perms::owner_all);
        std::vector<std::string> env = {"HOME=" + home,
                                        "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share",
                                        "XDG_CACHE_HOME=" + home + "/.cache",
                                        "XDG_RUNTIME_DIR=" + home + "/run",
                                        "NO_AT_BRIDGE=1",
                                        "GTK_A11Y=none"};
        for (char **e = environ; *e; ++e) {
            std::string name(*e, std::strcspn(*e, "="));
            if (name != "HOME" && name.rfind("XDG_", 0) != 0) env.push_back(*e);
        }
        std::vector<char *> envp;
        for (std::string &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string session = x11test::findProgram("dbus-run-session"), thunar = x11test::findProgram("thunar");
        std::vector<std::string> args = {session, "--", thunar, folder};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (home + "/thunar.log").c_str(), O_WRONLY | O_CREAT, 0600);
        if (posix_spawn(&session_, session.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) session_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        folderName_ = fs::path(folder).filename();
    }

    ~FileManager() {
        kill();
        if (session_ > 0) {
            // What the session still runs (thunar if it never showed, the bus).
            std::ifstream children("/proc/" + std::to_string(session_) + "/task/" + std::to_string(session_) +
                                   "/children");
            for (long child; children >> child;) ::kill((pid_t)child, SIGTERM);
            bool ended = x11test::eventually([&] { return ::waitpid(session_, nullptr, WNOHANG) == session_; });
            if (!ended) {
                ::kill(session_, SIGKILL);
                ::waitpid(session_, nullptr, 0);
            }
        }
    }

    // Waits for thunar's window and puts it at the top of the screen.
    bool show() {
        if (session_ <= 0) return false;
        bool mapped = x11test::eventually([&] { return (window_ = find()) != 0; });
        if (!mapped) return false;
        XMoveResizeWindow(x11test::display(), window_, 0, 0, 1024, 340);
        XSync(x11test::display(), False);
        return x11test::eventually([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(x11test::display(), window_, &a) && a.x == 0 && a.y == 0 && a.width == 1024 &&
                   a.height == 340;
        });
    }

    // Ends thunar at once (its session goes with it).
    void kill() {
        if (!window_) return;
        std::vector<long> pid = x11test::longProperty(window_, "_NET_WM_PID", XA_CARDINAL);
        if (!pid.empty() && pid[0] > 0) ::kill((pid_t)pid[0], SIGKILL);
        window_ = 0;
    }

private:
    x11test::XWindow find() {
        Display *d = x11test::display();
        x11test::XWindow root, parent, *children = nullptr;
        unsigned n = 0;
        x11test::XWindow found = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            std::string name = x11test::textProperty(children[i], "_NET_WM_NAME", "UTF8_STRING");
            XWindowAttributes a;
            if (name == folderName_ + " - Thunar" && XGetWindowAttributes(d, children[i], &a) &&
                a.map_state == IsViewable)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    pid_t session_ = -1;
    std::string folderName_;
    x11test::XWindow window_ = 0;
};

class DragOut : public testing::Test {
protected:
    void SetUp() override {
        if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
        if (x11test::findProgram("thunar").empty() || x11test::findProgram("dbus-run-session").empty())
            GTEST_SKIP() << "thunar and dbus-run-session are not installed (Debian packages thunar, dbus-daemon)";
        char tmpl[] = "/tmp/xdnd-test-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        root_ = tmpl;
        folder_ = root_ + "/Folder";
        runtime_ = root_ + "/run";
        fs::create_directories(folder_);
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        thunar_ = std::make_unique<FileManager>(folder_, root_ + "/thunar-home");
        ASSERT_TRUE(thunar_->show()) << "thunar's window did not show: " << readFile(root_ + "/thunar-home/thunar.log");
    }
    void TearDown() override {
        thunar_.reset();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // Presses the right button on the record, drags it in steps to (x, y)
    // and waits until the pointer shows shape there.
    static void dragTo(Program &p, const std::string &record, int x, int y, const std::string &shape) {
        ASSERT_NO_FATAL_FAILURE(beginDrag(p, 3, recordMiddle(p, record), {x, y}, 6));
        ASSERT_TRUE(cursorShows(p, true, shape)) << "the pointer does not show " << shape << " at " << x << ", " << y;
    }

    static void release(Program &p) {
        ASSERT_TRUE(x11test::xdotool({"mouseup", "3"}));
        ASSERT_TRUE(cursorShows(p, false, "")) << "the drag did not end";
    }

    std::string root_, folder_, runtime_;
    std::unique_ptr<FileManager> thunar_;
};

// One table dropped on the folder: the folder holds the table's file with
// its rows byte for byte, the same bytes as the program's own drop wrote
// into TEMP.0, which stays as it was.
TEST_F(DragOut, OneTableIsSavedIntoTheFolder) {
    Program p(database(runtime_));
    p.idle();
    drag(p, "dbase_1:Customers", kDrop);
    ASSERT_EQ(readFile(p.dir() + "/TEMP.0"), kCustomers);

    dragTo(p, "dbase_1:Customers", kFolderX, kFolderY, "drag");
    release(p);
    EXPECT_TRUE(x11test::eventually([&] { return readFile(folder_ + "/Customers.txt") == kCustomers; }))
        << "the folder holds " << testing::PrintToString(namesIn(folder_));
    EXPECT_TRUE(dropOver(p));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"Customers.txt"}));
    EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), kCustomers);
    EXPECT_EQ(p.files(), (std::vector<std::string>{"TEMP.0", "dbase_1.db", "dbase_2.db"}));
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers"}));
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// What the folder holds under a table's name stays as it is and is never
// written through: a file of the user's, a link to another file of the
// user's, a link to nothing. The table is saved beside it under the first
// free name ("Orders (2).txt"), and dropped once more as "Orders (3).txt".
TEST_F(DragOut, WhatTheFolderHoldsUnderTheNameStays) {
    const std::string precious = root_ + "/precious.txt", missing = root_ + "/missing.txt";
    {
        std::ofstream(precious, std::ios::binary) << "my own 16 bytes\n";
        std::ofstream(folder_ + "/Orders.txt", std::ios::binary) << "my own orders!\n";
    }
    fs::create_symlink(precious, folder_ + "/Customers.txt");
    fs::create_symlink(missing, folder_ + "/Employees.txt");
    Program p(database(runtime_));
    p.idle();
    struct Case {
        std::string record, savedAs, rows;
    } cases[] = {
        {"dbase_1:Customers", "Customers (2).txt", kCustomers},
        {"dbase_1:Orders", "Orders (2).txt", kOrders},
        {"dbase_2:Employees", "Employees (2).txt", kEmployees},
        {"dbase_1:Orders", "Orders (3).txt", kOrders},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.savedAs);
        dragTo(p, c.record, kFolderX, kFolderY, "drag");
        release(p);
        EXPECT_TRUE(x11test::eventually([&] { return readFile(folder_ + "/" + c.savedAs) == c.rows; }))
            << "the folder holds " << testing::PrintToString(namesIn(folder_));
        EXPECT_TRUE(dropOver(p));
    }
    EXPECT_EQ(readFile(precious), "my own 16 bytes\n");
    EXPECT_EQ(readFile(folder_ + "/Orders.txt"), "my own orders!\n");
    EXPECT_EQ(fs::read_symlink(folder_ + "/Customers.txt"), precious);
    EXPECT_EQ(fs::read_symlink(folder_ + "/Employees.txt"), missing);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_EQ(namesIn(folder_),
              (std::vector<std::string>{"Customers (2).txt", "Customers.txt", "Employees (2).txt", "Employees.txt",
                                        "Orders (2).txt", "Orders (3).txt", "Orders.txt"}));
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// Three selected tables become three files; they were written into the
// program's private directory under $XDG_RUNTIME_DIR, which goes when the
// program ends.
TEST_F(DragOut, ThreeTablesBecomeThreeFilesAndThePrivateDirectoryGoes) {
    Program p(database(runtime_));
    p.idle();
    click(p, "dbase_1:Customers");
    click(p, "dbase_1:Orders", "ctrl");
    click(p, "dbase_2:Employees", "ctrl");
    dragTo(p, "dbase_1:Orders", kFolderX, kFolderY, "drag");
    release(p);
    EXPECT_TRUE(x11test::eventually([&] {
        return readFile(folder_ + "/Customers.txt") == kCustomers && readFile(folder_ + "/Orders.txt") == kOrders &&
               readFile(folder_ + "/Employees.txt") == kEmployees;
    })) << "the folder holds "
        << testing::PrintToString(namesIn(folder_));
    EXPECT_TRUE(dropOver(p));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"Customers.txt", "Employees.txt", "Orders.txt"}));

    std::vector<std::string> privateDirs = namesIn(runtime_);
    ASSERT_EQ(privateDirs.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((runtime_ + "/" + privateDirs[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db", "dbase_2.db"}));
    expectBothFramesClose(p);
    EXPECT_TRUE(namesIn(runtime_).empty()) << "left behind: " << testing::PrintToString(namesIn(runtime_));
}

// A table whose database file went after start-up cannot be rendered, and says
// why: no file anywhere, the drag ends, and the next table goes into the folder.
TEST_F(DragOut, AFailedRenderLeavesNoFile) {
    Program p(database(runtime_));
    p.idle();
    fs::remove(p.dir() + "/dbase_1.db");
    dragTo(p, "dbase_1:Customers", kFolderX, kFolderY, "drag");
    release(p);
    const std::vector<std::string> kGone = {"Could not open database file dbase_1.db: No such file or directory"};
    EXPECT_TRUE(x11test::eventually([&] { return openBoxes(p) == kGone; })) << testing::PrintToString(openBoxes(p));
    p.ok(R"({"cmd":"press","button":"OK"})");
    EXPECT_TRUE(dropOver(p));
    EXPECT_TRUE(namesIn(folder_).empty()) << testing::PrintToString(namesIn(folder_));
    EXPECT_TRUE(openBoxes(p).empty());

    dragTo(p, "dbase_2:Employees", kFolderX, kFolderY, "drag");
    release(p);
    EXPECT_TRUE(x11test::eventually([&] { return readFile(folder_ + "/Employees.txt") == kEmployees; }))
        << "the folder holds " << testing::PrintToString(namesIn(folder_));
    EXPECT_TRUE(dropOver(p));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"Employees.txt"}));
    expectBothFramesClose(p);
}

// Where no program takes drags (the bare root window) the drag is refused
// and a release there does nothing.
TEST_F(DragOut, ADropOnTheRootWindowDoesNothing) {
    Program p(database(runtime_));
    p.idle();
    for (const char *record : {"dbase_1:Customers", "dbase_1:Orders"}) {
        SCOPED_TRACE(record);
        if (std::string(record) == "dbase_1:Orders") {  // and the selection of two
            click(p, "dbase_1:Customers");
            click(p, "dbase_1:Orders", "ctrl");
        }
        dragTo(p, record, kRootX, kRootY, "nodrop");
        release(p);
        EXPECT_TRUE(dropOver(p));
        EXPECT_TRUE(namesIn(folder_).empty());
        EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db", "dbase_2.db"}));
        EXPECT_TRUE(recordTexts(p, kDrop).empty());
    }
    expectBothFramesClose(p);
    EXPECT_TRUE(namesIn(runtime_).empty());
}

// thunar killed while the table is dragged over it: the pointer shows the
// refusal, the release drops nothing, and the program's own drop works.
TEST_F(DragOut, AFileManagerKilledDuringTheDragLeavesItUndone) {
    Program p(database(runtime_));
    p.idle();
    dragTo(p, "dbase_1:Customers", kFolderX, kFolderY, "drag");
    thunar_->kill();
    EXPECT_TRUE(cursorShows(p, true, "nodrop")) << "the drag still shows the file manager's acceptance";
    release(p);
    EXPECT_TRUE(dropOver(p));
    EXPECT_TRUE(namesIn(folder_).empty());
    drag(p, "dbase_1:Orders", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Orders"}));
    EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), kOrders);
    expectBothFramesClose(p);
}

// The processes whose working directory is dir.
std::vector<pid_t> workingIn(const std::string &dir) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code gone;
        if (fs::read_symlink(e.path() / "cwd", gone) == fs::path(dir)) pids.push_back((pid_t)std::stol(name));
    }
    return pids;
}

// One request to an automation socket and its reply line, or "".
std::string ask(const std::string &socketPath, const std::string &request) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    std::string reply;
    if (::connect(fd, (sockaddr *)&addr, sizeof addr) == 0) {
        std::string line = request + "\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == (ssize_t)line.size()) {
            char c;
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, (int)testbounds::kWait.count()) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') reply += c;
        }
    }
    ::close(fd);
    return reply;
}

// Whether thunar still shows the icon of a drag: a window over all others
// (override-redirect) on the screen that is not one of ours. A refused
// drag's icon slides back to where the drag began before the drag ends;
// until then thunar's view starts no new drag, and a press that comes
// meanwhile (a loaded machine slows the slide) starts none at all.
bool dragIconShown() {
    Display *d = x11test::display();
    // With the server held no window goes between the list and the looks
    // at its windows (a look at a window gone would end the test).
    XGrabServer(d);
    std::vector<x11test::XWindow> ours = x11test::ourWindows();
    x11test::XWindow root, parent, *children = nullptr;
    unsigned n = 0;
    bool shown = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !shown; ++i) {
            XWindowAttributes a;
            shown = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
                    a.x + a.width > 0 && a.y + a.height > 0 && a.x < WidthOfScreen(a.screen) &&
                    a.y < HeightOfScreen(a.screen) && std::find(ours.begin(), ours.end(), children[i]) == ours.end();
        }
        if (children) XFree(children);
    }
    XUngrabServer(d);
    XFlush(d);
    return shown;
}

// Folders dragged from thunar: onto the 'Drop' window the drag is refused
// and nothing starts; onto the 'Drag' window of a program on an empty
// folder it is taken, and the program starts anew on the folder, a process
// of its own that lists the folder's tables and works there (its
// automation socket, a relative path, is in that folder). The program on
// the empty folder goes on as it was.
TEST(DragIn, AFolderFromTheFileManagerStartsTheProgramOnIt) {
    if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
    if (x11test::findProgram("thunar").empty() || x11test::findProgram("dbus-run-session").empty())
        GTEST_SKIP() << "thunar and dbus-run-session are not installed (Debian packages thunar, dbus-daemon)";
    char tmpl[] = "/tmp/xdnd-in-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string root = tmpl, top = root + "/top", db = top + "/db";
    fs::create_directories(db);
    std::ofstream(db + "/dbase_1.db") << "TABLEKEY=>Customers\n" + kCustomers + "TABLEKEY=>end_of_database\n";
    std::ofstream(db + "/dbase_2.db") << "TABLEKEY=>Employees\n" + kEmployees + "TABLEKEY=>end_of_database\n";
    std::vector<pid_t> started;
    {
        FileManager thunar(top, root + "/thunar-home");
        ASSERT_TRUE(thunar.show()) << readFile(root + "/thunar-home/thunar.log");
        Options o;
        o.display = "x11";
        o.env = {"PM_AUTOMATION=.automation"};
        Program p(o);
        p.idle();
        EXPECT_NE(bytes(p.ok(R"({"cmd":"title","window":"'Drag' Container"})"), "empty_text")
                      .find("or drag it here from the file manager"),
                  std::string::npos);
        json::Value windows = p.ok(R"({"cmd":"windows"})");
        const json::Value *drag = window(windows, kDrag), *drop = window(windows, kDrop);
        ASSERT_TRUE(drag && drop);

        // thunar's icon of the folder "db", the first of its view, pressed
        // once thunar has drawn it (it fills its folder view on its own
        // time). The pointer moves in steps, a position at a time.
        constexpr int kIconX = 210, kIconY = 142;
        ASSERT_TRUE(x11test::eventually([&] { return x11test::screenPixel(kIconX, kIconY - 10) != 0xFFFFFF; }))
            << "thunar shows no icon of the folder";
        for (const json::Value *onto : {drop, drag}) {
            SCOPED_TRACE(text(*onto, "title"));
            // The drag before this one has ended in thunar.
            ASSERT_TRUE(x11test::eventually([] { return !dragIconShown(); })) << "thunar's drag did not end";
            int x = (int)(number(*onto, "x") + number(*onto, "cx") / 2), y = (int)(number(*onto, "y") + 150);
            std::vector<std::string> steps = {"mousemove", std::to_string(kIconX), std::to_string(kIconY), "mousedown",
                                              "1"};
            for (int i = 1; i <= 8; ++i) {
                steps.insert(steps.end(), {"mousemove", std::to_string(kIconX + (x - kIconX) * i / 8),
                                           std::to_string(kIconY + (y - kIconY) * i / 8), "sleep", "0.1"});
            }
            ASSERT_TRUE(x11test::xdotool(steps));
            // Over 'Drag' the release waits for the program's answer, which
            // comes once it has read thunar's list of files.
            if (onto == drag) {
                int nudge = 0;
                EXPECT_TRUE(x11test::eventually([&] {
                    json::Value c = p.ok(R"({"cmd":"cursor"})");
                    if (c.find("files_over") && text(c, "files_over") == kDrag && flag(c, "files_admitted"))
                        return true;
                    x11test::xdotool({"mousemove", std::to_string(x + (++nudge % 2)), std::to_string(y)});
                    return false;
                })) << "the 'Drag' window did not admit the folder";
            }
            ASSERT_TRUE(x11test::xdotool({"mouseup", "1"}));
        }
        EXPECT_TRUE(x11test::eventually([&] { return !workingIn(db).empty() && fs::exists(db + "/.automation"); }))
            << "no program started on " << db << ": " << p.stderrText();
        started = workingIn(db);
        EXPECT_EQ(started.size(), 1u) << "the drop on 'Drop' started one too";
        std::string records;
        EXPECT_TRUE(x11test::eventually([&] {
            ask(db + "/.automation", R"({"cmd":"idle","timeout_ms":1000})");
            records = ask(db + "/.automation", R"({"cmd":"records","window":"'Drag' Container"})");
            return records.find("dbase_2:Employees") != std::string::npos;
        })) << records;
        EXPECT_NE(records.find("\"text\":\"dbase_1:Customers\""), std::string::npos) << records;
        EXPECT_EQ(records.find("empty_text"), std::string::npos);

        // The program on the empty folder is as it was.
        EXPECT_TRUE(recordTexts(p, kDrag).empty());
        EXPECT_EQ(p.files(), std::vector<std::string>{});
        EXPECT_TRUE(openBoxes(p).empty());
        expectBothFramesClose(p);
    }
    // The started program is not the first one's: it runs on until closed.
    for (pid_t pid : started) EXPECT_EQ(::kill(pid, 0), 0) << "the started program ended with the first one";
    for (pid_t pid : started) {
        ask(db + "/.automation", R"({"cmd":"close","window":"'Drag' Container"})");
        ask(db + "/.automation", R"({"cmd":"close","window":"'Drop' Container"})");
        bool ended = x11test::eventually([&] { return ::kill(pid, 0) != 0 || workingIn(db).empty(); });
        if (!ended) ::kill(pid, SIGKILL);
        EXPECT_TRUE(ended) << "the started program did not end when its windows were closed";
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
