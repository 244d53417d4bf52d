// The tests' Xvfb, started by a gtest environment, and what the tests
// ask of it.
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pm/win.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

namespace x11test {

namespace {

std::string noServer = "the X server was not started";
Display *testDisplay = nullptr;
pid_t xvfb = -1;

// Xvfb ends after everything else: after the layer has closed its
// connection at exit (its exit handler is registered later, so it runs
// earlier), since Xlib ends a process whose server goes away. The tests'
// own connection stays open: the server must not be between two of its
// generations when the signal comes, or it forgets it; and the process
// ends right after.
void stopServer() {
    if (xvfb <= 0) return;
    ::kill(xvfb, SIGTERM);
    bool ended = eventually([] { return ::waitpid(xvfb, nullptr, WNOHANG) == xvfb; });
    if (!ended) {
        std::fprintf(stderr, "Xvfb did not end within 10 s of SIGTERM: killing it\n");
        ::kill(xvfb, SIGKILL);
        ::waitpid(xvfb, nullptr, 0);
    }
    xvfb = -1;
}

// Starts Xvfb on a free display; it reports the number on a pipe.
std::string startServer(std::string &display) {
    std::string program = findProgram("Xvfb");
    if (program.empty()) return "Xvfb is not installed (Debian package xvfb)";
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    char logName[] = "/tmp/x11_test_xvfb.XXXXXX";
    int logFd = ::mkostemp(logName, O_CLOEXEC);
    if (logFd < 0) return std::string("mkostemp: ") + std::strerror(errno);
    ::unlink(logName);
    // Everything the child needs is made before fork: it may only exec.
    std::string fdText = std::to_string(pipeFds[1]);
    std::vector<std::string> args = {program,       "-displayfd", fdText, "-screen", "0",
                                     "1024x768x24", "-nolisten",  "tcp",  "-noreset"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server if the tests die
        if (::getppid() != parent) ::_exit(127);
        ::fcntl(pipeFds[1], F_SETFD, 0);
        ::dup2(devNull, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(devNull);
    ::close(pipeFds[1]);
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    xvfb = pid;
    std::atexit(stopServer);
    std::string number = readAll(pipeFds[0], testbounds::kWait, '\n');
    ::close(pipeFds[0]);
    if (number.empty() || number.back() != '\n') {
        ::lseek(logFd, 0, SEEK_SET);
        std::string log = readAll(logFd, std::chrono::seconds(1));
        ::close(logFd);
        return "Xvfb did not report a display in time; its output:\n" + log;
    }
    ::close(logFd);
    display = ":" + number.substr(0, number.size() - 1);
    return "";
}

// The child of WinInitializeFailsWithoutADisplay (display_test.cpp):
// starts the window services and exits 0 if they refuse.
void runChild(const char *what) {
    if (std::strcmp(what, "initialize") != 0) std::exit(2);
    std::exit(WinInitialize(0) ? 1 : 0);
}

class XServer : public testing::Environment {
public:
    void SetUp() override {
        if (const char *child = std::getenv("X11_TEST_CHILD")) runChild(child);
        std::string display;
        noServer = startServer(display);
        if (!noServer.empty()) {
            if (noServer.rfind("Xvfb is not installed", 0) != 0) FAIL() << noServer;
            return;
        }
        // The back end is chosen once per process, at the first
        // WinInitialize, from these.
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("PM_DISPLAY", "x11", 1);
        testDisplay = XOpenDisplay(display.c_str());
        if (!testDisplay) {
            noServer = "cannot open the test connection to Xvfb on " + display;
            FAIL() << noServer;
        }
    }
};

[[maybe_unused]] testing::Environment *const server = testing::AddGlobalTestEnvironment(new XServer);

}  // namespace

const std::string &whyNoServer() { return noServer; }

Display *display() { return testDisplay; }

bool eventually(const std::function<bool()> &done, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The server offers no way to wait for "the other client has drawn":
        // look again after a short, growing pause.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

bool xdotool(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Ran ran = run(argv);
    if (ran.status != 0) ADD_FAILURE() << "xdotool failed (Debian package xdotool): " << ran.stderrText;
    return ran.status == 0;
}

bool movePointer(int x, int y) {
    if (!xdotool({"mousemove", std::to_string(x), std::to_string(y)})) return false;
    bool there = eventually([&] {
        XWindow root, child;
        int rx = -1, ry = -1, wx, wy;
        unsigned mask;
        XQueryPointer(testDisplay, DefaultRootWindow(testDisplay), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y;
    });
    if (!there) ADD_FAILURE() << "the pointer did not get to (" << x << ", " << y << ") within 10 s";
    return there;
}

Atom atom(const char *name) { return XInternAtom(testDisplay, name, False); }

namespace {

struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char *data = nullptr;
    ~Property() {
        if (data) XFree(data);
    }
};

bool getProperty(XWindow w, Atom name, Atom type, Property &p) {
    unsigned long after;
    return XGetWindowProperty(testDisplay, w, name, 0, 1 << 20, False, type, &p.type, &p.format, &p.count, &after,
                              &p.data) == Success &&
           p.data && p.type == type;
}

}  // namespace

std::string textProperty(XWindow w, const char *name, const char *type) {
    Property p;
    if (!getProperty(w, atom(name), atom(type), p) || p.format != 8) return "";
    return std::string((const char *)p.data, p.count);
}

std::vector<long> longProperty(XWindow w, const char *name, Atom type) {
    Property p;
    if (!getProperty(w, atom(name), type, p) || p.format != 32) return {};
    const long *values = (const long *)p.data;
    return std::vector<long>(values, values + p.count);
}

namespace {
std::string &programName() {
    static std::string name = program_invocation_short_name;
    return name;
}
}  // namespace

const std::string &ourProgram() { return programName(); }
void setOurProgram(const std::string &name) { programName() = name; }

std::vector<XWindow> ourWindows() {
    XWindow root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<XWindow> ours;
    if (!XQueryTree(testDisplay, DefaultRootWindow(testDisplay), &root, &parent, &children, &count)) return ours;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint cls{};
        if (!XGetClassHint(testDisplay, children[i], &cls)) continue;
        bool mine = cls.res_name && ourProgram() == cls.res_name;
        XFree(cls.res_name);
        XFree(cls.res_class);
        if (mine) ours.push_back(children[i]);
    }
    if (children) XFree(children);
    return ours;
}

XWindow findWindow(const std::string &title) {
    for (XWindow w : ourWindows())
        if (textProperty(w, "_NET_WM_NAME", "UTF8_STRING") == title) return w;
    return None;
}

unsigned long screenPixel(int x, int y) {
    XImage *image = XGetImage(testDisplay, DefaultRootWindow(testDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

}  // namespace x11test
