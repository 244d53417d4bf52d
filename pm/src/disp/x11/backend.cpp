// The X11 back end's public side and its X thread.
//
// Other threads only hand work over (see Work); the X thread
//  1. blocks in poll() until the connection or the wake-up eventfd is
//     readable, unless events already wait in Xlib's queue;
//  2. takes all pending work at once and carries it out;
//  3. handles every event that has arrived;
//  4. shows what was presented or exposed, and flushes.
// At process exit the X thread is stopped and the display closed, so that
// the server sees a clean goodbye and Xlib frees what it holds.
#include "disp/x11/backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "disp/x11/connection.h"

namespace pm::disp::x11 {

namespace {

// Back ends that are open, for closing them at exit. Never destroyed: the
// exit handler may run after other static objects are gone.
std::mutex &liveMutex() {
    static auto *m = new std::mutex;
    return *m;
}
std::vector<X11Backend *> &live() {
    static auto *list = new std::vector<X11Backend *>;
    return *list;
}

void closeAllAtExit() {
    std::lock_guard lock(liveMutex());
    for (X11Backend *b : live()) b->shutdown();
}

void closeAtExit(X11Backend *b) {
    static const bool registered = [] {
        std::atexit(closeAllAtExit);
        return true;
    }();
    (void)registered;
    std::lock_guard lock(liveMutex());
    live().push_back(b);
}

}  // namespace

X11Backend::~X11Backend() {
    {
        std::lock_guard lock(liveMutex());
        auto &all = live();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    shutdown();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool X11Backend::start(const char *displayName, std::string &whyNot) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        whyNot = std::string("cannot make an eventfd: ") + std::strerror(errno);
        return false;
    }
    {
        std::lock_guard life(lifeMutex_);
        thread_ = std::thread(&X11Backend::run, this, std::string(displayName ? displayName : ""));
    }
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return opening_ != Opening::Pending; });
    if (opening_ == Opening::Open) return true;
    whyNot = whyNot_;
    stopped_ = true;
    lock.unlock();
    std::lock_guard life(lifeMutex_);
    thread_.join();
    return false;
}

void X11Backend::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        work_.stop = true;
    }
    wake();
    std::lock_guard life(lifeMutex_);
    if (!thread_.joinable()) return;
    // Xlib ends the process from the X thread itself when the server goes
    // away; that thread cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void X11Backend::wake() {
    const uint64_t one = 1;
    // Only fails when the counter is full, and then the thread is awake.
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

template <class F>
void X11Backend::hand(F &&change) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        change(work_);
    }
    wake();
}

void X11Backend::pointerShapeChanged(PointerShape shape) {
    hand([&](Work &w) { w.pointer = shape; });
}

void X11Backend::topLevelsChanged(const std::vector<TopLevel> &topmostFirst) {
    hand([&](Work &w) { w.topLevels = topmostFirst; });
}

void X11Backend::present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) {
    Rect rect = Rect::ofSize(x, y, cx, cy);
    if (!surface || rect.empty()) return;
    hand([&](Work &w) {
        Work::Present &p = w.presents[hwnd];
        if (p.surface == surface) {
            p.rect = p.rect.united(rect);
        } else {  // a new surface (the window was sized): the old parts are stale
            p.surface = surface;
            p.rect = rect;
        }
    });
}

void X11Backend::bell() {
    hand([](Work &w) { ++w.bells; });
}

void X11Backend::clipboardChanged(const std::shared_ptr<const std::string> &text) {
    hand([&](Work &w) { w.clipboard = text; });
}

Backend::ClipboardSource X11Backend::othersClipboard(std::shared_ptr<const std::string> &text) {
    auto ask = std::make_shared<ClipboardAsk>();
    bool asked = false;
    hand([&](Work &w) {
        w.clipboardAsks.push_back(ask);
        asked = true;
    });
    // The display is closing: the program's own text is all there is.
    if (!asked) return ClipboardSource::Ours;
    return ask->wait(text);
}

void X11Backend::overlayChanged(const std::shared_ptr<Surface> &surface, int x, int y) {
    hand([&](Work &w) { w.overlay = Work::Overlay{surface, x, y}; });
}

void X11Backend::setPointerGrab(bool grabbed) {
    hand([&](Work &w) { w.grab = grabbed; });
}

void X11Backend::handOutside(OutsideEvent e) {
    hand([&](Work &w) { w.outside.push_back(std::move(e)); });
}

bool X11Backend::outsideDragBegins(const OutsideOffer &offer, std::function<void()> changed) {
    {
        std::lock_guard lock(mutex_);
        outside_ = {};
    }
    OutsideEvent e;
    e.kind = OutsideEvent::Begin;
    e.offer = offer;
    e.changed = std::move(changed);
    handOutside(std::move(e));
    return true;
}

void X11Backend::outsideMove(int x, int y) {
    OutsideEvent e;
    e.kind = OutsideEvent::Move;
    e.x = x;
    e.y = y;
    handOutside(std::move(e));
}

void X11Backend::outsideLeave() {
    OutsideEvent e;
    e.kind = OutsideEvent::Leave;
    handOutside(std::move(e));
}

OutsideStatus X11Backend::outsideStatus() {
    std::lock_guard lock(mutex_);
    return outside_;
}

bool X11Backend::outsideDrop(const std::shared_ptr<OutsideSaver> &saver) {
    {
        std::lock_guard lock(mutex_);
        if (!outside_.accepted) return false;
        outside_ = {};
    }
    OutsideEvent e;
    e.kind = OutsideEvent::Drop;
    e.saver = saver;
    handOutside(std::move(e));
    return true;
}

void X11Backend::outsideDragEnds() {
    OutsideEvent e;
    e.kind = OutsideEvent::End;
    handOutside(std::move(e));
}

void X11Backend::run(std::string displayName) {
    std::string why;
    std::unique_ptr<Connection> x = Connection::open(displayName.empty() ? nullptr : displayName.c_str(), why);
    {
        std::lock_guard lock(mutex_);
        if (x) {
            width_ = x->screenWidth();
            height_ = x->screenHeight();
            windowManager_ = x->windowManager();
            opening_ = Opening::Open;
        } else {
            whyNot_ = why;
            opening_ = Opening::Failed;
        }
    }
    opened_.notify_all();
    if (!x) return;
    x->startXdnd([this](OutsideEvent e) { handOutside(std::move(e)); },
                 [this](OutsideStatus s) {
                     std::lock_guard lock(mutex_);
                     outside_ = s;
                 });

    bool queued = false;
    for (;;) {
        if (!queued) {
            pollfd fds[2] = {{x->fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(fds, 2, x->msUntilDeadline()) < 0 && errno != EINTR) {
                std::fprintf(stderr, "pm: waiting for the X display failed: %s\n", std::strerror(errno));
                return;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
            }
        }
        Work work;
        {
            std::lock_guard lock(mutex_);
            std::swap(work, work_);
        }
        if (work.stop) return;  // x closes the display
        x->apply(work);
        x->handleEvents();
        x->checkDeadlines();
        queued = x->flush();
    }
}

}  // namespace pm::disp::x11

namespace pm::disp {

std::unique_ptr<Backend> openX11(const char *displayName, std::string &whyNot) {
    auto backend = std::make_unique<x11::X11Backend>();
    if (!backend->start(displayName, whyNot)) return nullptr;
    x11::closeAtExit(backend.get());
    return backend;
}

}  // namespace pm::disp
