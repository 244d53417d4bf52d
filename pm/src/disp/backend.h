// The display back ends behind one small interface.
//
// The desktop model (window tree, z-order, activation, focus, painting,
// input routing) is the same for every back end. A back end only maps
// top-level windows to its own surfaces and turns its raw input into the
// layer's input events, which it hands to pm::desk::input(). Painting is done
// by each window's own thread into the top-level window's Surface; the back
// end is told which part of it is new (present) and shows it.
//
// Coordinates here are screen pixels with the origin at the top-left corner
// (as in X11 and in screenshots); the desktop converts to and from the
// platform's bottom-left coordinates.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pm/base.h"

namespace pm::disp {

// The pixels of one top-level window, painted by its window procedures.
//
// cx and cy are the window's size in the layer's pixels; the image has
// scale device pixels for each of them each way (a screen of a higher
// pixel density), with cairo's device scale set, so that whatever draws on
// it draws in the layer's pixels and comes out sharp.
struct Surface {
    Surface(int width, int height, int scale = 1);
    ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    const int cx, cy;
    const int scale;
    cairo_surface_t *const image;  // CAIRO_FORMAT_ARGB32, cx * scale by cy * scale
    std::mutex mutex;              // held while painting into or reading image
};

// What a back end needs to know of a top-level window.
struct TopLevel {
    HWND hwnd = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // screen, top-left origin
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool taskList = false;   // wants a task bar entry
    bool keepAbove = false;  // stays above the program's other windows (a message box)
    // What the window takes from other programs' drags (FDK_ flags, and
    // the pattern files must match, "" any; WinAcceptFileDrops).
    ULONG fileDropKinds = 0;
    std::string fileDropPattern;
    std::string title;  // as shown (core/shown_text.h): UTF-8 without controls
    std::shared_ptr<Surface> surface;
    std::shared_ptr<Surface> icon;  // for the task bar, or null
};

// Raw input from the display, in screen coordinates (top-left origin).
struct InputEvent {
    // CloseRequest and MenuRequest: the window manager's close request, and
    // a task bar asking for the window's menu (its task entry's);
    // MinimizeRequest and RestoreRequest: the window manager iconified the
    // window or gave it back (its menu, a task bar). FilesDropped: another
    // program's files dropped on the window, which takes such files.
    enum Kind {
        PointerMove,
        ButtonDown,
        ButtonUp,
        Wheel,
        Key,
        CloseRequest,
        MenuRequest,
        MinimizeRequest,
        RestoreRequest,
        FilesDropped
    } kind = PointerMove;
    int x = 0, y = 0;
    int button = 0;                  // 1 to 3; Wheel: +1 away from the user, -1 towards
    int lines = 0;                   // Wheel: lines a notch, as the desktop's setting says; 0: none given
    ULONG modifiers = 0;             // KC_SHIFT | KC_CTRL | KC_ALT
    ULONG vkey = 0;                  // Key: a VK_ code, or 0 for a plain character
    ULONG ch = 0;                    // Key: the character (Unicode), or 0
    bool keyUp = false;              // Key: released
    HWND hwnd = 0;                   // the requests, FilesDropped: the top-level window
    std::vector<std::string> files;  // FilesDropped: their full paths
};

// A drag of the layer's that goes on beyond its own windows, over the
// windows of other programs (x11: as an XDND drag to other X clients).
//
// What the drag offers them: one item is offered as a file the other
// program names (saveName, the file name it suggests), several as a list
// of files (files: where each item will be written).
struct OutsideOffer {
    std::string saveName;
    std::vector<std::string> files;
};

// What the other program under the pointer says: whether there is one
// that takes drags, and whether it would take this drop there.
struct OutsideStatus {
    bool target = false;
    bool accepted = false;
};

// The drag services' side of a drop on another program: writes the
// drag's items as files when that program asks for them. Called on the
// back end's thread; every done is called exactly once, on any thread.
class OutsideSaver {
public:
    virtual ~OutsideSaver() = default;
    // Writes the one item into path, a local file the other program named.
    virtual void saveOne(const std::string &path, std::function<void(bool written)> done) = 0;
    // Writes every item into its file of the offer; done gets the files
    // that were written.
    virtual void saveAll(std::function<void(std::vector<std::string> written)> done) = 0;
    // The other program is done with the drop, has gone, or stopped
    // answering: nothing more will be asked.
    virtual void over() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    // Device pixels for each of the layer's pixels each way (see Surface):
    // 2 on a screen of twice the usual density.
    virtual int screenScale() const { return 1; }

    // The state of every top-level window, topmost first, after any change
    // (created, moved, sized, shown, hidden, restacked, retitled, destroyed).
    virtual void topLevelsChanged(const std::vector<TopLevel> &topmostFirst) = 0;

    // The rectangle (window coordinates, top-left origin) of hwnd's surface
    // has new pixels. May be called on any thread.
    virtual void present(HWND hwnd, const std::shared_ptr<Surface> &surface, int x, int y, int cx, int cy) = 0;

    // Rings the bell.
    virtual void bell() = 0;

    // Whether a window manager keeps the minimized windows (x11 with one
    // running: iconified, given back by its task bar or menu). Where none
    // does, the layer shows each minimized frame as an icon of its own on
    // the desktop.
    virtual bool windowManagerKeepsMinimized() const { return false; }

    // The shape the pointer shows: the arrow, a drag's, a drag's refusal,
    // busy (the window under it does not take input now), or sizing a
    // window's edge (across: left or right; along: top or bottom) or its
    // corner (the top-left and bottom-right one, or the other two). May be
    // called on any thread.
    enum class PointerShape { Arrow, Drag, Refused, Busy, SizeAcross, SizeAlong, SizeFalling, SizeRising };
    virtual void pointerShapeChanged(PointerShape shape) { (void)shape; }

    // The pointer is captured (a drag or a button held down): the back end
    // keeps reporting pointer motion outside the window under the pointer.
    virtual void setPointerGrab(bool grabbed) { (void)grabbed; }

    // The overlay (the images of a drag) changed: surface (transparent
    // where nothing is drawn; null: no overlay) is shown above every
    // window with its top-left corner at x, y. May be called on any thread.
    virtual void overlayChanged(const std::shared_ptr<Surface> &surface, int x, int y) {
        (void)surface;
        (void)x;
        (void)y;
    }

    // Drags beyond the layer's windows (see OutsideOffer), for back ends
    // that show other programs (outsideDrags); the others refuse them. All
    // of these come from the dragging thread, in this order: begins (false:
    // not here), any number of moves (the pointer, screen coordinates, is
    // outside the layer's windows) and leaves (it is back over them), then
    // a drop or an end. changed is called, on any thread, whenever the
    // status may have changed.
    virtual bool outsideDrags() const { return false; }
    virtual bool outsideDragBegins(const OutsideOffer &offer, std::function<void()> changed) {
        (void)offer;
        (void)changed;
        return false;
    }
    virtual void outsideMove(int x, int y) {
        (void)x;
        (void)y;
    }
    virtual void outsideLeave() {}
    virtual OutsideStatus outsideStatus() { return {}; }
    // Drops on the program under the pointer, which from now on asks saver
    // for the files; false (saver is not used) when none accepts the drop.
    virtual bool outsideDrop(const std::shared_ptr<OutsideSaver> &saver) {
        (void)saver;
        return false;
    }
    // The drag ended without a drop outside.
    virtual void outsideDragEnds() {}

    // The program's clipboard holds text now (bytes; null: nothing): the
    // display offers it to other programs, and keeps the buffer, which
    // does not change, for as long as it does. May be called on any
    // thread; must not block.
    virtual void clipboardChanged(const std::shared_ptr<const std::string> &text) { (void)text; }
    // Whose text a paste takes. Ours: the program's own (the display
    // shares no clipboard with other programs, or the program owns it
    // there). Theirs: another program's, given in text (null: it holds
    // no text). NoAnswer: that program did not hand it over in time.
    enum class ClipboardSource { Ours, Theirs, NoAnswer };
    // Asks the display for the clipboard of the system it shows on. May be
    // called on any thread; blocks it for a bounded time (about a second
    // while the owner is silent).
    virtual ClipboardSource othersClipboard(std::shared_ptr<const std::string> &text) {
        (void)text;
        return ClipboardSource::Ours;
    }
};

// The headless display, the null driver: a screen in memory, no input but
// what the layer injects. The others are disp/x11/ and disp/web/; the front
// door (front/display_choice.h) chooses.
std::unique_ptr<Backend> openHeadless(int width, int height);

}  // namespace pm::disp
