// Windows, the window table and the window tree.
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
#include "win/queue.h"
#include "win/window_class.h"

namespace pm {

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
    desk::UpdateRegion update;               // the invalid part, window coordinates; empty when valid
    std::shared_ptr<disp::Surface> surface;  // top-level windows: the pixels
    std::shared_ptr<disp::Surface> icon;     // top-level windows: task bar icon
    bool taskList = false;                   // top-level windows: wants a task bar entry
    std::string progress;                    // top-level windows: long work under way, as shown
    ULONG fileDropKinds = 0;                 // top-level windows: what WinAcceptFileDrops takes
    std::string fileDropPattern;             // ... the names of files it takes ("" any)
    bool noActivate = false;                 // top-level windows never activated (menus)
    bool keepAbove = false;                  // top-level windows above all but menus (message boxes)
    bool desktopIcon = false;                // a minimized frame's icon: activated when no window can be
    SWP restore{};                           // position to go back to after minimize/maximize

    // A standard control's own data, guarded by treeMutex() (win/control_data.h).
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
// thread that talks to one window again and again (the usual case: a
// viewer fills its list box one message a line) then does not touch the
// window table, which every thread shares, and two threads that post and
// dispatch do not fight over its lock. Opening 1,000,000 rows in the
// viewer: 75 ms through the table, 57 ms so. The window is taken out for
// its use, so that nested work keeps its own, and put back afterwards.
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

// Destroys w on its owner thread: WM_DESTROY to it and its descendants,
// each on its own thread, then the handles go.
bool destroyWindow(const std::shared_ptr<Window> &w);

// Drops a window tree without messages (its thread is ending).
void dropWindow(const std::shared_ptr<Window> &w);

}  // namespace pm
