// WinDestroyWindow and the end of a window.
#include <algorithm>
#include <unordered_set>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/control_data.h"
#include "win/owner_call.h"
#include "win/procedure.h"

namespace pm {

namespace {

std::vector<std::shared_ptr<Window>> childrenOf(const std::shared_ptr<Window> &w) {
    std::lock_guard lock(treeMutex());
    return w->children;
}

// WM_DESTROY to w, then to each of its descendants, parent before
// children, each on the thread that owns it. Runs on w's thread.
void sendDestroy(const std::shared_ptr<Window> &w) {
    w->destroying.store(true);
    callProcedure(*w, WM_DESTROY, nullptr, nullptr);
    for (const auto &child : childrenOf(w)) {
        if (child->destroying.load()) continue;
        runOnOwner(
            child->queue,
            [child] {
                sendDestroy(child);
                return MRESULT(nullptr);
            },
            nullptr);
    }
}

void collect(const std::shared_ptr<Window> &w, std::vector<std::shared_ptr<Window>> &all) {
    all.push_back(w);
    for (auto &child : w->children) collect(child, all);
}

// Unlinks w from its parent and forgets the handles of w and all its
// descendants; senders still waiting on any of them get an error. With
// passActivation, a top-level window that was active hands activation on
// (a thread that is ending sends no more messages).
void forget(const std::shared_ptr<Window> &w, bool passActivation) {
    std::vector<std::shared_ptr<Window>> all;
    std::shared_ptr<Window> parent;
    RECTL wasAt{};
    bool topLevel = false;
    {
        std::lock_guard lock(treeMutex());
        parent = w->parent.lock();
        topLevel = parent == desktopRoot();
        wasAt = {w->x, w->y, w->x + w->cx, w->y + w->cy};
        if (auto parent = w->parent.lock()) {
            auto &siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
        }
        w->parent.reset();
        collect(w, all);
        for (auto &each : all) {
            each->destroying.store(true);
            each->children.clear();
        }
    }
    // A control's data and a top-level window's pixels go with the window
    // (a thread may still hold the dead window itself for a while), outside
    // the tree lock: freeing them may free records.
    for (auto &each : all) {
        std::shared_ptr<void> control;
        std::shared_ptr<disp::Surface> surface, icon;
        {
            std::lock_guard lock(treeMutex());
            controlChanges().fetch_add(1, std::memory_order_acq_rel);
            control = std::move(each->control);
            surface = std::move(each->surface);
            icon = std::move(each->icon);
        }
        control.reset();
    }
    bool wasActive = passActivation && topLevel && desk::activeWindow() == w->hwnd;
    for (auto &each : all) {
        windowTable().remove(each->hwnd);
        desk::forgetWindow(each->hwnd);
        each->queue->removeWindow(each->hwnd);
        each->queue->failSendsTo({each->hwnd});
    }
    if (topLevel) {
        desk::topLevelsChanged();
        if (wasActive) desk::activateNext(w);
    } else if (parent && !parent->isRoot())
        desk::invalidate(parent, &wasAt, false);
}

}  // namespace

bool destroyWindow(const std::shared_ptr<Window> &w) {
    if (w->queue != currentThread().queue) {
        MRESULT ok = nullptr;
        if (!runOnOwner(
                w->queue, [w] { return MRFROMLONG(destroyWindow(w)); }, &ok))
            return false;
        return ok != nullptr;
    }
    if (w->destroying.exchange(true)) return true;  // already on its way
    sendDestroy(w);
    forget(w, true);
    return true;
}

void dropWindow(const std::shared_ptr<Window> &w) { forget(w, false); }

}  // namespace pm

using namespace pm;

/* Destroys a window and all its descendants: each gets WM_DESTROY on its
 * own thread, the window first, then its children; their handles are
 * invalid afterwards. A window of another thread is destroyed by that
 * thread while the caller waits. */
extern "C" BOOL WinDestroyWindow(HWND hwnd) {
    PM_WIN_FAULT_POINT("WinDestroyWindow", FALSE);
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return FALSE;
    return destroyWindow(w) ? TRUE : FALSE;
}
