// Heap exhaustion on demand: a program linked with -Wl,--wrap=malloc (see
// pm_wrap_malloc in pm/CMakeLists.txt) gets its own malloc calls routed
// here, where the fault "malloc" can make one of them fail.
#include <cerrno>
#include <cstddef>

#include "core/fault.h"

extern "C" void *__real_malloc(size_t size);

extern "C" void *__wrap_malloc(size_t size) {
    if (pm::fault::hit("malloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}
