// Drags out of the program onto a small XDND peer of the test's own, which
// answers as it is told: the protocol's cases that a file manager does not
// show at will (names it is offered, file URIs of every kind, a target that
// stops answering), and another program's drag over our windows.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drops.h"
#include "program.h"
#include "x11_program.h"
// Last: Xlib's macros (Bool, None) clash with names of the headers above.
#include "xserver.h"
#include <X11/Xatom.h>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kCustomers = "Smith 1200\nJones 3400\n";

Options database(const std::string &runtimeDir, const std::vector<std::string> &tables) {
    Options o;
    o.display = "x11";
    std::string db;
    for (const std::string &t : tables) db += "TABLEKEY=>" + t + "\n" + kCustomers;
    o.files = {{"dbase_1.db", db + "TABLEKEY=>end_of_database\n"}};
    o.env = {"XDG_RUNTIME_DIR=" + runtimeDir};
    return o;
}

// Sends an XDND client message from the window source to the window to
// over d: data.l[0] is the source, l[1] to l[4] as given.
void sendXdnd(Display *d, Window to, Window source, Atom type, long l1, long l2, long l3, long l4) {
    XClientMessageEvent c{};
    c.type = ClientMessage;
    c.display = d;
    c.window = to;
    c.message_type = type;
    c.format = 32;
    c.data.l[0] = (long)source;
    c.data.l[1] = l1;
    c.data.l[2] = l2;
    c.data.l[3] = l3;
    c.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, (XEvent *)&c);
    XFlush(d);
}

// An XDND target window at the top of the screen (0, 0, 1024 by 340), on a
// connection and thread of its own.
class Peer {
public:
    struct Behaviour {
        bool answer = true;              // answers each position (accepting)
        std::optional<std::string> uri;  // after the drop: asks for a direct save into it
        int unanswered = 0;              // the first positions heard get no answer
        // Before it accepts, reads the offered file list: a position heard
        // before the list has come is refused at once, and the list asked for.
        bool readsList = false;
    };

    explicit Peer(Behaviour b) : b_(std::move(b)) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x336699;
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1024, 340, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        long version = 5;
        XChangeProperty(dpy_, win_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
        XSelectInput(dpy_, win_, PropertyChangeMask);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { loop(); });
    }
    ~Peer() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (wake_ >= 0) ::close(wake_);
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ && win_; }

    // What the peer heard and got.
    struct Heard {
        int enters = 0, positions = 0, drops = 0, leaves = 0;
        std::string offered;                // the direct save name, read at the drop
        std::optional<std::string> answer;  // the source's answer to the save
        std::optional<std::string> list;    // the file list read before the drop
        bool finished = false;
    };
    Heard heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    Atom atom(const char *name) { return XInternAtom(dpy_, name, False); }

    void loop() {
        for (;;) {
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                handle(e);
            }
            pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_, POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) return;
        }
    }

    void sendTo(Window to, const char *type, long l1, long l4) { sendXdnd(dpy_, to, win_, atom(type), l1, 0, 0, l4); }

    void handle(const XEvent &e) {
        std::lock_guard lock(mutex_);
        if (e.type == ClientMessage) {
            const XClientMessageEvent &c = e.xclient;
            Window source = (Window)c.data.l[0];
            if (c.message_type == atom("XdndEnter")) ++heard_.enters;
            if (c.message_type == atom("XdndLeave")) ++heard_.leaves;
            if (c.message_type == atom("XdndPosition")) {
                ++heard_.positions;
                if (heard_.positions <= b_.unanswered) {
                } else if (b_.readsList && !heard_.list) {
                    sendTo(source, "XdndStatus", 0, None);
                    if (!asked_)
                        XConvertSelection(dpy_, atom("XdndSelection"), atom("text/uri-list"), atom("PEER_LIST"), win_,
                                          (Time)c.data.l[3]);
                    asked_ = true;
                    XFlush(dpy_);
                } else if (b_.answer) {
                    sendTo(source, "XdndStatus", 3, (long)atom("XdndActionCopy"));
                }
            }
            if (c.message_type == atom("XdndDrop")) {
                ++heard_.drops;
                source_ = source;
                Atom type;
                int format;
                unsigned long n, after;
                unsigned char *data = nullptr;
                if (XGetWindowProperty(dpy_, source, atom("XdndDirectSave0"), 0, 4096, False, AnyPropertyType, &type,
                                       &format, &n, &after, &data) == Success &&
                    data)
                    heard_.offered.assign((const char *)data, n);
                if (data) XFree(data);
                if (b_.uri) {
                    XChangeProperty(dpy_, source, atom("XdndDirectSave0"), atom("text/plain"), 8, PropModeReplace,
                                    (const unsigned char *)b_.uri->data(), (int)b_.uri->size());
                    XConvertSelection(dpy_, atom("XdndSelection"), atom("XdndDirectSave0"), atom("PEER_RESULT"), win_,
                                      (Time)c.data.l[2]);
                    XFlush(dpy_);
                }
            }
        } else if (e.type == SelectionNotify && e.xselection.target == atom("text/uri-list")) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char *data = nullptr;
            heard_.list = "";
            if (e.xselection.property != None &&
                XGetWindowProperty(dpy_, win_, e.xselection.property, 0, 4096, True, AnyPropertyType, &type, &format,
                                   &n, &after, &data) == Success &&
                data)
                heard_.list = std::string((const char *)data, n);
            if (data) XFree(data);
        } else if (e.type == SelectionNotify && e.xselection.property != None) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(dpy_, win_, e.xselection.property, 0, 4096, True, AnyPropertyType, &type, &format,
                                   &n, &after, &data) == Success &&
                data)
                heard_.answer = std::string((const char *)data, n);
            if (data) XFree(data);
            sendTo(source_, "XdndFinished", 1, (long)atom("XdndActionCopy"));
            heard_.finished = true;
        } else if (e.type == SelectionNotify) {
            heard_.answer = "(refused)";
        }
    }

    Behaviour b_;
    Display *dpy_ = nullptr;
    Window win_ = 0;
    Window source_ = 0;
    bool asked_ = false;
    int wake_ = -1;
    std::mutex mutex_;
    Heard heard_;
    std::thread thread_;
};

class DragOutToPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!x11test::whyNoServer().empty()) GTEST_SKIP() << x11test::whyNoServer();
        char tmpl[] = "/tmp/xdnd-peer-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        root_ = tmpl;
        runtime_ = root_ + "/run";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // Drags the record onto the peer in steps, waits for the pointer to
    // show shape, and releases there.
    // atRest: what happens once the pointer has come to the peer.
    static void dragOntoPeer(Program &p, const std::string &record, const std::string &shape, int steps = 4,
                             const std::function<void()> &atRest = nullptr) {
        ASSERT_NO_FATAL_FAILURE(beginDrag(p, 3, recordMiddle(p, record), {700, 200}, steps));
        if (atRest) atRest();
        ASSERT_TRUE(cursorShows(p, true, shape)) << "the pointer does not show " << shape;
        ASSERT_TRUE(x11test::xdotool({"mouseup", "3"}));
        ASSERT_TRUE(cursorShows(p, false, "")) << "the drag did not end";
    }

    std::string root_, runtime_;
};

// The name offered for a direct save is the table's name with ".txt",
// made safe for a file name; the file the target names is written with
// the table's rows and the answer is "S".
TEST_F(DragOutToPeer, TheOfferedNameIsTheTablesMadeSafe) {
    struct Case {
        std::string table, offered;
    } cases[] = {
        {"Customers", "Customers.txt"},
        {".hidden/../etc", "_hidden_.._etc.txt"},
        {"caf\xE9", "caf\xC3\xA9.txt"},
        {"tab\there", "tab here.txt"},
        // Bidirectional controls show as U+FFFD: the name reads as written.
        {"\xE2\x80\xAEtxt.exe", "\xEF\xBF\xBDtxt.exe.txt"},
        {"a\xD8\x9C"
         "b\xE2\x80\x8E"
         "c\xE2\x80\x8F"
         "d\xE2\x80\xAA"
         "e\xE2\x80\xAB"
         "f\xE2\x80\xAC"
         "g\xE2\x80\xAD"
         "h\xE2\x81\xA6"
         "i\xE2\x81\xA7"
         "j\xE2\x81\xA8"
         "k\xE2\x81\xA9"
         "l",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"
         "d\xEF\xBF\xBD"
         "e\xEF\xBF\xBD"
         "f\xEF\xBF\xBD"
         "g\xEF\xBF\xBD"
         "h\xEF\xBF\xBD"
         "i\xEF\xBF\xBD"
         "j\xEF\xBF\xBD"
         "k\xEF\xBF\xBD"
         "l.txt"},
        // Their neighbours stay: U+061B, U+200D, U+202F, U+206A.
        {"a\xD8\x9B"
         "b\xE2\x80\x8D"
         "c\xE2\x80\xAF"
         "d\xE2\x81\xAA"
         "e",
         "a\xD8\x9B"
         "b\xE2\x80\x8D"
         "c\xE2\x80\xAF"
         "d\xE2\x81\xAA"
         "e.txt"},
    };
    std::vector<std::string> tables;
    for (const Case &c : cases) tables.push_back(c.table);
    Program p(database(runtime_, tables));
    p.idle();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        std::string path = root_ + "/saved " + std::to_string(++n) + ".txt";
        Peer peer({true, "file://" + std::string() + path});
        ASSERT_TRUE(peer.ok());
        dragOntoPeer(p, "dbase_1:" + c.table, "drag");
        EXPECT_TRUE(x11test::eventually([&] { return peer.heard().finished; }));
        EXPECT_EQ(peer.heard().offered, c.offered);
        EXPECT_EQ(peer.heard().answer, "S") << p.stderrText() << testing::PrintToString(openBoxes(p));
        EXPECT_EQ(readFile(path), kCustomers);
        EXPECT_TRUE(dropOver(p));
    }
    EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db"}));
    expectBothFramesClose(p);
}

// The file the target names gets the table's rows byte for byte, as the
// program's own drop writes them: rows with zero bytes keep them and stay
// rows of their own, and a table is the one of its whole name (Orders,
// not OldOrders before it).
TEST_F(DragOutToPeer, TheSavedFileHoldsTheRowsByteForByte) {
    using namespace std::string_literals;
    const std::string zeroRows = "abc\0def\n"s + "next\n" + std::string(600, '\0') + "\n" + "x\0y\0\n"s;
    Options o;
    o.display = "x11";
    o.files = {{"dbase_1.db", "TABLEKEY=>OldZeros\nold\nTABLEKEY=>Zeros\n" + zeroRows + "TABLEKEY=>end_of_database\n"}};
    o.env = {"XDG_RUNTIME_DIR=" + runtime_};
    Program p(o);
    p.idle();
    std::string path = root_ + "/zeros.txt";
    Peer peer({true, "file://" + path});
    ASSERT_TRUE(peer.ok());
    dragOntoPeer(p, "dbase_1:Zeros", "drag");
    EXPECT_TRUE(x11test::eventually([&] { return peer.heard().finished; }));
    EXPECT_EQ(peer.heard().answer, "S") << p.stderrText() << testing::PrintToString(openBoxes(p));
    EXPECT_TRUE(readFile(path) == zeroRows) << testing::PrintToString(readFile(path));
    EXPECT_TRUE(dropOver(p));
    expectBothFramesClose(p);
}

// The file URI the target gives: a local one (any host part that is this
// machine, escapes decoded) is written and answered "S"; one of another
// machine or another scheme is answered "F" and nothing is written.
TEST_F(DragOutToPeer, OnlyLocalFilesAreWritten) {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    struct Case {
        std::string uri, answer, path;  // path: the file that must hold the rows, "" none
    } cases[] = {
        {"file://" + root_ + "/plain.txt", "S", root_ + "/plain.txt"},
        {"file://localhost" + root_ + "/with%20blank%25.txt", "S", root_ + "/with blank%.txt"},
        {"file://" + std::string(host) + root_ + "/host.txt", "S", root_ + "/host.txt"},
        {"file://elsewhere.invalid" + root_ + "/remote.txt", "F", ""},
        {"http://localhost" + root_ + "/web.txt", "F", ""},
        {"file://" + root_ + "/bad%2", "F", ""},
        {"", "F", ""},
    };
    Program p(database(runtime_, {"Customers"}));
    p.idle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        Peer peer({true, c.uri});
        ASSERT_TRUE(peer.ok());
        dragOntoPeer(p, "dbase_1:Customers", "drag");
        EXPECT_TRUE(x11test::eventually([&] { return peer.heard().finished; }));
        EXPECT_EQ(peer.heard().answer, c.answer) << p.stderrText() << testing::PrintToString(openBoxes(p));
        if (!c.path.empty()) {
            EXPECT_EQ(readFile(c.path), kCustomers);
        }
        EXPECT_TRUE(dropOver(p));
    }
    std::vector<std::string> written;
    for (const fs::directory_entry &e : fs::directory_iterator(root_))
        if (e.is_regular_file()) written.push_back(e.path().filename());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"host.txt", "plain.txt", "with blank%.txt"}));
    expectBothFramesClose(p);
}

// Whatever is at the name the target asks for is never opened for
// writing: the table is saved beside it under the first free "name (n)"
// and the answer is "S"; what was there stays as it was (a file of the
// user's, a link to one, a link to nowhere, a FIFO that would block a
// writer, a directory). A name without an extension gets the number at
// its end, and a long one is cut before the number.
TEST_F(DragOutToPeer, WhatIsAtTheNamedPathStaysAndTheTableGetsAFreeName) {
    const std::string dir = root_ + "/Folder", precious = root_ + "/precious.txt", missing = root_ + "/missing.txt";
    fs::create_directories(dir);
    {
        std::ofstream(precious, std::ios::binary) << "my own 16 bytes\n";
        std::ofstream(dir + "/Mine.txt", std::ios::binary) << "my own 16 bytes\n";
        std::ofstream(dir + "/Taken twice.txt", std::ios::binary) << "1\n";
        std::ofstream(dir + "/Taken twice (2).txt", std::ios::binary) << "2\n";
    }
    fs::create_symlink(precious, dir + "/Link.txt");
    fs::create_symlink(missing, dir + "/Dangling.txt");
    ASSERT_EQ(::mkfifo((dir + "/Fifo.txt").c_str(), 0600), 0);
    fs::create_directory(dir + "/Directory.txt");
    std::ofstream(dir + "/notes", std::ios::binary) << "notes\n";
    const std::string longName = std::string(250, 'x') + ".txt";
    std::ofstream(dir + "/" + longName, std::ios::binary) << "long\n";
    struct Case {
        std::string name, savedAs;
    } cases[] = {
        {"Mine.txt", "Mine (2).txt"}, {"Taken twice.txt", "Taken twice (3).txt"},
        {"Link.txt", "Link (2).txt"}, {"Dangling.txt", "Dangling (2).txt"},
        {"Fifo.txt", "Fifo (2).txt"}, {"Directory.txt", "Directory (2).txt"},
        {"notes", "notes (2)"},       {longName, std::string(247, 'x') + " (2).txt"},
        {"Mine.txt", "Mine (3).txt"},  // the next drop onto the same name
    };
    Program p(database(runtime_, {"Customers"}));
    p.idle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer({true, "file://" + dir + "/" + c.name});
        ASSERT_TRUE(peer.ok());
        dragOntoPeer(p, "dbase_1:Customers", "drag");
        EXPECT_TRUE(x11test::eventually([&] { return peer.heard().finished; }));
        EXPECT_EQ(peer.heard().answer, "S") << p.stderrText() << testing::PrintToString(openBoxes(p));
        EXPECT_EQ(readFile(dir + "/" + c.savedAs), kCustomers);
        EXPECT_TRUE(dropOver(p));
    }
    EXPECT_EQ(readFile(precious), "my own 16 bytes\n");
    EXPECT_EQ(readFile(dir + "/Mine.txt"), "my own 16 bytes\n");
    EXPECT_EQ(readFile(dir + "/Taken twice.txt"), "1\n");
    EXPECT_EQ(readFile(dir + "/Taken twice (2).txt"), "2\n");
    EXPECT_EQ(fs::read_symlink(dir + "/Link.txt"), precious);
    EXPECT_EQ(fs::read_symlink(dir + "/Dangling.txt"), missing);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_TRUE(fs::is_fifo(dir + "/Fifo.txt"));
    EXPECT_TRUE(fs::is_empty(dir + "/Directory.txt"));
    EXPECT_EQ(readFile(dir + "/notes"), "notes\n");
    EXPECT_EQ(readFile(dir + "/" + longName), "long\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 18);  // 9 there before, 9 saved
    expectBothFramesClose(p);
}

// Another process that swaps the file reserved for a save for a link the
// moment it appears (the render of a table behind a large one gives it
// the time) gets nothing written through the link: the table goes only
// into the file that was reserved, and the link stays as it came.
TEST_F(DragOutToPeer, ALinkSwappedInForTheReservedFileReceivesNothing) {
    const std::string dir = root_ + "/Folder", precious = root_ + "/precious.txt";
    fs::create_directories(dir);
    std::ofstream(precious, std::ios::binary) << "my own 16 bytes\n";
    fs::create_symlink(precious, root_ + "/swap");
    Options o = database(runtime_, {});
    std::string big;
    for (int i = 0; i < 400000; ++i) big += "row " + std::to_string(i) + " of a large table before the one dragged\n";
    o.files = {
        {"dbase_1.db", "TABLEKEY=>Big\n" + big + "TABLEKEY=>Customers\n" + kCustomers + "TABLEKEY=>end_of_database\n"}};
    Program p(o);
    p.idle();

    // Swaps dir/Customers.txt for the link once it is created.
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    std::atomic<bool> swapped{false};
    int stop = ::eventfd(0, EFD_CLOEXEC);
    std::thread swapper([&] {
        while (!swapped) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(fds, 2, 60000) <= 0 || (fds[1].revents & POLLIN)) return;
            alignas(inotify_event) char buffer[4096];
            ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const inotify_event *e = (const inotify_event *)(buffer + at);
                if (e->len && std::string(e->name) == "Customers.txt" &&
                    ::rename((root_ + "/swap").c_str(), (dir + "/Customers.txt").c_str()) == 0)
                    swapped = true;
                at += (ssize_t)(sizeof(inotify_event) + e->len);
            }
        }
    });
    {
        Peer peer({true, "file://" + dir + "/Customers.txt"});
        ASSERT_TRUE(peer.ok());
        dragOntoPeer(p, "dbase_1:Customers", "drag");
        EXPECT_TRUE(x11test::eventually([&] { return peer.heard().finished; }));
        EXPECT_TRUE(dropOver(p));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop, &one, sizeof one);
    swapper.join();
    ::close(stop);
    ::close(watch);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(readFile(precious), "my own 16 bytes\n");
    EXPECT_EQ(fs::read_symlink(dir + "/Customers.txt"), precious);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    expectBothFramesClose(p);
}

// A target that never answers leaves the refusal on the pointer and the
// release drops nothing; one that accepts and then says nothing after the
// drop has the drop ended by its timeout. Either way the program goes on.
TEST_F(DragOutToPeer, ATargetThatStopsAnsweringHoldsUpNothing) {
    Program p(database(runtime_, {"Customers"}));
    p.idle();
    {
        Peer silent({false, std::nullopt});
        ASSERT_TRUE(silent.ok());
        dragOntoPeer(p, "dbase_1:Customers", "nodrop");
        EXPECT_TRUE(dropOver(p));
        // The peer reads its messages in their order on a thread of its
        // own: once it has heard the leave it has heard all before it.
        EXPECT_TRUE(x11test::eventually([&] { return silent.heard().leaves > 0; }));
        EXPECT_GT(silent.heard().enters, 0);
        EXPECT_EQ(silent.heard().drops, 0);
    }
    {
        Peer mute({true, std::nullopt});
        ASSERT_TRUE(mute.ok());
        dragOntoPeer(p, "dbase_1:Customers", "drag");
        EXPECT_TRUE(x11test::eventually([&] { return mute.heard().drops == 1; }));
        // The drop ends by itself, and the 'Drag' window starts the next.
        EXPECT_TRUE(dropOver(p));
    }
    drag(p, "dbase_1:Customers", kDrop);
    EXPECT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Customers"}));
    EXPECT_EQ(readFile(p.dir() + "/TEMP.0"), kCustomers);
    expectBothFramesClose(p);
}

// Another program's drag over our windows is refused (XdndStatus without
// acceptance, XdndFinished without success after a drop anyway), and
// nothing changes.
TEST_F(DragOutToPeer, AnotherProgramsDragIsRefused) {
    Program p(database(runtime_, {"Customers"}));
    p.idle();
    x11test::setOurProgram("vesprina");
    x11test::XWindow drop = 0;
    ASSERT_TRUE(x11test::eventually([&] { return (drop = x11test::findWindow(kDrop)) != 0; }));
    Display *d = x11test::display();
    ASSERT_FALSE(x11test::longProperty(drop, "XdndAware", XA_ATOM).empty());
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    auto send = [&](const char *type, long l1, long l2, long l4) {
        sendXdnd(d, drop, source, x11test::atom(type), l1, l2, 0, l4);
    };
    // The answer the source gets: accepted or not.
    auto answer = [&](const char *type) -> std::optional<long> {
        std::optional<long> got;
        x11test::eventually([&] {
            XEvent e;
            while (XCheckTypedWindowEvent(d, source, ClientMessage, &e))
                if (e.xclient.message_type == x11test::atom(type)) got = e.xclient.data.l[1];
            return got.has_value();
        });
        return got;
    };
    Point middle = windowMiddle(p, kDrop);
    const int x = middle.x, y = middle.y;
    send("XdndEnter", 5L << 24, (long)x11test::atom("text/uri-list"), 0);
    send("XdndPosition", 0, (long)x << 16 | y, (long)x11test::atom("XdndActionCopy"));
    std::optional<long> status = answer("XdndStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status & 1, 0) << "the drop is accepted";
    send("XdndDrop", 0, 0, 0);
    std::optional<long> finished = answer("XdndFinished");
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished & 1, 0) << "the drop is said to have succeeded";
    XDestroyWindow(d, source);
    XSync(d, False);
    p.idle();
    EXPECT_TRUE(recordTexts(p, kDrop).empty());
    EXPECT_EQ(p.files(), (std::vector<std::string>{"dbase_1.db"}));
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// Another program's files over the 'Drag' window, which takes folders and
// database files: the drag is admitted (XdndStatus accepting, with the
// copy action) only when each item is a local folder or a regular file
// named dbase_?.db; the list is read from the source's XdndSelection as
// text/uri-list. Each case leaves again (XdndLeave) without a drop.
TEST_F(DragOutToPeer, FilesOverTheDragWindowAreAdmittedByTheirKind) {
    Options o = database(runtime_, {"Customers"});
    o.prepare = [](const std::string &dir) {
        fs::create_directories(dir + "/db");
        std::ofstream(dir + "/db/dbase_1.db") << "TABLEKEY=>T\nrow\nTABLEKEY=>end_of_database\n";
        std::ofstream(dir + "/notes.txt") << "a note\n";
        EXPECT_EQ(::mkfifo((dir + "/dbase_3.db").c_str(), 0600), 0);
    };
    Program p(o);
    p.idle();
    x11test::setOurProgram("vesprina");
    x11test::XWindow drag = 0;
    ASSERT_TRUE(x11test::eventually([&] { return (drag = x11test::findWindow(kDrag)) != 0; }));
    Display *d = x11test::display();
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    const std::string dir = p.dir();
    struct Case {
        std::string list;
        bool admitted;
    } cases[] = {
        {"file://" + dir + "/db\r\n", true},
        {"file://" + dir + "/db/\r\n", true},
        {"file://localhost" + dir + "/db/dbase_1.db\r\n", true},
        {"# a comment\r\nfile://" + dir + "/db\r\nfile://" + dir + "/db/dbase_1.db\r\n", true},
        {"file://" + dir + "/notes.txt\r\n", false},
        {"file://" + dir + "/db\r\nfile://" + dir + "/notes.txt\r\n", false},
        {"file://" + dir + "/dbase_3.db\r\n", false},
        {"file://" + dir + "/missing\r\n", false},
        {"file://elsewhere.example" + dir + "/db\r\n", false},
        {"https://example.org/dbase_1.db\r\n", false},
        {"", false},
    };
    Point middle = windowMiddle(p, kDrag);
    const int x = middle.x, y = middle.y;
    auto send = [&](const char *type, long l1, long l2, long l3, long l4) {
        sendXdnd(d, drag, source, x11test::atom(type), l1, l2, l3, l4);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        XSetSelectionOwner(d, x11test::atom("XdndSelection"), source, CurrentTime);
        send("XdndEnter", 5L << 24, (long)x11test::atom("text/uri-list"), 0, 0);
        send("XdndPosition", 0, (long)x << 16 | y, CurrentTime, (long)x11test::atom("XdndActionCopy"));
        // The list is served as it is asked for; the status comes after it.
        std::optional<long> status, action;
        bool served = false;
        x11test::eventually([&] {
            XEvent e;
            while (XCheckTypedEvent(d, SelectionRequest, &e)) {
                const XSelectionRequestEvent &r = e.xselectionrequest;
                XSelectionEvent n{};
                n.type = SelectionNotify;
                n.display = d;
                n.requestor = r.requestor;
                n.selection = r.selection;
                n.target = r.target;
                n.time = r.time;
                n.property = None;
                if (r.target == x11test::atom("text/uri-list")) {
                    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    (const unsigned char *)c.list.data(), (int)c.list.size());
                    n.property = r.property;
                    served = true;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, (XEvent *)&n);
                XFlush(d);
            }
            while (XCheckTypedWindowEvent(d, source, ClientMessage, &e))
                if (e.xclient.message_type == x11test::atom("XdndStatus")) {
                    status = e.xclient.data.l[1];
                    action = e.xclient.data.l[4];
                }
            return status.has_value();
        });
        ASSERT_TRUE(status) << "no XdndStatus";
        EXPECT_TRUE(served) << "the list was not asked for";
        EXPECT_EQ((*status & 1) != 0, c.admitted);
        EXPECT_EQ(*action, c.admitted ? (long)x11test::atom("XdndActionCopy") : 0L);
        send("XdndLeave", 0, 0, 0, 0);
    }
    XDestroyWindow(d, source);
    XSync(d, False);
    p.idle();
    EXPECT_EQ(recordTexts(p, kDrag), (std::vector<std::string>{"dbase_1:Customers"}));
    EXPECT_TRUE(openBoxes(p).empty());
    expectBothFramesClose(p);
}

// The pointer comes to rest over a target. One that first reads the file
// list, refusing until it has it, takes the drop though the pointer stays
// where it came in (it is asked once more there); one that lets a position
// go unanswered gets the move that waited meanwhile once that wait runs out.
TEST_F(DragOutToPeer, APointerAtRestIsAskedAgainAfterANotYet) {
    struct Case {
        const char *what;
        Peer::Behaviour behaviour;
        bool nudge;  // once the peer has heard the first position, one pixel on
    } cases[] = {
        {"reads the list first", {true, std::nullopt, 0, true}, false},
        {"first position unanswered", {true, std::nullopt, 1, false}, true},
    };
    Program p(database(runtime_, {"Customers", "Orders"}));
    p.idle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            Peer peer(c.behaviour);
            ASSERT_TRUE(peer.ok());
            click(p, "dbase_1:Customers");
            click(p, "dbase_1:Orders", "ctrl");
            auto nudge = [&] {
                ASSERT_TRUE(x11test::eventually([&] { return peer.heard().positions > 0; }));
                ASSERT_TRUE(x11test::movePointer(701, 200));
            };
            dragOntoPeer(p, "dbase_1:Orders", "drag", 1, c.nudge ? std::function<void()>(nudge) : nullptr);
            EXPECT_TRUE(x11test::eventually([&] { return peer.heard().drops == 1; }));
            if (c.behaviour.readsList) {
                std::optional<std::string> list = peer.heard().list;
                ASSERT_TRUE(list);
                EXPECT_NE(list->find("/Customers.txt\r\n"), std::string::npos) << *list;
                EXPECT_NE(list->find("/Orders.txt\r\n"), std::string::npos) << *list;
            }
        }
        // The target went: the drop is over.
        EXPECT_TRUE(dropOver(p));
    }
    expectBothFramesClose(p);
}

}  // namespace
