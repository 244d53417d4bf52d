// XDND (version 5) as a target, on the X thread: other programs' drags of
// files (text/uri-list) over a top-level window of ours that takes files
// of their kinds (WinAcceptFileDrops, carried in disp::TopLevel).
//
// At the first XdndPosition over such a window the target asks the source
// for its list of files (XdndSelection as text/uri-list) and answers the
// position once the list has come: accepted, with the copy action, when
// every item is a local file of a kind the window takes; refused
// otherwise. Later positions over the same window are answered at once.
// A drop that is accepted hands the files to the window (InputEvent
// FilesDropped) and is finished as accepted; any other is finished as
// refused. Drags over windows that take no files are not this class's
// (handle returns false), and are refused by XdndSource as before.
//
// A source that never sends the list leaves its drag unanswered here
// (XDND's sources wait for their own bounded time); the next XdndEnter
// starts afresh. Only the X thread touches an XdndTarget.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "disp/backend.h"

namespace pm::disp::x11 {

class XdndTarget {
public:
    // topLevelOf: the state of the top-level window of ours that an X
    // window is, or null; deliver: the files dropped on hwnd.
    XdndTarget(Display *dpy, std::function<const TopLevel *(::Window)> topLevelOf,
               std::function<void(HWND, std::vector<std::string>)> deliver);
    XdndTarget(const XdndTarget &) = delete;
    XdndTarget &operator=(const XdndTarget &) = delete;

    // True when the event was a drag of files over a window that takes
    // them, or the list of files it asked for.
    bool handle(const XEvent &e);

private:
    struct Atoms {
        Atom enter, position, status, leave, drop, finished, actionCopy, typeList, selection, uriList, data;
    };
    // The drag of another program now over one of our windows.
    struct Drag {
        ::Window source = None;
        ::Window window = None;  // ours, that it is over
        bool offersFiles = false;
        enum { Unknown, Asked, Known } list = Unknown;
        std::vector<std::string> files;
        bool acceptable = false;
        bool positionWaits = false;  // a position to answer once the list has come
        bool dropWaits = false;      // a drop to finish once the list has come
    };

    bool takesFiles(::Window w) const;
    void enter(const XClientMessageEvent &c);
    void position(const XClientMessageEvent &c);
    void dropped(const XClientMessageEvent &c);
    void listCame(const XSelectionEvent &s);
    void judge();
    void sendStatus();
    void finish();
    void send(::Window to, Atom type, long l1, long l2, long l3, long l4);

    Display *dpy_;
    Atoms a_;
    std::function<const TopLevel *(::Window)> topLevelOf_;
    std::function<void(HWND, std::vector<std::string>)> deliver_;
    Drag drag_;
};

// Whether a file or folder at path is of a kind that kinds (FDK_ flags)
// and pattern (for files; "" any) name.
bool fileDropTakes(ULONG kinds, const std::string &pattern, const std::string &path);

}  // namespace pm::disp::x11
