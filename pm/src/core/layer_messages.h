// The layer's own messages, which it posts to windows of its own (the
// drag's loop window, the thread that plays an outside program's target).
//
// They are numbered below WM_USER, where no system message is, and never
// in the program's range: a loop of the program that takes every message
// of its thread (a nested WinGetMsg while a drag runs, say) would take one
// of WM_USER and above for a message of its own.
#pragma once

#include "pm/win.h"

namespace pm {

inline constexpr ULONG WM_PM_OUTSIDECHANGED = 0x0F00;  // the drag's loop window: the outside status changed
inline constexpr ULONG WM_PM_RUNTASKS = 0x0F01;        // the outside target's window: work handed over

static_assert(WM_PM_OUTSIDECHANGED < WM_USER && WM_PM_RUNTASKS < WM_USER, "out of the program's range");

}  // namespace pm
