// The last error of each thread, as WinGetLastError reports it.
#pragma once

#include "pm/win.h"

namespace pm {

// Records code (a PMERR_ value) as the calling thread's last error.
void setError(USHORT code);

// Returns and clears the calling thread's last error.
ERRORID takeError();

// Puts back an error taken with takeError.
void restoreError(ERRORID error);

// Keeps the calling thread's last error as it was across the layer's own
// calls that may fail harmlessly (a part a frame does not have, an icon
// that is not there), so that they neither report nor wipe out an error.
class KeepLastError {
public:
    KeepLastError() : saved_(takeError()) {}
    ~KeepLastError() { restoreError(saved_); }
    KeepLastError(const KeepLastError &) = delete;
    KeepLastError &operator=(const KeepLastError &) = delete;

private:
    ERRORID saved_;
};

// Records code and returns value: `return fail(PMERR_INVALID_HWND, FALSE);`
template <typename T>
T fail(USHORT code, T value) {
    setError(code);
    return value;
}

}  // namespace pm
