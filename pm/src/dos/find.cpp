// DosFindFirst, DosFindNext, DosFindClose: directory searches and their
// handles.
//
// A search takes its matches once, at DosFindFirst, sorted by name, so that
// files deleted or created while it runs do not disturb it. Searches live
// in one process-wide table under a mutex. HDIR_SYSTEM is a fixed handle
// that a new DosFindFirst on it takes over; HDIR_CREATE makes a new handle,
// never reused for another search until the counter wraps around.
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/fault.h"
#include "dos/search.h"

namespace pm::dos {

namespace {

class SearchTable {
public:
    // Puts search under handle, which is HDIR_CREATE for a new handle, or
    // HDIR_SYSTEM or a live handle to replace what runs there. search is
    // dropped if its first entries cannot be delivered. Returns 0 with
    // handle and count set, or the error.
    APIRET start(HDIR &handle, Search &&search, APIRET collected, void *buffer, ULONG cbBuffer,
                 ULONG &count) {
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
