// A drag gesture as the channel's drag command makes it (drag.cpp).
#pragma once

namespace pm::automation {

struct DragGesture {
    int x0, y0, x1, y1;  // screen, top-left origin
    int button = 2;
    bool escape = false;  // Escape before the release
};

// Presses, moves in steps and releases, each step once the program has
// taken the one before; returns once the drag has ended.
void dragGesture(const DragGesture &gesture);

}  // namespace pm::automation
