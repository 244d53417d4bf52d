// A standard control's own data, kept with its window, and how its
// procedure finds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "win/window.h"

namespace pm {

// A standard control keeps its own data with its window (set in its
// WM_CREATE, dropped with the window, both on the window's own thread);
// that thread alone reads and changes the data (readOnOwner, in
// win/owner_call.h, is how others look at it).
void setControl(Window &w, std::shared_ptr<void> data);
// Counts every change of any window's control data (set, replaced, or
// dropped with its window): while it stays the same, a control found
// before is still the one its window holds.
std::atomic<uint64_t> &controlChanges();
// The data of hwnd's control when it is of class className, else null.
template <typename T>
std::shared_ptr<T> controlOf(HWND hwnd, std::string_view className) {
    std::shared_ptr<Window> w = windowTable().find(hwnd);
    if (!w || w->cls->name != className) return nullptr;
    std::lock_guard lock(treeMutex());
    return std::static_pointer_cast<T>(w->control);
}

// A standard control's procedure looking up its own data at every message
// it is given. The data last looked up on this thread is kept here (held,
// not watched) and lent to the procedure by moving it in and out, so that
// the usual message, to the same control as the one before, costs no
// count of references: the list box takes a million lines one message
// each (opening 1,000,000 rows in the viewer: 57 ms with a count of
// references per line, 47 ms so). The data is lent out while the procedure runs, so that a nested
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

}  // namespace pm
