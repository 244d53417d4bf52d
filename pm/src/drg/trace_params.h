// The drag parameters of a traced message, decoded for the trace: the
// items' names, the file a transfer renders to, DMFL_ flags, DOR_ replies.
#pragma once

#include <string>
#include <vector>

#include "pm/drg.h"

namespace pm::drg {

// The items and names behind mp1/mp2 of a drag message (or of a
// container's drag notification, when hwndFrom is a container), " name=value"
// each, "" for any other message. Reads only live structures (checked
// against their tables) and leaves the last error as it was.
std::string describeParams(ULONG msg, MPARAM mp1, MPARAM mp2, HWND hwndFrom);

// The items of a DRAGINFO as for DM_DRAGOVER, then what only the start of
// a drag shows: each item's type and supported operations, and the drag's
// images (icon, flags, offset).
std::string describeDragStart(const DRAGINFO *pdinfo, const std::vector<DRAGIMAGE> &images);

// The reply to DM_DRAGOVER or a container's CN_DRAGOVER: " reply=DOR_...
// op=DO_...", else "".
std::string describeResult(ULONG msg, MPARAM mp1, MRESULT result, HWND hwndFrom);

// Gives the message trace the describers above.
void installTraceDescribers();

// For the trace: the item and file of a live DRAGTRANSFER element, or FALSE.
bool transferForTrace(const DRAGTRANSFER *p, const DRAGITEM *&pditem, HSTR &renderTo);

}  // namespace pm::drg
