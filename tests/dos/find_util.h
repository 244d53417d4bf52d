// Reading the results of directory searches in tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pm/dos.h"

// One FILEFINDBUF3 entry copied out of a search buffer.
struct Entry {
    ULONG offset;  // where it starts in the buffer
    FILEFINDBUF3 buf;
    std::string name() const { return std::string(buf.achName, buf.cchName); }
};

// The count entries that a search wrote into buffer, following the chain.
inline std::vector<Entry> entriesIn(const void *buffer, ULONG count) {
    std::vector<Entry> out;
    auto *bytes = static_cast<const unsigned char *>(buffer);
    ULONG offset = 0;
    for (ULONG i = 0; i < count; ++i) {
        Entry e{offset, {}};
        std::memcpy(&e.buf, bytes + offset, sizeof e.buf);
        out.push_back(e);
        offset += e.buf.oNextEntryOffset;
    }
    return out;
}

// Every name that pattern finds with the attributes, one entry per call, on a
// handle of its own. Any result other than 0 or the final
// ERROR_NO_MORE_FILES is recorded in rc.
inline std::vector<std::string> findAll(const std::string &pattern, ULONG attributes, APIRET *rc = nullptr) {
    std::vector<std::string> names;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET r = DosFindFirst(pattern.c_str(), &hdir, attributes, &buf, sizeof buf, &count, FIL_STANDARD);
    if (rc) *rc = r;
    if (r != NO_ERROR) return names;
    while (r == NO_ERROR && count == 1) {
        names.push_back(std::string(buf.achName, buf.cchName));
        count = 1;
        r = DosFindNext(hdir, &buf, sizeof buf, &count);
    }
    if (rc && r != ERROR_NO_MORE_FILES) *rc = r;
    DosFindClose(hdir);
    return names;
}
