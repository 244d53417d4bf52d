// The frame control: what its parts share.
#pragma once

#include <vector>

#include "pm/ctl.h"
#include "pm/win.h"
#include "win/desktop.h"

namespace pm::ctl {

// Sizes of a frame's parts, in pixels.
inline constexpr int kTitleHeight = desk::kTitleBarHeight;
inline constexpr int kSizeBorder = desk::kSizeBorder;
inline constexpr int kThinBorder = desk::kThinBorder;

struct FrameData {
    ULONG flCreate = 0;
    HPOINTER pointer = 0;  // the icon loaded for FCF_ICON; the frame frees it
    std::vector<ACCEL> accels;
    HWND lastFocus = 0;     // the window inside that had the focus last
    HWND icon = 0;          // minimized where no window manager keeps it: its icon on the desktop
    bool altAlone = false;  // Alt is down and no other key has come since

    // Moving or sizing with the pointer.
    enum class Track { None, Move, Size } track = Track::None;
    int edges = 0;  // Size: which edges follow the pointer
    POINTL start{0, 0};
    SWP startPos{};
};

enum Edge { kLeft = 1, kRight = 2, kBottom = 4, kTop = 8 };

// The frame's min/max buttons are one window of this class; its style says
// which buttons it has.
inline constexpr const char *kMinMaxClass = "#pm.minmax";
inline constexpr ULONG kMinButton = 0x0001;
inline constexpr ULONG kMaxButton = 0x0002;

void registerMinMaxClass();

// A minimized frame's icon on the desktop (ctl/icon.cpp).
inline constexpr const char *kIconClass = "#pm.icon";
inline constexpr LONG kIconWidth = 88, kIconHeight = 56, kIconGap = 4;
void registerIconClass();
// Makes and shows the icon of a frame that has just been minimized; 0
// (error set) when it cannot be made.
HWND showIcon(HWND hwndFrame);
// The frame an icon stands for (0 if hwndIcon is none).
HWND iconFrame(HWND hwndIcon);

// System commands of the layer's own, for the keys that switch windows:
// the next window comes up (Alt+Tab), the active one goes to the bottom
// (Alt+Esc).
inline constexpr USHORT kScBringUpNext = 0x80F0;
inline constexpr USHORT kScSendToBack = 0x80F1;

// The system command a key means on any frame, before its accelerators
// (0: none): Alt+Space, Shift+Esc, F10 and Alt pressed and released
// alone open the system menu; Alt+Tab and Alt+Esc switch windows.
USHORT systemKey(HWND hwndFrame, USHORT flags, USHORT vk);

// Starts moving (edges 0) or sizing the frame with the pointer, which the
// frame captures until the button is released.
void beginTrack(HWND hwndFrame, int edges);

// Ends a move or size at the pointer's place. A release that comes close
// behind its press was routed before the press set the capture, to the
// part under the pointer (the title bar): that part ends the track with it.
void endTrack(HWND hwndFrame);

// The frame's icon (0 if none), for the system menu button to draw.
HPOINTER frameIcon(HWND hwndFrame);

// Whether the frame is the active window.
bool frameIsActive(HWND hwndFrame);

}  // namespace pm::ctl
