#include "win/pointer_shape.h"

#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <vector>
#include <mutex>
#include <thread>

#include "win/desktop.h"
#include "win/window.h"

namespace pm::desk {

namespace {

using Clock = std::chrono::steady_clock;

// Input posted to a thread and not yet taken, since when.
struct Waiting {
    const MessageQueue *key = nullptr;
    std::weak_ptr<MessageQueue> queue;
    Clock::time_point since;
    bool late = false;  // kBusyAfter has passed
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PointerShape> drag;
    PointerShape move = PointerShape::Arrow;
    bool placed = false;
    LONG x = 0, y = 0;
    // A few threads at most: a list that keeps its memory, as every
    // pointer move comes and goes through it.
    std::vector<Waiting> waiting;
    // waiting.size(), written under the mutex: every message a thread takes
    // passes inputTaken, which needs the mutex only when some input waits.
    std::atomic<size_t> entries{0};
    size_t late = 0;                        // of them
    std::optional<Clock::time_point> next;  // the watcher's next look, if any
    bool watching = false;
    PointerShape shown = PointerShape::Arrow;
};

State &state() {
    static auto *s = new State;  // the watcher may outlive static destruction
    return *s;
}

std::atomic<int> &framesAtWork() {
    static std::atomic<int> count{0};
    return count;
}

std::vector<Waiting>::iterator findLocked(State &s, const MessageQueue *queue) {
    return std::find_if(s.waiting.begin(), s.waiting.end(), [&](const Waiting &w) { return w.key == queue; });
}

// Whether the window under the pointer does not take input now. Mutex held.
bool busyLocked(State &s) {
    // Most of the time nothing is busy: the pointer's window is not looked for.
    if (!s.placed || (s.late == 0 && framesAtWork().load(std::memory_order_relaxed) == 0)) return false;
    std::shared_ptr<Window> w = windowAt(s.x, s.y);
    if (!w) return false;
    if (auto it = findLocked(s, w->queue.get()); it != s.waiting.end() && it->late && it->queue.lock() == w->queue)
        return true;
    return !progressOf(w->hwnd).empty();
}

// Tells the back end the shape, when it changed. Mutex held.
void updateLocked(State &s) {
    PointerShape now = s.drag ? *s.drag : busyLocked(s) ? PointerShape::Busy : s.move;
    if (now == s.shown) return;
    s.shown = now;
    if (auto *b = backend()) b->pointerShapeChanged(now);
}

// Marks input late once it has waited kBusyAfter; sleeps while none waits.
void watch() {
    State &s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.next.reset();
        const auto now = Clock::now();
        bool turned = false;
        for (auto it = s.waiting.begin(); it != s.waiting.end();) {
            if (it->queue.expired()) {
                if (it->late) --s.late;
                it = s.waiting.erase(it);
                s.entries.store(s.waiting.size(), std::memory_order_release);
                continue;
            }
            if (!it->late && now - it->since >= kBusyAfter) {
                it->late = turned = true;
                ++s.late;
            }
            if (!it->late && (!s.next || it->since + kBusyAfter < *s.next)) s.next = it->since + kBusyAfter;
            ++it;
        }
        if (turned) updateLocked(s);
        if (s.next)
            s.changed.wait_until(lock, *s.next);
        else
            s.changed.wait(lock);
    }
}

thread_local bool dispatchingMove = false;
thread_local PointerShape moveShape = PointerShape::Arrow;

}  // namespace

void setDragPointer(std::optional<PointerShape> shape) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.drag = shape;
    updateLocked(s);
}

void setMovePointer(PointerShape shape) {
    if (dispatchingMove) moveShape = shape;
}

void moveDispatching() {
    dispatchingMove = true;
    moveShape = PointerShape::Arrow;
}

void moveDispatched() {
    dispatchingMove = false;
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.move = moveShape;
    updateLocked(s);
}

void pointerAt(LONG x, LONG y) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.placed = true;
    s.x = x;
    s.y = y;
    // Over the desktop itself no window chooses.
    if (s.move != PointerShape::Arrow && !windowAt(x, y)) s.move = PointerShape::Arrow;
    updateLocked(s);
}

void inputPosted(const std::shared_ptr<MessageQueue> &queue) {
    if (!queue) return;
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        auto it = findLocked(s, queue.get());
        if (it != s.waiting.end() && !it->queue.owner_before(queue) && !queue.owner_before(it->queue))
            return;  // older input waits already
        if (it == s.waiting.end()) {
            it = s.waiting.emplace(s.waiting.end());
            s.entries.store(s.waiting.size(), std::memory_order_release);
        }
        if (it->late) --s.late;
        *it = {queue.get(), queue, Clock::now(), false};
        if (!s.watching) {
            s.watching = true;
            std::thread(watch).detach();
        } else if (s.next) {
            return;  // the watcher looks before this one is due, and sees it then
        }
    }
    s.changed.notify_all();
}

void inputTaken(const MessageQueue *queue) {
    State &s = state();
    if (s.entries.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(s.mutex);
    auto it = findLocked(s, queue);
    if (it == s.waiting.end()) return;
    bool late = it->late;
    s.waiting.erase(it);
    s.entries.store(s.waiting.size(), std::memory_order_release);
    if (late) {
        --s.late;
        updateLocked(s);
    }
}

void progressChanged(int by) {
    framesAtWork().fetch_add(by, std::memory_order_relaxed);
    State &s = state();
    std::lock_guard lock(s.mutex);
    updateLocked(s);
}

}  // namespace pm::desk
