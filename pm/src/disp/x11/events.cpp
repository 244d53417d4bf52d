// X events become the layer's input (pointer and keys in screen
// coordinates, the window manager's close request), exposures are
// repainted from the surfaces, and the pointer grab follows the capture.
#include <X11/Xutil.h>

#include "win/desktop.h"
#include "disp/x11/connection.h"
#include "disp/x11/keys.h"
#include "pm/win.h"

namespace pm::disp::x11 {

namespace {

ULONG modifiersOf(unsigned state) {
    ULONG m = 0;
    if (state & ShiftMask) m |= KC_SHIFT;
    if (state & ControlMask) m |= KC_CTRL;
    if (state & Mod1Mask) m |= KC_ALT;
    return m;
}

// X numbers the middle button 2 and the right one 3; the layer, like the
// system it follows, calls the right button 2.
int buttonOf(unsigned xbutton) {
    switch (xbutton) {
    case Button1:
        return 1;
    case Button2:
        return 3;
    case Button3:
        return 2;
    default:
        return 0;
    }
}

InputEvent pointerEvent(InputEvent::Kind kind, int xRoot, int yRoot, unsigned state) {
    InputEvent e;
    e.kind = kind;
    e.x = xRoot;
    e.y = yRoot;
    e.modifiers = modifiersOf(state);
    return e;
}

}  // namespace

void Connection::handleEvents() {
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        handle(e);
    }
}

void Connection::handle(XEvent &e) {
    if (clipboard_->handle(e)) return;
    if (paste_->handle(e)) return;
    if (xdndTarget_ && xdndTarget_->handle(e)) return;
    if (xdnd_) {
        if (e.type == MotionNotify) xdnd_->sawTime(e.xmotion.time);
        if (e.type == ButtonPress || e.type == ButtonRelease) xdnd_->sawTime(e.xbutton.time);
        if (xdnd_->handle(e)) return;
    }
    if (e.xany.window == overlay_ && overlay_ != None) {
        if (e.type == Expose && e.xexpose.count == 0) drawOverlay();
        return;
    }
    switch (e.type) {
    case Expose: {
        auto it = hwndOf_.find(e.xexpose.window);
        if (it == hwndOf_.end()) return;
        const XExposeEvent &x = e.xexpose;
        damage(it->second, windows_.at(it->second).state.surface, Rect::ofSize(x.x, x.y, x.width, x.height));
        return;
    }
    case MotionNotify: {
        // Of a run of motion only the newest position matters.
        XEvent next;
        if (XEventsQueued(dpy_, QueuedAlready) > 0 && (XPeekEvent(dpy_, &next), next.type == MotionNotify)) return;
        const XMotionEvent &m = e.xmotion;
        desk::input(pointerEvent(InputEvent::PointerMove, m.x_root, m.y_root, m.state));
        return;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent &b = e.xbutton;
        const bool press = e.type == ButtonPress;
        if (b.button == Button4 || b.button == Button5) {  // the wheel: one press per notch
            if (!press) return;
            InputEvent w = pointerEvent(InputEvent::Wheel, b.x_root, b.y_root, b.state);
            w.button = b.button == Button4 ? +1 : -1;
            desk::input(w);
            return;
        }
        int button = buttonOf(b.button);
        if (!button) return;
        if (press) lastPressed_ = b.window;
        InputEvent p = pointerEvent(press ? InputEvent::ButtonDown : InputEvent::ButtonUp, b.x_root, b.y_root, b.state);
        p.button = button;
        desk::input(p);
        return;
    }
    case KeyPress:
    case KeyRelease: {
        char text[8];
        KeySym sym = NoSymbol;
        int length = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        Key key = translateKey(sym, text, length);
        // A key comes up as it went down, whatever the modifiers or the
        // keyboard mapping have become since.
        if (e.type == KeyPress) {
            pressed_[e.xkey.keycode] = key;
        } else if (auto it = pressed_.find(e.xkey.keycode); it != pressed_.end()) {
            key = it->second;
            pressed_.erase(it);
        }
        if (!key.vkey && !key.ch) return;
        InputEvent k;
        k.kind = InputEvent::Key;
        k.vkey = key.vkey;
        k.ch = key.ch;
        k.modifiers = modifiersOf(e.xkey.state);
        k.keyUp = e.type == KeyRelease;
        desk::input(k);
        return;
    }
    case ClientMessage: {
        const XClientMessageEvent &c = e.xclient;
        if (c.message_type != atoms_.wmProtocols || c.format != 32 || (Atom)c.data.l[0] != atoms_.wmDeleteWindow)
            return;
        auto it = hwndOf_.find(c.window);
        if (it == hwndOf_.end()) return;
        InputEvent close;
        close.kind = InputEvent::CloseRequest;
        close.hwnd = it->second;
        desk::input(close);
        return;
    }
    case ConfigureNotify:
        // A window manager may move or size our windows (its placement
        // rules, a user's gesture on a decoration we asked it not to
        // draw). Positions stay the layer's for now: nothing is reported,
        // and the next change of the window puts it back.
        return;
    case PropertyNotify:
        if (e.xproperty.atom == atoms_.wmState) followWmState(e.xproperty.window);
        return;
    case MappingNotify:
        if (e.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&e.xmapping);
        return;
    default:
        return;
    }
}

// While a window has the capture the pointer is grabbed, so that motion
// keeps coming when it leaves our windows; events then come to the grab
// window, but input uses root coordinates only.
void Connection::grab(bool on) {
    if (!on) {
        if (grabbed_) XUngrabPointer(dpy_, CurrentTime);
        grabbed_ = false;
        return;
    }
    auto mapped = [&](Window id) {
        auto it = hwndOf_.find(id);
        return it != hwndOf_.end() && windows_.at(it->second).mapped;
    };
    // The window that was pressed on, else our topmost one that shows.
    Window at = mapped(lastPressed_) ? lastPressed_ : None;
    for (auto it = stacking_.begin(); at == None && it != stacking_.end(); ++it)
        if (mapped(*it)) at = *it;
    if (at == None) return;
    grabbed_ = XGrabPointer(dpy_, at, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                            GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

}  // namespace pm::disp::x11
