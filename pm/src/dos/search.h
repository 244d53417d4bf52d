// The directory search behind DosFindFirst and DosFindNext: the matches of
// a pattern, taken once and sorted, and the copying of them into the
// caller's buffer.
#pragma once

#include <string>
#include <vector>

#include "pm/dos.h"

namespace pm::dos {

struct FoundFile {
    std::string name;
    FILESTATUS3 status;
};

// One search under way: every match, in byte order, and the next to give.
struct Search {
    std::vector<FoundFile> files;
    size_t next = 0;
};

// Lists the files that searchPath names (a pattern, optionally after a
// directory part) and that the search attributes admit, sorted by name.
// Returns 0 (also when nothing matches) or the error that stopped it.
APIRET collectMatches(const char *searchPath, ULONG attributes, std::vector<FoundFile> &out);

// Copies the search's next files into buffer as chained FILEFINDBUF3
// entries, at most count of them; count then holds the number written.
// Returns 0, ERROR_NO_MORE_FILES when none is left, or ERROR_BUFFER_OVERFLOW
// when the next one does not fit.
APIRET fillFindBuffer(Search &search, void *buffer, ULONG cbBuffer, ULONG &count);

}  // namespace pm::dos
