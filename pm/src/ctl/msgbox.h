// The message box's own data and the helpers its files share.
//
// msgbox.cpp has WinMessageBox and its modal loop; msgbox_window.cpp the
// box's window procedure (painting, buttons, keys, moving); msgbox_layout.cpp
// the wrapping of the text and the box's size; msgbox_registry.cpp the record
// of the boxes shown and open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pm/ctl.h"
#include "pm/win.h"

namespace pm::ctl::msgbox {

// What a floor above does as a box opens on the calling thread, before the
// box takes the pointer and the keys (the drag lets go of them: drg/drag.h's
// messageBoxOpens, installed by WinInitialize). Nothing until one is set.
using OpeningHook = void (*)();
void setOpeningHook(OpeningHook hook);

inline constexpr int kBorder = 1;
inline constexpr int kTitleHeight = 20;
inline constexpr int kMargin = 12;
inline constexpr int kButtonWidth = 72;
inline constexpr int kButtonHeight = 24;
inline constexpr int kButtonGap = 8;
inline constexpr int kTextWidth = 420;  // the text wraps at this width
inline constexpr int kMinWidth = 160;

// A rectangle in the box, top-left coordinates.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Button {
    std::string label;
    ULONG id;  // what WinMessageBox returns when it is chosen
    Box box;
};

// One message box. It belongs to the thread that shows it; what other
// threads may read of it is copied as it opens (msgbox_registry.cpp).
struct MsgBox {
    MsgBox(std::string caption, std::string text, ULONG style)
        : caption(std::move(caption)), text(std::move(text)), style(style) {}

    const std::string caption;  // exactly as given
    const std::string text;     // exactly as given
    const ULONG style;

    HWND hwnd = 0;
    std::vector<std::string> lines;  // the text as wrapped for showing
    std::vector<Button> buttons;     // left to right
    int cx = 0, cy = 0;
    size_t defaultButton = 0;  // Enter
    size_t focusButton = 0;    // Space; drawn with a dotted frame
    int held = -1;             // the button the pointer pressed, until release
    bool heldInside = false;   // the pointer is still over it
    bool active = false;
    bool moving = false;           // the title bar is being dragged
    POINTL moveFrom{};             // pointer at the start of the move, screen
    POINTL boxFrom{};              // the box's position then
    POINTL pointer{};              // screen position of the last pointer message the loop took
    bool loopDispatching = false;  // the modal loop is dispatching; it looks at result afterwards
    std::optional<ULONG> result;

    // The answer for Escape and for a quit: Cancel when there is one.
    ULONG dismissal() const;
};

// Lays out the box: wraps the text, sizes the box for it and its buttons
// within a screen of the given size.
void layout(MsgBox &box, int screenWidth, int screenHeight);

// The text split into lines at its line ends and wherever a line would be
// wider than width: at a blank where there is one, else inside the word.
std::vector<std::string> wrap(const std::string &text, double width);

// The buttons of a style, or none for a style the box does not know.
std::vector<Button> buttonsFor(ULONG style);

// The box of hwnd, or null.
std::shared_ptr<MsgBox> find(HWND hwnd);

// The record kept for the automation channel.
void opened(const std::shared_ptr<MsgBox> &box);
void closed(const std::shared_ptr<MsgBox> &box);

}  // namespace pm::ctl::msgbox
