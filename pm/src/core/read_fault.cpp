// Read errors on demand: a program linked with --wrap=fread (see
// pm_wrap_fread in pm/CMakeLists.txt) gets its fread calls routed here,
// where the fault "fread" can make one of them fail as a failing device
// would: nothing is read, the stream's error indicator is set and errno
// holds the armed error (EIO unless another is given).
#include <cstdio>

#include "core/fault.h"
#include "core/stream_fault.h"

extern "C" size_t __real_fread(void *buffer, size_t size, size_t count, FILE *stream);

extern "C" size_t __wrap_fread(void *buffer, size_t size, size_t count, FILE *stream) {
    if (auto error = pm::fault::hit("fread")) return pm::fault::failTransfer(stream, *error);
    return __real_fread(buffer, size, count, stream);
}
