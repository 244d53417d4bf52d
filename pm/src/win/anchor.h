// Anchor blocks and queue handles.
#pragma once

#include <atomic>

#include "core/handle_table.h"
#include "win/queue.h"
#include "win/thread_state.h"

namespace pm {

struct Anchor {
    ULONG tid;
};

HandleTable<Anchor> &anchorTable();
HandleTable<MessageQueue> &queueTable();
std::atomic<unsigned> &liveQueues();

// The calling thread's anchor block, made for it (WinInitialize's last
// step); NULLHANDLE with the last error set when the table is full.
HAB createAnchor(ThreadState &self);

}  // namespace pm
