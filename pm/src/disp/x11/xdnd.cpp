// XDND on the X thread (see x11/xdnd.h).
#include "disp/x11/xdnd.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "core/hex.h"
#include "disp/x11/clipboard.h"

namespace pm::disp::x11 {

namespace {

// The highest XDND version spoken here. markAware advertises it, and targetAt caps a target's own
// version with it: a target at 4 is spoken to at 4, one at 6 at 5.
constexpr long kVersion = 5;

// Returns an empty name when the host name can't be read; localPathOfUri then accepts only URIs
// with no host or with "localhost".
std::string thisHost() {
    char name[HOST_NAME_MAX + 1] = "";
    if (::gethostname(name, sizeof name) != 0) return "";
    // gethostname need not terminate a name that it had to cut, so the last byte is set by hand.
    name[HOST_NAME_MAX] = '\0';
    return name;
}

// A path as a file URI: every byte but the unreserved ones and '/' escaped.
std::string fileUri(const std::string &path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += (char)c;
        } else {
            uri += '%';
            hex::appendByte(uri, c, true);
        }
    }
    return uri;
}

}  // namespace

// The local path a file URI names: "file:///p" or "file://HOST/p" where
// HOST is this machine; nullopt for anything else (another machine,
// another scheme, a relative or broken path).
std::optional<std::string> localPathOfUri(const std::string &uri) {
    static const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos) return std::nullopt;
    std::string host = uri.substr(scheme.size(), slash - scheme.size());
    if (!host.empty() && host != "localhost" && host != thisHost()) return std::nullopt;
    std::string path;
    for (size_t i = slash; i < uri.size(); ++i) {
        char c = uri[i];
        if (c == '%') {
            // Both digits must lie inside the string before either is read, so "%4" at the end is
            // refused. "%41" gives 4 * 16 + 1 = 65, an 'A'; the step of 2, with the loop's own,
            // passes the whole escape.
            int hi = i + 2 < uri.size() ? hex::digitValue(uri[i + 1]) : -1,
                lo = hi >= 0 ? hex::digitValue(uri[i + 2]) : -1;
            if (lo < 0) return std::nullopt;
            c = (char)(hi * 16 + lo);
            i += 2;
        }
        // Catches "%00" too: a NUL inside the path would end it early in any call that takes a C
        // string.
        if (c == '\0') return std::nullopt;
        path += c;
    }
    // The result must name a file, so the bare root and anything ending in a slash are refused.
    if (path.size() < 2 || path.back() == '/') return std::nullopt;
    return path;
}

// ours tells the program's own windows from others, handBack takes the Saved events that apply
// must later be given, and publish receives each change of the target's status.
XdndSource::XdndSource(Display *dpy, std::function<bool(Window)> ours, std::function<void(OutsideEvent)> handBack,
                       std::function<void(OutsideStatus)> publish)
    : dpy_(dpy), ours_(std::move(ours)), handBack_(std::move(handBack)), publish_(std::move(publish)) {
    // The names and the fields below are matched by position. The static_assert compares only
    // their numbers, so a new atom must go to the same place in both lists.
    static const char *const names[] = {"XdndAware",
                                        "XdndSelection",
                                        "XdndEnter",
                                        "XdndPosition",
                                        "XdndStatus",
                                        "XdndLeave",
                                        "XdndDrop",
                                        "XdndFinished",
                                        "XdndActionCopy",
                                        "XdndActionList",
                                        "XdndActionDescription",
                                        "XdndTypeList",
                                        "XdndDirectSave0",
                                        "text/uri-list",
                                        "text/plain",
                                        "TARGETS"};
    constexpr int count = sizeof names / sizeof names[0];
    Atom atoms[count];
    XInternAtoms(dpy_, const_cast<char **>(names), count, False, atoms);
    Atom *fields[] = {
        &a_.aware,     &a_.selection,  &a_.enter,      &a_.position,          &a_.status,   &a_.leave,      &a_.drop,
        &a_.finished,  &a_.actionCopy, &a_.actionList, &a_.actionDescription, &a_.typeList, &a_.directSave, &a_.uriList,
        &a_.textPlain, &a_.targets};
    static_assert(sizeof fields / sizeof fields[0] == count);
    for (int i = 0; i < count; ++i) *fields[i] = atoms[i];
    a_.string = XA_STRING;
    // This one window is the source named in every message sent to a target, the owner of the drag
    // selection and the holder of the properties that describe the offer.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    // Never mapped; an InputOutput window, which toolkits take as any other.
    window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attrs);
}

// A target still under the drag is told that it is over while the source window exists. Destroying
// the window also gives up any selection it owns.
XdndSource::~XdndSource() {
    if (target_ != None) send(target_, a_.leave, 0, 0, 0, 0);
    XDestroyWindow(dpy_, window_);
}

void XdndSource::markAware(Window w) {
    // Xlib reads format 32 properties as an array of long, also where a long has 64 bits, so the
    // value can't be an int.
    long version = kVersion;
    XChangeProperty(dpy_, w, a_.aware, XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
}

// Dispatches one step of a drag. The event is not const because begin moves the offer and the
// callback out of it.
void XdndSource::apply(OutsideEvent &e) {
    switch (e.kind) {
    case OutsideEvent::Begin:
        begin(e);
        return;
    case OutsideEvent::Move:
        move(e.x, e.y);
        return;
    case OutsideEvent::Leave:
        leave();
        return;
    case OutsideEvent::Drop:
        drop(e.saver);
        return;
    case OutsideEvent::End:
        end();
        return;
    case OutsideEvent::Saved:
        saved(e);
        return;
    }
}

// Takes the selection and describes the offer on window_ before move can enter a target, so that a
// target finds both in place. An offer without files is a direct save: one file, named by
// saveName, that the target chooses a place for.
void XdndSource::begin(OutsideEvent &e) {
    if (offering_ || dropped_) finish();  // a drop still waiting on its target is over
    offering_ = true;
    offer_ = std::move(e.offer);
    changed_ = std::move(e.changed);
    XSetSelectionOwner(dpy_, a_.selection, window_, lastTime_);
    Atom type = offer_.files.empty() ? a_.directSave : a_.uriList;
    XChangeProperty(dpy_, window_, a_.typeList, XA_ATOM, 32, PropModeReplace, (unsigned char *)&type, 1);
    XChangeProperty(dpy_, window_, a_.actionList, XA_ATOM, 32, PropModeReplace, (unsigned char *)&a_.actionCopy, 1);
    static const char copy[] = "Copy";
    XChangeProperty(dpy_, window_, a_.actionDescription, XA_STRING, 8, PropModeReplace, (const unsigned char *)copy,
                    sizeof copy - 1);
    // The direct save property first carries the suggested name; the target overwrites it with a
    // URI, which onSelectionRequest reads. For a file list it is deleted, so that no name from an
    // earlier drag remains.
    if (offer_.files.empty())
        XChangeProperty(dpy_, window_, a_.directSave, a_.textPlain, 8, PropModeReplace,
                        (const unsigned char *)offer_.saveName.data(), (int)offer_.saveName.size());
    else
        XDeleteProperty(dpy_, window_, a_.directSave);
}

// The deepest window under the point that carries XdndAware, from the
// root down, unless that is one of ours.
Window XdndSource::targetAt(int x, int y, int &version) {
    // Each pass asks which child of from holds the point and goes down into it, so a window
    // manager's frame without XdndAware is passed through to the client inside. version is written
    // only when a target is found, and the depth limit bounds the walk.
    Window root = DefaultRootWindow(dpy_), from = root, child = None;
    int wx, wy;
    for (int depth = 0; depth < 32; ++depth) {
        if (!XTranslateCoordinates(dpy_, root, from, x, y, &wx, &wy, &child) || child == None) return None;
        // Tested before the property is read, because our windows carry XdndAware as well and
        // would otherwise be taken for targets.
        if (ours_(child)) return None;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy_, child, a_.aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) ==
                Success &&
            type == XA_ATOM && format == 32 && n == 1) {
            long v = *(long *)data;
            XFree(data);
            if (v < 3) return None;
            version = (int)std::min<long>(v, kVersion);
            return child;
        }
        if (data) XFree(data);
        from = child;
    }
    return None;
}

// With an empty event mask the X server delivers the message to the client that created the
// window, whatever events that client selected.
void XdndSource::send(Window to, Atom type, long l1, long l2, long l3, long l4) {
    XClientMessageEvent c{};
    c.type = ClientMessage;
    c.display = dpy_;
    c.window = to;
    c.message_type = type;
    c.format = 32;
    c.data.l[0] = (long)window_;
    c.data.l[1] = l1;
    c.data.l[2] = l2;
    c.data.l[3] = l3;
    c.data.l[4] = l4;
    XSendEvent(dpy_, to, False, NoEventMask, (XEvent *)&c);
}

// Selecting structure events on the target brings the DestroyNotify that handle waits for.
// XSelectInput replaces this client's whole mask for the window, which is harmless only because
// targetAt never returns one of our own windows.
void XdndSource::followTarget(Window w, bool on) { XSelectInput(dpy_, w, on ? StructureNotifyMask : NoEventMask); }

// Publishes before calling changed_, so that whoever it wakes finds the new status. changed_ is
// empty once end or finish has run.
void XdndSource::setStatus(bool target, bool accepted) {
    publish_({target, accepted});
    if (changed_) changed_();
}

// Follows the pointer: a change of target is a leave, then an enter, then a position. A new target
// counts as refusing until its first status arrives.
void XdndSource::move(int x, int y) {
    if (!offering_) return;
    int version = kVersion;
    Window at = targetAt(x, y, version);
    if (at != target_) {
        leave();
        if (at == None) return;
        target_ = at;
        version_ = version;
        followTarget(at, true);
        // The version goes into the top byte, 5 becoming 0x05000000. The low bit stays clear,
        // which says that the types are all in the message itself; there is just one.
        send(at, a_.enter, (long)version_ << 24, (long)(offer_.files.empty() ? a_.directSave : a_.uriList), 0, 0);
        setStatus(true, false);
    }
    if (target_ == None) return;
    position_ = {x, y};
    mayAskAgain_ = true;
    // Only one position is in flight at a time. If the pointer passes A, B and C while A is
    // unanswered, B is overwritten and only C is sent next.
    if (waitingStatus_)
        nextPosition_ = position_;
    else
        sendPosition();
}

void XdndSource::sendPosition() {
    // x goes into the upper 16 bits and y into the lower: (300, 20) is 0x012C0014. The mask keeps
    // the sign bits of a negative y out of x.
    send(target_, a_.position, 0, (long)position_.first << 16 | (position_.second & 0xFFFF), (long)lastTime_,
         (long)a_.actionCopy);
    waitingStatus_ = true;
    positionBeforeData_ = false;
    nextPosition_.reset();
    statusDeadline_ = Clock::now() + kStatusWait;
}

// The place the pointer rests at is asked once more (once per move).
void XdndSource::askAgain() {
    if (!mayAskAgain_) return;
    // Cleared before asking and set again by move; otherwise a target that keeps refusing would be
    // asked without end.
    mayAskAgain_ = false;
    nextPosition_ = position_;
}

// The target has been given the data it asked for before the drop: a
// refusal it gave without the data is asked again.
void XdndSource::dataGiven() {
    if (dropped_ || target_ == None) return;
    if (waitingStatus_) {
        // The position in flight may have been judged before the data arrived, so handle is left
        // to ask again if the answer to it is a refusal.
        positionBeforeData_ = true;
    } else if (!accepted_) {
        askAgain();
        if (nextPosition_) sendPosition();
    }
}

void XdndSource::leave() {
    if (target_ == None) return;
    send(target_, a_.leave, 0, 0, 0, 0);
    followTarget(target_, false);
    forgetTarget();
}

// No target under the drag any more: nothing is awaited from it, and the
// drag shows refusal until another one answers.
void XdndSource::forgetTarget() {
    target_ = None;
    waitingStatus_ = false;
    nextPosition_.reset();
    statusDeadline_.reset();
    accepted_ = false;
    setStatus(false, false);
}

// Without an accepting target the drag ends here and the saver is released at once. Otherwise
// offering_ stays set, since onSelectionRequest refuses everything without it, and saver_ is kept
// until finish.
void XdndSource::drop(const std::shared_ptr<OutsideSaver> &saver) {
    if (!offering_ || target_ == None || !accepted_) {
        leave();
        offering_ = false;
        if (saver) saver->over();
        return;
    }
    saver_ = saver;
    dropped_ = true;
    send(target_, a_.drop, 0, (long)lastTime_, 0, 0);
    statusDeadline_.reset();
    waitingStatus_ = false;
    finishDeadline_ = Clock::now() + kFinishWait;
}

void XdndSource::end() {
    if (dropped_) return;  // the drop goes on; its own end comes from the target
    leave();
    offering_ = false;
    changed_ = nullptr;
    XSetSelectionOwner(dpy_, a_.selection, None, lastTime_);
}

// Ends a drop and resets all its state, whether the target finished, vanished or ran out of time,
// or a new drag begins.
void XdndSource::finish() {
    if (target_ != None) followTarget(target_, false);
    // Requests still waiting for files get a refusal: their requestor has
    // gone or given up.
    for (auto &[id, r] : pending_) reply(r, None, nullptr);
    pending_.clear();
    target_ = None;
    accepted_ = false;
    waitingStatus_ = false;
    nextPosition_.reset();
    statusDeadline_.reset();
    finishDeadline_.reset();
    offering_ = false;
    dropped_ = false;
    changed_ = nullptr;
    XDeleteProperty(dpy_, window_, a_.directSave);
    XSetSelectionOwner(dpy_, a_.selection, None, lastTime_);
    // Comes last, with saver_ already emptied, so that over() runs when nothing of the drop is
    // left.
    if (std::shared_ptr<OutsideSaver> s = std::move(saver_)) s->over();
}

// The time to the earlier deadline, or -1 if there is none. Rounding up turns 0.4 ms into 1, so
// that a wait does not end just short of the deadline; one already past gives 0.
int XdndSource::msUntilDeadline() const {
    std::optional<Clock::time_point> next = statusDeadline_;
    if (finishDeadline_ && (!next || *finishDeadline_ < *next)) next = finishDeadline_;
    if (!next) return -1;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return (int)std::clamp<long long>(ms, 0, INT_MAX);
}

void XdndSource::checkDeadlines() {
    Clock::time_point now = Clock::now();
    if (statusDeadline_ && now >= *statusDeadline_) {
        // The target did not answer: nothing is dropped there until it does.
        statusDeadline_.reset();
        waitingStatus_ = false;
        accepted_ = false;
        setStatus(target_ != None, false);
        if (target_ != None && nextPosition_) sendPosition();
    }
    // A drop whose files are still being written is not cut off; saved sets a new deadline once
    // they are done.
    if (finishDeadline_ && now >= *finishDeadline_ && pending_.empty()) finish();
}

// Answers as the window the message was sent to, which goes into the first field; the zeroed rest
// means refusal. Enter and leave expect no answer.
void XdndSource::refuseForeign(const XClientMessageEvent &c) {
    Window source = (Window)c.data.l[0];
    if (source == window_) return;
    XClientMessageEvent r{};
    r.type = ClientMessage;
    r.display = dpy_;
    r.window = source;
    r.format = 32;
    r.data.l[0] = (long)c.window;
    if (c.message_type == a_.position) {
        r.message_type = a_.status;  // not accepted, no rectangle, no action
    } else if (c.message_type == a_.drop) {
        r.message_type = a_.finished;  // not accepted
    } else {
        return;
    }
    XSendEvent(dpy_, source, False, NoEventMask, (XEvent *)&r);
}

// Returns whether the event belonged to the drag, even when it is then ignored.
bool XdndSource::handle(const XEvent &e) {
    switch (e.type) {
    case ClientMessage: {
        const XClientMessageEvent &c = e.xclient;
        if (c.format != 32) return false;
        if (c.message_type == a_.status) {
            // A late status from a target already left, or one after the drop, is swallowed so
            // that it can't change the present state.
            if (target_ == None || (Window)c.data.l[0] != target_ || dropped_) return true;
            accepted_ = (c.data.l[1] & 1) != 0;
            bool beforeData = positionBeforeData_;
            positionBeforeData_ = false;
            waitingStatus_ = false;
            statusDeadline_.reset();
            setStatus(true, accepted_);
            // Must come before the next test, because askAgain only fills nextPosition_ and
            // sendPosition sends it.
            if (!accepted_ && beforeData) askAgain();
            if (nextPosition_) sendPosition();
            return true;
        }
        if (c.message_type == a_.finished) {
            if (dropped_ && (Window)c.data.l[0] == target_) finish();
            return true;
        }
        if (c.message_type == a_.enter || c.message_type == a_.position || c.message_type == a_.leave ||
            c.message_type == a_.drop) {
            refuseForeign(c);
            return true;
        }
        return false;
    }
    case DestroyNotify:
        if (target_ == None || e.xdestroywindow.window != target_) return false;
        // The target went: a drag goes on without it, a drop is over.
        if (dropped_) {
            // Cleared first, as finish would otherwise call XSelectInput on a window that no
            // longer exists, an X error.
            target_ = None;
            finish();
        } else {
            forgetTarget();
        }
        return true;
    case SelectionRequest:
        if (e.xselectionrequest.owner != window_) return false;
        onSelectionRequest(e.xselectionrequest);
        return true;
    case SelectionClear:
        return e.xselectionclear.window == window_;
    default:
        return false;
    }
}

// Answers at once where the data is known. After the drop the files must first be written, so the
// request is kept in pending_ and saved answers it later.
void XdndSource::onSelectionRequest(const XSelectionRequestEvent &r) {
    if (r.selection != a_.selection || !offering_) return reply(r, None, nullptr);
    if (r.target == a_.targets) {
        Atom types[] = {a_.targets, offer_.files.empty() ? a_.directSave : a_.uriList};
        std::string data((const char *)types, sizeof types);
        reply(r, XA_ATOM, &data);
        return dataGiven();
    }
    if (r.target == a_.uriList && !offer_.files.empty()) {
        // Before the drop a target only looks at what it would get.
        if (!dropped_) {
            std::string list = uriList(offer_.files);
            reply(r, a_.uriList, &list);
            return dataGiven();
        }
        uint64_t id = nextRequest_++;
        // Stored before the saver is called, so that saved finds the request however soon the
        // result comes.
        pending_[id] = r;
        saver_->saveAll([hand = handBack_, id](std::vector<std::string> written) {
            OutsideEvent e;
            e.kind = OutsideEvent::Saved;
            e.request = id;
            e.files = std::move(written);
            hand(std::move(e));
        });
        return;
    }
    if (r.target == a_.directSave && offer_.files.empty() && dropped_) {
        // The target has put the file's URI where the name was.
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        std::string uri;
        // The length is in units of four bytes, so up to 256 KiB of URI are read.
        if (XGetWindowProperty(dpy_, window_, a_.directSave, 0, 64 * 1024, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data && format == 8)
            uri.assign((const char *)data, n);
        if (data) XFree(data);
        std::optional<std::string> path = localPathOfUri(uri);
        if (!path) {
            // In the direct save protocol "F" says that the source can't write to that place, here
            // because the URI names no local file.
            static const std::string notHere = "F";
            return reply(r, a_.string, &notHere);
        }
        uint64_t id = nextRequest_++;
        pending_[id] = r;
        saver_->saveOne(*path, [hand = handBack_, id](bool written) {
            OutsideEvent e;
            e.kind = OutsideEvent::Saved;
            e.request = id;
            e.written = written;
            hand(std::move(e));
        });
        return;
    }
    reply(r, None, nullptr);
}

void XdndSource::saved(const OutsideEvent &e) {
    auto it = pending_.find(e.request);
    if (it == pending_.end()) return;  // the drop ended meanwhile
    // Copied because erasing the entry destroys the original, which the answers below still need.
    XSelectionRequestEvent r = it->second;
    pending_.erase(it);
    if (r.target == a_.directSave) {
        const std::string answer = e.written ? "S" : "E";
        reply(r, a_.string, &answer);
    } else if (e.files.empty()) {
        reply(r, None, nullptr);
    } else {
        std::string list = uriList(e.files);
        reply(r, a_.uriList, &list);
    }
    // The target may take its time to finish now, but not for ever.
    if (dropped_) finishDeadline_ = Clock::now() + kFinishWait;
}

std::string XdndSource::uriList(const std::vector<std::string> &files) const {
    std::string list;
    for (const std::string &f : files) list += fileUri(f) + "\r\n";
    return list;
}

// Answers a selection request: data of type, or a refusal (data null).
void XdndSource::reply(const XSelectionRequestEvent &r, Atom type, const std::string *data) {
    // Older clients may name no property; ICCCM then has the target atom serve as its name.
    Atom property = r.property != None ? r.property : r.target;
    if (data) {
        int format = type == XA_ATOM ? 32 : 8;
        // Xlib counts items, not bytes: the two atoms of a TARGETS answer are 16 bytes where an
        // Atom has 8, and count as 2.
        int count = format == 32 ? (int)(data->size() / sizeof(Atom)) : (int)data->size();
        XChangeProperty(dpy_, r.requestor, property, type, format, PropModeReplace, (const unsigned char *)data->data(),
                        count);
    }
    answerSelectionRequest(dpy_, r, data ? property : None);
}

}  // namespace pm::disp::x11
