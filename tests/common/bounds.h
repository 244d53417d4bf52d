// How long the tests wait for something that should happen soon: another
// thread's reply, a window on the X server, a child program's socket.
//
// A bound is only reached when something is wrong, so it costs nothing on
// a passing run; it is generous enough that a loaded two-core machine
// running the ThreadSanitizer build never reaches it by being slow.
#pragma once

#include <chrono>

namespace testbounds {

constexpr std::chrono::milliseconds kWait = std::chrono::seconds(30);

}  // namespace testbounds
