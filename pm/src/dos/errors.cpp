/*
 * Translates errno values through one switch; errorForPath settles ENOENT itself by looking at the
 * parent directory and hands every other value to errorFor.
 */
#include "dos/errors.h"

#include <cerrno>

#include "dos/path.h"

namespace pm::dos {

APIRET errorFor(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    default:
        // EACCES, EPERM, EISDIR, EROFS and whatever else refuses the call.
        return ERROR_ACCESS_DENIED;
    }
}

APIRET errorForPath(int err, const char *path) {
    if (err != ENOENT) return errorFor(err);
    // For "a/b" this checks "a", for a bare "b" it checks ".". The check may overwrite errno, so
    // the caller's value arrives as err.
    return isDirectory(directoryOf(path).c_str()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace pm::dos
