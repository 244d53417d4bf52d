// The status of a file as the directory search and DosQueryPathInfo report
// it: dates and times in local time, sizes capped at 32 bits, attributes.
#pragma once

#include <string_view>

#include "pm/dos.h"

namespace pm::dos {

// What stat reported about one file, reduced to what the callers use.
struct FileStatus {
    FILESTATUS3 status;
    bool isRegular;
    bool isDirectory;
};

// Reads the status of name, relative to the directory dirFd (AT_FDCWD for
// the current directory). Symbolic links are followed; a link whose target
// is missing is reported as itself when reportDangling is set. Returns 0,
// or the errno value of the failure.
int statAt(int dirFd, const char *name, bool reportDangling, FileStatus &out);

}  // namespace pm::dos
