#include "win/queue.h"

#include <algorithm>
#include <chrono>

#include "core/spin.h"
#include "win/idle.h"
#include "win/window.h"

namespace pm {

void SentMessage::reply(MRESULT r, USHORT err) {
    // Keep the sender's queue alive past the store: once done is set the
    // sender may return and release both this message and its queue.
    std::shared_ptr<MessageQueue> sender = std::move(replyTo);
    result = r;
    error = err;
    done.store(true, std::memory_order_release);
    if (sender) sender->wake();
}

bool MessageFilter::matches(HWND target, ULONG msg) const {
    if (first || last) {
        bool inRange = first <= last ? (msg >= first && msg <= last) : (msg >= first || msg <= last);
        if (!inRange) return false;
    }
    return !hwnd || isSelfOrAncestor(hwnd, target);
}

// A reply or a message often follows within microseconds (a send's round
// trip): look for it a little while before sleeping in the kernel, whose
// wake-up costs several microseconds on its own, where looking can pay.
// A drop of 100 tables, from the release: 13 ms with the spin, 34 ms without.
void MessageQueue::waitForWake(uint32_t seen) const {
    // One history for every wait of the thread: it waits on its own queue.
    thread_local spin::History history;
    if (spinForWake(seen, history)) return;
    wake_.wait(seen);
}

bool MessageQueue::spinForWake(uint32_t seen, spin::History &history) const {
    return spin::until([&] { return wake_.value() != seen; }, std::chrono::microseconds(kSpinMicroseconds), history);
}

bool MessageQueue::waitForWakeUntil(uint32_t seen, std::chrono::steady_clock::time_point deadline) const {
    return wake_.waitUntil(seen, deadline);
}

void MessageQueue::wake() { wake_.notify(); }

bool MessageQueue::post(const QMSG &qmsg) {
    bool wakes;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        posted_.push_back(qmsg);
        wakes = postWakesLocked();
    }
    if (wakes) wake();
    return true;
}

bool MessageQueue::send(SentMessage *message) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        sent_.push_back(message);
        sentWaiting_.store(true, std::memory_order_release);
    }
    wake();
    return true;
}

bool MessageQueue::postInput(const QMSG &qmsg) {
    QMSG input = qmsg;
    input.reserved |= kInputMark;
    bool wakes;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        if (input.msg == WM_MOUSEMOVE && !posted_.empty() && posted_.back().msg == WM_MOUSEMOVE &&
            posted_.back().hwnd == input.hwnd) {
            // A move posted as a message, not as input, is not counted.
            if (!(posted_.back().reserved & kInputMark)) inputPosted_.fetch_add(1);
            posted_.back() = input;
        } else {
            posted_.push_back(input);
            inputPosted_.fetch_add(1);
        }
        wakes = postWakesLocked();
    }
    if (wakes) wake();
    return true;
}

// postInput cannot see taken_: a move it put first in posted_ may follow a
// move to the same window that still waits at the end of taken_, which it
// would have replaced had the owner not taken it out yet.
void MessageQueue::joinTakenLocked() {
    if (taken_.empty() || posted_.empty()) return;
    const QMSG &last = taken_.back();
    const QMSG &next = posted_.front();
    if (last.msg == WM_MOUSEMOVE && next.msg == WM_MOUSEMOVE && (next.reserved & kInputMark) &&
        next.hwnd == last.hwnd) {
        // Two input moves become one: the one gone counts as handled (the
        // other still waits, so no one waiting for the count needs to hear
        // of it now). A move posted as a message was not counted.
        bool bothInput = (last.reserved & kInputMark) != 0;
        taken_.back() = next;
        posted_.pop_front();
        if (bothInput) inputHandled_.fetch_add(1);
    }
}

// Handing out the next message, the owner is done with the ones before.
void MessageQueue::handledInHand() {
    if (inputInHand_ == 0) return;
    inputHandled_.fetch_add(std::exchange(inputInHand_, 0));
    idle::inputHandled();
}

void MessageQueue::markPaint(HWND hwnd) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || std::find(paint_.begin(), paint_.end(), hwnd) != paint_.end()) return;
        paint_.push_back(hwnd);
    }
    wake();
}

void MessageQueue::unmarkPaint(HWND hwnd) {
    std::lock_guard lock(mutex_);
    paint_.erase(std::remove(paint_.begin(), paint_.end(), hwnd), paint_.end());
}

bool MessageQueue::nextPaint(HWND &hwnd, const MessageFilter &filter) const {
    std::lock_guard lock(mutex_);
    // The filter's window test takes the tree lock, as in takePosted.
    auto it = std::find_if(paint_.begin(), paint_.end(), [&](HWND h) { return filter.matches(h, WM_PAINT); });
    if (it == paint_.end()) return false;
    hwnd = *it;
    return true;
}

SentMessage *MessageQueue::takeSent() {
    if (!sentWaiting_.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(mutex_);
    if (sent_.empty()) return nullptr;
    SentMessage *m = sent_.front();
    sent_.pop_front();
    noteSentLocked();
    return m;
}

SentMessage *MessageQueue::takeNext(QMSG &qmsg, const MessageFilter &filter, bool &posted) {
    posted = false;
    handledInHand();
    if (SentMessage *m = takeSent()) return m;
    if (filter.hwnd || filter.first || filter.last) {
        posted = takePosted(qmsg, filter, true);
        return nullptr;
    }
    // The last one taken may yet be replaced by a move in posted_, and
    // once it is handed out nothing can replace it: join before it goes.
    if (taken_.size() <= 1) {
        std::lock_guard lock(mutex_);
        // A message sent since the look above still comes first.
        if (!sent_.empty()) {
            SentMessage *m = sent_.front();
            sent_.pop_front();
            noteSentLocked();
            return m;
        }
        joinTakenLocked();
        lookedAtPostedLocked();
        if (taken_.empty()) {
            if (posted_.empty()) return nullptr;
            taken_.swap(posted_);
            takenWaiting_.store(true, std::memory_order_release);
        }
    }
    qmsg = taken_.front();
    taken_.pop_front();
    if (taken_.empty()) takenWaiting_.store(false, std::memory_order_release);
    handingOut(qmsg);
    posted = true;
    return nullptr;
}

bool MessageQueue::takePosted(QMSG &qmsg, const MessageFilter &filter, bool remove) {
    bool unfiltered = !filter.hwnd && !filter.first && !filter.last;
    if (remove) handledInHand();
    std::lock_guard lock(mutex_);
    joinTakenLocked();
    lookedAtPostedLocked();
    // The filter's window test takes the tree lock; never the other way
    // round, so the order queue -> tree cannot deadlock.
    for (std::deque<QMSG> *list : {&taken_, &posted_}) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (unfiltered || filter.matches(*it)) {
                qmsg = *it;
                if (remove) {
                    list->erase(it);
                    if (list == &taken_ && taken_.empty()) takenWaiting_.store(false, std::memory_order_release);
                    handingOut(qmsg);
                }
                return true;
            }
        }
    }
    return false;
}

ULONG MessageQueue::status() const {
    std::lock_guard lock(mutex_);
    bool postedWaiting = !posted_.empty() || takenWaiting_.load(std::memory_order_acquire);
    return (postedWaiting ? QS_POSTMSG : 0) | (sent_.empty() ? 0 : QS_SENDMSG) | (paint_.empty() ? 0 : QS_PAINT);
}

void MessageQueue::close() {
    std::deque<SentMessage *> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(sent_);
        noteSentLocked();
        posted_.clear();
        // Only the owner closes its queue (the thread ends or destroys it).
        taken_.clear();
        takenWaiting_.store(false, std::memory_order_release);
        paint_.clear();
        inputInHand_ = 0;
        inputHandled_.store(inputPosted_.load());
    }
    idle::inputHandled();
    for (SentMessage *m : waiting) m->reply(nullptr, PMERR_QUEUE_DESTROYED);
}

bool MessageQueue::withdraw(SentMessage *message) {
    std::lock_guard lock(mutex_);
    auto it = std::find(sent_.begin(), sent_.end(), message);
    if (it == sent_.end()) return false;
    sent_.erase(it);
    noteSentLocked();
    return true;
}

void MessageQueue::failSendsTo(const std::unordered_set<HWND> &hwnds) {
    std::deque<SentMessage *> failed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sent_.begin(); it != sent_.end();) {
            if (!(*it)->call && hwnds.count((*it)->hwnd)) {
                failed.push_back(*it);
                it = sent_.erase(it);
            } else {
                ++it;
            }
        }
        noteSentLocked();
    }
    for (SentMessage *m : failed) m->reply(nullptr, PMERR_WINDOW_DESTROYED);
}

void MessageQueue::addWindow(HWND hwnd) {
    std::lock_guard lock(mutex_);
    windows_.insert(hwnd);
}

void MessageQueue::removeWindow(HWND hwnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(hwnd);
    paint_.erase(std::remove(paint_.begin(), paint_.end(), hwnd), paint_.end());
}

std::vector<HWND> MessageQueue::windows() const {
    std::lock_guard lock(mutex_);
    return {windows_.begin(), windows_.end()};
}

}  // namespace pm
