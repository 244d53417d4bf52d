#include "win/pointer_shape.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "win/desktop.h"
#include "win/window.h"

namespace pm::desk {

namespace {

using Clock = std::chrono::steady_clock;

// Input posted to a thread and not yet taken, since when.
struct Waiting {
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
    std::map<const MessageQueue *, Waiting> waiting;
    bool watching = false;
    PointerShape shown = PointerShape::Arrow;
};

State &state() {
    static auto *s = new State;  // the watcher may outlive static destruction
    return *s;
}

// Whether the window under the pointer does not take input now. Mutex held.
bool busyLocked(State &s) {
    if (!s.placed) return false;
    std::shared_ptr<Window> w = windowAt(s.x, s.y);
    if (!w) return false;
    if (auto it = s.waiting.find(w->queue.get());
        it != s.waiting.end() && it->second.late && it->second.queue.lock() == w->queue)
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
        std::optional<Clock::time_point> next;
        const auto now = Clock::now();
        bool turned = false;
        for (auto it = s.waiting.begin(); it != s.waiting.end();) {
            Waiting &w = it->second;
            if (w.queue.expired()) {
                it = s.waiting.erase(it);
                continue;
            }
            if (!w.late && now - w.since >= kBusyAfter) w.late = turned = true;
            if (!w.late && (!next || w.since + kBusyAfter < *next)) next = w.since + kBusyAfter;
            ++it;
        }
        if (turned) updateLocked(s);
        if (next)
            s.changed.wait_until(lock, *next);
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
    if (!windowAt(x, y)) s.move = PointerShape::Arrow;
    updateLocked(s);
}

void inputPosted(const std::shared_ptr<MessageQueue> &queue) {
    if (!queue) return;
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        auto [it, added] = s.waiting.try_emplace(queue.get());
        if (!added && it->second.queue.lock() == queue) return;  // older input waits already
        it->second = {queue, Clock::now(), false};
        if (!s.watching) {
            s.watching = true;
            std::thread(watch).detach();
        }
    }
    s.changed.notify_all();
}

void inputTaken(const MessageQueue *queue) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.waiting.find(queue);
    if (it == s.waiting.end()) return;
    bool late = it->second.late;
    s.waiting.erase(it);
    if (late) updateLocked(s);
}

void progressChanged() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    updateLocked(s);
}

}  // namespace pm::desk
