// Keeping the X windows in step with the top-level windows: one X window
// each, at the window's place and size, stacked in the desktop's order,
// mapped while it shows, destroyed when it goes. Our frames draw their own
// decorations, so the window manager is asked to draw none.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "disp/x11/connection.h"
#include "win/desktop.h"

namespace pm::disp::x11 {

namespace {

// _MOTIF_WM_HINTS is five longs: flags, functions, decorations, input
// mode, status; the flag says that the decorations field counts.
constexpr long kMotifHintsDecorations = 1L << 1;

// _NET_WM_STATE client message actions.
constexpr long kNetWmStateRemove = 0, kNetWmStateAdd = 1;

bool shows(const TopLevel &t) { return t.visible && !t.minimized && t.cx > 0 && t.cy > 0; }

// ICCCM WM_STATE and WM_CHANGE_STATE values.
constexpr long kNormalState = 1, kIconicState = 3;

// X windows are at least one pixel wide and high.
unsigned extent(int n) { return n > 0 ? (unsigned)n : 1u; }

// The program's name, for the window class (WM_CLASS) by which window
// managers and task bars group, place and style its windows: the name it
// was started by, as X programs take it from argv[0], else that of its
// executable file.
std::string programName() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    if (name.empty()) {
        std::error_code ignored;
        name = std::filesystem::read_symlink("/proc/self/exe", ignored).filename().string();
    }
    return name;
}

}  // namespace

void Connection::syncTopLevels(const std::vector<TopLevel> &topmostFirst) {
    // 1. The windows that went.
    std::unordered_set<HWND> listed;
    for (const TopLevel &t : topmostFirst) listed.insert(t.hwnd);
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (listed.count(it->first)) {
            ++it;
            continue;
        }
        XDestroyWindow(dpy_, it->second.id);
        hwndOf_.erase(it->second.id);
        damage_.erase(it->first);
        if (lastPressed_ == it->second.id) lastPressed_ = None;
        it = windows_.erase(it);
    }
    // 2. New windows and what changed in the others.
    for (const TopLevel &t : topmostFirst) {
        auto it = windows_.find(t.hwnd);
        if (it == windows_.end())
            update(create(t), t, true);
        else
            update(it->second, t, false);
    }
    // 3. Their order, before any is mapped, so that a window appears at its
    //    place in the stack.
    restack(topmostFirst);
    // 4. Shown or hidden. A window manager learns of a hidden window only
    //    through the synthetic UnmapNotify that XWithdrawWindow adds. A
    //    minimized window stays with the window manager, iconified, so that
    //    its task bar or menu can give it back; with no window manager
    //    running the layer shows an icon for it instead and it is withdrawn.
    for (const TopLevel &t : topmostFirst) {
        XWin &w = windows_.at(t.hwnd);
        bool iconic = windowManager_ && t.visible && t.minimized && t.cx > 0 && t.cy > 0;
        bool want = shows(t) || iconic;
        if (want && !w.mapped) {
            // Window managers drop _NET_WM_STATE when a window is withdrawn.
            setNetWmState(w, t);
            setWmHints(w.id, iconic ? IconicState : NormalState);
            XMapWindow(dpy_, w.id);
            w.mapped = true;
            w.iconic = iconic;
        } else if (!want && w.mapped) {
            XWithdrawWindow(dpy_, w.id, screen_);
            w.mapped = false;
            w.iconic = false;
        } else if (want && iconic != w.iconic) {
            if (iconic) {
                iconify(w);
            } else {
                XMapRaised(dpy_, w.id);  // a mapped iconic window goes back to the normal state
                w.iconic = false;
            }
        }
    }
}

// The state a window is mapped with: no task bar entry unless it wants
// one, maximized as it is.
void Connection::setNetWmState(const XWin &w, const TopLevel &t) {
    std::vector<Atom> state;
    if (!t.taskList) state.push_back(atoms_.netWmStateSkipTaskbar);
    if (t.maximized) state.insert(state.end(), {atoms_.netWmStateMaximizedVert, atoms_.netWmStateMaximizedHorz});
    if (t.minimized) state.push_back(atoms_.netWmStateHidden);
    if (state.empty())
        XDeleteProperty(dpy_, w.id, atoms_.netWmState);
    else
        XChangeProperty(dpy_, w.id, atoms_.netWmState, XA_ATOM, 32, PropModeReplace, (unsigned char *)state.data(),
                        (int)state.size());
}

// Input, the state to map in, and the group of the program's windows.
void Connection::setWmHints(Window id, int initialState) {
    XWMHints hints{};
    hints.flags = InputHint | StateHint | WindowGroupHint;
    hints.input = True;
    hints.initial_state = initialState;
    hints.window_group = leader_;
    XSetWMHints(dpy_, id, &hints);
}

// ICCCM 4.1.4: a client asks the window manager to iconify its window.
void Connection::iconify(XWin &w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = atoms_.wmChangeState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = kIconicState;
    XSendEvent(dpy_, RootWindow(dpy_, screen_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    w.iconic = true;
}

// The window manager iconified a window of ours or gave it back (its menu,
// a task bar): the layer is told, unless that is what it asked for.
void Connection::followWmState(Window id) {
    auto it = hwndOf_.find(id);
    if (it == hwndOf_.end()) return;
    XWin &w = windows_.at(it->second);
    if (!w.mapped) return;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy_, id, atoms_.wmState, 0, 2, False, atoms_.wmState, &type, &format, &count, &after,
                           &data) != Success)
        return;
    long state = count >= 1 && format == 32 ? ((long *)data)[0] : 0;
    if (data) XFree(data);
    if (state != kIconicState && state != kNormalState) return;
    bool iconic = state == kIconicState;
    if (iconic == w.iconic) return;
    w.iconic = iconic;
    InputEvent e;
    e.kind = iconic ? InputEvent::MinimizeRequest : InputEvent::RestoreRequest;
    e.hwnd = it->second;
    desk::input(e);
}

XWin &Connection::create(const TopLevel &t) {
    XSetWindowAttributes a{};
    a.background_pixmap = None;  // exposures are repainted from the surface: no flash of background
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | PropertyChangeMask;
    Window id = XCreateWindow(dpy_, RootWindow(dpy_, screen_), t.x, t.y, extent(t.cx), extent(t.cy), 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &a);

    static const std::string program = programName();
    std::vector<char> name(program.begin(), program.end());
    name.push_back('\0');
    XClassHint cls{name.data(), name.data()};
    XSetClassHint(dpy_, id, &cls);
    setWmHints(id, NormalState);
    XChangeProperty(dpy_, id, atoms_.wmClientLeader, XA_WINDOW, 32, PropModeReplace, (unsigned char *)&leader_, 1);
    XSetWMProtocols(dpy_, id, &atoms_.wmDeleteWindow, 1);
    long motif[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(dpy_, id, atoms_.motifWmHints, atoms_.motifWmHints, 32, PropModeReplace, (unsigned char *)motif, 5);

    // Other programs' drags over our windows are answered (refused).
    if (xdnd_) xdnd_->markAware(id);
    if (pointer_ != Backend::PointerShape::Arrow) XDefineCursor(dpy_, id, cursorFor(pointer_));

    XWin &w = windows_[t.hwnd];
    w.id = id;
    hwndOf_[id] = t.hwnd;
    return w;
}

void Connection::update(XWin &w, const TopLevel &t, bool fresh) {
    const TopLevel &old = w.state;
    if (fresh || old.x != t.x || old.y != t.y || old.cx != t.cx || old.cy != t.cy) {
        if (!fresh) XMoveResizeWindow(dpy_, w.id, t.x, t.y, extent(t.cx), extent(t.cy));
        setPositionHints(w.id, t);
    }
    if (fresh || old.title != t.title) setTitle(w.id, t.title);
    if (fresh || old.keepAbove != t.keepAbove) setKeepAbove(w.id, t.keepAbove);
    if (fresh || old.icon != t.icon) setIcon(w.id, t.icon.get());
    if (!fresh && old.taskList != t.taskList && w.mapped) setSkipTaskbar(w, !t.taskList);
    if (!fresh && old.maximized != t.maximized && w.mapped)
        askNetWmState(w, t.maximized, atoms_.netWmStateMaximizedVert, atoms_.netWmStateMaximizedHorz);
    w.state = t;
}

// The position is the user's (USPosition), so that a window manager keeps
// it instead of placing the window by its own rules.
void Connection::setPositionHints(Window id, const TopLevel &t) {
    XSizeHints h{};
    h.flags = USPosition | USSize | PPosition | PSize;
    h.x = t.x;
    h.y = t.y;
    h.width = (int)extent(t.cx);
    h.height = (int)extent(t.cy);
    XSetWMNormalHints(dpy_, id, &h);
}

// A window that keeps above the others is a dialog transient for the
// whole group (WM_TRANSIENT_FOR naming the root window, as ICCCM window
// managers read it): the window manager keeps it above every window of
// ours, also when one of them is clicked and raised. Without a window
// manager our own stacking order does the same.
void Connection::setKeepAbove(Window id, bool keepAbove) {
    if (keepAbove)
        XSetTransientForHint(dpy_, id, RootWindow(dpy_, screen_));
    else
        XDeleteProperty(dpy_, id, XA_WM_TRANSIENT_FOR);
    XChangeProperty(dpy_, id, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)(keepAbove ? &atoms_.netWmWindowTypeDialog : &atoms_.netWmWindowTypeNormal), 1);
}

void Connection::setTitle(Window id, const std::string &title) {
    const auto *utf8 = (const unsigned char *)title.data();
    XChangeProperty(dpy_, id, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace, utf8, (int)title.size());
    XChangeProperty(dpy_, id, atoms_.netWmIconName, atoms_.utf8String, 8, PropModeReplace, utf8, (int)title.size());
    // WM_NAME for window managers that know only the older conventions:
    // Latin-1 or compound text where that keeps every character (which
    // depends on the locale), UTF-8 otherwise.
    char *list[] = {const_cast<char *>(title.c_str())};
    XTextProperty text{};
    int lost = Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text);
    if (lost == Success) {
        XSetWMName(dpy_, id, &text);
        XSetWMIconName(dpy_, id, &text);
    } else {
        XTextProperty utf8{(unsigned char *)title.data(), atoms_.utf8String, 8, title.size()};
        XSetWMName(dpy_, id, &utf8);
        XSetWMIconName(dpy_, id, &utf8);
    }
    if (lost >= Success) XFree(text.value);
}

// _NET_WM_ICON: width, height, then non-premultiplied ARGB pixels, each
// in a long as format 32 properties are in Xlib.
void Connection::setIcon(Window id, const Surface *icon) {
    if (!icon) {
        XDeleteProperty(dpy_, id, atoms_.netWmIcon);
        return;
    }
    std::vector<unsigned long> data;
    data.reserve(2 + (size_t)icon->cx * icon->cy);
    data.push_back((unsigned long)icon->cx);
    data.push_back((unsigned long)icon->cy);
    {
        std::lock_guard lock(const_cast<Surface *>(icon)->mutex);
        const unsigned char *bytes = cairo_image_surface_get_data(icon->image);
        int stride = cairo_image_surface_get_stride(icon->image);
        for (int y = 0; y < icon->cy; ++y) {
            const auto *row = (const uint32_t *)(bytes + (size_t)y * stride);
            for (int x = 0; x < icon->cx; ++x) {
                uint32_t p = row[x], alpha = p >> 24;
                if (alpha != 0 && alpha != 255) {
                    auto un = [&](int shift) { return (((p >> shift) & 0xff) * 255 + alpha / 2) / alpha; };
                    p = alpha << 24 | un(16) << 16 | un(8) << 8 | un(0);
                }
                data.push_back(p);
            }
        }
    }
    XChangeProperty(dpy_, id, atoms_.netWmIcon, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)data.data(),
                    (int)data.size());
}

void Connection::setSkipTaskbar(const XWin &w, bool skip) {
    askNetWmState(w, skip, atoms_.netWmStateSkipTaskbar, None);
}

// The state of a mapped window is the window manager's: ask it.
void Connection::askNetWmState(const XWin &w, bool add, Atom first, Atom second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = atoms_.netWmState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = add ? kNetWmStateAdd : kNetWmStateRemove;
    e.xclient.data.l[1] = (long)first;
    e.xclient.data.l[2] = (long)second;
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy_, RootWindow(dpy_, screen_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Our windows keep the desktop's order among themselves; a new topmost
// one is raised above the other clients' windows too.
void Connection::restack(const std::vector<TopLevel> &topmostFirst) {
    std::vector<Window> order;
    order.reserve(topmostFirst.size());
    for (const TopLevel &t : topmostFirst) order.push_back(windows_.at(t.hwnd).id);
    if (order == stacking_) return;
    if (!order.empty() && (stacking_.empty() || stacking_.front() != order.front())) XRaiseWindow(dpy_, order.front());
    if (order.size() > 1) XRestackWindows(dpy_, order.data(), (int)order.size());
    stacking_ = std::move(order);
    if (overlayMapped_) XRaiseWindow(dpy_, overlay_);  // the overlay stays above every window
}

}  // namespace pm::disp::x11

namespace pm::disp::x11 {

Cursor Connection::cursorFor(Backend::PointerShape shape) {
    using Shape = Backend::PointerShape;
    auto [it, added] = cursors_.try_emplace((int)shape, None);
    if (added) {
        unsigned glyph = XC_left_ptr;
        switch (shape) {
        case Shape::Arrow:
            break;
        case Shape::Drag:
            glyph = XC_hand2;
            break;
        case Shape::Refused:
            glyph = XC_X_cursor;
            break;
        case Shape::Busy:
            glyph = XC_watch;
            break;
        case Shape::SizeAcross:
            glyph = XC_sb_h_double_arrow;
            break;
        case Shape::SizeAlong:
            glyph = XC_sb_v_double_arrow;
            break;
        case Shape::SizeFalling:
            glyph = XC_bottom_right_corner;
            break;
        case Shape::SizeRising:
            glyph = XC_bottom_left_corner;
            break;
        }
        it->second = XCreateFontCursor(dpy_, glyph);
    }
    return it->second;
}

// Every window of ours shows the shape: the pointer is over one of them
// whenever the layer chose it.
void Connection::showPointer(Backend::PointerShape shape) {
    if (shape == pointer_) return;
    pointer_ = shape;
    Cursor c = shape == Backend::PointerShape::Arrow ? None : cursorFor(shape);
    for (const auto &[hwnd, w] : windows_) {
        if (c == None)
            XUndefineCursor(dpy_, w.id);
        else
            XDefineCursor(dpy_, w.id, c);
    }
}

}  // namespace pm::disp::x11
