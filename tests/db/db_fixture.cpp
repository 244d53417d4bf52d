/*
 * Supplies a Msg that records text instead of showing a box, plus two objects that undo a scratch
 * directory and a change of current directory when they go. Msg formats into a heap buffer, then
 * follows the mode set through SetMsgTexts; kept texts gather in one mutex-guarded list that
 * TakeMessages empties. An InDirectory inside a ScratchDir should leave before the directory is
 * removed.
 */
#include "db_fixture.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "vesprina.h"

namespace {
std::atomic<dbtest::MsgTexts> msgTexts{dbtest::MsgTexts::Kept};
std::mutex keptMutex;
std::vector<std::string> kept;
}  // namespace

// The program's Msg shows its text in a message box; this one formats the
// same way (at most 1023 characters in a 1024-byte buffer from the heap)
// and keeps, prints or drops the text as SetMsgTexts chose.
void Msg(PCSZ szFormat, ...) {
    PSZ psz = (PSZ)malloc(CCHMSG);
    if (!psz) return;
    va_list args;
    va_start(args, szFormat);
    vsnprintf(psz, CCHMSG, szFormat, args);
    va_end(args);
    switch (msgTexts.load(std::memory_order_relaxed)) {
    case dbtest::MsgTexts::Kept: {
        std::lock_guard lock(keptMutex);
        kept.emplace_back(psz);
        break;
    }
    case dbtest::MsgTexts::Printed:
        fprintf(stderr, "Msg: %s\n", psz);
        break;
    case dbtest::MsgTexts::Dropped:
        break;
    }
    free(psz);
}

namespace dbtest {

void SetMsgTexts(MsgTexts what) { msgTexts.store(what, std::memory_order_relaxed); }

std::vector<std::string> TakeMessages() {
    std::lock_guard lock(keptMutex);
    return std::exchange(kept, {});
}

ScratchDir::ScratchDir(const std::string &prefix) {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp fills in the X's within pattern itself, so the name is copied only afterwards; on
    // failure path_ stays empty and remove() has nothing to do.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() { remove(); }

bool ScratchDir::remove(std::string *why) {
    if (path_.empty()) return true;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec) {
        if (why) *why = path_ + ": " + ec.message();
        return false;
    }
    // Cleared only on success, so after a failed removal the destructor tries once more.
    path_.clear();
    return true;
}

InDirectory::InDirectory(const std::string &dir) {
    char cwd[4096];
    // Without a known way back the directory is not changed at all.
    if (!getcwd(cwd, sizeof cwd)) return;
    old_ = cwd;
    entered_ = chdir(dir.c_str()) == 0;
}

InDirectory::~InDirectory() { leave(); }

bool InDirectory::leave() {
    if (!entered_) return true;
    entered_ = false;
    return chdir(old_.c_str()) == 0;
}

}  // namespace dbtest
