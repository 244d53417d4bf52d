#include "auto/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pm::automation {

namespace {

// Why what is at path may not be replaced: "" when nothing is there or a
// regular file is.
std::string whyNotReplaceable(const std::string &path, struct stat &st, bool &exists) {
    exists = false;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
    exists = true;
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    // A file its owner keeps from being written is not replaced either.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return "";
}

// A name for the new file in path's directory that no file has yet is
// found by trying: ".<target name>.<six letters>" (the target's name cut
// so that the whole stays within a file name's limit).
std::string temporaryName(const std::string &path, unsigned long long bits) {
    constexpr size_t kMaxBase = 200;
    size_t slash = path.rfind('/');
    std::string dir = path.substr(0, slash + 1), base = path.substr(slash + 1);
    if (base.size() > kMaxBase) base.resize(kMaxBase);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, bits /= sizeof kLetters - 1) suffix += kLetters[bits % (sizeof kLetters - 1)];
    return dir + "." + base + "." + suffix;
}

// Bits that differ from call to call and from process to process; O_EXCL,
// not these, keeps two writers apart.
unsigned long long freshBits() {
    static std::atomic<unsigned long long> counter{0};
    unsigned long long bits = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
    bits ^= (unsigned long long)::getpid() << 40;
    return bits + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
}

}  // namespace

std::optional<ReplacementFile> ReplacementFile::create(const std::string &path, std::string &why) {
    struct stat st;
    bool exists;
    why = whyNotReplaceable(path, st, exists);
    if (!why.empty()) return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporaryName(path, freshBits());
        // O_EXCL: only a file made here and now is written, never one that
        // is there already (nor what a link there points to).
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            why = std::strerror(errno);
            return std::nullopt;
        }
        ReplacementFile file(path, std::move(temporary), std::move(fd));
        // A file that is replaced keeps its permissions.
        if (exists && ::fchmod(file.fd(), st.st_mode & 07777) != 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        return file;
    }
    why = "no free name for a new file beside it";
    return std::nullopt;
}

ReplacementFile::ReplacementFile(ReplacementFile &&other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(std::move(other.fd_)) {
    other.temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::commit(std::string &why) {
    if (::close(fd_.release()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // Looked at again: something else may have come to the path meanwhile.
    struct stat st;
    bool exists;
    why = whyNotReplaceable(target_, st, exists);
    if (!why.empty()) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace pm::automation
