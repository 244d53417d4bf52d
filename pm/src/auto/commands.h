// The commands of the automation channel, one function each. A command
// reads its request and returns the fields of its reply (without "ok"), or
// throws CommandError. The table that names them is in commands.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/json.h"
#include "auto/reply_writer.h"
#include "auto/request.h"
#include "disp/backend.h"

namespace pm::automation {

using Reply = json::Object;
using CommandFunction = Reply (*)(const Request &);
// A command whose reply can be long writes it itself, a piece at a time.
using StreamFunction = void (*)(const Request &, ReplyWriter &);

// A command's name and what runs it.
struct Command {
    std::string_view name;
    CommandFunction run;
    StreamFunction stream = nullptr;  // instead of run
};

// The channel's commands.
std::span<const Command> commands();

// Answers one request line with one reply line (without the newline),
// sent through send as it is made.
void respond(std::string_view line, const Send &send);
// The same with the commands of table: the channel's own, or some of them
// replaced (the fuzz target's, which must neither write files nor wait).
void respondWith(std::string_view line, const Send &send, std::span<const Command> table);

// The top-level windows (top_windows.cpp).
Reply windowsCommand(const Request &);

// Input, entering where the display's input enters (input.cpp).
Reply pointerCommand(const Request &);
Reply keyCommand(const Request &);
Reply typeCommand(const Request &);
Reply closeCommand(const Request &);

// The program as a whole (program.cpp).
Reply idleCommand(const Request &);
// What an idle request asks for, or CommandError.
struct IdleWait {
    long ms;      // the longest wait
    bool inDrag;  // a drag that waits for input counts as idle
};
IdleWait idleWait(const Request &);
Reply screenshotCommand(const Request &);
// The absolute path a screenshot request names, or CommandError.
const std::string &screenshotPath(const Request &);
Reply statsCommand(const Request &);

// The standard controls (controls.cpp).
void recordsCommand(const Request &, ReplyWriter &);
Reply titleCommand(const Request &);
Reply itemsCommand(const Request &);
Reply fieldCommand(const Request &);
Reply menuCommand(const Request &);
Reply msgboxesCommand(const Request &);
Reply pressCommand(const Request &);
// Presses and releases mouse button 1 over the button labelled label of the
// oldest open message box, as pointer input at the button's place on the
// screen. FALSE when no box is open or it has no such button. Returns once
// the input is queued; the box's thread handles it in its own time.
bool pressMessageBoxButton(const std::string &label);
Reply clickCommand(const Request &);
Reply dragCommand(const Request &);
Reply sysmenuCommand(const Request &);

// What the pointer shows, and the drag command's gesture (drag.cpp).
Reply cursorCommand(const Request &);

struct DragGesture {
    int x0, y0, x1, y1;  // screen, top-left origin
    int button = 2;
    bool escape = false;  // Escape before the release
};

// Gives the desktop one pointer event at (x, y) (screen, top-left origin),
// where the display's own input enters.
void injectPointer(disp::InputEvent::Kind kind, int x, int y, int button, ULONG modifiers = 0);

// Presses, moves in steps and releases, each step once the program has
// taken the one before; returns once the drag has ended.
void dragGesture(const DragGesture &gesture);

}  // namespace pm::automation
