// The layer's clock: time since the layer started.
#pragma once

#include <time.h>

#include <chrono>

#include "pm/base.h"

namespace pm {

// The start is fixed by the first call, from whichever thread; the language makes the
// initialisation of a local static run once. A steady clock ignores changes to the system time.
inline std::chrono::steady_clock::time_point layerStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

inline double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - layerStart()).count();
}

// The times messages carry: milliseconds at the system tick's resolution.
// Every message takes one, and the coarse clock is a value the kernel keeps,
// read without the counter read and conversion of the precise clock.
inline std::chrono::milliseconds coarseClock() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::milliseconds(t.tv_nsec / 1000000);
}

inline ULONG millisecondsSinceStart() {
    static const std::chrono::milliseconds start = coarseClock();
    return (ULONG)(coarseClock() - start).count();
}

}  // namespace pm
