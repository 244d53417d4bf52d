// A fresh directory for one test, removed with everything in it at the end,
// and helpers to populate it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

// Owns the directory on disk. Copying is ruled out because the first copy destroyed would remove
// the directory under the other.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dos_test.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so tmpl holds the real path only after
        // this call.
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken away the owner's access, which would keep the contents from being
        // removed. The error_code forms keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Plain joining of strings, so an empty name gives the path with a trailing slash.
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Creates a regular file (and its directories) holding text.
    void file(const std::string &name, const std::string &text = "") const {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name) << text;
    }
    void dir(const std::string &name) const { std::filesystem::create_directories(*this / name); }
    void fifo(const std::string &name) const { ASSERT_EQ(::mkfifo((*this / name).c_str(), 0600), 0); }
    // The target is stored as given: a relative one is resolved from the link's own directory, and
    // it need not exist.
    void symlink(const std::string &target, const std::string &name) const {
        std::filesystem::create_symlink(target, *this / name);
    }
    bool exists(const std::string &name) const {
        struct stat st;
        // lstat does not follow links, so a dangling link counts as existing.
        return ::lstat((*this / name).c_str(), &st) == 0;
    }

private:
    std::string path_;
};

// Makes dir the working directory for its lifetime.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::filesystem::path old_;
};
