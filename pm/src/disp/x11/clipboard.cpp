#include "disp/x11/clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "core/utf8.h"

namespace pm::disp::x11 {

namespace {

// Transfers that a requestor left unfinished (it went away, or stopped
// deleting the property) are dropped beyond this many, oldest first.
constexpr size_t kMaxTransfers = 32;

}  // namespace

ClipboardOwner::ClipboardOwner(Display *dpy)
    : dpy_(dpy),
      window_(XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            0, nullptr)) {
    const char *names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                           "TEXT",      "INCR"};
    Atom atoms[7];
    XInternAtoms(dpy, const_cast<char **>(names), 7, False, atoms);
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    timestamp_ = atoms[2];
    utf8String_ = atoms[3];
    textPlainUtf8_ = atoms[4];
    text_ = atoms[5];
    incr_ = atoms[6];
    // A request's size is counted in 4-byte units; room is left for the
    // request's own fields.
    long units = XExtendedMaxRequestSize(dpy);
    if (units == 0) units = XMaxRequestSize(dpy);
    piece_ = std::min<size_t>(256 * 1024, (size_t)units * 4 - 1024);
}

ClipboardOwner::~ClipboardOwner() { XDestroyWindow(dpy_, window_); }

void ClipboardOwner::offer(std::shared_ptr<const std::string> text) {
    offered_ = std::move(text);
    scanned_ = false;
    if (!offered_) {
        if (ownClipboard_) XSetSelectionOwner(dpy_, clipboard_, None, lastInput_);
        if (ownPrimary_) XSetSelectionOwner(dpy_, XA_PRIMARY, None, lastInput_);
        ownClipboard_ = ownPrimary_ = false;
        return;
    }
    owned_ = lastInput_;
    XSetSelectionOwner(dpy_, clipboard_, window_, owned_);
    XSetSelectionOwner(dpy_, XA_PRIMARY, window_, owned_);
    ownClipboard_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    ownPrimary_ = XGetSelectionOwner(dpy_, XA_PRIMARY) == window_;
}

bool ClipboardOwner::handle(const XEvent &e) {
    switch (e.type) {
    case KeyPress:
        lastInput_ = e.xkey.time;
        return false;
    case ButtonPress:
        lastInput_ = e.xbutton.time;
        return false;
    case SelectionRequest:
        if (e.xselectionrequest.owner != window_) return false;
        onRequest(e.xselectionrequest);
        return true;
    case SelectionClear:
        if (e.xselectionclear.window != window_) return false;
        // Another program took it; transfers going on finish from their
        // own reference to the text.
        if (e.xselectionclear.selection == clipboard_) ownClipboard_ = false;
        if (e.xselectionclear.selection == XA_PRIMARY) ownPrimary_ = false;
        return true;
    case PropertyNotify:
        if (e.xproperty.state != PropertyDelete) return false;
        for (const Transfer &t : transfers_)
            if (t.requestor == e.xproperty.window && t.property == e.xproperty.atom) {
                onPropertyDeleted(e.xproperty);
                return true;
            }
        return false;
    default:
        return false;
    }
}

const ClipboardOwner::Scan &ClipboardOwner::scan() {
    if (scanned_) return scan_;
    scan_ = {};
    const std::string &s = *offered_;
    for (size_t at = 0; at < s.size();) {
        if ((unsigned char)s[at] < 0x80) {
            ++at;
            continue;
        }
        scan_.ascii = false;
        char32_t cp;
        if (!utf8::decode(s, at, cp)) {
            scan_.utf8 = false;  // the byte is a Latin-1 character
            ++at;
        } else if (cp > 0xFF) {
            scan_.latin1 = false;
        }
    }
    scanned_ = true;
    return scan_;
}

void ClipboardOwner::notify(const XSelectionRequestEvent &r, Atom property) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = dpy_;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    n.time = r.time;
    XSendEvent(dpy_, r.requestor, False, NoEventMask, (XEvent *)&n);
}

void ClipboardOwner::onRequest(const XSelectionRequestEvent &r) {
    const bool owned = (r.selection == clipboard_ && ownClipboard_) || (r.selection == XA_PRIMARY && ownPrimary_);
    // A request from before we took the selection is not ours to answer.
    if (!owned || !offered_ || (r.time != CurrentTime && owned_ != CurrentTime && r.time < owned_))
        return notify(r, None);
    const Atom property = r.property != None ? r.property : r.target;
    const Scan &s = scan();
    if (r.target == targets_) {
        Atom list[] = {targets_, timestamp_, utf8String_, textPlainUtf8_, text_, XA_STRING};
        int count = s.latin1 ? 6 : 5;
        XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace, (const unsigned char *)list, count);
        return notify(r, property);
    }
    if (r.target == timestamp_) {
        long time = (long)owned_;
        XChangeProperty(dpy_, r.requestor, property, XA_INTEGER, 32, PropModeReplace, (const unsigned char *)&time, 1);
        return notify(r, property);
    }
    Transfer t{r.requestor, property, r.target, Form::Utf8, offered_};
    if (r.target == text_) {
        t.type = utf8String_;
    } else if (r.target == XA_STRING) {
        if (!s.latin1) return notify(r, None);
        t.form = Form::Latin1;
    } else if (r.target != utf8String_ && r.target != textPlainUtf8_) {
        return notify(r, None);
    }
    // Latin-1 bytes grow to two in UTF-8: a text that fits in a piece
    // even so goes at once.
    if (offered_->size() * 2 <= piece_) {
        std::string_view all = nextPiece(t);
        XChangeProperty(dpy_, r.requestor, property, t.type, 8, PropModeReplace, (const unsigned char *)all.data(),
                        (int)all.size());
        return notify(r, property);
    }
    // INCR: the size (a lower bound), then a piece each time the
    // requestor deletes the property, and an empty one at the end.
    // What else we watch of that window (a drop target's going, say) is
    // kept, and given back at the end.
    auto same = std::find_if(transfers_.begin(), transfers_.end(),
                             [&](const Transfer &other) { return other.requestor == r.requestor; });
    XWindowAttributes attributes;
    if (same != transfers_.end())
        t.requestorMask = same->requestorMask;
    else if (XGetWindowAttributes(dpy_, r.requestor, &attributes))
        t.requestorMask = attributes.your_event_mask;
    XSelectInput(dpy_, r.requestor, t.requestorMask | PropertyChangeMask);
    long size = (long)offered_->size();
    XChangeProperty(dpy_, r.requestor, property, incr_, 32, PropModeReplace, (const unsigned char *)&size, 1);
    if (transfers_.size() >= kMaxTransfers) transfers_.pop_front();
    transfers_.push_back(std::move(t));
    notify(r, property);
}

void ClipboardOwner::onPropertyDeleted(const XPropertyEvent &p) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer &t) { return t.requestor == p.window && t.property == p.atom; });
    std::string_view piece = nextPiece(*it);
    XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace,
                    (const unsigned char *)piece.data(), (int)piece.size());
    if (!piece.empty()) return;
    const Window requestor = it->requestor;
    const long mask = it->requestorMask;
    transfers_.erase(it);
    if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer &t) { return t.requestor == requestor; }))
        XSelectInput(dpy_, requestor, mask);
}

std::string_view ClipboardOwner::nextPiece(Transfer &t) {
    const std::string &s = *t.text;
    const bool asStored = t.text == offered_ && (t.form == Form::Utf8 ? scan().utf8 : scan().ascii);
    if (asStored) {
        std::string_view piece = std::string_view(s).substr(t.at, piece_);
        t.at += piece.size();
        return piece;
    }
    scratch_.clear();
    if (t.form == Form::Utf8) {
        t.at = utf8::appendAsUtf8(s, t.at, scratch_, piece_);
        return scratch_;
    }
    while (t.at < s.size() && scratch_.size() < piece_) {
        char32_t cp;
        if (!utf8::decode(s, t.at, cp)) cp = (unsigned char)s[t.at++];  // a Latin-1 character
        scratch_.push_back((char)(unsigned char)cp);
    }
    return scratch_;
}

}  // namespace pm::disp::x11
