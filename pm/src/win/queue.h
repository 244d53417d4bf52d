// The message queue of one thread.
//
// A queue holds two lists: messages posted to the thread's windows, and
// messages other threads sent and are waiting on. Its owner takes sent
// messages first, always; a sender blocks on its own queue until the reply
// arrives, answering what is sent to it meanwhile. One wake counter
// (an event count) wakes the owner for anything that arrives: a post, a
// send, a reply to its own send.
//
// The owner takes everything posted so far under one lock and then works
// through it without the lock, so that posters rarely meet the owner at the
// lock; what it took still counts as waiting, ahead of what is posted
// after, for every look at the queue.
//
// A post wakes the owner only when it is the first since the owner last
// looked at what is posted: the owner reads the wake count before it looks
// and sleeps only after a look that found nothing, so the posts after that
// look wake it, and the ones before it were seen. A burst of posts to a busy
// owner then costs one wake, not one per message.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/event_count.h"
#include "core/spin.h"
#include "win/trace.h"
#include "pm/win.h"

namespace pm {

class MessageQueue;

// A message sent from one thread to another. It lives on the sender's stack
// until the reply; the receiver must not touch it after replying.
struct SentMessage {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
    // Work of the layer's own to run on the receiving thread instead of a
    // window procedure (destroying a window of that thread, for example).
    std::function<MRESULT()> call;
    std::shared_ptr<MessageQueue> replyTo;  // the sender's queue

    MRESULT result = nullptr;
    USHORT error = 0;
    std::atomic<bool> done{false};

    // Who sent it, for the trace (after the fields every send touches).
    std::optional<trace::Origin> origin;

    // Stores the reply and wakes the sender. Last touch of this message.
    void reply(MRESULT r, USHORT err);
};

// Which posted messages WinGetMsg and WinPeekMsg take.
struct MessageFilter {
    HWND hwnd = 0;  // 0: every window; else that window and its descendants
    ULONG first = 0;
    ULONG last = 0;
    bool matches(HWND target, ULONG msg) const;
    bool matches(const QMSG &qmsg) const { return matches(qmsg.hwnd, qmsg.msg); }
};

class MessageQueue {
public:
    static constexpr int kSpinMicroseconds = 20;

    MessageQueue(HAB hab, ULONG tid) : hab_(hab), tid_(tid) {}
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    HAB hab() const { return hab_; }
    ULONG tid() const { return tid_; }
    HMQ hmq() const { return hmq_; }
    void setHmq(HMQ hmq) { hmq_ = hmq; }

    // From any thread. FALSE when the queue is closed.
    bool post(const QMSG &qmsg);
    bool send(SentMessage *message);

    // Owner only.
    SentMessage *takeSent();
    bool takePosted(QMSG &qmsg, const MessageFilter &filter, bool remove);
    // A sent message if one waits (returned), else a posted one that passes
    // the filter (into qmsg, TRUE in posted): both under one lock, which is
    // what WinGetMsg asks for each time round.
    SentMessage *takeNext(QMSG &qmsg, const MessageFilter &filter, bool &posted);

    // Input from the display: like post, but a pointer move replaces a
    // pointer move to the same window still waiting at the end. The message
    // waits with kInputMark in its reserved field, which WinGetMsg and
    // WinPeekMsg take off before anyone else sees it.
    static constexpr ULONG kInputMark = 0x1;
    bool postInput(const QMSG &qmsg);

    // Windows of this thread that need painting, oldest first. nextPaint
    // gives the oldest whose WM_PAINT passes the filter, looking past those
    // that do not.
    void markPaint(HWND hwnd);
    void unmarkPaint(HWND hwnd);
    bool nextPaint(HWND &hwnd, const MessageFilter &filter) const;

    // QS_POSTMSG / QS_SENDMSG / QS_PAINT for what waits now.
    ULONG status() const;

    // The event count: read it, check for work, then wait on the value read.
    uint32_t wakeCount() const { return wake_.value(); }
    void waitForWake(uint32_t seen) const;
    // Only the spin of that wait, kept in history: TRUE when the count
    // moved within it; FALSE when it ran out or was skipped.
    bool spinForWake(uint32_t seen, spin::History &history) const;
    // The same, giving up at deadline: FALSE when it came first.
    bool waitForWakeUntil(uint32_t seen, std::chrono::steady_clock::time_point deadline) const;
    void wake();

    // Set while the owner blocks in WinGetMsg with nothing to do.
    std::atomic<bool> waitingForMessages{false};

    // Refuses all further messages and fails every waiting sender.
    void close();
    // Fails the waiting senders of these windows (they are being destroyed).
    void failSendsTo(const std::unordered_set<HWND> &hwnds);
    // Takes back a message sent here that the owner has not taken yet: TRUE
    // when it was still waiting (it will never be answered now); FALSE when
    // the owner has it already, or has answered it.
    bool withdraw(SentMessage *message);

    // The windows this thread created and that are alive.
    void addWindow(HWND hwnd);
    void removeWindow(HWND hwnd);
    std::vector<HWND> windows() const;

private:
    // Under the lock: a pointer move posted as input replaces the move to
    // the same window that waits last, which may be the last of taken_.
    void joinTakenLocked();
    void noteSentLocked() { sentWaiting_.store(!sent_.empty(), std::memory_order_release); }
    // Under the lock, by the owner, whenever it looks at posted_.
    void lookedAtPostedLocked() { postWoke_ = false; }
    // Under the lock, by a poster: TRUE when this post must wake the owner.
    bool postWakesLocked() { return !std::exchange(postWoke_, true); }

    const HAB hab_;
    const ULONG tid_;
    HMQ hmq_ = 0;

    mutable std::mutex mutex_;
    std::deque<QMSG> posted_;
    // The owner's: posted messages it took out of posted_ in one go and has
    // not handed out yet, oldest first; they come before all of posted_. On
    // a line of its own, away from what posters write on every post.
    alignas(64) std::deque<QMSG> taken_;
    // !taken_.empty(), for status() on other threads.
    std::atomic<bool> takenWaiting_{false};
    std::deque<SentMessage *> sent_;
    // !sent_.empty(), written under the lock: the owner looks without it.
    std::atomic<bool> sentWaiting_{false};
    alignas(64) std::unordered_set<HWND> windows_;
    std::vector<HWND> paint_;
    bool closed_ = false;
    // A post since the owner's last look at posted_ has woken it (mutex_).
    bool postWoke_ = false;
    EventCount wake_;
};

}  // namespace pm
