/*
 * Puts a copy of a file into a folder in two steps, tied together by an open folder descriptor and
 * the device and inode numbers of the file created. reserve() tries the names from numberedName()
 * and returns an object holding the descriptors; fill() then copies through copyAll() and closes.
 * An empty file_ marks the object as finished: fill() refuses, and discard() and the destructor do
 * nothing.
 */
#include "drg/saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/error.h"
#include "dos/files.h"
#include "pm/win.h"

namespace pm::drg::outside {

namespace {

constexpr size_t kMaxFileName = 255;
constexpr int kMaxNumber = 1000;

// Copies what is left of in into out by reading and writing, for file
// systems that copy_file_range cannot go between.
bool copyByReading(int in, int out) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the input and counts as success; a negative count is a read error.
        if (got <= 0) return got == 0;
        // write() may take less than it was given, so the loop goes on from the first byte not yet
        // written.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.data() + done, (size_t)(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

bool copyAll(int in, int out) {
    for (;;) {
        // Null offsets make the call use and advance the descriptors' own positions, so each round
        // continues where the last one stopped.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, (size_t)1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        // Both offsets have moved by what was copied: the rest goes the
        // long way.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return copyByReading(in, out);
        return false;
    }
}

}  // namespace

std::string numberedName(const std::string &name, int n) {
    if (n <= 1) return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    std::string stem = name.substr(0, dot), extension = name.substr(dot);
    const std::string mark = " (" + std::to_string(n) + ")";
    // An extension that leaves no room for a stem is treated as part of the name: with " (2)", 4
    // bytes, that starts at an extension of 251 bytes.
    if (extension.size() + mark.size() >= kMaxFileName) {
        stem = name;
        extension.clear();
    }
    // For ".txt" and " (2)" this is 255 - 4 - 4 = 247 bytes.
    size_t room = kMaxFileName - mark.size() - extension.size();
    if (stem.size() > room) {
        // stem[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut would
        // split a character, so it moves back to that character's lead byte.
        size_t cut = room;
        while (cut > 0 && ((unsigned char)stem[cut] & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + mark + extension;
}

std::optional<SavedFile> SavedFile::reserve(const std::string &path) {
    std::string folderPath = dos::directoryOf(path), name(dos::nameOf(path));
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileName)
        return fail(PMERR_INVALID_PARAMETER, std::optional<SavedFile>());
    // The folder is the one the target shows, reached as it reaches it;
    // only the name in it is never followed.
    Fd folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(PMERR_RESOURCE_LIMIT, std::optional<SavedFile>());
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = numberedName(name, n);
        // O_EXCL: a file made here and now, never anything that is there
        // (O_NOFOLLOW says the same of a link for the reader).
        Fd file(::openat(folder.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file) {
            // Only a taken name is worth another number; any other error would most likely meet
            // the next candidate too.
            if (errno == EEXIST) continue;
            return fail(PMERR_RESOURCE_LIMIT, std::optional<SavedFile>());
        }
        struct stat st;
        if (::fstat(file.get(), &st) != 0) {
            ::unlinkat(folder.get(), candidate.c_str(), 0);
            return fail(PMERR_RESOURCE_LIMIT, std::optional<SavedFile>());
        }
        std::string saved = (folderPath == "/" ? "/" : folderPath + "/") + candidate;
        return SavedFile(std::move(folder), std::move(candidate), std::move(saved), std::move(file), st.st_dev,
                         st.st_ino);
    }
    return fail(PMERR_RESOURCE_LIMIT, std::optional<SavedFile>());
}

SavedFile::~SavedFile() {
    if (file_) discard();
}

bool SavedFile::stillNamesIt() const {
    struct stat st;
    return ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
           st.st_ino == ino_;
}

void SavedFile::discard() {
    if (!file_) return;
    // Emptying file_ first also makes a second discard() harmless.
    file_ = Fd();
    if (stillNamesIt()) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

bool SavedFile::fill(const std::string &from) {
    if (!file_) return fail(PMERR_INVALID_PARAMETER, false);
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in || !copyAll(in.get(), file_.get())) {
        discard();
        return fail(PMERR_RESOURCE_LIMIT, false);
    }
    // Checked while the descriptor is open, which keeps the inode number from passing to another
    // file.
    if (!stillNamesIt()) {
        file_ = Fd();  // another's now: not removed
        return fail(PMERR_RESOURCE_LIMIT, false);
    }
    // close() can report a write error that was delayed until now. release() gives the descriptor
    // up, so that file_ does not close it again.
    if (::close(file_.release()) != 0) {
        // discard() would return at once here, since file_ is already empty.
        if (stillNamesIt()) ::unlinkat(folder_.get(), name_.c_str(), 0);
        return fail(PMERR_RESOURCE_LIMIT, false);
    }
    return true;
}

}  // namespace pm::drg::outside
