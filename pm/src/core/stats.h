// Process-wide counters that tests and the automation channel read.
#pragma once

#include <atomic>

namespace pm::stats {

inline std::atomic<unsigned> beeps{0};
inline std::atomic<unsigned> alarms{0};

// Live objects of the drag services: string handles, DRAGINFO and
// DRAGTRANSFER structures. Up by one for each made, down by one for each
// freed.
inline std::atomic<unsigned> strHandles{0};
inline std::atomic<unsigned> dragInfos{0};
inline std::atomic<unsigned> dragTransfers{0};

}  // namespace pm::stats
