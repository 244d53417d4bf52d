// XDND (version 5) on the X thread: the layer's drags continued to other
// X clients, with the direct-save extension for one item and a list of
// files for several; and the refusal of other clients' drags over our
// windows.
//
// As a source it owns an unmapped window of its own, which names the drag
// in every message and owns the selection XdndSelection while a drag is
// offered. Over a client window that carries XdndAware it sends
// XdndEnter, then XdndPosition for each move, one at a time: the next only
// once the target has answered the last with XdndStatus (its answer is the
// status the drag shows), or after kStatusWait without an answer (then
// the drop is refused there until the target answers, and a move waiting
// meanwhile is sent). A refusal the target gave before it had read the
// data it asked for during the move is asked again once, at the same
// place: the pointer may rest there. Leaving that window sends XdndLeave.
// A drop sends XdndDrop; then the target asks for the data through the selection
// and ends with XdndFinished. Every wait for the target is bounded: a
// target window that is destroyed, or that says nothing for kFinishWait
// while nothing of ours is pending, ends the drop as if it had finished.
// Only the X thread touches an XdndSource.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "disp/backend.h"

namespace pm::disp::x11 {

// Here a Window is an X window, not the layer's.
using Window = ::Window;

// The local path a file URI names: "file:///p" or "file://HOST/p" where
// HOST is this machine; nullopt for anything else (another machine,
// another scheme, a relative or broken path, one ending in '/').
std::optional<std::string> localPathOfUri(const std::string &uri);

// One thing for the XDND side of the X thread to do, in the order it was
// handed over.
struct OutsideEvent {
    enum Kind { Begin, Move, Leave, Drop, End, Saved } kind = Move;
    int x = 0, y = 0;                     // Move
    OutsideOffer offer;                   // Begin
    std::function<void()> changed;        // Begin
    std::shared_ptr<OutsideSaver> saver;  // Drop
    uint64_t request = 0;                 // Saved: which selection request
    bool written = false;                 // Saved, one item
    std::vector<std::string> files;       // Saved, several
};

class XdndSource {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStatusWait{3000};
    static constexpr std::chrono::milliseconds kFinishWait{10000};

    // ours: whether an X window is one of the layer's (not a target);
    // handBack: hands an event to the X thread again (from any thread);
    // publish: the status changed (called on the X thread).
    XdndSource(Display *dpy, std::function<bool(Window)> ours, std::function<void(OutsideEvent)> handBack,
               std::function<void(OutsideStatus)> publish);
    ~XdndSource();
    XdndSource(const XdndSource &) = delete;
    XdndSource &operator=(const XdndSource &) = delete;

    // Marks a window of ours as one that takes part in XDND (and refuses).
    void markAware(Window w);

    void apply(OutsideEvent &e);
    // True when the event was XDND's or the selection's.
    bool handle(const XEvent &e);
    // The time of the latest event from the server, for the messages.
    void sawTime(Time t) { lastTime_ = t; }
    // Milliseconds until the next deadline, or -1.
    int msUntilDeadline() const;
    // Carries out what a deadline that passed asks for.
    void checkDeadlines();

private:
    struct Atoms {
        Atom aware, selection, enter, position, status, leave, drop, finished, actionCopy, actionList,
            actionDescription, typeList, directSave, uriList, textPlain, targets, string;
    };

    void begin(OutsideEvent &e);
    void move(int x, int y);
    void leave();
    void forgetTarget();
    void drop(const std::shared_ptr<OutsideSaver> &saver);
    void end();
    // The drop is over for us, however it ended: the saver hears it.
    void finish();
    void saved(const OutsideEvent &e);

    Window targetAt(int x, int y, int &version);
    void sendPosition();
    void askAgain();
    void dataGiven();
    void send(Window to, Atom type, long l1, long l2, long l3, long l4);
    void setStatus(bool target, bool accepted);
    void refuseForeign(const XClientMessageEvent &c);
    void onSelectionRequest(const XSelectionRequestEvent &r);
    void reply(const XSelectionRequestEvent &r, Atom type, const std::string *data);
    std::string uriList(const std::vector<std::string> &files) const;
    void followTarget(Window w, bool on);

    Display *dpy_;
    Window window_;
    Atoms a_;
    std::function<bool(Window)> ours_;
    std::function<void(OutsideEvent)> handBack_;
    std::function<void(OutsideStatus)> publish_;
    Time lastTime_ = CurrentTime;

    // The drag now offered, if any.
    bool offering_ = false;
    OutsideOffer offer_;
    std::function<void()> changed_;
    Window target_ = None;  // the XdndAware window under the pointer, entered
    int version_ = 5;
    bool waitingStatus_ = false;
    std::optional<std::pair<int, int>> nextPosition_;  // a move to send once the target answers
    std::pair<int, int> position_{0, 0};
    // A target that reads the data while the drag moves may have judged a
    // position without it ("not yet"): the position in flight went before
    // our answer, and the same position may be asked once more per move.
    bool positionBeforeData_ = false;
    bool mayAskAgain_ = false;
    bool accepted_ = false;
    std::optional<Clock::time_point> statusDeadline_;

    // After the drop.
    bool dropped_ = false;
    std::shared_ptr<OutsideSaver> saver_;
    std::optional<Clock::time_point> finishDeadline_;
    uint64_t nextRequest_ = 1;
    std::map<uint64_t, XSelectionRequestEvent> pending_;  // answered once the files are written
};

}  // namespace pm::disp::x11
