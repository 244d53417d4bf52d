// The program's clipboard on X: CLIPBOARD and PRIMARY owned by a window of
// the X thread, which answers every other program's request from the one
// buffer the copy handed over, so the program's threads are never asked.
//
// Targets: TARGETS, TIMESTAMP, UTF8_STRING, text/plain;charset=utf-8, TEXT
// (as UTF8_STRING) and STRING (Latin-1; refused when the text holds a
// character outside it, and then not among the TARGETS, so the requestor
// asks for another). Bytes that are not UTF-8 are Latin-1 characters, as
// the program shows them. A text longer than a piece goes by INCR, a piece
// at a time as the requestor deletes the last; pieces that need no
// conversion are sent straight from the buffer.
#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <memory>
#include <string>

namespace pm::disp::x11 {

class ClipboardOwner {
public:
    explicit ClipboardOwner(Display *dpy);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner &) = delete;
    ClipboardOwner &operator=(const ClipboardOwner &) = delete;

    // Owns CLIPBOARD and PRIMARY with text from now on; null gives up
    // whatever of them it owns.
    void offer(std::shared_ptr<const std::string> text);
    // Handles the events of the selections and of transfers in progress
    // (and notes the time of the user's input): TRUE when e was one.
    bool handle(const XEvent &e);

private:
    enum class Form { Utf8, Latin1 };
    struct Transfer {
        Window requestor;
        Atom property, type;
        Form form;
        std::shared_ptr<const std::string> text;
        size_t at = 0;
        long requestorMask = 0;  // the events we took of the requestor's window before
    };
    // What the text needs for each form: scanned once per text.
    struct Scan {
        bool utf8 = true;    // valid UTF-8 throughout
        bool ascii = true;   // bytes below 0x80 only
        bool latin1 = true;  // no character beyond U+00FF
    };

    void onRequest(const XSelectionRequestEvent &r);
    void notify(const XSelectionRequestEvent &r, Atom property);
    // The next piece of t, at most kPiece bytes (empty at the end): a view
    // of the buffer where it needs no conversion, else converted into
    // scratch_.
    std::string_view nextPiece(Transfer &t);
    void onPropertyDeleted(const XPropertyEvent &p);
    const Scan &scan();

    Display *dpy_;
    Window window_;
    Atom clipboard_, targets_, timestamp_, utf8String_, textPlainUtf8_, text_, incr_;
    size_t piece_;  // the most bytes a property change carries here
    std::shared_ptr<const std::string> offered_;
    bool scanned_ = false;
    Scan scan_;
    bool ownClipboard_ = false, ownPrimary_ = false;
    Time lastInput_ = CurrentTime;  // of the latest key or button press
    Time owned_ = CurrentTime;      // when the selections were taken
    std::deque<Transfer> transfers_;
    std::string scratch_;
};

}  // namespace pm::disp::x11
