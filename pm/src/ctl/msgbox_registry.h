// The message boxes the program has shown, for the automation channel and
// tests. Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "pm/base.h"

namespace pm::ctl::msgbox {

struct Shown {
    std::string caption;  // exactly as given
    std::string text;     // exactly as given
};

struct Open {
    HWND hwnd = 0;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;  // their labels, left to right
};

// A box's text as the box shows it, before wrapping: its lines as shown
// (text.h), each without a carriage return at its end, joined by line
// feeds.
std::string shownText(const std::string &text);

// Every message box shown since the start, in order.
std::vector<Shown> shown();

// The boxes on screen now, oldest first.
std::vector<Open> open();

// The middle of the button labelled label of the oldest open box, in the
// screen's top-left coordinates, and the box; nothing when no box is open
// or it has no such button.
struct ButtonAt {
    HWND box = 0;
    POINTL at{0, 0};
};
std::optional<ButtonAt> buttonMiddle(const std::string &label);

// Blocks until the box hwnd is no longer open, or the timeout passes
// (false).
bool waitClosed(HWND hwnd, std::chrono::milliseconds timeout);

}  // namespace pm::ctl::msgbox
