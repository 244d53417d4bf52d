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
//
// A paste while the program does not own CLIPBOARD asks the X thread
// (ClipboardAsk), which converts the owner's selection to UTF8_STRING,
// else to STRING, in its own event loop (ClipboardReader).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disp/backend.h"

namespace pm::disp::x11 {

// Tells the requestor of r that its answer is in property, or that it is
// refused (None): what every owner of a selection sends at the end.
void answerSelectionRequest(Display *dpy, const XSelectionRequestEvent &r, Atom property);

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
    bool ownsClipboard() const { return ownClipboard_; }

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
    void notify(const XSelectionRequestEvent &r, Atom property) { answerSelectionRequest(dpy_, r, property); }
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

// A program thread's wish for another program's CLIPBOARD text: made by
// that thread, answered by the X thread. A transfer that moves on starts
// the asker's bound again, so that a large text from a slow but living
// owner arrives, while a silent owner costs about a second.
class ClipboardAsk {
public:
    using Source = Backend::ClipboardSource;
    using Clock = std::chrono::steady_clock;
    // The longest the X thread waits for the owner between two steps of a
    // transfer; the asker gives it a little more before it gives up.
    static constexpr std::chrono::milliseconds kSilence{1000};

    // The X thread: a piece arrived.
    void progressed();
    void answer(Source source, std::shared_ptr<const std::string> text);
    // The asking thread: the answer, or NoAnswer when the X thread was
    // silent for longer than kSilence and a half.
    Source wait(std::shared_ptr<const std::string> &text);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    Source source_ = Source::NoAnswer;
    std::shared_ptr<const std::string> text_;
    Clock::time_point last_ = Clock::now();
};

// Converts another program's CLIPBOARD for the asks, one conversion at a
// time: asks that come during one get its answer. Only the X thread
// touches it.
class ClipboardReader {
public:
    ClipboardReader(Display *dpy, const ClipboardOwner &owner);
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader &) = delete;
    ClipboardReader &operator=(const ClipboardReader &) = delete;

    void ask(std::shared_ptr<ClipboardAsk> ask);
    // The events of a conversion in progress: TRUE when e was one.
    bool handle(const XEvent &e);
    // Milliseconds until the owner's silence ends the conversion, -1 when
    // none goes on.
    int msUntilDeadline() const;
    void checkDeadlines();

private:
    using Clock = ClipboardAsk::Clock;
    void convert(Atom target);
    void onNotify(const XSelectionEvent &n);
    void onNewValue();
    // Appends the property's bytes to got_ and deletes it; its type in type.
    bool take(Atom &type);
    void finish(ClipboardAsk::Source source, std::shared_ptr<const std::string> text);

    Display *dpy_;
    const ClipboardOwner &owner_;
    Window window_;
    Atom clipboard_, utf8String_, incr_, property_;
    std::vector<std::shared_ptr<ClipboardAsk>> asks_;  // waiting for the conversion in progress
    Atom target_ = None;                               // of the conversion in progress; None: none
    bool incremental_ = false;                         // its text comes in pieces (INCR)
    std::string got_;
    Clock::time_point started_, deadline_;
};

}  // namespace pm::disp::x11
