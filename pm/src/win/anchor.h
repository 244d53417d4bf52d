// Anchor blocks and queue handles.
#pragma once

#include <atomic>

#include "core/handle_table.h"
#include "win/queue.h"

namespace pm {

struct Anchor {
    ULONG tid;
};

HandleTable<Anchor> &anchorTable();
HandleTable<MessageQueue> &queueTable();
std::atomic<unsigned> &liveQueues();

// What WinInitialize runs on a thread's first call, once the display is
// open and before the system classes are registered: the automation
// channel starts there. A part of the layer above the window services sets
// it while the process's statics are made, so the window services need not
// know it; a later call replaces the hook.
using StartHook = void (*)();
void setStartHook(StartHook hook);

}  // namespace pm
