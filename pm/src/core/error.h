// The last error of each thread, as WinGetLastError reports it.
#pragma once

#include "pm/win.h"

namespace pm {

// Records code (a PMERR_ value) as the calling thread's last error.
void setError(USHORT code);

// Returns and clears the calling thread's last error.
ERRORID takeError();

// Records code and returns value: `return fail(PMERR_INVALID_HWND, FALSE);`
template <typename T>
T fail(USHORT code, T value) {
    setError(code);
    return value;
}

}  // namespace pm
