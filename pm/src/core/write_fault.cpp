// Write errors on demand: a program linked with --wrap=fwrite (see
// pm_wrap_fwrite in pm/CMakeLists.txt) gets its fwrite calls routed here,
// where the fault "fwrite" can make one of them fail as a full disk
// would: nothing is written, the stream's error indicator is set and
// errno holds the armed error (ENOSPC unless another is given). A file of
// its own beside the read fault's, so that a program wrapping only one of
// the two calls links.
#include <cerrno>
#include <cstdio>

#include "core/fault.h"

// glibc keeps the error indicator among the stream's flags.
#ifndef _IO_ERR_SEEN
#error "the fwrite fault needs the C library's stream error flag (glibc)"
#endif

extern "C" size_t __real_fwrite(const void *buffer, size_t size, size_t count, FILE *stream);

extern "C" size_t __wrap_fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
    if (auto error = pm::fault::hit("fwrite")) {
        flockfile(stream);
        stream->_flags |= _IO_ERR_SEEN;
        funlockfile(stream);
        errno = (int)*error;
        return 0;
    }
    return __real_fwrite(buffer, size, count, stream);
}
