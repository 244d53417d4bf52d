// DosQueryCurrentDisk, DosQueryCurrentDir: the one drive and the working
// directory.
//
// The whole file system is drive 3 ('C') with its root at '/'. The current
// directory is given as the working directory without its leading '/', so
// that the root is the empty string.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/fault.h"
#include "dos/files.h"
#include "pm/dos.h"

namespace {

constexpr ULONG theDrive = 3;

// The working directory, or the errno value of the failure.
int workingDirectory(std::string &out) {
    std::string buf(256, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            buf.resize(std::strlen(buf.c_str()));
            out = std::move(buf);
            return 0;
        }
        if (errno != ERANGE) return errno;
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

// Reports the current drive and the map of drives there are.
extern "C" APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
    PM_DOS_FAULT_POINT("DosQueryCurrentDisk");
    if (!pdisknum || !plogical) return ERROR_INVALID_PARAMETER;
    *pdisknum = theDrive;
    *plogical = 1u << (theDrive - 1);
    return NO_ERROR;
}

// Copies the current directory of the drive (0 for the current one) into
// pBuf; when it does not fit, *pcbBuf is set to the size it needs.
extern "C" APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
    PM_DOS_FAULT_POINT("DosQueryCurrentDir");
    if (!pBuf || !pcbBuf) return ERROR_INVALID_PARAMETER;
    if (disknum != 0 && disknum != theDrive) return ERROR_INVALID_DRIVE;

    std::string cwd;
    if (int err = workingDirectory(cwd)) {
        // A working directory that has been removed is a path not found.
        return err == ENOENT ? ERROR_PATH_NOT_FOUND : pm::dos::errorFor(err);
    }
    const char *dir = cwd.c_str() + (cwd.starts_with('/') ? 1 : 0);
    const ULONG needed = (ULONG)std::strlen(dir) + 1;
    if (*pcbBuf < needed) {
        *pcbBuf = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, dir, needed);
    return NO_ERROR;
}
