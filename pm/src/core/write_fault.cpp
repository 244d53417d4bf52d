// Write errors on demand: a program linked with --wrap=fwrite (see
// pm_wrap_fwrite in pm/CMakeLists.txt) gets its fwrite calls routed here,
// where the fault "fwrite" can make one of them fail as a full disk
// would: nothing is written, the stream's error indicator is set and
// errno holds the armed error (ENOSPC unless another is given). A file of
// its own beside the read fault's, so that a program wrapping only one of
// the two calls links.
#include <cstdio>

#include "core/fault.h"
#include "core/stream_fault.h"

extern "C" size_t __real_fwrite(const void *buffer, size_t size, size_t count, FILE *stream);

extern "C" size_t __wrap_fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
    if (auto error = pm::fault::hit("fwrite")) return pm::fault::failTransfer(stream, *error);
    return __real_fwrite(buffer, size, count, stream);
}
