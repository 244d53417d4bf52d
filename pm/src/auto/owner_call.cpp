#include "auto/owner_call.h"

namespace pm::automation {

bool callOnOwnerThread(const Window &window, std::function<MRESULT()> work, MRESULT &result) {
    // Not in the queue table: it only receives the reply.
    auto mailbox = std::make_shared<MessageQueue>(NULLHANDLE, 0);
    SentMessage m;
    m.call = std::move(work);
    m.replyTo = mailbox;
    if (!window.queue->send(&m)) return false;
    for (;;) {
        uint32_t seen = mailbox->wakeCount();
        if (m.done.load(std::memory_order_acquire)) break;
        mailbox->waitForWake(seen);
    }
    result = m.result;
    return m.error == 0;
}

}  // namespace pm::automation
