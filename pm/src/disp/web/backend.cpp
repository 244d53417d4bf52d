/*
 * Turns changes to windows and the drag overlay into damage rectangles for the web server. The
 * list kept by topLevelsChanged is both what the next list is compared with and what present uses
 * to place a window's area on the screen. mutex_ guards that list, the overlay and the pointer
 * shape; the screen size sits in atomics, readable without the lock. openWeb starts the server and
 * gives it to a WebBackend, which hooks up resize and makes itself reachable for the exit handler.
 */
#include "disp/web/backend.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "win/desktop.h"

namespace pm::disp::web {

namespace {

// A window failing this test causes no damage and adds no title, though it still takes up a place
// in the stack order.
bool shows(const TopLevel &t) { return t.visible && !t.minimized && t.cx > 0 && t.cy > 0 && t.surface; }

Rect rectOf(const TopLevel &t) { return Rect::ofSize(t.x, t.y, t.cx, t.cy); }

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append((const char *)data, length);
    return CAIRO_STATUS_SUCCESS;
}

// The image as PNG, or empty when it cannot be encoded.
std::string pngOf(Surface &s) {
    std::string png;
    std::lock_guard lock(s.mutex);
    cairo_surface_flush(s.image);
    // A failure midway would leave part of a PNG in the string, hence the clear.
    if (cairo_surface_write_to_png_stream(s.image, appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
    return png;
}

// The back end that is open, for ending its server at exit (its viewers
// then say that the program has ended). The desktop keeps a back end for
// the life of the process.
std::mutex liveMutex;
// Guarded by liveMutex; names the back end constructed last, or null once that one is being
// destroyed.
WebBackend *live = nullptr;

// Holding liveMutex throughout makes a destructor on another thread wait, so the object outlives
// this call.
void endAtExit() {
    std::lock_guard lock(liveMutex);
    if (live) live->shutdown();
}

const char *cssCursor(Backend::PointerShape shape) {
    using Shape = Backend::PointerShape;
    switch (shape) {
    case Shape::Arrow:
        break;
    case Shape::Drag:
        return "grabbing";
    case Shape::Refused:
        return "no-drop";
    case Shape::Busy:
        return "wait";
    case Shape::SizeAcross:
        return "ew-resize";
    case Shape::SizeAlong:
        return "ns-resize";
    case Shape::SizeFalling:
        return "nwse-resize";
    case Shape::SizeRising:
        return "nesw-resize";
    }
    return "default";
}

}  // namespace

WebBackend::WebBackend(int width, int height, bool fixed, std::unique_ptr<Server> server)
    : width_(width), height_(height), fixed_(fixed), server_(std::move(server)) {
    server_->onScreenRequest([this](const ScreenSize &asked) { return resize(asked); });
    // The static makes the registration happen once per process, however many back ends are
    // constructed.
    static const bool registered = [] {
        std::atexit(endAtExit);
        return true;
    }();
    (void)registered;
    std::lock_guard lock(liveMutex);
    live = this;
}

WebBackend::~WebBackend() {
    {
        std::lock_guard lock(liveMutex);
        if (live == this) live = nullptr;
    }
    // Must come before the members go: mutex_ is destroyed ahead of server_, and the server's
    // screen request callback locks it in resize.
    shutdown();
}

// Can run at exit and again from the destructor, so stop() has to bear a second call.
void WebBackend::shutdown() { server_->stop(); }

// Callers hold mutex_, so this must not lock it. On a screen 800 wide, a window at x -20 and 100
// wide damages 0..80.
void WebBackend::damage(const Rect &r) {
    Rect on = r.clipped(Rect::ofSize(0, 0, screenWidth(), screenHeight()));
    if (!on.empty()) server_->damage(on);
}

ScreenSize WebBackend::resize(const ScreenSize &asked) {
    const ScreenSize was{screenWidth(), screenHeight(), screenScale()};
    // A fixed screen takes on just the scale: 1024x768 asked for 1280x720 at scale 2 stays
    // 1024x768, at scale 2.
    const ScreenSize now{fixed_ ? was.width : asked.width, fixed_ ? was.height : asked.height, asked.scale};
    if (now == was) return was;
    {
        std::lock_guard lock(mutex_);
        width_.store(now.width, std::memory_order_relaxed);
        height_.store(now.height, std::memory_order_relaxed);
        scale_.store(now.scale, std::memory_order_relaxed);
    }
    // Called with mutex_ released, so that a call back into topLevelsChanged or present can take
    // it without deadlock.
    desk::screenChanged();
    return now;
}

void WebBackend::topLevelsChanged(const std::vector<TopLevel> &topmostFirst) {
    std::string title, iconPng;
    bool changedIcon = false;
    {
        std::lock_guard lock(mutex_);
        auto find = [](const std::vector<TopLevel> &list, HWND hwnd) {
            return std::find_if(list.begin(), list.end(), [&](const TopLevel &t) { return t.hwnd == hwnd; });
        };
        // Where a window went, was or now is, the screen changed; so it
        // did wherever a window changed places in the stack.
        for (size_t i = 0; i < windows_.size(); ++i) {
            // This pass damages the old places. Comparing indices catches restacking: when A and B
            // swap, both areas are damaged; when A goes from above B, B moves from 1 to 0 and is
            // damaged too.
            const TopLevel &old = windows_[i];
            if (!shows(old)) continue;
            auto now = find(topmostFirst, old.hwnd);
            if (now == topmostFirst.end() || !shows(*now) || now->x != old.x || now->y != old.y || now->cx != old.cx ||
                now->cy != old.cy || now->surface != old.surface || (size_t)(now - topmostFirst.begin()) != i)
                damage(rectOf(old));
        }
        // This pass damages the new places; a window that moved needs both, the old one to uncover
        // what was behind it.
        for (size_t i = 0; i < topmostFirst.size(); ++i) {
            const TopLevel &t = topmostFirst[i];
            if (!shows(t)) continue;
            auto was = find(windows_, t.hwnd);
            if (was == windows_.end() || !shows(*was) || was->x != t.x || was->y != t.y || was->cx != t.cx ||
                was->cy != t.cy || was->surface != t.surface || (size_t)(was - windows_.begin()) != i)
                damage(rectOf(t));
        }
        windows_ = topmostFirst;
        for (const TopLevel &t : windows_)
            if (shows(t) && !t.title.empty()) title += (title.empty() ? "" : " | ") + t.title;
        // The tab's icon is the topmost task window's.
        const Surface *icon = nullptr;
        for (const TopLevel &t : windows_)
            if (t.visible && t.taskList && t.icon) {
                icon = t.icon.get();
                // Locks the icon surface's mutex while mutex_ is held, so code holding a surface's
                // mutex must not then wait for mutex_.
                iconPng = pngOf(*t.icon);
                break;
            }
        // Compares addresses, not pixels. windows_ keeps the icon last shown alive until the next
        // list replaces it, so its address cannot be reused meanwhile. Losing the last icon sends
        // an empty string.
        changedIcon = icon != iconShown_;
        iconShown_ = icon;
    }
    server_->title(title);
    if (changedIcon) server_->icon(std::move(iconPng));
}

void WebBackend::present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) {
    std::lock_guard lock(mutex_);
    for (const TopLevel &t : windows_) {
        if (t.hwnd != hwnd) continue;
        // A surface the window no longer has shows nowhere.
        if (!shows(t) || t.surface != surface) return;
        // Clipped in window coordinates, then shifted: x 190, 40 wide, in a window 200 wide at
        // screen x 100 damages 290..300.
        Rect r = Rect::ofSize(x, y, cx, cy).clipped(Rect::ofSize(0, 0, t.cx, t.cy));
        if (!r.empty()) damage(Rect::ofSize(t.x + r.x0, t.y + r.y0, r.width(), r.height()));
        return;
    }
}

void WebBackend::bell() { server_->bell(); }

void WebBackend::overlayChanged(const std::shared_ptr<Surface> &surface, int x, int y) {
    std::lock_guard lock(mutex_);
    damage(overlay_);
    // The old place is damaged before this and the new one after; a null surface leaves an empty
    // Rect, which damages nothing.
    overlay_ = surface ? Rect::ofSize(x, y, surface->cx, surface->cy) : Rect{};
    damage(overlay_);
}

void WebBackend::pointerShapeChanged(PointerShape shape) {
    std::lock_guard lock(mutex_);  // so that the newest shape is the one told
    if (shape == shape_) return;
    shape_ = shape;
    server_->cursor(cssCursor(shape));
}

}  // namespace pm::disp::web
namespace pm::disp {

namespace {

// PM_WEB_PORT: a decimal port, 0 for any free one.
bool parsePort(std::string_view text, unsigned short &port) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "70000" fits an unsigned but fails the range test; port is left untouched on failure.
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
    port = (unsigned short)value;
    return true;
}

}  // namespace

std::unique_ptr<Backend> openWeb(int width, int height, bool fixed, std::string &url, std::string &whyNot) {
    web::Options options;
    options.screen.width = width;
    options.screen.height = height;
    if (const char *address = std::getenv("PM_WEB_ADDRESS"); address && *address) options.address = address;
    // Unset or empty keeps the port Options starts with; a malformed one ends here, before a
    // server is started.
    if (const char *port = std::getenv("PM_WEB_PORT"); port && *port && !parsePort(port, options.port)) {
        whyNot = std::string("PM_WEB_PORT='") + port + "' is not a port number (0 to 65535)";
        return nullptr;
    }
    std::unique_ptr<web::Server> server = web::Server::start(options, url, whyNot);
    if (!server) return nullptr;
    return std::make_unique<web::WebBackend>(width, height, fixed, std::move(server));
}

}  // namespace pm::disp
