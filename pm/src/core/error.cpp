/*
 * Keeps one error value per thread, so a failure in one thread never shows in another; setting
 * code 0 clears it.
 */
#include "core/error.h"

namespace pm {

namespace {
thread_local ERRORID lastError = 0;
}

void setError(USHORT code) { lastError = code ? MAKEERRORID(SEVERITY_ERROR, code) : 0; }

void restoreError(ERRORID error) { lastError = error; }

ERRORID takeError() {
    ERRORID e = lastError;
    lastError = 0;
    return e;
}

}  // namespace pm
