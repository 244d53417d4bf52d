// The web back end: the desktop served to a browser. The screen is the
// one the desktop composes (as for a screenshot); this back end works out
// which parts of it changed (windows presented, moved, sized, shown,
// hidden, restacked, the overlay of a drag moved) and hands them, the
// titles of the windows shown, the bell and the pointer's shape to the server (web/server.h), whose page
// draws the screen and sends the browser's input back to desk::input().
#pragma once

#include <atomic>
#include <mutex>

#include "disp/backend.h"
#include "disp/web/server.h"

namespace pm::disp::web {

class WebBackend final : public Backend {
public:
    // fixed: the screen keeps its size; else it follows the controlling
    // tab's viewport. Either way it is drawn at the tab's pixel ratio.
    WebBackend(int width, int height, bool fixed, std::unique_ptr<Server> server);
    ~WebBackend() override;
    WebBackend(const WebBackend &) = delete;
    WebBackend &operator=(const WebBackend &) = delete;

    // Ends the server (its viewers are told that the program ended).
    void shutdown();

    int screenWidth() const override { return width_.load(std::memory_order_relaxed); }
    int screenHeight() const override { return height_.load(std::memory_order_relaxed); }
    int screenScale() const override { return scale_.load(std::memory_order_relaxed); }
    void topLevelsChanged(const std::vector<TopLevel> &topmostFirst) override;
    void present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) override;
    void bell() override;
    void clipboardChanged(const std::shared_ptr<const std::string> &text) override;
    // othersClipboard stays the program's own: the browser reads its
    // clipboard only with a permission and within a user's gesture on the
    // page, which a key handled in the program's thread is not.
    void pointerShapeChanged(PointerShape shape) override;
    void overlayChanged(const std::shared_ptr<Surface> &surface, int x, int y) override;

private:
    void damage(const Rect &r);
    ScreenSize resize(const ScreenSize &asked);  // the server thread's

    std::atomic<int> width_, height_, scale_{1};
    const bool fixed_;
    const disp::Surface *iconShown_ = nullptr;  // mutex_
    std::unique_ptr<Server> server_;
    std::mutex mutex_;
    std::vector<TopLevel> windows_;  // as last told, topmost first
    Rect overlay_;                   // where the overlay is, or empty
    PointerShape shape_ = PointerShape::Arrow;
};

}  // namespace pm::disp::web

namespace pm::disp {

// The desktop served to a browser; url is where to point it; null with
// whyNot said.
// fixed: PM_SCREEN set the size, which the browser's window does not change.
std::unique_ptr<Backend> openWeb(int width, int height, bool fixed, std::string &url, std::string &whyNot);

}  // namespace pm::disp
