// Copying found files into the caller's buffer as FILEFINDBUF3 entries.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dos/search.h"

namespace pm::dos {

namespace {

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

}  // namespace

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

}  // namespace pm::dos
