// DosDelete: removing a file.
#include <unistd.h>

#include <cerrno>

#include "core/fault.h"
#include "dos/errors.h"
#include "pm/dos.h"

// Deletes the file pszFile. Directories are not deleted.
extern "C" APIRET DosDelete(PCSZ pszFile) {
    PM_DOS_FAULT_POINT("DosDelete");
    if (!pszFile) return ERROR_INVALID_PARAMETER;
    if (::unlink(pszFile) == 0) return NO_ERROR;
    return pm::dos::errorForPath(errno, pszFile);
}
