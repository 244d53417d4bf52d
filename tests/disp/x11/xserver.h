// The X server of these tests: an Xvfb of their own, started before the
// first WinInitialize of the process, and a second connection to it
// through which the tests see the screen and act as a user would (XTest
// input through xdotool).
#pragma once

// Before Xlib, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "bounds.h"
#include "process.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace x11test {

using XWindow = ::Window;

// Empty when the tests have their server; otherwise why they are skipped.
const std::string &whyNoServer();

// The tests' own connection; used by the main test thread only.
Display *display();

// Polls until done() holds; false once bound has passed.
bool eventually(const std::function<bool()> &done, std::chrono::milliseconds bound = testbounds::kWait);

// xdotool with these arguments; true if it succeeded.
bool xdotool(const std::vector<std::string> &args);
// Moves the pointer and waits until the server has it there.
bool movePointer(int x, int y);

// The program whose windows are ours: its name, which the layer gives its
// windows as their class (WM_CLASS). This test program itself unless set.
const std::string &ourProgram();
void setOurProgram(const std::string &name);

// Our top-level X window whose _NET_WM_NAME is title, or None.
XWindow findWindow(const std::string &title);
// Our top-level X windows, bottom first, as the server stacks them.
std::vector<XWindow> ourWindows();

Atom atom(const char *name);
// A property as bytes (format 8) or as longs (format 32); empty if unset.
std::string textProperty(XWindow w, const char *name, const char *type);
std::vector<long> longProperty(XWindow w, const char *name, Atom type);

// The colour on screen at (x, y), 0xRRGGBB.
unsigned long screenPixel(int x, int y);

}  // namespace x11test
