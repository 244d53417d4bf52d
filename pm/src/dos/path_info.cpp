// DosQueryPathInfo: the status of a file or directory.
#include <fcntl.h>

#include <cstring>

#include "core/fault.h"
#include "dos/errors.h"
#include "dos/file_status.h"
#include "pm/dos.h"

// Fills pInfoBuf with the FILESTATUS3 of pszPathName. Any name that is
// there counts, whatever it is: a directory, a FIFO, or a symbolic link
// whose target is missing (so that a caller looking for a free name does
// not write through it).
extern "C" APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    PM_DOS_FAULT_POINT("DosQueryPathInfo");
    if (!pszPathName || !pInfoBuf) return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;

    pm::dos::FileStatus fs;
    if (int err = pm::dos::statAt(AT_FDCWD, pszPathName, true, fs)) return pm::dos::errorForPath(err, pszPathName);
    std::memcpy(pInfoBuf, &fs.status, sizeof fs.status);  // the caller's buffer need not be aligned
    return NO_ERROR;
}
