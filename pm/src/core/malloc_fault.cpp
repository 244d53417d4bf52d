// Heap exhaustion on demand: a program linked with --wrap=malloc and
// --wrap=calloc (see pm_wrap_malloc in pm/CMakeLists.txt) gets its own heap
// requests routed here, where the fault "malloc" can make one of them
// fail. calloc counts too: the compiler turns a malloc followed by zeroing
// into a calloc.
#include <cerrno>
#include <cstddef>

#include "core/fault.h"

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t count, size_t size);

extern "C" void *__wrap_malloc(size_t size) {
    if (pm::fault::hit("malloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

extern "C" void *__wrap_calloc(size_t count, size_t size) {
    if (pm::fault::hit("malloc")) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}
