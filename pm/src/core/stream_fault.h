// What the stdio faults (read_fault.cpp for fread, write_fault.cpp for
// fwrite) make of a call they fail: nothing moved, the stream's error
// indicator set as the C library sets it after a failed transfer, and
// errno the armed error.
#pragma once

#include <cerrno>
#include <cstdio>

#include "pm/base.h"

// glibc keeps the error indicator among the stream's flags.
#ifndef _IO_ERR_SEEN
#error "the stdio faults need the C library's stream error flag (glibc)"
#endif

namespace pm::fault {

inline size_t failTransfer(FILE *stream, ULONG error) {
    flockfile(stream);
    stream->_flags |= _IO_ERR_SEEN;
    funlockfile(stream);
    errno = (int)error;
    return 0;
}

}  // namespace pm::fault
