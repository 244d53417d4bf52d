// The frame control: what its parts share.
#pragma once

#include <vector>

#include "pm/ctl.h"
#include "pm/win.h"

namespace pm::ctl {

// Sizes of a frame's parts, in pixels.
inline constexpr int kTitleHeight = 22;
inline constexpr int kSizeBorder = 4;
inline constexpr int kThinBorder = 1;

struct FrameData {
    ULONG flCreate = 0;
    HPOINTER icon = 0;  // loaded for FCF_ICON; the frame frees it
    std::vector<ACCEL> accels;
    HWND lastFocus = 0;  // the window inside that had the focus last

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
