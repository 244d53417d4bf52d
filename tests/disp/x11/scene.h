// Top-level windows of the layer for the X11 tests: a window class whose
// procedure records every message it gets (with its parameters and the
// thread it ran on) and paints the window in one colour, and a scene of
// such windows owned by a thread of their own with a message loop.
#pragma once

#include <pm/testing.h>
#include <pm/win.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "xserver.h"

namespace x11test {

struct Msg {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1, mp2;
    ULONG tid;
    bool posted;  // taken from the queue and dispatched, not sent
};
std::string describe(const std::vector<Msg> &list);

// Every message the test windows got, in order.
class Log {
public:
    void add(const Msg &m);
    void clear();
    std::vector<Msg> all();
    // Waits until done(list) holds, at most bound; returns the list as it
    // was then.
    std::vector<Msg> waitUntil(const std::function<bool(const std::vector<Msg> &)> &done,
                               std::chrono::milliseconds bound = testbounds::kWait);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Msg> list_;
};
Log &log();

// A window to show: its title, colour and place in PM coordinates (lower
// left corner, y upwards).
struct Layout {
    std::string title;
    unsigned long rgb;  // 0xRRGGBB
    LONG x, y, cx, cy;
};

// The windows, created on a thread of their own in the order given, each
// shown and activated (SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER |
// SWP_ACTIVATE), so the last is on top; the scene is made once all of
// them are on the X screen. They go when the scene does, and it waits
// until they have gone from the screen too.
class Scene {
public:
    explicit Scene(std::vector<Layout> layouts);
    ~Scene();
    HWND hwnd(size_t i) const { return hwnds_.at(i); }
    ULONG tid() const { return thread_->tid(); }
    // Window i paints in rgb from now on; part (window coordinates, null:
    // all of it) is invalidated.
    void recolour(size_t i, unsigned long rgb, const RECTL *part);

    struct Paint {
        std::atomic<unsigned long> rgb;
    };

private:
    std::vector<Layout> layouts_;
    std::vector<std::unique_ptr<Paint>> paints_;
    std::vector<HWND> hwnds_;
    std::vector<XWindow> xids_;
    HWND quit_ = NULLHANDLE;  // an object window of the thread, for its WM_QUIT
    std::unique_ptr<pmtest::LoopThread> thread_;
};

// Where a window of the 1024x768 test screen is in X coordinates (top-left
// origin, y downwards).
constexpr int kScreenHeight = 768;
inline int xTop(const Layout &s) { return kScreenHeight - (s.y + s.cy); }
// The X screen point of window point (wx, wy) (PM: from the lower left).
inline int xAt(const Layout &s, int wx) { return s.x + wx; }
inline int yAt(const Layout &s, int wy) { return xTop(s) + s.cy - 1 - wy; }

// Each test joins the window services on the main thread; the X server
// is the tests' own (xserver.h).
class X11Test : public testing::Test {
protected:
    void SetUp() override {
        if (!whyNoServer().empty()) GTEST_SKIP() << whyNoServer();
        log().clear();
    }
    pmtest::PmScope pm;
};

}  // namespace x11test
