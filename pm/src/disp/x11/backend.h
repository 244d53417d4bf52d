// The X11 back end: each top-level window is an X window showing its
// surface; pointer and keyboard input from X becomes the layer's input.
//
// One thread of the layer owns the X connection and is the only one that
// calls Xlib through it. The Backend calls, made on any thread, only record
// work for that thread (the newest list of top-level windows, the parts of
// surfaces to show, bells, the pointer grab, the clipboard's text) and wake it through an
// eventfd; it blocks in poll() on the connection and that eventfd. Several
// presents of one window that arrive before the X thread gets to them are
// shown as one.
//
// Start reading at X11Backend::run (x11/backend.cpp); the X thread's side
// is the Connection (x11/connection.h).
#pragma once

#include <condition_variable>
#include <optional>
#include <thread>
#include <unordered_map>

#include "disp/backend.h"
#include "disp/rect.h"
#include "disp/x11/xdnd.h"

namespace pm::disp::x11 {

class ClipboardAsk;

// Work handed to the X thread; guarded by X11Backend's mutex.
struct Work {
    struct Present {
        std::shared_ptr<Surface> surface;
        Rect rect;
    };
    std::optional<std::vector<TopLevel>> topLevels;  // only the newest list matters
    std::unordered_map<HWND, Present> presents;
    int bells = 0;
    std::optional<bool> grab;                      // the newest wish only
    std::optional<Backend::PointerShape> pointer;  // the newest only
    struct Overlay {
        std::shared_ptr<Surface> surface;  // null: none
        int x = 0, y = 0;
    };
    std::optional<Overlay> overlay;     // the newest only
    std::vector<OutsideEvent> outside;  // a drag beyond our windows, in order
    // The program's clipboard, the newest only (a null text: nothing).
    std::optional<std::shared_ptr<const std::string>> clipboard;
    // Pastes waiting for another program's clipboard; asked after the
    // program's own clipboard above was offered.
    std::vector<std::shared_ptr<ClipboardAsk>> clipboardAsks;
    bool stop = false;
};

class X11Backend final : public Backend {
public:
    X11Backend() = default;
    ~X11Backend() override;
    X11Backend(const X11Backend &) = delete;
    X11Backend &operator=(const X11Backend &) = delete;

    // Starts the X thread and opens the display there; false (and why)
    // when it cannot be opened.
    bool start(const char *displayName, std::string &whyNot);
    // Ends the X thread, which closes the display. Idempotent.
    void shutdown();

    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    bool windowManagerKeepsMinimized() const override { return windowManager_; }
    void topLevelsChanged(const std::vector<TopLevel> &topmostFirst) override;
    void present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) override;
    void bell() override;
    void setPointerGrab(bool grabbed) override;
    void pointerShapeChanged(PointerShape shape) override;
    void overlayChanged(const std::shared_ptr<Surface> &surface, int x, int y) override;
    bool outsideDrags() const override { return true; }
    bool outsideDragBegins(const OutsideOffer &offer, std::function<void()> changed) override;
    void outsideMove(int x, int y) override;
    void outsideLeave() override;
    OutsideStatus outsideStatus() override;
    bool outsideDrop(const std::shared_ptr<OutsideSaver> &saver) override;
    void outsideDragEnds() override;
    void clipboardChanged(const std::shared_ptr<const std::string> &text) override;
    ClipboardSource othersClipboard(std::shared_ptr<const std::string> &text) override;

private:
    void run(std::string displayName);
    // Runs change on the pending work under the lock and wakes the X thread.
    template <class F>
    void hand(F &&change);
    void wake();
    void handOutside(OutsideEvent e);

    int wakeFd_ = -1;             // eventfd; lives as long as this object
    int width_ = 0, height_ = 0;  // set before start() returns, constant after
    bool windowManager_ = false;  // as width_: whether one ran when the display opened

    std::mutex lifeMutex_;  // guards thread_ (started and joined on different threads)
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable opened_;
    enum class Opening { Pending, Open, Failed } opening_ = Opening::Pending;
    std::string whyNot_;
    Work work_;
    bool stopped_ = false;
    OutsideStatus outside_;  // as the X thread last published it
};

}  // namespace pm::disp::x11

namespace pm::disp {

// The X display displayName, or null with whyNot said.
std::unique_ptr<Backend> openX11(const char *displayName, std::string &whyNot);

}  // namespace pm::disp
