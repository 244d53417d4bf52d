// What the channel's tests share: the channel of the test process, a
// client that talks to it over its socket, and threads that own top-level
// windows of the real layer and record what their procedures see.
#pragma once

#include <pm/win.h>

#include "bounds.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"

namespace autotest {

namespace json = pm::json;

// The socket path this process's channel listens on. The environment sets
// PM_AUTOMATION to it before the first WinInitialize.
const std::string &channelPath();
// A directory of the test's own, for screenshots and such.
const std::string &scratchDir();

// One connection to the channel.
class Client {
public:
    Client();  // connects, failing the test if it cannot
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Sends bytes as they are.
    void send(std::string_view bytes);
    // Tells the channel that nothing more will be sent.
    void finishSending();
    // The next reply line, without its newline ("" if none came in time).
    std::string readLine();
    // Sends one request line and returns the reply, parsed (null if the
    // reply is not JSON, which fails the test).
    json::Value call(std::string_view request);

private:
    int fd_ = -1;
    std::string buffered_;
};

// What a program run to its end left: its exit code (-1 if it did not exit
// normally) and what it wrote.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs argv[0] with our environment, where env ("NAME=value") replaces
// variables of the same names, and input as its standard input. Bounded
// by the program itself, which must end.
Outcome runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                   const std::string &input = "");

// A file's contents ("" if it cannot be read).
std::string slurp(const std::string &path);

// Fields of a reply, for short test lines.
bool isOk(const json::Value &reply);
std::string errorOf(const json::Value &reply);
double number(const json::Value &object, std::string_view field);
std::string text(const json::Value &object, std::string_view field);
bool flag(const json::Value &object, std::string_view field);

// A message a test window's procedure saw.
struct Seen {
    std::string window;  // its Plan's title
    ULONG msg;
    MPARAM mp1, mp2;
    ULONG tid;    // PmThreadId() of the thread it ran on
    bool posted;  // taken from the queue and dispatched, not sent
};

// A top-level window to make: class name, title, place in top-left screen
// coordinates, and the colour it paints itself.
struct Plan {
    std::string cls;
    std::string title;
    int x, y, cx, cy;
    double red = 1, green = 1, blue = 1;
    bool visible = true;
};

struct WindowData;

// A thread with a message queue and a loop that owns top-level windows.
// They are created, placed (WinSetWindowPos: moved, sized, shown, on top,
// in the order given) and titled (WinSetWindowText) before the constructor
// returns. The thread ends when this goes.
class WindowThread {
public:
    explicit WindowThread(std::vector<Plan> plans);
    ~WindowThread();
    WindowThread(const WindowThread &) = delete;
    WindowThread &operator=(const WindowThread &) = delete;

    HWND hwnd(size_t i) const { return hwnds_.at(i); }
    ULONG tid() const { return tid_; }

    // Runs f on the thread, inside its window procedure, and waits for it.
    void run(std::function<void()> f);
    // Hands f to the thread, inside its window procedure, without waiting.
    void post(std::function<void()> f);
    // Makes a visible child of window i, placed in its parent's top-left
    // coordinates, that records like the top-level windows.
    HWND addChild(size_t i, Plan plan);

    // What the windows' procedures saw so far, and waiting (bounded) until
    // something they saw satisfies want.
    std::vector<Seen> seen();
    bool waitFor(const std::function<bool(const std::vector<Seen> &)> &want,
                 std::chrono::milliseconds bound = testbounds::kWait);
    void clear();

    // Called by the procedure.
    void record(Seen s);

private:
    std::thread thread_;
    std::vector<HWND> hwnds_;
    ULONG tid_ = 0;
    std::vector<std::unique_ptr<WindowData>> data_;  // the thread's own once it runs
    std::list<std::function<void()>> posted_;        // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// The message a test window runs WindowThread::run's work for.
inline constexpr ULONG UM_RUN = WM_USER + 0x100;

}  // namespace autotest
