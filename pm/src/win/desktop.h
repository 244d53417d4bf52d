// The desktop model shared by every display back end: the screen, the
// active window, the focus, the pointer capture, what is on screen where,
// and what needs painting.
//
// PM coordinates count y upwards from the bottom edge; a window's x, y is
// its lower-left corner in its parent. The back ends and the automation
// channel speak top-left coordinates; the conversions live here.
#pragma once

#include <memory>

#include "disp/backend.h"
#include "win/window.h"

namespace pm::desk {

// The back end, opened by the first successful WinInitialize; null before.
disp::Backend *backend();
// Opens the back end once, with open (which chooses it); FALSE (open said
// why on stderr) when there is none.
bool openDisplay(std::unique_ptr<disp::Backend> (*open)());

int screenWidth();
int screenHeight();
// Device pixels a pixel of the screen each way (disp::Surface): the
// surfaces of the top-level windows are made at it.
int screenScale();
// The back end's screen has a new size (the browser's window was sized):
// a top-level window that now reaches past its right or top edge moves
// back onto it, and each one is posted WM_SYSVALUECHANGED (SV_CXSCREEN,
// SV_CYSCREEN), as a change of the display tells it; a maximized frame
// then fits itself to the new size. A new scale gives every top-level
// window a surface at it (showing the old one's pixels, enlarged, until
// the window has painted anew). Any thread.
void screenChanged();

// Another program's drag of files over a top-level window that takes files
// (WinAcceptFileDrops), as the back end last answered it; hwnd 0 while
// there is none. Set by the back end, read by the automation channel.
struct FilesOver {
    HWND hwnd = 0;
    bool admitted = false;
};
void setFilesOver(FilesOver f);
FilesOver filesOver();

// A second press of the same button on the same window makes a double
// click when it comes within this time of the first and this many pixels
// of it each way; WinQuerySysValue reports both.
inline constexpr ULONG kDoubleClickMs = 500;
inline constexpr int kDoubleClickDistance = 4;
// The height of a frame's title bar, which the frames draw and the
// programs ask for (to cascade their windows).
inline constexpr int kTitleBarHeight = 22;
// The widths of a thin border (around a list box, a frame without a sizing
// border), of a frame's sizing border, and the thickness of a scroll bar:
// drawn by the controls, reported for programs that size a window to what
// it shows.
inline constexpr int kThinBorder = 1;
inline constexpr int kSizeBorder = 4;
inline constexpr int kScrollBarThickness = 14;

// The top-level window that w belongs to (w itself for a top-level one),
// or null for object windows.
std::shared_ptr<Window> topLevelOf(const std::shared_ptr<Window> &w);
bool isTopLevel(const Window &w);

// A window's rectangle on the screen, in PM coordinates. Tree lock held.
RECTL screenRectLocked(const Window &w);
// Whether the window and all its ancestors are visible and it lies on the
// desktop. Tree lock held.
bool isShowingLocked(const Window &w);

// Long work of a top-level window, shown after its title (in its title
// bar and wherever the display shows titles) until it is set empty. Any
// thread; a window that has gone is left alone.
void setProgress(HWND top, std::string text);
// What setProgress last gave a window (its top-level window's), or empty.
std::string progressOf(HWND hwnd);

// Puts the top-level windows (the desktop's children, topmost first) back
// in their layers after a change, each layer keeping its own order: menus
// above the windows that keep above the others (message boxes), those
// above the rest. A message box stays above every other window of the
// program while it is open, whichever thread shows it and whichever
// window is raised or activated meanwhile. Tree lock held.
void keepLayersLocked(std::vector<std::shared_ptr<Window>> &topmostFirst);

// Tells the back end about the top-level windows after a change.
void topLevelsChanged();
// The state the back end was last told, topmost first.
std::vector<disp::TopLevel> topLevels();

// Marks part of a window invalid (window coordinates; null: all of it), and
// its children's too when includeChildren. Its thread gets WM_PAINT once
// its queue is empty.
void invalidate(const std::shared_ptr<Window> &w, const RECTL *rect, bool includeChildren);

// Painting a window: a cairo context on its top-level window's surface,
// with the origin at the window's top-left corner, y downwards, clipped to
// the invalid part minus the visible children. The window is valid again
// once painting begins. End it with endPaint, on the same thread.
struct Paint {
    cairo_t *cr = nullptr;
    int cx = 0, cy = 0;                       // the window's size
    int x = 0, y = 0, width = 0, height = 0;  // the part to paint, top-left coordinates
    // The rectangles inside it that are invalid (top-left coordinates, at
    // most UpdateRegion::kMaxParts, perhaps overlapping); drawing is clipped
    // to them.
    struct Part {
        int x, y, width, height;
    };
    std::vector<Part> parts;
    std::shared_ptr<Window> window;
    std::shared_ptr<disp::Surface> surface;
    int surfaceX = 0, surfaceY = 0;  // the window's origin in the surface
};
bool beginPaint(HWND hwnd, Paint &paint);
void endPaint(Paint &paint);

// Activation and focus, run on any thread that has a queue.
bool activate(const std::shared_ptr<Window> &top);
bool setFocus(HWND hwnd);
HWND activeWindow();
HWND focusWindow();
HWND captureWindow();
// Sends all pointer input to hwnd (0: nobody), and with withKeys the keys
// as well, wherever the focus is (a drag's loop wants Escape). FALSE with
// the error set for a window that does not exist.
bool setCapture(HWND hwnd, bool withKeys);
// The capture window when it takes the keys too, else 0.
HWND keyCaptureWindow();

// Called when a window goes: it stops being active, focused or captured.
void forgetWindow(HWND hwnd);

// The top-level window gone has been hidden, minimized or destroyed: if it
// was the active window (destroyed: the caller knows it was), activation goes to its
// owner's top-level window when that shows, else to the topmost other
// top-level window that shows and takes activation (an icon only when no
// window does); with none, nothing is
// active and nothing has the focus (keys wait for the next activation).
void activateNext(const std::shared_ptr<Window> &gone);

// The next (forward) or previous top-level window after the active one
// that shows and takes activation, in z-order, wrapping; null when there
// is no other. Alt+Esc and Alt+Tab walk the windows with it.
std::shared_ptr<Window> nextToActivate(bool forward);

// Posted by activateNext to a window of another thread, which activates
// itself on its own thread (WinDefWindowProc) when nothing else has been
// activated meanwhile: mp1 is the window that went. Sending would block
// the thread that closes a window on one that may be waiting for it.
inline constexpr ULONG kActivateAfterMsg = 0x0FF0;
void activateAfter(HWND hwnd, HWND gone);

// What is drawn above every window (the images of a drag): its pixels,
// transparent where nothing is, and the screen position (top-left origin)
// of its top-left corner. A null surface: nothing.
struct Overlay {
    std::shared_ptr<disp::Surface> surface;
    int x = 0, y = 0;
};
void setOverlay(const Overlay &overlay);
Overlay overlay();

// The whole screen as the user sees it, the overlay included: an RGB24
// image surface (caller destroys it) of the screen's size times its scale.
cairo_surface_t *composeScreen();

// Display input enters the layer here, from any thread: pointer input goes
// to the window with the capture or the one under the pointer, keys to the
// focus window, each as a message in the queue of the window's thread.
void input(const disp::InputEvent &event);

// A window has been activated or given the focus or a capture that takes
// keys: the keys that came while no window could take them go to it.
void deliverHeldKeys();

// The button (1 to 3) a press, release or double-click message is about,
// with down set for a press or double-click; 0 for other messages.
int buttonOf(ULONG msg, bool &down);

// Called by WinGetMsg / WinPeekMsg on the receiving thread for an input
// message it is about to return: a button press activates the window's
// top-level window first, and the thread's held buttons are noted.
void beforeInputDelivered(const QMSG &qmsg);

// The visible window at a screen point (PM coordinates), deepest child
// first, or null.
std::shared_ptr<Window> windowAt(LONG x, LONG y);

}  // namespace pm::desk
