// The message trace: every sent and posted message, to the PM_TRACE file
// and to a hook that tests install. Costs one relaxed load while off.
//
// A message's origin (the sending thread, the window whose procedure ran
// there, the time, its parameters decoded) is taken where it was sent or
// posted, while the sender still holds what the parameters point at; the
// record is written once the receiver has answered (a send) or at once (a
// post). docs/trace-format.md describes the file's lines.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "pm/base.h"

namespace pm::trace {

namespace detail {
extern std::atomic<bool> on;
}  // namespace detail

inline bool enabled() { return detail::on.load(std::memory_order_relaxed); }

struct Origin {
    bool taken = false;  // false: the trace was off when the message left
    ULONG tid = 0;       // the sending thread
    HWND hwnd = 0;       // the window whose procedure sent it, 0 outside one
    double seconds = 0;  // when it was sent or posted
    std::string params;  // decoded parameters, " name=value" each
};

// The origin of a message the calling thread sends or posts now. Only
// when enabled().
Origin here(ULONG msg, MPARAM mp1, MPARAM mp2);

// Writes one record. kind: "send", "post" or "dispatch"; tidTo the
// receiving window's thread.
void write(const char *kind, const Origin &from, ULONG tidTo, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1,
           MPARAM mp2, MRESULT result);

// Writes an event of the layer's own that is no message (kind "drag":
// DrgDrag begins; "dragend": it returns, result the window dropped on).
void event(const char *kind, HWND hwnd, const char *cls, MRESULT result, const std::string &params);

// Quotes a text for a record: as it is when it has no blank, quote,
// backslash or control character, else in double quotes with \" \\ and
// \xHH escapes.
std::string quoted(const std::string &text);

// What a floor above knows of a message's parameters (the drag's structures
// behind a drag message), " name=value" each, or "": the floor installs its
// describers at start-up. Each reads only live structures and leaves the
// last error as it was.
using ParamsDescriber = std::string (*)(ULONG msg, MPARAM mp1, MPARAM mp2, HWND hwndFrom);
using ResultDescriber = std::string (*)(ULONG msg, MPARAM mp1, MRESULT result, HWND hwndFrom);
void setDescribers(ParamsDescriber params, ResultDescriber result);

// Runs post() (queuing a posted message) and writes its "post" record before
// any other record can be written, so that nothing the receiver does with
// the message comes ahead of its post in the trace. What post() returned.
bool postRecorded(const std::function<bool()> &post, ULONG tidTo, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1,
                  MPARAM mp2);

inline void record(const char *kind, ULONG tidTo, HWND hwnd, const char *cls, ULONG msg, MPARAM mp1, MPARAM mp2,
                   MRESULT result) {
    if (enabled()) [[unlikely]]
        write(kind, here(msg, mp1, mp2), tidTo, hwnd, cls, msg, mp1, mp2, result);
}

}  // namespace pm::trace
