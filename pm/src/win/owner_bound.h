// How long a question to a window's own thread from another one (what the
// automation channel asks of a control) waits to be taken up; a thread
// busy for longer gets it back unanswered (PMERR_OWNER_BUSY) and the
// channel says the window is busy, naming this bound in whole seconds.
//
// The tests' own bound for waiting (testbounds::kWait in
// tests/common/bounds.h) is kept well above it and checked to be so there:
// a test that waits on the channel gets the channel's answer, busy or
// not, before it would give up itself.
#pragma once

#include <chrono>

namespace pm {

inline constexpr std::chrono::milliseconds kOwnerAnswerBound{10000};

}  // namespace pm
