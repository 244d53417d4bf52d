// Runs the real program in a directory of its own, on the headless
// display, and drives it through the automation channel as a person would.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace apptest {

namespace json = pm::json;

struct Options {
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string screen = "1024x768";
    std::string display = "headless";  // PM_DISPLAY; "x11" uses the DISPLAY of the tests
    std::string faults;                // PM_FAULTS
    bool trace = false;                // PM_TRACE into the directory's .trace (see traceText)
    // Where the program starts, and the files go: its own temporary
    // directory; with pathLength, a directory inside it whose absolute path
    // has that many characters; with inRoot, '/' (no files are written).
    size_t pathLength = 0;
    bool inRoot = false;
    // An existing directory to start in (another program's dir()), in
    // place of a new one: the files are written there, and it stays.
    std::string startIn;
    // More environment, NAME=value, in place of what the tests inherit.
    std::vector<std::string> env;
    // The command line after the program's name; "@" at the start of one
    // stands for the program's directory (dir()).
    std::vector<std::string> args;
    // Run before the program starts, with its directory (dir()).
    std::function<void(const std::string &)> prepare;
};

class Program {
public:
    explicit Program(const Options &options);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Sends one request and returns the reply (null when there is none).
    json::Value call(const std::string &request);
    // The same, failing the test unless the reply says ok.
    json::Value ok(const std::string &request);
    // Waits until the program is idle.
    void idle();

    // Waits (bounded) for the program to end; its exit code, or -1 (test
    // failed).
    int waitExit();
    // The same, its wait status (for a program killed by a signal), or -1.
    int waitStatus();
    // Sends the program a signal.
    void signal(int sig);
    bool running() const { return pid_ > 0; }

    const std::string &dir() const { return dir_; }
    const std::string &startDir() const { return startDir_; }
    std::vector<std::string> files() const;  // names in the start directory, sorted
    std::string stderrText() const;
    std::string stdoutText() const;
    // "still running", or how the program ended (it stays unreaped).
    std::string howItStands() const;
    std::string traceText() const;  // the PM_TRACE lines so far

private:
    bool connect();
    std::string dir_;
    std::string startDir_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int fd_ = -1;
    std::string buffered_;
};

// The whole contents of a file ("" when it cannot be read).
std::string readFile(const std::string &path);

// Helpers for replies.
std::string text(const json::Value &v, const char *key);
// The bytes behind a text field: from <key>_hex when the channel gives it
// (the text as drawn differs from its bytes), else the text itself.
std::string bytes(const json::Value &v, const char *key);
double number(const json::Value &v, const char *key);
bool flag(const json::Value &v, const char *key);
const json::Array &array(const json::Value &v, const char *key);
// The window with that title in a "windows" reply, or null.
const json::Value *window(const json::Value &reply, const std::string &title);

// A point on the screen.
struct Point {
    int x, y;
};
// Where the middle of the record of the 'Drag' container whose text's
// bytes are record is on the screen; fails the test when there is none.
Point recordMiddle(Program &p, const std::string &record);
// Where the middle of the top-level window titled title is on the screen;
// fails the test when there is none.
Point windowMiddle(Program &p, const std::string &title);

}  // namespace apptest
