// DosFindFirst, DosFindNext, DosFindClose: directory searches and their
// handles.
//
// A search takes its matches once, at DosFindFirst, sorted by name, so that
// files deleted or created while it runs do not disturb it. Searches live
// in one process-wide table under a mutex. HDIR_SYSTEM is a fixed handle
// that a new DosFindFirst on it takes over; HDIR_CREATE makes a new handle,
// never reused for another search until the counter wraps around.
//
// The matches are read from the directory (which entries a pattern and a
// set of search attributes admit, and their status at the time of the
// search) and copied into the caller's buffer as chained FILEFINDBUF3
// entries.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fault.h"
#include "dos/files.h"
#include "dos/find.h"

namespace pm::dos {

namespace {

struct FoundFile {
    std::string name;
    FILESTATUS3 status;
};

// One search under way: every match, in byte order, and the next to give.
struct Search {
    std::vector<FoundFile> files;
    size_t next = 0;
};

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

// Lists the files that searchPath names (a pattern, optionally after a
// directory part) and that the search attributes admit, sorted by name.
// Returns 0 (also when nothing matches) or the error that stopped it.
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

    std::sort(out.begin(), out.end(),
              [](const FoundFile &a, const FoundFile &b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    return NO_ERROR;
}

constexpr size_t nameOffset = offsetof(FILEFINDBUF3, achName);
constexpr size_t statusOffset = offsetof(FILEFINDBUF3, fdateCreation);

// The status fields of FILEFINDBUF3 are laid out exactly as FILESTATUS3.
static_assert(statusOffset + sizeof(FILESTATUS3) == offsetof(FILEFINDBUF3, cchName));
static_assert(sizeof(FILEFINDBUF3) == 286);
static_assert(sizeof(FILESTATUS3) == 24);

// An entry takes its fixed part, the name and its terminator; the next one
// starts at the following 4-byte boundary.
size_t entrySize(const FoundFile &f) { return nameOffset + f.name.size() + 1; }
size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// Copies the search's next files into buffer as chained FILEFINDBUF3
// entries, at most count of them; count then holds the number written.
// Returns 0, ERROR_NO_MORE_FILES when none is left, or ERROR_BUFFER_OVERFLOW
// when the next one does not fit.
APIRET fillFindBuffer(Search &search, void *buffer, ULONG cbBuffer, ULONG &count) {
    auto *out = static_cast<unsigned char *>(buffer);
    const ULONG wanted = count;
    count = 0;
    size_t offset = 0;
    size_t previous = 0;
    while (count < wanted && search.next < search.files.size()) {
        const FoundFile &f = search.files[search.next];
        const size_t size = entrySize(f);
        if (offset + size > cbBuffer) break;
        if (count > 0) {
            ULONG link = (ULONG)(offset - previous);
            std::memcpy(out + previous, &link, sizeof link);
        }
        // Built aside and copied, since the caller's buffer need not be
        // aligned for the structure.
        FILEFINDBUF3 entry{};
        std::memcpy(reinterpret_cast<unsigned char *>(&entry) + statusOffset, &f.status, sizeof f.status);
        entry.cchName = (UCHAR)f.name.size();
        std::memcpy(entry.achName, f.name.c_str(), f.name.size() + 1);
        std::memcpy(out + offset, &entry, size);
        const size_t end = std::min<size_t>(offset + align4(size), cbBuffer);
        std::memset(out + offset + size, 0, end - (offset + size));
        previous = offset;
        offset += align4(size);
        ++count;
        ++search.next;
    }
    if (count > 0) return NO_ERROR;
    return search.next < search.files.size() ? ERROR_BUFFER_OVERFLOW : ERROR_NO_MORE_FILES;
}

class SearchTable {
public:
    // Puts search under handle, which is HDIR_CREATE for a new handle, or
    // HDIR_SYSTEM or a live handle to replace what runs there. search is
    // dropped if its first entries cannot be delivered. Returns 0 with
    // handle and count set, or the error.
    APIRET start(HDIR &handle, Search &&search, APIRET collected, void *buffer, ULONG cbBuffer, ULONG &count) {
        Search replaced;  // destroyed after the lock is released
        std::lock_guard lock(mutex_);
        if (handle != HDIR_CREATE) {
            auto it = searches_.find(handle);
            if (it != searches_.end()) {
                replaced = std::move(it->second);
                searches_.erase(it);
            } else if (handle != HDIR_SYSTEM) {
                count = 0;
                return ERROR_INVALID_HANDLE;
            }
        }
        if (collected != NO_ERROR) {
            count = 0;
            return collected;
        }
        if (APIRET rc = fillFindBuffer(search, buffer, cbBuffer, count)) return rc;
        if (handle == HDIR_CREATE) handle = newHandle();
        searches_.emplace(handle, std::move(search));
        return NO_ERROR;
    }

    APIRET next(HDIR handle, void *buffer, ULONG cbBuffer, ULONG &count) {
        std::lock_guard lock(mutex_);
        auto it = searches_.find(handle);
        if (it == searches_.end()) {
            count = 0;
            return ERROR_INVALID_HANDLE;
        }
        return fillFindBuffer(it->second, buffer, cbBuffer, count);
    }

    APIRET close(HDIR handle) {
        Search closed;
        std::lock_guard lock(mutex_);
        auto it = searches_.find(handle);
        if (it == searches_.end()) return ERROR_INVALID_HANDLE;
        closed = std::move(it->second);
        searches_.erase(it);
        return NO_ERROR;
    }

private:
    HDIR newHandle() {
        for (;;) {
            HDIR h = nextHandle_++;
            if (h != NULLHANDLE && h != HDIR_SYSTEM && h != HDIR_CREATE && !searches_.contains(h)) return h;
        }
    }

    std::mutex mutex_;
    std::unordered_map<HDIR, Search> searches_;
    HDIR nextHandle_ = 2;
};

SearchTable &searchTable() {
    static auto *table = new SearchTable;  // outlives every thread
    return *table;
}

}  // namespace

}  // namespace pm::dos

using pm::dos::searchTable;

// Starts a search for the files that pszFileSpec names and returns the
// first of them.
extern "C" APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                               PULONG pcFileNames, ULONG ulInfoLevel) {
    PM_DOS_FAULT_POINT("DosFindFirst");
    if (!pszFileSpec || !phdir || !pfindbuf || !pcFileNames) return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (*pcFileNames == 0) return ERROR_INVALID_PARAMETER;

    pm::dos::Search search;
    APIRET collected = pm::dos::collectMatches(pszFileSpec, flAttribute, search.files);
    HDIR handle = *phdir;
    APIRET rc = searchTable().start(handle, std::move(search), collected, pfindbuf, cbBuf, *pcFileNames);
    if (rc == NO_ERROR) *phdir = handle;
    return rc;
}

// Returns the next files of a search.
extern "C" APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames) {
    PM_DOS_FAULT_POINT("DosFindNext");
    if (!pfindbuf || !pcFilenames || *pcFilenames == 0) return ERROR_INVALID_PARAMETER;
    return searchTable().next(hDir, pfindbuf, cbfindbuf, *pcFilenames);
}

// Ends a search and frees its handle.
extern "C" APIRET DosFindClose(HDIR hDir) {
    PM_DOS_FAULT_POINT("DosFindClose");
    return searchTable().close(hDir);
}
