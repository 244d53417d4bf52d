// The layer's clock: time since the layer started.
#pragma once

#include <chrono>

#include "pm/base.h"

namespace pm {

inline std::chrono::steady_clock::time_point layerStart() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

inline double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - layerStart()).count();
}

inline ULONG millisecondsSinceStart() {
    return (ULONG)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - layerStart())
        .count();
}

}  // namespace pm
