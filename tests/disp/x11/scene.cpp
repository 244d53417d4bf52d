/*
 * Runs coloured test windows on a thread of their own and records the messages they get, so that a
 * test on another thread can check them. The window procedure adds each message to one
 * process-wide log before it acts on it, and the log's mutex and condition variable carry the
 * entries to the waiting test. A scene's constructor returns once its windows are viewable on the
 * X screen or the wait for them has failed. Its destructor ends the loop, joins the thread and
 * waits for the X windows to go.
 */
#include "scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "win/desktop.h"
#include "win/thread_state.h"

namespace x11test {

namespace {

constexpr PCSZ kClass = "X11TestWindow";

MRESULT testProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The creation parameter is the window's Paint. The quit window passes null, so its window
    // pointer is not set here and its WM_PAINT falls through to the default procedure.
    if (msg == WM_CREATE && mp1) WinSetWindowPtr(hwnd, 0, mp1);
    log().add({hwnd, msg, mp1, mp2, PmThreadId(), pm::currentThread().procedureDispatched});
    const auto *look = (const Scene::Paint *)WinQueryWindowPtr(hwnd, 0);
    if (msg == WM_PAINT && look) {
        // One load keeps the three channels of one colour even if recolour stores meanwhile:
        // 0x4060ff gives 64/255, 96/255 and 255/255.
        unsigned long rgb = look->rgb.load();
        pm::desk::Paint paint;
        if (pm::desk::beginPaint(hwnd, paint)) {
            cairo_set_source_rgb(paint.cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0);
            cairo_paint(paint.cr);
            pm::desk::endPaint(paint);
        }
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

std::string describe(const std::vector<Msg> &list) {
    std::ostringstream out;
    for (const Msg &m : list) {
        PCSZ name = PmMessageName(m.msg);
        out << "  hwnd " << std::hex << m.hwnd << std::dec << " " << (name ? name : "?") << " mp1 0x" << std::hex
            << (uintptr_t)m.mp1 << " mp2 0x" << (uintptr_t)m.mp2 << std::dec << " tid " << m.tid
            << (m.posted ? " posted" : " sent") << "\n";
    }
    return out.str();
}

void Log::add(const Msg &m) {
    {
        std::lock_guard lock(mutex_);
        list_.push_back(m);
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    list_.clear();
}

std::vector<Msg> Log::all() {
    std::lock_guard lock(mutex_);
    return list_;
}

std::vector<Msg> Log::waitUntil(const std::function<bool(const std::vector<Msg> &)> &done,
                                std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // done runs with the mutex held, so it must use the list it is given: calling log() methods
    // there would deadlock. After a timeout the list comes back although done is false, so callers
    // check it again.
    changed_.wait_for(lock, bound, [&] { return done(list_); });
    return list_;
}

Log &log() {
    static Log l;
    return l;
}

Scene::Scene(std::vector<Layout> layouts) : layouts_(std::move(layouts)) {
    // Filled before the thread starts, because the windows keep raw pointers to these objects;
    // each has its own allocation and stays put when the vector grows.
    for (const Layout &s : layouts_) paints_.push_back(std::make_unique<Paint>(s.rgb));
    thread_ = std::make_unique<pmtest::LoopThread>([this](HAB hab) {
        ASSERT_TRUE(WinRegisterClass(hab, kClass, testProc, 0, sizeof(void *)));
        quit_ = WinCreateWindow(HWND_OBJECT, kClass, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
        ASSERT_TRUE(quit_);
        for (size_t i = 0; i < layouts_.size(); ++i) {
            const Layout &s = layouts_[i];
            HWND hwnd = WinCreateWindow(HWND_DESKTOP, kClass, s.title.c_str(), 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                        paints_[i].get(), nullptr);
            ASSERT_TRUE(hwnd) << "WinCreateWindow " << s.title;
            ASSERT_TRUE(WinSetWindowPos(hwnd, HWND_TOP, s.x, s.y, s.cx, s.cy,
                                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE));
            hwnds_.push_back(hwnd);
        }
    });
    // A failed ASSERT in the lambda leaves only the lambda, so a short list shows up here.
    EXPECT_EQ(hwnds_.size(), layouts_.size()) << "not every window of the scene was made";
    // The back end shows them on its own thread: the scene is ready when a
    // user could see every window (and so click on it).
    for (const Layout &s : layouts_) {
        XWindow w = None;
        EXPECT_TRUE(eventually([&] {
            XWindowAttributes a;
            w = findWindow(s.title);
            return w != None && XGetWindowAttributes(display(), w, &a) && a.map_state == IsViewable;
        })) << "window '"
            << s.title << "' is not on the X screen after 10 s";
        xids_.push_back(w);
    }
}

void Scene::recolour(size_t i, unsigned long rgb, const RECTL *part) {
    // Stored before the invalidation, so the repaint it causes finds the new colour.
    paints_.at(i)->rgb.store(rgb);
    EXPECT_TRUE(WinInvalidateRect(hwnd(i), part, FALSE));
}

Scene::~Scene() {
    // The loop ends on WM_QUIT; the thread's windows go with its queue.
    if (quit_) WinPostMsg(quit_, WM_QUIT, nullptr, nullptr);
    thread_->join();
    // The X windows go on the back end's thread; the next scene must not
    // find these under its titles.
    EXPECT_TRUE(eventually([&] {
        std::vector<XWindow> left = ourWindows();
        return std::none_of(xids_.begin(), xids_.end(),
                            [&](XWindow w) { return std::find(left.begin(), left.end(), w) != left.end(); });
    })) << "the scene's X windows are still there 10 s after its windows went";
}

}  // namespace x11test
