// Read errors on demand: a program linked with --wrap=fread (see
// pm_wrap_fread in pm/CMakeLists.txt) gets its fread calls routed here,
// where the fault "fread" can make one of them fail as a failing device
// would: nothing is read, the stream's error indicator is set and errno
// holds the armed error (EIO unless another is given).
#include <cerrno>
#include <cstdio>

#include "core/fault.h"

// glibc keeps the error indicator among the stream's flags.
#ifndef _IO_ERR_SEEN
#error "the fread fault needs the C library's stream error flag (glibc)"
#endif

extern "C" size_t __real_fread(void *buffer, size_t size, size_t count, FILE *stream);

extern "C" size_t __wrap_fread(void *buffer, size_t size, size_t count, FILE *stream) {
    if (auto error = pm::fault::hit("fread")) {
        flockfile(stream);
        stream->_flags |= _IO_ERR_SEEN;
        funlockfile(stream);
        errno = (int)*error;
        return 0;
    }
    return __real_fread(buffer, size, count, stream);
}
