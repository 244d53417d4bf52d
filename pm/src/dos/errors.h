// Turning errno values of failed POSIX calls into control-program error
// numbers.
#pragma once

#include "pm/dos.h"

namespace pm::dos {

// The error number for errno value err of a call on path. ENOENT becomes
// ERROR_FILE_NOT_FOUND when the directory that would hold path exists and
// ERROR_PATH_NOT_FOUND when it does not.
APIRET errorForPath(int err, const char *path);

// The error number for errno value err where no path is involved.
APIRET errorFor(int err);

}  // namespace pm::dos
