// The program's clipboard (WinOpenClipbrd and the rest): one text, shared
// with the display's clipboard.
//
// The text is one immutable buffer: what a copy builds is handed to the
// display as it is, which serves every request of other programs from it
// (in pieces where it is large) without a copy per request or per form.
#pragma once

#include <memory>
#include <string>

#include "pm/base.h"

namespace pm::clip {

using Text = std::shared_ptr<const std::string>;

// Puts text (bytes, CF_TEXT) on the clipboard the calling thread has open
// (WinOpenClipbrd), without a copy; it goes to the display when the
// clipboard is closed. FALSE, PMERR_CLIPBOARD_NOT_OPEN, when the thread
// has not opened it.
bool setText(Text text);

// Opens the clipboard on hab's thread, puts text on it in place of what it
// held, and closes it, as a copy key does; FALSE, with the clipboard's
// error, when any step fails.
bool copyText(HAB hab, Text text);

// What the program put on the clipboard last (null when nothing), for
// the automation channel; any thread.
Text current();

}  // namespace pm::clip
