// What the file services share: the control-program error for a failed
// POSIX call, the parts of a path, and the status of a file as the
// directory search and DosQueryPathInfo report it (dates and times in
// local time, sizes capped at 32 bits, attributes).
#pragma once

#include <string>
#include <string_view>

#include "pm/dos.h"

namespace pm::dos {

// The error number for errno value err of a call on path. ENOENT becomes
// ERROR_FILE_NOT_FOUND when the directory that would hold path exists and
// ERROR_PATH_NOT_FOUND when it does not.
APIRET errorForPath(int err, const char *path);

// The error number for errno value err where no path is involved.
APIRET errorFor(int err);

// The directory part of path: everything before its last '/', "/" for a
// name right under the root, "." when path has no '/' at all.
std::string directoryOf(std::string_view path);

// The last component of path: everything after its last '/'.
std::string_view nameOf(std::string_view path);

// Whether path names a directory (following symbolic links).
bool isDirectory(const char *path);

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
