// Process-wide counters that tests and the automation channel read.
#pragma once

#include <atomic>

namespace pm::stats {

inline std::atomic<unsigned> beeps{0};
inline std::atomic<unsigned> alarms{0};

}  // namespace pm::stats
