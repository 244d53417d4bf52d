// The X thread's side of the X11 back end: the connection, one X window
// per top-level window, and the parts of windows waiting to be shown.
// Only the X thread touches a Connection.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "disp/x11/backend.h"
#include "disp/x11/clipboard.h"
#include "disp/x11/keys.h"
#include "disp/x11/xdnd_target.h"

namespace pm::disp::x11 {

// Here a Window is an X window, not the layer's.
using Window = ::Window;

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, utf8String, netWmName, netWmIconName, netWmIcon, netWmWindowType,
        netWmWindowTypeNormal, netWmState, netWmStateSkipTaskbar, motifWmHints, netWmWindowTypeDialog, wmClientLeader,
        wmState, wmChangeState, netWmStateHidden, netWmStateMaximizedVert, netWmStateMaximizedHorz;
};

// One top-level window as the X server was last told.
struct XWin {
    Window id = None;
    TopLevel state;
    bool mapped = false;  // mapped by us: shown, or iconified by the window manager
    bool iconic = false;  // asked the window manager to iconify it
};

class Connection {
public:
    // Opens the display; null, and why in one line, when it cannot.
    static std::unique_ptr<Connection> open(const char *displayName, std::string &whyNot);
    ~Connection();  // closes the display, which destroys its windows
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd() const { return ConnectionNumber(dpy_); }
    int screenWidth() const { return DisplayWidth(dpy_, screen_); }
    int screenHeight() const { return DisplayHeight(dpy_, screen_); }
    // Whether a window manager ran when the display was opened: it then
    // keeps the minimized windows (iconified), else they are withdrawn.
    bool windowManager() const { return windowManager_; }

    // Starts taking part in XDND (x11/xdnd.h) with these callbacks.
    void startXdnd(std::function<void(OutsideEvent)> handBack, std::function<void(OutsideStatus)> publish);
    // Milliseconds until the next deadline of a drag or a paste, -1: none.
    int msUntilDeadline() const;
    void checkDeadlines();

    // Carries out work that other threads handed over.
    void apply(Work &work);
    // Handles every event that has arrived, without blocking.
    void handleEvents();
    // Shows what presents and exposures asked for and sends it all to the
    // server. Any events that came in meanwhile are queued: true if so.
    bool flush();

private:
    explicit Connection(Display *dpy);

    // x11/windows.cpp
    void syncTopLevels(const std::vector<TopLevel> &topmostFirst);
    XWin &create(const TopLevel &t);
    void update(XWin &w, const TopLevel &t, bool fresh);
    void setTitle(Window id, const std::string &title);
    void setIcon(Window id, const Surface *icon);
    void setSkipTaskbar(const XWin &w, bool skip);
    void setPositionHints(Window id, const TopLevel &t);
    void setKeepAbove(Window id, bool keepAbove);
    void restack(const std::vector<TopLevel> &topmostFirst);
    void setNetWmState(const XWin &w, const TopLevel &t);
    void askNetWmState(const XWin &w, bool add, Atom first, Atom second);
    void iconify(XWin &w);
    void setWmHints(Window id, int initialState);
    void followWmState(Window id);

    // x11/present.cpp
    void damage(HWND hwnd, const std::shared_ptr<Surface> &surface, const Rect &rect);
    void show(const XWin &w, Surface &surface, const Rect &rect);

    // x11/events.cpp
    void handle(XEvent &e);
    void grab(bool on);
    // The pointer's shape over our windows (x11/windows.cpp).
    void showPointer(Backend::PointerShape shape);
    Cursor cursorFor(Backend::PointerShape shape);

    // x11/overlay.cpp
    void showOverlay(const Work::Overlay &overlay);
    void drawOverlay();

    Display *dpy_;
    int screen_;
    Atoms atoms_;
    GC gc_;
    // The unmapped window that leads the group of our windows, by which a
    // window manager keeps a message box above all of them.
    Window leader_;
    std::unordered_map<HWND, XWin> windows_;
    std::unordered_map<Window, HWND> hwndOf_;
    std::vector<Window> stacking_;  // topmost first, as last restacked
    std::unordered_map<HWND, Work::Present> damage_;
    std::unordered_map<unsigned, Key> pressed_;  // keys down, by keycode, as they were reported
    Window lastPressed_ = None;                  // the window of the latest button press
    bool grabbed_ = false;
    bool windowManager_ = false;
    Backend::PointerShape pointer_ = Backend::PointerShape::Arrow;
    std::unordered_map<int, Cursor> cursors_;  // by shape, made when first shown
    // The overlay (a drag's images): an override-redirect window shaped
    // to what is drawn, above ours, that takes no input.
    Window overlay_ = None;
    std::shared_ptr<Surface> overlaySurface_;  // what it shows now
    bool overlayMapped_ = false;
    std::unique_ptr<XdndSource> xdnd_;
    std::unique_ptr<XdndTarget> xdndTarget_;  // other programs' files dropped on ours
    std::unique_ptr<ClipboardOwner> clipboard_;
    std::unique_ptr<ClipboardReader> paste_;  // other programs' clipboard
};

}  // namespace pm::disp::x11
