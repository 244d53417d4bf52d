/*
 * Starts the program under test as a child process in a temporary directory and talks to it over a
 * Unix socket, one JSON line per request and one per reply. The constructor prepares directories,
 * files, arguments and environment, then forks; the socket is connected only when the first
 * request is sent. Waiting for the child goes through a pidfd, so that each such wait can have a
 * time limit. Process id, pidfd, socket and unread reply bytes are shared by the methods, and the
 * destructor kills and reaps a child that is still unreaped. The free functions at the end pick
 * fields out of replies and give recognisable fallbacks when a field is missing.
 */
#include "program.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bounds.h"

extern char **environ;

namespace apptest {

namespace {

// Called through syscall, so no C library wrapper is needed. The descriptor becomes readable when
// the process ends, even before it is reaped.
int pidfdOpen(pid_t pid) { return (int)syscall(SYS_pidfd_open, pid, 0); }

}  // namespace

Program::Program(const Options &options) {
    char tmpl[] = "/tmp/vesprinaXXXXXX";
    dir_ = mkdtemp(tmpl);
    // inRoot wins over startIn, and startIn over the temporary directory. The socket and the
    // captured output stay in dir_ in every case.
    startDir_ = options.inRoot ? "/" : !options.startIn.empty() ? options.startIn : dir_;
    // Directories of at most 200 characters each, down to the length asked
    // for; the last one takes what is left (at least one character).
    while (startDir_.size() < options.pathLength) {
        size_t left = options.pathLength - startDir_.size();
        if (left < 2) {
            ADD_FAILURE() << "no directory name of " << left - 1 << " characters";
            break;
        }
        // Each step uses one character for the slash plus the name. With 202 left, a name of 200
        // would leave 1, too little for a slash and a name; 199 leaves 2, which the next round
        // fills with a one-letter directory. With 203 left, 200 already leaves 2.
        size_t name = left <= 201 ? left - 1 : left == 202 ? 199 : 200;
        startDir_ += "/" + std::string(name, 'd');
        if (mkdir(startDir_.c_str(), 0700) != 0) ADD_FAILURE() << "cannot make " << startDir_;
    }
    if (!options.inRoot)
        for (const auto &[name, contents] : options.files) {
            std::ofstream f(startDir_ + "/" + name, std::ios::binary);
            f << contents;
        }
    if (options.prepare) options.prepare(dir_);
    std::string socket = dir_ + "/.automation";
    // The child's environment and files are made before fork: between fork
    // and exec it may only make system calls.
    auto given = [&](const std::string &name) {
        // The "=" is part of the comparison, so a name that is only the beginning of a longer one
        // does not match.
        for (const std::string &e : options.env)
            if (e.compare(0, name.size() + 1, name + "=") == 0) return true;
        return false;
    };
    std::vector<std::string> env = {"PM_SCREEN=" + options.screen};
    // A socket path of the test's own (a relative one: where the program works).
    if (!given("PM_AUTOMATION")) env.push_back("PM_AUTOMATION=" + socket);
    if (!options.display.empty()) env.push_back("PM_DISPLAY=" + options.display);
    if (!options.faults.empty()) env.push_back("PM_FAULTS=" + options.faults);
    if (options.trace) env.push_back("PM_TRACE=" + dir_ + "/.trace");
    env.insert(env.end(), options.env.begin(), options.env.end());
    // The inherited environment comes last and is filtered: the five PM_ settings never leak in
    // from the shell running the tests, and a variable the test gave is not passed twice.
    for (char **e = environ; *e; ++e) {
        std::string name(*e, std::strcspn(*e, "="));
        if (name != "PM_DISPLAY" && name != "PM_SCREEN" && name != "PM_AUTOMATION" && name != "PM_FAULTS" &&
            name != "PM_TRACE" && !given(name))
            env.push_back(*e);
    }
    std::vector<char *> envp;
    // envp, like argv below, points into the strings themselves, so the vectors must not change
    // from here until the fork.
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string errName = dir_ + "/.stderr";
    // Output goes to files, not pipes, so the child cannot block on a full pipe and the text is
    // still there after it ends. Close-on-exec drops this descriptor at execve, while the copy
    // dup2 makes as 2 stays open.
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string outName = dir_ + "/.stdout";
    int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> args;
    // Only the "@" is replaced and no slash is added: "@/a" becomes dir_ followed by "/a".
    for (const std::string &a : options.args) args.push_back(a.starts_with('@') ? dir_ + a.substr(1) : a);
    std::vector<char *> argv = {const_cast<char *>(VESPRINA_PATH)};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Each setup step that fails has its own exit status: 120 for the directory, 122 for the
        // output files, 121 for execve. _exit keeps the child from running the test process's exit
        // handlers or flushing its copied buffers.
        if (chdir(startDir_.c_str()) != 0) _exit(120);
        if (err < 0 || dup2(err, 2) < 0) _exit(122);
        if (out < 0 || dup2(out, 1) < 0) _exit(122);
        execve(VESPRINA_PATH, argv.data(), envp.data());
        // Said on the program's stderr, which the failure prints.
        dprintf(2, "execve %s: %s\n", VESPRINA_PATH, strerror(errno));
        _exit(121);
    }
    if (err >= 0) close(err);
    if (out >= 0) close(out);
    pidfd_ = pidfdOpen(pid_);
}

Program::~Program() {
    if (fd_ >= 0) close(fd_);
    // pid_ is positive only while the child is unreaped, so this cannot hit a process that has
    // since been given the same number. The child is gone before its directory is removed; a
    // startIn directory lies outside dir_ and is kept.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
}

// Connects to the program's channel once it listens; gives up when the
// program ends first or after the tests' bound.
bool Program::connect() {
    if (fd_ >= 0) return true;
    std::string path = dir_ + "/.automation";
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::connect(fd, (sockaddr *)&addr, sizeof addr) == 0) {
            fd_ = fd;
            return true;
        }
        close(fd);
        // This poll is both the pause of 20 ms between attempts and the check that the child still
        // lives.
        pollfd p{pidfd_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) return false;  // the program ended
    }
    return false;
}

json::Value Program::call(const std::string &request) {
    if (!connect()) {
        ADD_FAILURE() << "no automation channel (" << howItStands() << "): " << stderrText();
        return {};
    }
    std::string line = request + "\n";
    // A program that has ended fails the request, not the test process.
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != (ssize_t)line.size()) {
        ADD_FAILURE() << "cannot send " << request << ": the program has ended";
        return {};
    }
    for (;;) {
        // A read may bring part of a line or more than one. What follows the newline stays in
        // buffered_ for the next call, so replies are matched to requests purely by order.
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string reply = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            std::string error;
            auto v = json::parse(reply, error);
            if (!v) ADD_FAILURE() << "not JSON: " << reply;
            return v ? *v : json::Value{};
        }
        pollfd p{fd_, POLLIN, 0};
        // The limit applies to each wait for more bytes, not to the whole reply.
        if (poll(&p, 1, (int)testbounds::kWait.count()) <= 0) {
            ADD_FAILURE() << "no reply to " << request;
            return {};
        }
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        // A closed connection gives a null value without failing the test here; ok() turns it into
        // a failure.
        if (n <= 0) return {};
        buffered_.append(buf, n);
    }
}

json::Value Program::ok(const std::string &request) {
    json::Value reply = call(request);
    const json::Value *ok = reply.find("ok");
    // The first asBool checks that the field is a boolean, the second reads it. The expectation
    // does not stop the test, so the caller gets the reply either way.
    EXPECT_TRUE(ok && ok->asBool() && *ok->asBool()) << request << " -> " << json::write(reply);
    return reply;
}

void Program::idle() { ok(R"({"cmd":"idle","timeout_ms":)" + std::to_string(testbounds::kWait.count()) + "}"); }

int Program::waitExit() {
    int status = waitStatus();
    // Death by a signal also gives -1, without a failure being recorded here; waitStatus tells the
    // two apart.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Program::waitStatus() {
    if (pid_ <= 0) return -1;
    // waitpid has no time limit of its own, so it is called only once the pidfd reports the end.
    pollfd p{pidfd_, POLLIN, 0};
    if (poll(&p, 1, (int)testbounds::kWait.count()) <= 0) {
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped: its number may be reused, so signal() and the destructor must
    // leave it alone. A second wait returns -1 at once.
    pid_ = -1;
    return status;
}

// Whether the program still runs or how it ended, without reaping it (a
// later waitExit still sees its status): an exit the program never gives
// itself, such as 121 from a failed execve, names the cause at once.
std::string Program::howItStands() const {
    if (pid_ <= 0) return "no program";
    // Zeroed because waitid with WNOHANG also succeeds when the child has not ended; si_pid still
    // being 0 is the sign of that.
    siginfo_t info{};
    if (waitid(P_PID, (id_t)pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return "cannot tell";
    if (info.si_pid == 0) return "still running";
    if (info.si_code == CLD_EXITED) return "ended with exit status " + std::to_string(info.si_status);
    return "ended by signal " + std::to_string(info.si_status);
}

void Program::signal(int sig) {
    if (pid_ <= 0) return;
    EXPECT_EQ(kill(pid_, sig), 0) << "signal " << sig;
}

std::vector<std::string> Program::files() const {
    std::vector<std::string> names;
    if (DIR *d = opendir(startDir_.c_str())) {
        // Skipping names with a leading dot leaves out "." and ".." as well as the socket, output
        // and trace files kept here. Subdirectories are listed too, and the sort is needed because
        // readdir promises no order.
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Program::stderrText() const { return readFile(dir_ + "/.stderr"); }

std::string Program::stdoutText() const { return readFile(dir_ + "/.stdout"); }

std::string Program::traceText() const { return readFile(dir_ + "/.trace"); }

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string text(const json::Value &v, const char *key) {
    const json::Value *m = v.find(key);
    // A missing or non-text "title" reads as "<no title>", so a failed comparison shows which
    // field was absent.
    return m && m->asString() ? *m->asString() : std::string("<no ") + key + ">";
}

std::string bytes(const json::Value &v, const char *key) {
    const json::Value *hex = v.find((std::string(key) + "_hex").c_str());
    if (!hex || !hex->asString()) return text(v, key);
    std::string out;
    const std::string &digits = *hex->asString();
    // Two digits make one byte: "41e9" gives 0x41 and 0xE9. A single digit left at the end is
    // ignored, and stoi throws if a pair does not start with a hex digit.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out += (char)std::stoi(digits.substr(i, 2), nullptr, 16);
    return out;
}

double number(const json::Value &v, const char *key) {
    const json::Value *m = v.find(key);
    // -99999 stands for a missing or non-numeric field.
    return m && m->asNumber() ? *m->asNumber() : -99999;
}

bool flag(const json::Value &v, const char *key) {
    const json::Value *m = v.find(key);
    // A missing field reads as false, so the result alone cannot tell absent from false.
    return m && m->asBool() && *m->asBool();
}

const json::Array &array(const json::Value &v, const char *key) {
    // Static, so the reference stays valid after the return. Otherwise the result refers into v,
    // which must outlive it: callers keep the reply in a variable and do not loop over a
    // temporary.
    static const json::Array none;
    const json::Value *m = v.find(key);
    return m && m->asArray() ? *m->asArray() : none;
}

const json::Value *window(const json::Value &reply, const std::string &title) {
    // The first match wins when titles repeat. The pointer refers into reply and is valid only as
    // long as reply is.
    for (const json::Value &w : array(reply, "windows"))
        if (text(w, "title") == title) return &w;
    return nullptr;
}

Point recordMiddle(Program &p, const std::string &record) {
    json::Value recs = p.ok(R"({"cmd":"records","window":"'Drag' Container"})");
    // The half size is added before the cast drops the fraction: x 10 and cx 15 give 17.5, so 17.
    for (const json::Value &r : array(recs, "records"))
        if (bytes(r, "text") == record)
            return {(int)(number(r, "x") + number(r, "cx") / 2), (int)(number(r, "y") + number(r, "cy") / 2)};
    ADD_FAILURE() << "no record " << record;
    return {0, 0};
}

Point windowMiddle(Program &p, const std::string &title) {
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    // Here w points into windows, which is why the reply is held in a local variable.
    if (const json::Value *w = window(windows, title))
        return {(int)(number(*w, "x") + number(*w, "cx") / 2), (int)(number(*w, "y") + number(*w, "cy") / 2)};
    ADD_FAILURE() << "no window " << title;
    return {0, 0};
}

}  // namespace apptest
