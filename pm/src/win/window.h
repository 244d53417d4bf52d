// Windows, their classes and the window tree.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/handle_table.h"
#include "win/trace.h"
#include "win/update_region.h"
#include "disp/backend.h"
#include "win/owner_bound.h"
#include "win/queue.h"

namespace pm {

struct WindowClass {
    std::string name;
    PFNWP proc;
    ULONG style;
    ULONG cbWindowData;
    bool standard = false;  // a standard control's: a program cannot register it again
};

struct Window {
    HWND hwnd = 0;
    std::shared_ptr<const WindowClass> cls;
    std::shared_ptr<MessageQueue> queue;  // the owner thread's; null for the two roots
    std::atomic<PFNWP> proc{nullptr};
    std::atomic<bool> destroying{false};

    // Guarded by treeMutex().
    std::weak_ptr<Window> parent;
    std::vector<std::shared_ptr<Window>> children;  // topmost first
    HWND owner = 0;
    ULONG id = 0;
    ULONG style = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
    desk::UpdateRegion update;  // the invalid part, window coordinates; empty when valid
    std::shared_ptr<disp::Surface> surface;  // top-level windows: the pixels
    std::shared_ptr<disp::Surface> icon;     // top-level windows: task bar icon
    bool taskList = false;                   // top-level windows: wants a task bar entry
    ULONG fileDropKinds = 0;                 // top-level windows: what WinAcceptFileDrops takes
    std::string fileDropPattern;             // ... the names of files it takes ("" any)
    bool noActivate = false;                 // top-level windows never activated (menus)
    SWP restore{};                           // position to go back to after minimize/maximize

    // A standard control's own data, guarded by treeMutex(); see setControl.
    std::shared_ptr<void> control;

    // Window words, guarded by wordsMutex.
    std::mutex wordsMutex;
    std::vector<BYTE> words;

    bool isRoot() const { return !queue; }
    const char *className() const { return cls ? cls->name.c_str() : ""; }
};

HandleTable<Window> &windowTable();
std::mutex &treeMutex();

// The roots of the two trees: HWND_DESKTOP and HWND_OBJECT.
const std::shared_ptr<Window> &desktopRoot();
const std::shared_ptr<Window> &objectRoot();

// A live window, or nullptr with PMERR_INVALID_HWND set. Accepts
// HWND_DESKTOP and HWND_OBJECT only where allowRoots.
std::shared_ptr<Window> findWindow(HWND hwnd, bool allowRoots = false);

// The window a thread used last for one kind of work (posting, sending,
// dispatching, answering), kept while no window of the process goes. A
// thread that talks to one window again and again (the usual case) then
// does not touch the window table, which every thread shares. The window
// is taken out for its use, so that nested work keeps its own, and put
// back afterwards.
class RecentWindow {
public:
    // The window hwnd names: the kept one, or looked up (null when there is
    // none; with report, PMERR_INVALID_HWND is set then).
    std::shared_ptr<Window> take(HWND hwnd, bool report = true) {
        seen_ = windowTable().removals();
        if (hwnd_ == hwnd && removals_ == seen_ && window_) {
            hwnd_ = 0;
            return std::move(window_);
        }
        return report ? findWindow(hwnd) : windowTable().find(hwnd);
    }
    void keep(std::shared_ptr<Window> w) {
        if (!w) return;
        hwnd_ = w->hwnd;
        removals_ = seen_;
        window_ = std::move(w);
    }

private:
    HWND hwnd_ = 0;
    uint64_t removals_ = 0, seen_ = 0;
    std::shared_ptr<Window> window_;
};

// The child of parent with that id, topmost first, or 0; no error either
// way (for the layer's own look at optional parts).
HWND childWithId(HWND parent, ULONG id);

// Whether ancestor is window or one of its ancestors.
bool isSelfOrAncestor(HWND ancestor, HWND window);

// The class registry. The standard controls register theirs with
// registerClass at start.
std::shared_ptr<const WindowClass> findClass(const char *name);
void registerClass(std::shared_ptr<const WindowClass> cls);
// A class of the layer's own (its object windows'), registered as a
// standard one the first time any thread asks; later calls leave the one
// registered alone.
void registerClassOnce(const char *name, PFNWP proc);

// A standard control keeps its own data with its window (set in its
// WM_CREATE, dropped with the window). Any thread may look it up; the data
// guards itself against concurrent use. A control looks itself up at every
// message, so the window last asked for is kept per thread (RecentWindow).
void setControl(Window &w, std::shared_ptr<void> data);
// Counts every change of any window's control data (set, replaced, or
// dropped with its window): while it stays the same, a control found
// before is still the one its window holds. Inline, as a control reads it
// twice at every message it is given.
inline std::atomic<uint64_t> &controlChanges() {
    static std::atomic<uint64_t> changes{0};
    return changes;
}
template <typename T>
std::shared_ptr<T> controlOf(HWND hwnd, std::string_view className) {
    // The control last found on this thread, held weakly: it stays with its
    // window, and a window's control comes and goes only with a change
    // counted above, so the lookup under the tree lock is skipped while
    // the same window is asked for again (a list box at each line it is
    // given).
    struct Found {
        HWND hwnd = 0;
        const char *className = nullptr;
        uint64_t changes = 0;
        std::weak_ptr<T> control;
    };
    thread_local Found found;
    uint64_t changes = controlChanges().load(std::memory_order_acquire);
    if (found.hwnd == hwnd && found.className == className.data() && found.changes == changes) {
        if (std::shared_ptr<T> control = found.control.lock()) return control;
    }
    thread_local RecentWindow recent;
    std::shared_ptr<Window> w = recent.take(hwnd, false);
    // Class names of the standard controls are a few characters: compared
    // here without a call to memcmp.
    auto sameName = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    };
    if (!w || !sameName(w->cls->name, className)) return nullptr;
    std::shared_ptr<T> control;
    {
        std::lock_guard lock(treeMutex());
        control = std::static_pointer_cast<T>(w->control);
    }
    recent.keep(std::move(w));
    if (control) found = Found{hwnd, className.data(), changes, control};
    return control;
}

// A standard control's procedure looking up its own data at every message
// it is given. The data last looked up on this thread is kept here (held,
// not watched) and lent to the procedure by moving it in and out, so that
// the usual message, to the same control as the one before, costs no
// count of references: the list box takes a million lines one message
// each. The data is lent out while the procedure runs, so that a nested
// message to it looks it up afresh, and comes back (in place of any other
// kept) only while no control has changed since. The procedure lets go of
// it at WM_DESTROY (drop), so that a destroyed control's data does not
// stay with the thread.
template <typename T>
class OwnControl {
public:
    OwnControl(HWND hwnd, std::string_view className) {
        Kept &kept = this->kept();
        changes_ = controlChanges().load(std::memory_order_acquire);
        if (kept.hwnd == hwnd && kept.changes == changes_ && kept.control) {
            kept.hwnd = 0;
            control_ = std::move(kept.control);
        } else {
            control_ = controlOf<T>(hwnd, className);
        }
        hwnd_ = hwnd;
    }
    ~OwnControl() {
        Kept &kept = this->kept();
        if (!control_ || dropped_ || controlChanges().load(std::memory_order_acquire) != changes_) return;
        kept.hwnd = hwnd_;
        kept.changes = changes_;
        kept.control = std::move(control_);
    }
    OwnControl(const OwnControl &) = delete;
    OwnControl &operator=(const OwnControl &) = delete;

    explicit operator bool() const { return control_ != nullptr; }
    T &operator*() const { return *control_; }
    T *operator->() const { return control_.get(); }
    // Not kept after this message: the control is going.
    void drop() { dropped_ = true; }

private:
    struct Kept {
        HWND hwnd = 0;
        uint64_t changes = 0;
        std::shared_ptr<T> control;
    };
    static Kept &kept() {
        thread_local Kept k;
        return k;
    }

    std::shared_ptr<T> control_;
    HWND hwnd_ = 0;
    uint64_t changes_ = 0;
    bool dropped_ = false;
};

// How a message reaches a window procedure: sent (from this thread or
// another) or dispatched from the queue (posted, or a WM_PAINT due). The
// trace names it "send" or "dispatch".
enum class CallKind { Send, Dispatch };

// Calls the window's procedure on this (its owner's) thread and traces the
// call as kind. A message another thread sent passes errorForCaller, which
// receives what the procedure passed to setErrorForCaller (0 if nothing),
// and the origin the sender's thread took for the trace (else it is taken
// here).
MRESULT callProcedure(Window &w, ULONG msg, MPARAM mp1, MPARAM mp2, CallKind kind = CallKind::Send,
                      USHORT *errorForCaller = nullptr, const trace::Origin *origin = nullptr);
// The same for a caller that has this thread's state at hand already (a
// send within the thread looks it up once, not twice) is in
// win/procedure_call.h.

// For a window procedure that fails a message: the error goes to whoever
// sent it. A sender on this thread finds it in its WinGetLastError at once;
// one on another thread finds it there after the reply, and this thread's
// own last error stays as it was.
void setErrorForCaller(USHORT code);

// Sends without the public entry's fault point; what the layer's own code
// uses.
MRESULT sendMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Runs work on the thread that owns queue and waits for it, answering sends
// meanwhile; runs it at once when queue is the caller's. FALSE (error set)
// when that thread's queue is gone.
//
// With a bound, the caller gives up when that thread has not taken the work
// up by then (PMERR_OWNER_BUSY; the work never runs), and may be a thread
// without a queue of its own (the automation channel's), which waits for
// the reply on a private mailbox. Work that has begun is waited for.
bool runOnOwner(const std::shared_ptr<MessageQueue> &queue, std::function<MRESULT()> work, MRESULT *result,
                std::optional<std::chrono::milliseconds> bound = std::nullopt);

// Runs read on the thread of hwnd's window, from any thread, bounded by
// kOwnerAnswerBound; at once on that thread. A control's state stays with
// its thread; this is how others look at it. FALSE with the error set:
// PMERR_INVALID_HWND, PMERR_OWNER_BUSY, PMERR_QUEUE_DESTROYED.
bool readOnOwner(HWND hwnd, const std::function<void()> &read);

// Destroys w on its owner thread: WM_DESTROY to it and its descendants,
// each on its own thread, then the handles go.
bool destroyWindow(const std::shared_ptr<Window> &w);

// Drops a window tree without messages (its thread is ending).
void dropWindow(const std::shared_ptr<Window> &w);

}  // namespace pm
