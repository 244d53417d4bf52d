// What the table database's tests, its benchmarks and its fuzz target
// share, none of it tied to a test framework: the Msg of the program
// without its message box, and a scratch directory that goes when it does.
#pragma once

#include <string>
#include <vector>

namespace dbtest {

// What the stand-in Msg does with a text, formatted as the program's Msg
// formats it: keeps it for TakeMessages (the default), prints it on stderr
// as "Msg: text", or drops it.
enum class MsgTexts { Kept, Printed, Dropped };
void SetMsgTexts(MsgTexts what);

// The texts Msg has kept since the last call, exactly as its box would
// show them; the record is emptied.
std::vector<std::string> TakeMessages();

// A new empty directory in TMPDIR (or /tmp) named prefix-XXXXXX, removed
// with all it holds when the object goes. path() is empty when it could
// not be made.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // Removes it now; false (with why) when something of it is left.
    bool remove(std::string *why = nullptr);

private:
    std::string path_;
};

// The current directory is dir for the object's life, then what it was.
// ok() is false when either change failed.
class InDirectory {
public:
    explicit InDirectory(const std::string &dir);
    ~InDirectory();
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;
    bool ok() const { return entered_; }
    // Goes back now; false when it could not.
    bool leave();

private:
    std::string old_;
    bool entered_ = false;
};

}  // namespace dbtest
