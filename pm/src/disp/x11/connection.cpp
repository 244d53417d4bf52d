// Opening and closing the X connection, X errors, and carrying out the
// work other threads hand over.
#include "disp/x11/connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "win/desktop.h"

namespace pm::disp::x11 {

namespace {

// The core protocol's number of ConfigureWindow (X11/Xproto.h, whose
// types clash with the layer's).
constexpr unsigned char kConfigureWindowRequest = 12;

// Errors that races make harmless: a window went (the user's session
// destroyed it, or we did) before the server got to a request about it; a
// restack of windows that a window manager has put into frames of its own.
bool benign(const XErrorEvent &e) {
    switch (e.error_code) {
    case BadWindow:
    case BadDrawable:
        return true;
    case BadMatch:
        return e.request_code == kConfigureWindowRequest;
    default:
        return false;
    }
}

// Every other error is reported once per kind and never ends the process.
// Xlib calls this on whichever thread reads the error, for every
// connection of the process.
int onXError(Display *dpy, XErrorEvent *e) {
    if (benign(*e)) return 0;
    static auto *mutex = new std::mutex;
    static auto *reported = new std::set<std::pair<int, int>>;
    {
        std::lock_guard lock(*mutex);
        if (!reported->insert({e->error_code, e->request_code}).second) return 0;
    }
    char text[160] = "";
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "pm: X error %d (%s) from request %d.%d; not reported again\n", e->error_code, text,
                 e->request_code, e->minor_code);
    return 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(onXError); });
}

Atoms internAtoms(Display *dpy) {
    static const char *const names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "UTF8_STRING",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_WM_ICON",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_STATE",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_MOTIF_WM_HINTS",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "WM_CLIENT_LEADER",
        "WM_STATE",
        "WM_CHANGE_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
    };
    constexpr int count = sizeof names / sizeof names[0];
    static_assert(sizeof(Atoms) == count * sizeof(Atom));
    Atom atoms[count];
    XInternAtoms(dpy, const_cast<char **>(names), count, False, atoms);
    Atoms a;
    Atom *fields[] = {&a.wmProtocols,
                      &a.wmDeleteWindow,
                      &a.utf8String,
                      &a.netWmName,
                      &a.netWmIconName,
                      &a.netWmIcon,
                      &a.netWmWindowType,
                      &a.netWmWindowTypeNormal,
                      &a.netWmState,
                      &a.netWmStateSkipTaskbar,
                      &a.motifWmHints,
                      &a.netWmWindowTypeDialog,
                      &a.wmClientLeader,
                      &a.wmState,
                      &a.wmChangeState,
                      &a.netWmStateHidden,
                      &a.netWmStateMaximizedVert,
                      &a.netWmStateMaximizedHorz};
    for (int i = 0; i < count; ++i) *fields[i] = atoms[i];
    return a;
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const char *displayName, std::string &whyNot) {
    installErrorHandler();
    Display *dpy = XOpenDisplay(displayName);
    if (!dpy) {
        const char *name = XDisplayName(displayName);
        whyNot = name && *name ? std::string("cannot open display '") + name + "'"
                               : std::string("cannot open display: DISPLAY is not set");
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(dpy));
}

Connection::Connection(Display *dpy)
    : dpy_(dpy),
      screen_(DefaultScreen(dpy)),
      atoms_(internAtoms(dpy)),
      gc_(XCreateGC(dpy, RootWindow(dpy, screen_), 0, nullptr)),
      leader_(XCreateWindow(dpy, RootWindow(dpy, screen_), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                            nullptr)) {
    XChangeProperty(dpy_, leader_, atoms_.wmClientLeader, XA_WINDOW, 32, PropModeReplace, (unsigned char *)&leader_, 1);
    // A held key repeats as presses only, without a release before each.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
    // A window manager that follows the ICCCM owns WM_Sn of its screen.
    std::string wmSelection = "WM_S" + std::to_string(screen_);
    windowManager_ = XGetSelectionOwner(dpy_, XInternAtom(dpy_, wmSelection.c_str(), False)) != None;
    clipboard_ = std::make_unique<ClipboardOwner>(dpy_);
    paste_ = std::make_unique<ClipboardReader>(dpy_, *clipboard_);
}

Connection::~Connection() {
    xdnd_.reset();
    paste_.reset();
    clipboard_.reset();
    XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
}

void Connection::startXdnd(std::function<void(OutsideEvent)> handBack, std::function<void(OutsideStatus)> publish) {
    xdnd_ = std::make_unique<XdndSource>(
        dpy_, [this](Window w) { return w == overlay_ || hwndOf_.count(w) > 0; }, std::move(handBack),
        std::move(publish));
    for (auto &[hwnd, w] : windows_) xdnd_->markAware(w.id);
    xdndTarget_ = std::make_unique<XdndTarget>(
        dpy_,
        [this](Window id) -> const TopLevel * {
            auto it = hwndOf_.find(id);
            if (it == hwndOf_.end()) return nullptr;
            auto w = windows_.find(it->second);
            return w == windows_.end() ? nullptr : &w->second.state;
        },
        [](HWND hwnd, std::vector<std::string> files) {
            InputEvent e;
            e.kind = InputEvent::FilesDropped;
            e.hwnd = hwnd;
            e.files = std::move(files);
            desk::input(e);
        });
}

void Connection::apply(Work &work) {
    if (work.topLevels) syncTopLevels(*work.topLevels);
    for (auto &[hwnd, p] : work.presents) damage(hwnd, p.surface, p.rect);
    // A burst of bells sounds as a few.
    for (int i = 0; i < std::min(work.bells, 3); ++i) XBell(dpy_, 0);
    if (work.grab) grab(*work.grab);
    if (work.pointer) showPointer(*work.pointer);
    if (work.overlay) showOverlay(*work.overlay);
    if (xdnd_)
        for (OutsideEvent &e : work.outside) xdnd_->apply(e);
    if (work.clipboard) clipboard_->offer(std::move(*work.clipboard));
    for (auto &ask : work.clipboardAsks) paste_->ask(std::move(ask));
}

int Connection::msUntilDeadline() const {
    const int drag = xdnd_ ? xdnd_->msUntilDeadline() : -1, paste = paste_->msUntilDeadline();
    if (drag < 0 || paste < 0) return std::max(drag, paste);
    return std::min(drag, paste);
}

void Connection::checkDeadlines() {
    if (xdnd_) xdnd_->checkDeadlines();
    paste_->checkDeadlines();
}

}  // namespace pm::disp::x11
