// The automation channel: a line protocol on a Unix socket through which
// tests and scripts drive the program and look at it (docs/automation.md
// describes it for its users).
//
// Where to read on: server.cpp (the thread, lines), commands.cpp (the
// command table), then one file per group of commands.
#pragma once

namespace pm::automation {

// Starts the channel when PM_AUTOMATION names a socket path. WinInitialize
// calls it once the display is open (it acts on the first call only); says
// on stderr why when it cannot, and the program runs on without it.
void startFromEnvironment();

}  // namespace pm::automation
