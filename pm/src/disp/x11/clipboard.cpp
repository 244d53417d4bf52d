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

namespace {

// A window nobody sees, that owns or receives a selection's data.
Window hiddenWindow(Display *dpy) {
    return XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                         nullptr);
}

}  // namespace

ClipboardOwner::ClipboardOwner(Display *dpy) : dpy_(dpy), window_(hiddenWindow(dpy)) {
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

void answerSelectionRequest(Display *dpy, const XSelectionRequestEvent &r, Atom property) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = dpy;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    n.time = r.time;
    XSendEvent(dpy, r.requestor, False, NoEventMask, (XEvent *)&n);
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

namespace pm::disp::x11 {

namespace {

// However lively the owner, a transfer ends by then: an owner that dribbles
// bytes must not hold a paste forever.
constexpr std::chrono::seconds kLongestTransfer{30};

}  // namespace

void ClipboardAsk::progressed() {
    std::lock_guard lock(mutex_);
    last_ = Clock::now();
    changed_.notify_all();
}

void ClipboardAsk::answer(Source source, std::shared_ptr<const std::string> text) {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answered_ = true;
    source_ = source;
    text_ = std::move(text);
    changed_.notify_all();
}

ClipboardAsk::Source ClipboardAsk::wait(std::shared_ptr<const std::string> &text) {
    std::unique_lock lock(mutex_);
    // The X thread gives up after kSilence itself; the margin covers a
    // busy X thread, not a silent owner.
    const auto patience = kSilence + kSilence / 2;
    while (!answered_) {
        const Clock::time_point until = last_ + patience;
        if (Clock::now() >= until) {
            answered_ = true;  // a late answer is dropped
            return Source::NoAnswer;
        }
        changed_.wait_until(lock, until);
    }
    text = text_;
    return source_;
}

ClipboardReader::ClipboardReader(Display *dpy, const ClipboardOwner &owner)
    : dpy_(dpy), owner_(owner), window_(hiddenWindow(dpy)) {
    const char *names[] = {"CLIPBOARD", "UTF8_STRING", "INCR", "PM_PASTE"};
    Atom atoms[4];
    XInternAtoms(dpy, const_cast<char **>(names), 4, False, atoms);
    clipboard_ = atoms[0];
    utf8String_ = atoms[1];
    incr_ = atoms[2];
    property_ = atoms[3];
    // The pieces of an INCR transfer are announced as new values.
    XSelectInput(dpy, window_, PropertyChangeMask);
}

ClipboardReader::~ClipboardReader() {
    finish(ClipboardAsk::Source::NoAnswer, nullptr);
    XDestroyWindow(dpy_, window_);
}

void ClipboardReader::ask(std::shared_ptr<ClipboardAsk> ask) {
    // Our own text is the clipboard's: the program has it already.
    if (owner_.ownsClipboard()) return ask->answer(ClipboardAsk::Source::Ours, nullptr);
    if (XGetSelectionOwner(dpy_, clipboard_) == None) return ask->answer(ClipboardAsk::Source::Theirs, nullptr);
    asks_.push_back(std::move(ask));
    if (target_ != None) return;  // it gets the answer of the conversion going on
    started_ = Clock::now();
    convert(utf8String_);
}

void ClipboardReader::convert(Atom target) {
    target_ = target;
    incremental_ = false;
    got_.clear();
    XDeleteProperty(dpy_, window_, property_);
    XConvertSelection(dpy_, clipboard_, target, property_, window_, CurrentTime);
    deadline_ = std::min(Clock::now() + ClipboardAsk::kSilence, started_ + kLongestTransfer);
}

void ClipboardReader::finish(ClipboardAsk::Source source, std::shared_ptr<const std::string> text) {
    for (const auto &a : asks_) a->answer(source, text);
    asks_.clear();
    target_ = None;
    incremental_ = false;
    got_.clear();
    got_.shrink_to_fit();
}

bool ClipboardReader::handle(const XEvent &e) {
    if (e.type == SelectionNotify && e.xselection.requestor == window_) {
        if (target_ != None && !incremental_ && e.xselection.target == target_) onNotify(e.xselection);
        return true;
    }
    if (e.type == PropertyNotify && e.xproperty.window == window_) {
        if (incremental_ && e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue) onNewValue();
        return true;
    }
    return false;
}

bool ClipboardReader::take(Atom &type) {
    long offset = 0;  // in 32-bit units, as the protocol counts
    for (;;) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy_, window_, property_, offset, 1 << 20, False, AnyPropertyType, &actual, &format,
                               &count, &after, &data) != Success)
            return false;
        std::unique_ptr<unsigned char, int (*)(void *)> owned(data, XFree);
        type = actual;
        if (actual == None) return false;
        // Text comes in bytes; the INCR announcement is one 32-bit number.
        const size_t bytes = format == 8 ? count : 0;
        if (data && bytes) got_.append(reinterpret_cast<const char *>(data), bytes);
        if (after == 0) break;
        offset += (long)(bytes / 4);
    }
    XDeleteProperty(dpy_, window_, property_);
    return true;
}

void ClipboardReader::onNotify(const XSelectionEvent &n) {
    Atom type = None;
    if (n.property == None || !take(type)) {
        // Refused: the owner may still have the text as Latin-1.
        if (target_ == utf8String_) return convert(XA_STRING);
        return finish(ClipboardAsk::Source::Theirs, nullptr);
    }
    for (const auto &a : asks_) a->progressed();
    if (type == incr_) {
        // Deleting the announcement (take did) asks for the first piece.
        got_.clear();
        incremental_ = true;
        deadline_ = std::min(Clock::now() + ClipboardAsk::kSilence, started_ + kLongestTransfer);
        return;
    }
    onNewValue();  // no pieces to come: got_ is the whole text
}

void ClipboardReader::onNewValue() {
    const size_t before = got_.size();

    Atom type = None;
    if (incremental_) {
        if (!take(type)) return;  // the owner's property went before we read it
        for (const auto &a : asks_) a->progressed();
        deadline_ = std::min(Clock::now() + ClipboardAsk::kSilence, started_ + kLongestTransfer);
        if (got_.size() != before) return;  // the empty piece ends the text
    }
    std::string text;
    if (target_ == XA_STRING) {
        text.reserve(got_.size());
        for (unsigned char c : got_) utf8::append(text, c);
    } else {
        text = std::move(got_);
    }
    finish(ClipboardAsk::Source::Theirs, std::make_shared<const std::string>(std::move(text)));
}

int ClipboardReader::msUntilDeadline() const {
    if (target_ == None) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return (int)std::max<long long>(0, left);
}

void ClipboardReader::checkDeadlines() {
    if (target_ != None && Clock::now() >= deadline_) finish(ClipboardAsk::Source::NoAnswer, nullptr);
}

}  // namespace pm::disp::x11
