// The display's bell. Until a display back end installs its own, ringing
// does nothing: the layer runs without a display as well.
#pragma once

#include <atomic>

#include "pm/base.h"

namespace pm {

// Rings the bell at frequency (Hz) for duration (ms); must return at once.
using BellFunction = void (*)(ULONG frequency, ULONG duration);

namespace detail {
inline std::atomic<BellFunction> bell{nullptr};
}

// Installs the bell of a display back end, or removes it with nullptr.
inline void setBell(BellFunction fn) { detail::bell.store(fn, std::memory_order_release); }

// Rings the display's bell, if there is one.
inline void ringBell(ULONG frequency, ULONG duration) {
    if (BellFunction fn = detail::bell.load(std::memory_order_acquire)) fn(frequency, duration);
}

}  // namespace pm
