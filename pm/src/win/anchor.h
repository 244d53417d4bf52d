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

}  // namespace pm
