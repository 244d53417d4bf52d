// Work and reads run on the thread that owns a window or a queue, from any
// thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "win/queue.h"

namespace pm {

// How long a question to a window's own thread from another one (what the
// automation channel asks of a control) waits to be taken up; a thread
// busy for longer gets it back unanswered (PMERR_OWNER_BUSY) and the
// channel says the window is busy, naming this bound in whole seconds.
//
// The tests' own bound for waiting (testbounds::kWait in
// tests/common/bounds.h) is kept well above it and checked to be so there:
// a test that waits on the channel gets the channel's answer, busy or
// not, before it would give up itself.
inline constexpr std::chrono::milliseconds kOwnerAnswerBound{10000};

// Runs work on the thread that owns queue and waits for it, answering sends
// meanwhile; runs it at once when queue is the caller's. FALSE (error set)
// when that thread's queue is gone.
//
// With a bound, the caller gives up when that thread has not taken the work
// up by then (PMERR_OWNER_BUSY; the work never runs), and may be a thread
// without a queue of its own (the automation channel's), which waits for
// the reply on a private mailbox. Work that has begun is waited for.
bool runOnOwner(const std::shared_ptr<MessageQueue> &queue, std::function<MRESULT()> work, MRESULT *result,
                std::optional<std::chrono::milliseconds> bound = std::nullopt);

// Runs read on the thread of hwnd's window, from any thread, bounded by
// kOwnerAnswerBound; at once on that thread. A control's state stays with
// its thread; this is how others look at it. FALSE with the error set:
// PMERR_INVALID_HWND, PMERR_OWNER_BUSY, PMERR_QUEUE_DESTROYED.
bool readOnOwner(HWND hwnd, const std::function<void()> &read);

}  // namespace pm
