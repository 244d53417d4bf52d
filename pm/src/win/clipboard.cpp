// The clipboard calls. The clipboard is opened by one thread at a time
// (the others wait in WinOpenClipbrd); what that thread sets is published
// when it closes it: kept for WinQueryClipbrdData and the channel, and
// handed to the display, which answers other programs from then on.
// When another program has copied since (a display shared with other
// programs says whose the clipboard is), WinQueryClipbrdData gives that
// program's text instead.
#include "win/clipboard.h"

#include <condition_variable>
#include <mutex>

#include "core/error.h"
#include "core/fault.h"
#include "win/desktop.h"
#include "win/thread_state.h"

namespace pm::clip {

namespace {

struct Clipboard {
    std::mutex mutex;
    std::condition_variable closed;
    ULONG openBy = 0;  // the layer's thread number, 0 when closed
    Text text;         // as published
    Text staged;       // set while open, published at the close
    Text others;       // another program's, as read while open
    bool changed = false;
};

Clipboard &board() {
    static auto *b = new Clipboard;  // never destroyed: threads may use it at exit
    return *b;
}

// The calling thread's anchor block is hab, and it holds the clipboard
// open: else the error, and FALSE.
bool heldBy(HAB hab, const ThreadState &self) {
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, false);
    if (board().openBy != self.tid) return fail(PMERR_CLIPBOARD_NOT_OPEN, false);
    return true;
}

}  // namespace

bool setText(Text text) {
    ThreadState &self = currentThread();
    Clipboard &b = board();
    std::lock_guard lock(b.mutex);
    if (b.openBy != self.tid) return fail(PMERR_CLIPBOARD_NOT_OPEN, false);
    b.staged = std::move(text);
    b.changed = true;
    return true;
}

bool copyText(HAB hab, Text text) {
    if (!WinOpenClipbrd(hab)) return false;
    bool put = WinEmptyClipbrd(hab) && setText(std::move(text));
    return WinCloseClipbrd(hab) && put;
}

Text current() {
    Clipboard &b = board();
    std::lock_guard lock(b.mutex);
    return b.text;
}

}  // namespace pm::clip

using namespace pm;
using namespace pm::clip;

extern "C" BOOL WinOpenClipbrd(HAB hab) {
    PM_WIN_FAULT_POINT("WinOpenClipbrd", FALSE);
    ThreadState &self = currentThread();
    if (!hab || hab != self.hab) return fail(PMERR_INVALID_HAB, FALSE);
    Clipboard &b = board();
    std::unique_lock lock(b.mutex);
    if (b.openBy == self.tid) return TRUE;
    b.closed.wait(lock, [&] { return b.openBy == 0; });
    b.openBy = self.tid;
    b.staged = b.text;
    b.changed = false;
    return TRUE;
}

extern "C" BOOL WinEmptyClipbrd(HAB hab) {
    PM_WIN_FAULT_POINT("WinEmptyClipbrd", FALSE);
    ThreadState &self = currentThread();
    Clipboard &b = board();
    std::lock_guard lock(b.mutex);
    if (!heldBy(hab, self)) return FALSE;
    b.staged = nullptr;
    b.changed = true;
    return TRUE;
}

extern "C" BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo) {
    PM_WIN_FAULT_POINT("WinSetClipbrdData", FALSE);
    ThreadState &self = currentThread();
    {
        std::lock_guard lock(board().mutex);
        if (!heldBy(hab, self)) return FALSE;
    }
    if (fmt != CF_TEXT || rgfFmtInfo != CFI_POINTER || !ulData) return fail(PMERR_INVALID_PARAMETER, FALSE);
    Text text;
    try {
        text = std::make_shared<const std::string>(reinterpret_cast<const char *>(ulData));
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, FALSE);
    }
    return setText(std::move(text)) ? TRUE : FALSE;
}

extern "C" uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt) {
    PM_WIN_FAULT_POINT("WinQueryClipbrdData", 0);
    ThreadState &self = currentThread();
    Clipboard &b = board();
    std::unique_lock lock(b.mutex);
    if (!heldBy(hab, self)) return 0;
    if (fmt != CF_TEXT) return fail(PMERR_INVALID_PARAMETER, uintptr_t{0});
    // What the thread set itself since it opened the clipboard is the
    // text; else the display may know of another program's. The display
    // is asked without the lock: only this thread can change the board
    // while it holds the clipboard open, and the others wait in
    // WinOpenClipbrd anyway.
    if (!b.changed) {
        if (disp::Backend *display = desk::backend()) {
            lock.unlock();
            Text theirs;
            const disp::Backend::ClipboardSource source = display->othersClipboard(theirs);
            lock.lock();
            if (source == disp::Backend::ClipboardSource::NoAnswer)
                return fail(PMERR_CLIPBOARD_NO_ANSWER, uintptr_t{0});
            if (source == disp::Backend::ClipboardSource::Theirs) {
                b.others = std::move(theirs);
                return b.others ? reinterpret_cast<uintptr_t>(b.others->c_str()) : 0;
            }
        }
    }
    // Valid while the thread holds the clipboard open: nothing else can
    // replace the staged text, or the other program's, meanwhile.
    return b.staged ? reinterpret_cast<uintptr_t>(b.staged->c_str()) : 0;
}

extern "C" BOOL WinCloseClipbrd(HAB hab) {
    PM_WIN_FAULT_POINT("WinCloseClipbrd", FALSE);
    ThreadState &self = currentThread();
    Clipboard &b = board();
    {
        std::lock_guard lock(b.mutex);
        if (!heldBy(hab, self)) return FALSE;
        if (b.changed) {
            b.text = b.staged;
            // Under the lock, so that the display gets the texts in the
            // order they were published; it only takes the buffer over.
            if (disp::Backend *display = desk::backend()) display->clipboardChanged(b.text);
        }
        b.staged = nullptr;
        b.others = nullptr;
        b.openBy = 0;
    }
    b.closed.notify_all();
    return TRUE;
}
