/*
 * Before the first test, a global environment creates a scratch directory, points PM_AUTOMATION at
 * a socket path in it and joins the window services. A test then drives its windows from two
 * sides: a client exchanges newline-ended JSON over that socket, while closures posted as UM_RUN
 * run inside the window procedure. That procedure logs the other messages it sees in a list shared
 * under a mutex, where waiting tests are woken. Timeouts on window threads abort the process,
 * because returning would leave the thread with pointers into a dead stack frame.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pm/testing.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "win/desktop.h"
#include "win/thread_state.h"

// POSIX leaves it to the program to declare this.
extern char **environ;

namespace autotest {

// What a test window keeps in its window word 0.
struct WindowData {
    // Not owned. It stays valid because the WindowThread joins its thread before its members go.
    WindowThread *thread;
    Plan plan;
};

namespace {

std::string &channel() {
    static std::string path;
    return path;
}

// SetUp touches this string before it registers removeScratch. Exit work runs in reverse order, so
// the string still exists when removeScratch reads it.
std::string &scratch() {
    static std::string dir;
    return dir;
}

// The error_code overload keeps a file system error from being thrown during exit.
void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
}

// Sets PM_AUTOMATION before the first WinInitialize of the process, which
// starts the channel. The main thread joins the window services without a
// message queue, so that it never counts as a busy thread.
class ChannelEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X's in place.
        char dir[] = "/tmp/pm-auto-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr) << std::strerror(errno);
        scratch() = dir;
        channel() = scratch() + "/channel";
        // Runs after the channel has removed its socket at exit.
        std::atexit(removeScratch);
        // The 0 keeps a PM_DISPLAY that the caller has already set; the two settings below
        // override whatever was there.
        setenv("PM_DISPLAY", "headless", 0);
        setenv("PM_SCREEN", "640x480", 1);
        setenv("PM_AUTOMATION", channel().c_str(), 1);
        ASSERT_NE(WinInitialize(0), NULLHANDLE);
    }
};

// Registered during static initialization, ahead of RUN_ALL_TESTS. googletest owns the object and
// deletes it.
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new ChannelEnvironment);

// Finds its WindowData through window word 0, which WM_CREATE fills from the control data given to
// WinCreateWindow. A message that arrives before then finds null and gets the default handling,
// unrecorded.
MRESULT testWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) WinSetWindowPtr(hwnd, 0, mp1);
    auto *data = (WindowData *)WinQueryWindowPtr(hwnd, 0);
    if (!data) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // UM_RUN is left out, so work handed over by run() or post() adds no entry of its own to what
    // a test compares.
    if (msg != WM_SETWINDOWPARAMS && msg != WM_QUERYWINDOWPARAMS && msg != UM_RUN)
        data->thread->record({data->plan.title, msg, mp1, mp2, PmThreadId(), pm::currentThread().procedureDispatched});
    switch (msg) {
    case WM_PAINT: {
        pm::desk::Paint paint;
        if (pm::desk::beginPaint(hwnd, paint)) {
            cairo_set_source_rgb(paint.cr, data->plan.red, data->plan.green, data->plan.blue);
            cairo_paint(paint.cr);
            pm::desk::endPaint(paint);
        }
        return nullptr;
    }
    // mp1 points to a function owned elsewhere: on the stack of the caller waiting in run(), or in
    // posted_ for post().
    case UM_RUN:
        (*(std::function<void()> *)mp1)();
        return nullptr;
    case WM_CLOSE:
        return nullptr;  // the test decides when the thread ends
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

const std::string &channelPath() { return channel(); }
const std::string &scratchDir() { return scratch(); }

Client::Client() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array keeps the final zero from the initializer, so the path
    // is terminated even if it is cut short.
    std::strncpy(address.sun_path, channelPath().c_str(), sizeof address.sun_path - 1);
    // A bound on every reply, so that a channel that stops answering fails
    // the test instead of hanging it. Longer than the longest bound a test
    // gives a command ("idle" waits up to testbounds::kWait), so that such a
    // command answers, even late, before the client gives up on it.
    const auto replyBound = std::chrono::duration_cast<std::chrono::seconds>(testbounds::kWait) * 2;
    // With kWait at 30 s this is 60 s. A zero timeval would mean no timeout at all.
    timeval bound{(time_t)replyBound.count(), 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    if (::connect(fd_, (sockaddr *)&address, sizeof address) != 0)
        ADD_FAILURE() << "cannot connect to " << channelPath() << ": " << std::strerror(errno);
}

Client::~Client() { ::close(fd_); }

// A stream socket may take part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL
// turns a closed peer into an error here instead of a SIGPIPE that kills the test process.
void Client::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            ADD_FAILURE() << "send: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix((size_t)n);
    }
}

// Closes the sending half alone; replies can still be read.
void Client::finishSending() { ::shutdown(fd_, SHUT_WR); }

// One recv may bring part of a line or several lines. After "a\nb" this returns "a" and keeps "b"
// in buffered_ for the next call. On a timeout, too, the partial line stays there.
std::string Client::readLine() {
    for (;;) {
        size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ADD_FAILURE() << "no reply line: " << (n == 0 ? "connection closed" : std::strerror(errno));
            return "";
        }
        buffered_.append(chunk, (size_t)n);
    }
}

// Takes the next line as the answer, so replies to earlier send() calls must be read first. Valid
// JSON that is not an object, such as [1], fails the test too.
json::Value Client::call(std::string_view request) {
    send(std::string(request) + "\n");
    std::string line = readLine();
    std::string error;
    std::optional<json::Value> reply = json::parse(line, error);
    if (!reply || !reply->asObject()) {
        ADD_FAILURE() << "reply to " << request << " is not a JSON object: " << line << " (" << error << ")";
        return json::Value();
    }
    return *reply;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits without a bound of its own. The run files have fixed names, so two calls must not overlap,
// and argv must hold at least the program's name.
Outcome runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                   const std::string &input) {
    std::vector<std::string> environment = env;
    for (char **e = environ; *e; ++e) {
        // The name is the part before "=". An env entry "PM_SCREEN=800x600" replaces the inherited
        // PM_SCREEN because its character 9 is "="; "PM_SCREENS=1" has an "S" there and replaces
        // nothing.
        std::string_view name(*e, std::strcspn(*e, "="));
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string &mine) {
            return mine.size() > name.size() && mine.compare(0, name.size(), name) == 0 && mine[name.size()] == '=';
        });
        if (!replaced) environment.emplace_back(*e);
    }
    // These point into the strings of environment and argvCopy, so neither vector may change until
    // the spawn is done.
    std::vector<char *> envp, args;
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string &a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);

    std::string in = scratchDir() + "/run.in", out = scratchDir() + "/run.out", err = scratchDir() + "/run.err";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child opens it. Files rather than pipes mean the child cannot block on output nobody is
    // reading yet.
    std::ofstream(in) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    Outcome o;
    // Returns the error number itself rather than setting errno.
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(spawned);
        return o;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

// A missing or non-boolean "ok" counts as false, without failing the test.
bool isOk(const json::Value &reply) {
    const json::Value *ok = reply.find("ok");
    return ok && ok->asBool() && *ok->asBool();
}

std::string errorOf(const json::Value &reply) {
    const json::Value *e = reply.find("error");
    return e && e->asString() ? *e->asString() : "";
}

// Unlike errorOf, this and the two readers below fail the test when the field is missing or of
// another type; the value returned then is a filler.
double number(const json::Value &object, std::string_view field) {
    const json::Value *v = object.find(field);
    if (!v || !v->asNumber()) {
        ADD_FAILURE() << "no number " << field << " in " << json::write(object);
        return -1;
    }
    return *v->asNumber();
}

std::string text(const json::Value &object, std::string_view field) {
    const json::Value *v = object.find(field);
    if (!v || !v->asString()) {
        ADD_FAILURE() << "no string " << field << " in " << json::write(object);
        return "";
    }
    return *v->asString();
}

bool flag(const json::Value &object, std::string_view field) {
    const json::Value *v = object.find(field);
    if (!v || !v->asBool()) {
        ADD_FAILURE() << "no boolean " << field << " in " << json::write(object);
        return false;
    }
    return *v->asBool();
}

WindowThread::WindowThread(std::vector<Plan> plans) {
    // run(), post() and the destructor all post to window 0, so there must be one.
    if (plans.empty()) std::abort();
    std::promise<void> started;
    std::future<void> done = started.get_future();
    // Started in the body because thread_ is declared first: the lambda uses members constructed
    // after it. The reference to started holds since the constructor waits for it or aborts.
    thread_ = std::thread([this, plans = std::move(plans), &started]() mutable {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        EXPECT_NE(hmq, NULLHANDLE);
        LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        for (const Plan &s : plans) {
            EXPECT_TRUE(WinRegisterClass(hab, s.cls.c_str(), testWindowProc, 0, sizeof(void *)));
            // On the heap, so that the address kept in the window word survives growth of data_.
            auto data = std::make_unique<WindowData>(WindowData{this, s});
            HWND hwnd = WinCreateWindow(HWND_DESKTOP, s.cls.c_str(), "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                        data.get(), nullptr);
            EXPECT_NE(hwnd, NULLHANDLE) << s.title;
            // Turns top-left coordinates into PM's bottom-left ones: on a screen 480 high, y 10
            // and cy 100 give 480 - 110 = 370.
            EXPECT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, s.x, screenHeight - (s.y + s.cy), s.cx, s.cy,
                                        SWP_MOVE | SWP_SIZE | SWP_ZORDER | (s.visible ? SWP_SHOW : 0)));
            EXPECT_TRUE(WinSetWindowText(hwnd, s.title.c_str()));
            hwnds_.push_back(hwnd);
            data_.push_back(std::move(data));
        }
        // Written before set_value, which the constructor waits on, so tid() and hwnd() can read
        // without a lock.
        tid_ = PmThreadId();
        started.set_value();
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    });
    if (done.wait_for(testbounds::kWait) != std::future_status::ready) {
        std::fprintf(stderr, "a window thread did not start within the bound\n");
        std::abort();
    }
}

WindowThread::~WindowThread() {
    WinPostMsg(hwnds_.at(0), WM_QUIT, nullptr, nullptr);
    thread_.join();
}

// Must not be called from the window thread itself: it would block the loop that has to dispatch
// UM_RUN, and abort at the bound.
void WindowThread::run(std::function<void()> f) {
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    std::function<void()> work = [&] {
        f();
        ran.set_value();
    };
    ASSERT_TRUE(WinPostMsg(hwnds_.at(0), UM_RUN, &work, nullptr));
    if (done.wait_for(testbounds::kWait) != std::future_status::ready) {
        std::fprintf(stderr, "work on a window thread did not finish within the bound\n");
        std::abort();
    }
}

// A list keeps its elements in place as it grows, so the posted pointer stays good. Entries stay
// until the WindowThread goes.
void WindowThread::post(std::function<void()> f) {
    std::function<void()> *work;
    {
        std::lock_guard lock(mutex_);
        work = &posted_.emplace_back(std::move(f));
    }
    ASSERT_TRUE(WinPostMsg(hwnds_.at(0), UM_RUN, work, nullptr));
}

// Created through run() so that the child belongs to the window thread and data_ is touched there
// alone. The child is not added to hwnds_, so indexes still count top-level windows.
HWND WindowThread::addChild(size_t i, Plan plan) {
    HWND child = NULLHANDLE;
    run([&] {
        EXPECT_TRUE(
            WinRegisterClass(WinQueryAnchorBlock(hwnds_.at(i)), plan.cls.c_str(), testWindowProc, 0, sizeof(void *)));
        auto data = std::make_unique<WindowData>(WindowData{this, plan});
        SWP parent;
        WinQueryWindowPos(hwnds_.at(i), &parent);
        // Measured from the parent's bottom: in a parent 200 high, y 20 and cy 30 give 150.
        child = WinCreateWindow(hwnds_.at(i), plan.cls.c_str(), plan.title.c_str(), WS_VISIBLE, plan.x,
                                parent.cy - (plan.y + plan.cy), plan.cx, plan.cy, NULLHANDLE, HWND_TOP, 1, data.get(),
                                nullptr);
        EXPECT_NE(child, NULLHANDLE);
        data_.push_back(std::move(data));
    });
    return child;
}

void WindowThread::record(Seen s) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(s));
    changed_.notify_all();
}

std::vector<Seen> WindowThread::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Tests what is already recorded before it sleeps, so call clear() first to wait for something
// new. want runs with mutex_ held and must not call seen(), clear() or post().
bool WindowThread::waitFor(const std::function<bool(const std::vector<Seen> &)> &want,
                           std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return want(seen_); });
}

void WindowThread::clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

}  // namespace autotest
