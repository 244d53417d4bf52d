// XDND as a target for other programs' files (see xdnd_target.h).
#include "disp/x11/xdnd_target.h"

#include <X11/Xatom.h>
#include <sys/stat.h>

#include <string_view>

#include "core/wildcard.h"
#include "disp/x11/xdnd.h"
#include "pm/drg.h"
#include "win/desktop.h"

namespace pm::disp::x11 {

namespace {

// The lines of a text/uri-list: CRLF (or LF) separated, '#' comments.
std::vector<std::string> urisOf(std::string_view list) {
    // Each pass cuts one line off the front of the list. The uris are copied into strings, so the
    // result may outlive the buffer that list views.
    std::vector<std::string> uris;
    while (!list.empty()) {
        size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // A last line without a newline must empty the list here: npos + 1 wraps to 0, so substr
        // would give back the same text and the loop would not end.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') uris.emplace_back(line);
    }
    return uris;
}

}  // namespace

// Asks the file system on each call. stat follows symbolic links, so a link counts as what it
// points to, and a path that can't be read is refused. The pattern applies to regular files only,
// and to the last component: for "/a/b.txt" it is matched against "b.txt".
bool fileDropTakes(ULONG kinds, const std::string &pattern, const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return (kinds & FDK_FOLDER) != 0;
    if (!S_ISREG(st.st_mode) || !(kinds & FDK_FILE)) return false;
    size_t slash = path.rfind('/');
    std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    return pattern.empty() || matchesWildcard(pattern, name);
}

XdndTarget::XdndTarget(Display *dpy, std::function<const TopLevel *(::Window)> topLevelOf,
                       std::function<void(HWND, std::vector<std::string>)> deliver)
    : dpy_(dpy), topLevelOf_(std::move(topLevelOf)), deliver_(std::move(deliver)) {
    // names and fields run in parallel, and the static_assert compares only their lengths. A new
    // atom must take the same place in both, or atoms land in the wrong fields.
    static const char *const names[] = {"XdndEnter",     "XdndPosition",  "XdndStatus",     "XdndLeave",
                                        "XdndDrop",      "XdndFinished",  "XdndActionCopy", "XdndTypeList",
                                        "XdndSelection", "text/uri-list", "PM_XDND_FILES"};
    constexpr int count = sizeof names / sizeof names[0];
    Atom atoms[count];
    XInternAtoms(dpy_, const_cast<char **>(names), count, False, atoms);
    Atom *fields[] = {&a_.enter,      &a_.position, &a_.status,    &a_.leave,   &a_.drop, &a_.finished,
                      &a_.actionCopy, &a_.typeList, &a_.selection, &a_.uriList, &a_.data};
    static_assert(sizeof fields / sizeof fields[0] == count);
    for (int i = 0; i < count; ++i) *fields[i] = atoms[i];
}

bool XdndTarget::takesFiles(::Window w) const {
    const TopLevel *t = topLevelOf_(w);
    return t && t->fileDropKinds != 0;
}

// Returning false leaves the event to the caller. takesFiles is asked at the enter only; later
// messages are matched against the window and source kept in drag_.
bool XdndTarget::handle(const XEvent &e) {
    if (e.type == SelectionNotify) {
        const XSelectionEvent &s = e.xselection;
        // Only an answer to a request still open counts: once the list is Known, or a new enter
        // has reset drag_, this test turns it away.
        if (s.selection != a_.selection || drag_.list != Drag::Asked || s.requestor != drag_.window) return false;
        listCame(s);
        return true;
    }
    if (e.type != ClientMessage || e.xclient.format != 32) return false;
    const XClientMessageEvent &c = e.xclient;
    ::Window source = (::Window)c.data.l[0];
    if (c.message_type == a_.enter) {
        if (!takesFiles(c.window)) return false;
        enter(c);
        return true;
    }
    // The rest belongs to the drag that entered here.
    if (c.message_type != a_.position && c.message_type != a_.leave && c.message_type != a_.drop) return false;
    if (drag_.window != c.window || drag_.source != source) return false;
    if (c.message_type == a_.position)
        position(c);
    else if (c.message_type == a_.drop)
        dropped(c);
    else {
        drag_ = Drag{};
        desk::setFilesOver({});
    }
    return true;
}

void XdndTarget::enter(const XClientMessageEvent &c) {
    drag_ = Drag{};
    drag_.source = (::Window)c.data.l[0];
    drag_.window = c.window;
    std::vector<Atom> types;
    // Bit 0 of the second long says that the message's three type slots are not enough.
    if (c.data.l[1] & 1) {
        // More than three types: the source's XdndTypeList.
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy_, drag_.source, a_.typeList, 0, 1024, False, XA_ATOM, &type, &format, &n, &after,
                               &data) == Success &&
            data && format == 32)
            types.assign((Atom *)data, (Atom *)data + n);
        if (data) XFree(data);
    } else {
        for (int i = 2; i <= 4; ++i)
            if (c.data.l[i]) types.push_back((Atom)c.data.l[i]);
    }
    for (Atom t : types) drag_.offersFiles = drag_.offersFiles || t == a_.uriList;
}

void XdndTarget::position(const XClientMessageEvent &c) {
    // Without a uri-list on offer, list stays Unknown and sendStatus refuses at once, with no
    // request made.
    if (!drag_.offersFiles || drag_.list == Drag::Known) return sendStatus();
    // Positions that arrive while the list is Asked only set this flag again, so they share one
    // answer.
    drag_.positionWaits = true;
    if (drag_.list == Drag::Asked) return;
    drag_.list = Drag::Asked;
    Time time = (Time)c.data.l[3];
    // Clears what an earlier transfer may have left, so that data read later comes from this
    // request.
    XDeleteProperty(dpy_, drag_.window, a_.data);
    XConvertSelection(dpy_, a_.selection, a_.uriList, a_.data, drag_.window, time ? time : CurrentTime);
}

void XdndTarget::dropped(const XClientMessageEvent &) {
    // Only an open request holds the drop back. With the list still Unknown, finish runs now and
    // refuses.
    if (drag_.offersFiles && drag_.list == Drag::Asked) {
        drag_.dropWaits = true;
        return;
    }
    finish();
}

void XdndTarget::listCame(const XSelectionEvent &s) {
    // Set even when the conversion failed (property None): files then stays empty, and judge turns
    // that into a refusal.
    drag_.list = Drag::Known;
    if (s.property != None) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        // A list of at most 1 MiB in one piece (no INCR transfer).
        if (XGetWindowProperty(dpy_, drag_.window, a_.data, 0, (1 << 20) / 4, True, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data && format == 8 && after == 0 && type != None) {
            for (const std::string &uri : urisOf(std::string_view((const char *)data, n))) {
                std::string u = uri;
                // A folder's URI may end in '/'.
                while (u.size() > 8 && u.back() == '/') u.pop_back();
                std::optional<std::string> path = localPathOfUri(u);
                if (!path) {
                    // One item without a local path refuses the whole drag, not just that item.
                    drag_.files.clear();
                    break;
                }
                drag_.files.push_back(*path);
            }
        }
        if (data) XFree(data);
    }
    // The order matters: both answers read acceptable, and finish clears drag_, so it goes last.
    judge();
    if (drag_.positionWaits) sendStatus();
    if (drag_.dropWaits) finish();
}

void XdndTarget::judge() {
    const TopLevel *t = topLevelOf_(drag_.window);
    // When t is null, acceptable starts false and the && below stops before t is dereferenced.
    drag_.acceptable = t && !drag_.files.empty();
    for (const std::string &f : drag_.files)
        drag_.acceptable = drag_.acceptable && fileDropTakes(t->fileDropKinds, t->fileDropPattern, f);
}

void XdndTarget::sendStatus() {
    drag_.positionWaits = false;
    bool ok = drag_.list == Drag::Known && drag_.acceptable;
    // Bit 1: send every position, so that a move onto a window that does
    // not take the files is answered anew.
    send(drag_.source, a_.status, (ok ? 1 : 0) | 2, 0, 0, ok ? (long)a_.actionCopy : 0);
    // Told once the answer is on its way to the source.
    XFlush(dpy_);
    const TopLevel *t = topLevelOf_(drag_.window);
    desk::setFilesOver({t ? t->hwnd : 0, ok});
}

void XdndTarget::finish() {
    bool ok = drag_.list == Drag::Known && drag_.acceptable;
    ::Window source = drag_.source;
    if (ok) {
        // The window is looked up again, as it may have gone since the list was judged.
        if (const TopLevel *t = topLevelOf_(drag_.window)) deliver_(t->hwnd, drag_.files);
    }
    send(source, a_.finished, ok ? 1 : 0, ok ? (long)a_.actionCopy : 0, 0, 0);
    // Must follow the send, which takes our window from drag_.
    drag_ = Drag{};
    desk::setFilesOver({});
}

void XdndTarget::send(::Window to, Atom type, long l1, long l2, long l3, long l4) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.display = dpy_;
    m.window = to;
    m.message_type = type;
    m.format = 32;
    m.data.l[0] = (long)drag_.window;
    m.data.l[1] = l1;
    m.data.l[2] = l2;
    m.data.l[3] = l3;
    m.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy_, to, False, NoEventMask, (XEvent *)&m);
}

}  // namespace pm::disp::x11
