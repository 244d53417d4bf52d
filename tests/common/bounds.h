// How long the tests wait for something that should happen soon: another
// thread's reply, a window on the X server, a child program's socket.
//
// A bound is only reached when something is wrong, so it costs nothing on
// a passing run; it is generous enough that a loaded two-core machine
// running the ThreadSanitizer build never reaches it by being slow.
#pragma once

#include <chrono>

#include "win/owner_call.h"

namespace testbounds {

constexpr std::chrono::milliseconds kWait = std::chrono::seconds(30);

// The layer gives up on a window's busy thread after its own bound
// (pm::kOwnerAnswerBound, which the automation channel's "is busy" reply
// names): a test waiting kWait on the channel must get that reply, not run
// out first. The scripts' and the browser tests' own copies of kWait
// (tests/trace, tests/disp/web) are the same 30 s.
static_assert(kWait >= 2 * pm::kOwnerAnswerBound,
              "the tests' bound must stay well above the layer's own bound for a busy thread");

}  // namespace testbounds
