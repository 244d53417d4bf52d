// What the tests of the program on the X11 display wait for through the
// automation channel while they drive the real pointer.
#pragma once

#include <string>

#include "program.h"

namespace apptest {

// Waits (bounded) until the pointer shows this: a drag going on or not,
// the shape, and the title of the window it is over ("" any). The program
// reads the X server's events on its own, so the channel's idle cannot
// tell that it has not read them yet: each step of a drag by the real
// pointer is awaited by what the pointer shows.
bool cursorShows(Program &p, bool dragging, const std::string &shape, const std::string &over = "");

// Presses the mouse button (X's number) at from, moves the pointer a
// little so that a drag begins and waits until it has, then moves it on in
// steps to to; fails the test at the first of these that does not happen.
void beginDrag(Program &p, int button, Point from, Point to, int steps);

// Waits (bounded) until every drag structure of the program is gone
// again: its drop is over.
bool dropOver(Program &p);

}  // namespace apptest
