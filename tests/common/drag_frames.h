// Two frames with a container client each, for the tests that drag with
// the real DrgDrag (through the channel, and under X): a source whose
// owner starts a drag of one item on CN_INITDRAG and a target that admits
// a drop from another window. What they saw is kept for the test.
#pragma once

#include <pm/pm.h>

#include <initializer_list>
#include <vector>

namespace dragframes {

// A frame titled title with a container client, on the calling thread:
// 300 by 300 at PM (x, y), shown and activated, with one record for each
// name (names that live as long as the frame).
HWND makeSource(const char *title, LONG x, LONG y, std::initializer_list<const char *> records);
HWND makeTarget(const char *title, LONG x, LONG y);

// One drag notification the target's frame got, and on which thread.
struct Heard {
    USHORT code;  // CN_DRAGOVER, CN_DRAGLEAVE or CN_DROP
    ULONG tid;
    bool operator==(const Heard &) const = default;
};

// Forgets what the frames saw.
void reset();
std::vector<Heard> heard();
std::vector<USHORT> heardCodes();
// The drags the source ran to their end, and where the last one dropped
// (0: nowhere).
int dragsEnded();
HWND droppedOn();

}  // namespace dragframes
