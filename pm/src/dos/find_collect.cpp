// Reading a directory for a search: which entries a pattern and a set of
// search attributes admit, and their status at the time of the search.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "dos/errors.h"
#include "dos/file_status.h"
#include "dos/path.h"
#include "dos/search.h"
#include "dos/wildcard.h"

namespace pm::dos {

namespace {

struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Hidden files are those whose names begin with '.'; the entries for the
// directory itself and its parent are never reported.
bool admitsName(std::string_view name, ULONG attributes) {
    if (name == "." || name == "..") return false;
    if (name.starts_with('.') && !(attributes & FILE_HIDDEN)) return false;
    return name.size() < CCHMAXPATHCOMP;
}

// Only regular files and, when asked for, directories. FIFOs, sockets and
// devices are never found: a caller that opens what it finds would block
// on a FIFO or talk to a device.
bool admitsType(const FileStatus &fs, ULONG attributes) {
    if (fs.isRegular) return true;
    return fs.isDirectory && (attributes & FILE_DIRECTORY);
}

}  // namespace

APIRET collectMatches(const char *searchPath, ULONG attributes, std::vector<FoundFile> &out) {
    std::string_view path(searchPath);
    std::string dir = directoryOf(path);
    std::string_view pattern = nameOf(path);

    DirPtr d(::opendir(dir.c_str()));
    if (!d) {
        int err = errno;
        return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFor(err);
    }
    int fd = ::dirfd(d.get());

    for (;;) {
        errno = 0;
        const dirent *ent = ::readdir(d.get());
        if (!ent) {
            if (errno != 0) return errorFor(errno);
            break;
        }
        std::string_view name(ent->d_name);
        if (!admitsName(name, attributes) || !matchesWildcard(pattern, name)) continue;
        FileStatus fs;
        // A file that vanished since readdir, or a link to nothing, is skipped.
        if (statAt(fd, ent->d_name, false, fs) != 0 || !admitsType(fs, attributes)) continue;
        out.push_back({std::string(name), fs.status});
    }

    std::sort(out.begin(), out.end(), [](const FoundFile &a, const FoundFile &b) {
        return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return NO_ERROR;
}

}  // namespace pm::dos
