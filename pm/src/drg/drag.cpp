// DrgDrag, the modal drag, on the calling thread.
//
// The drag takes the pointer and the keys with a capture on an object
// window of its own (on x11 the capture grabs the X pointer), so that all
// input, wherever the pointer is, reaches its loop: a loop of WinGetMsg
// that answers sent messages as always, dispatches every posted message
// but pointer and key input, and reads that input itself (input that
// reached the thread's other windows before the capture began included):
//   - a move sends DM_DRAGOVER to the window under the pointer, after
//     DM_DRAGLEAVE to the one it left; the answer chooses the pointer
//     (DOR_DROP: the images; anything else: the refusal sign on them);
//   - the release of the drag button drops: DM_DROP to the window under
//     the pointer if its last answer was DOR_DROP (its hold is given
//     first), else DM_DRAGLEAVE and no drop;
//   - Escape, a WM_QUIT (posted again afterwards), the loss of the
//     capture or a message box opened on the thread (messageBoxOpens)
//     cancel: DM_DRAGLEAVE, no drop.
// The DRAGINFO's drop point is set before each DM_DRAGOVER and DM_DROP.
//
// Where no window of ours is under the pointer, a display that shows other
// programs (x11) carries the drag on to the program there: its answer
// chooses the pointer as a window's would, and a release that it accepts
// drops there (drg/outside.h plays the target's part of the rendering
// conversation for it). Back over our windows it is our own drag again.
#include "drg/drag.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/fault.h"
#include "win/pointer_shape.h"
#include "win/trace.h"
#include "win/desktop.h"
#include "drg/draginfo.h"
#include "drg/images.h"
#include "drg/outside.h"
#include "drg/trace_params.h"
#include "win/idle.h"
#include "core/layer_messages.h"
#include "win/thread_state.h"
#include "win/window.h"
#include "win/procedure.h"

namespace pm::drg {

namespace {

constexpr const char *kLoopClass = "#DragLoop";

std::atomic<bool> running{false};  // one drag at a time, process-wide

std::mutex stateMutex;
DragState state;

void publish(const DragState &s) {
    std::lock_guard lock(stateMutex);
    state = s;
    // Displays that show a pointer of their own show the drag's.
    using Shape = disp::Backend::PointerShape;
    desk::setDragPointer(!s.dragging ? std::nullopt : std::optional<Shape>(s.refused ? Shape::Refused : Shape::Drag));
}

// The drag's own object window: where the captured input goes.
HWND createLoopWindow() {
    registerClassOnce(kLoopClass, WinDefWindowProc);
    return WinCreateWindow(HWND_OBJECT, kLoopClass, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
}

// The button whose release drops: the one vkTerminate names, else the
// one the thread's input holds (2 before 1 before 3); 0: any.
int dragButton(LONG vkTerminate, ULONG held) {
    if (vkTerminate >= VK_BUTTON1 && vkTerminate <= VK_BUTTON3) return (int)vkTerminate;
    for (int b : {2, 1, 3})
        if (held & (1u << b)) return b;
    return 0;
}

// The display's word that the outside status changed, posted to the loop
// window while the drag runs and to nobody once it has ended: a word that
// outlived the drag would stay in the thread's queue, where the program's
// own loops would take it.
class OutsideNotice {
public:
    explicit OutsideNotice(HWND loop) : loop_(loop) {}
    // From any thread.
    void post() {
        std::lock_guard lock(mutex_);
        if (!loop_) return;
        fault::LayerCall layer;
        WinPostMsg(loop_, WM_PM_OUTSIDECHANGED, nullptr, nullptr);
    }
    // No word is posted from here on.
    void stop() {
        std::lock_guard lock(mutex_);
        loop_ = 0;
    }

private:
    std::mutex mutex_;
    HWND loop_;
};

// Everything a drag takes, given back on every way out; the pointer, the
// keys and the program's idleness as soon as the drag gives them up.
struct Running {
    ~Running() {
        releaseInput();
        if (std::shared_ptr<Window> w = loop ? windowTable().find(loop) : nullptr) destroyWindow(w);
        running.store(false, std::memory_order_release);
    }
    void releaseInput() {
        if (desk::captureWindow() == loop) desk::setCapture(NULLHANDLE, false);
        publish({});
        if (counted) idle::dragEnds();
        counted = false;
    }
    HWND loop = 0;
    bool counted = true;  // idle::dragBegins was called
};

class Drag;
thread_local Drag *draggingHere = nullptr;  // the drag the calling thread runs

class Drag {
public:
    Drag(ThreadState &self, PDRAGINFO pdinfo, const std::vector<DRAGIMAGE> &images, Running &guard)
        : self_(self), info_(pdinfo), images_(images), loop_(guard.loop), guard_(guard) {
        st_.dragging = true;
        draggingHere = this;
    }
    // The display's words stop, and those not read yet go with the drag.
    ~Drag() {
        draggingHere = nullptr;
        if (!notice_) return;
        notice_->stop();
        QMSG qmsg;
        while (self_.queue->takePosted(qmsg, MessageFilter{loop_, WM_PM_OUTSIDECHANGED, WM_PM_OUTSIDECHANGED}, true)) {}
    }
    Drag(const Drag &) = delete;
    Drag &operator=(const Drag &) = delete;

    // Runs the drag from the pointer's position; the window dropped on, or 0.
    HWND run(int button) {
        moveTo(self_.lastMsgPos);
        QMSG qmsg;
        for (;;) {
            if (interrupted_) return cancel("message box");
            if (!WinGetMsg(self_.hab, &qmsg, NULLHANDLE, 0, 0)) {
                quit_ = qmsg;
                return cancel("quit");
            }
            if (interrupted_) return cancel("message box");
            if (desk::captureWindow() != loop_) return cancel("capture lost");
            if (qmsg.hwnd == loop_ && qmsg.msg == WM_PM_OUTSIDECHANGED) {
                outsideChanged();
                continue;
            }
            // Input is the drag's, also what reached the thread's other
            // windows before the capture began.
            bool input = (qmsg.msg >= WM_MOUSEFIRST && qmsg.msg <= WM_MOUSELAST) || qmsg.msg == WM_CHAR;
            if (!input) {
                WinDispatchMsg(self_.hab, &qmsg);
                continue;
            }
            bool down;
            switch (qmsg.msg) {
            case WM_MOUSEMOVE:
                moveTo(qmsg.ptl);
                break;
            case WM_CHAR:
                if (!(SHORT1FROMMP(qmsg.mp1) & KC_KEYUP) && (SHORT1FROMMP(qmsg.mp1) & KC_VIRTUALKEY) &&
                    SHORT2FROMMP(qmsg.mp2) == VK_ESC)
                    return cancel("escape");
                break;
            default:
                if (int b = desk::buttonOf(qmsg.msg, down); b && !down && (button == 0 || b == button))
                    return drop(qmsg.ptl);
                break;
            }
        }
    }

    // A message box opens on this thread (messageBoxOpens): the drag lets
    // go of the pointer, the keys and the screen now, and ends once the
    // handler that opened the box has returned to it.
    void interrupt() {
        if (interrupted_) return;
        interrupted_ = true;
        if (outsideBegun_) backend_->outsideDragEnds();
        outsideBegun_ = outsideOver_ = false;
        images_.hide();
        guard_.releaseInput();
    }

    std::optional<QMSG> quit() const { return quit_; }
    // How the drag ended: "drop", "escape", "refused" (released where no
    // window admitted it), "quit", "capture lost" or "message box".
    const char *ending() const { return ending_; }

private:
    void moveTo(POINTL pt) {
        if (moved_ && pt.x == st_.at.x && pt.y == st_.at.y) return;
        moved_ = true;
        std::shared_ptr<Window> under = desk::windowAt(pt.x, pt.y);
        HWND hwnd = under ? under->hwnd : NULLHANDLE;
        if (hwnd != st_.over) leave();
        st_.over = hwnd;
        st_.at = pt;
        admitted_ = false;
        if (hwnd) {
            if (outsideOver_) backend_->outsideLeave();
            outsideOver_ = false;
            setDropPoint(pt);
            MRESULT reply = sendMessage(hwnd, DM_DRAGOVER, info_, MPFROM2SHORT(pt.x, pt.y));
            if (interrupted_) return;
            admitted_ = SHORT1FROMMR(reply) == DOR_DROP;
        } else if (beginOutside()) {
            backend_->outsideMove(pt.x, desk::screenHeight() - 1 - pt.y);
            outsideOver_ = true;
            admitted_ = backend_->outsideStatus().accepted;
        }
        st_.refused = !admitted_;
        images_.moveTo(pt.x, pt.y, st_.refused);
        publish(st_);
    }

    void setDropPoint(POINTL pt) {
        info_->xDrop = (SHORT)pt.x;
        info_->yDrop = (SHORT)pt.y;
    }

    void leave() {
        if (st_.over) sendMessage(st_.over, DM_DRAGLEAVE, info_, nullptr);
        st_.over = 0;
    }

    // The drag may go on beyond our windows: once, when the pointer first
    // leaves them, the display is asked.
    bool beginOutside() {
        if (outsideTried_) return outsideBegun_;
        outsideTried_ = true;
        backend_ = desk::backend();
        std::optional<disp::OutsideOffer> offer =
            backend_ && backend_->outsideDrags() ? outside::offerFor(info_) : std::nullopt;
        if (!offer) return false;
        offer_ = *offer;
        notice_ = std::make_shared<OutsideNotice>(loop_);
        outsideBegun_ = backend_->outsideDragBegins(offer_, [notice = notice_] { notice->post(); });
        return outsideBegun_;
    }

    // The program under the pointer answered anew.
    void outsideChanged() {
        if (!outsideOver_ || st_.over) return;
        bool accepted = backend_->outsideStatus().accepted;
        if (accepted == admitted_) return;
        admitted_ = accepted;
        st_.refused = !accepted;
        images_.moveTo(st_.at.x, st_.at.y, st_.refused);
        publish(st_);
    }

    HWND cancel(const char *why) {
        ending_ = why;
        leave();
        if (outsideBegun_) backend_->outsideDragEnds();
        outsideBegun_ = outsideOver_ = false;
        endDrag(info_, false);
        return NULLHANDLE;
    }

    // A drop on the program under the pointer, if it accepts it.
    HWND dropOutside() {
        if (!backend_->outsideStatus().accepted) return cancel("refused");
        outside::Started started = outside::startDrop(info_, offer_);
        if (!started.hwnd) return cancel("no thread for the drop");
        ending_ = "drop";
        endDrag(info_, true);
        if (desk::captureWindow() == loop_) desk::setCapture(NULLHANDLE, false);
        outsideBegun_ = outsideOver_ = false;
        if (!backend_->outsideDrop(started.saver)) started.saver->over();
        return started.hwnd;
    }

    HWND drop(POINTL pt) {
        moveTo(pt);
        if (interrupted_) return cancel("message box");
        if (!st_.over && outsideOver_) return dropOutside();
        // A target that went since its answer gets no drop (nor a hold).
        if (!st_.over || !admitted_ || !windowTable().find(st_.over)) return cancel("refused");
        HWND target = st_.over;
        ending_ = "drop";
        setDropPoint(pt);
        if (std::shared_ptr<Window> w = windowTable().find(target))
            if (std::shared_ptr<Window> top = desk::topLevelOf(w)) noteDropTarget(info_, top->hwnd);
        // The target's hold exists before it sees DM_DROP; from here the
        // DRAGINFO is the two sides' and the drag does not touch it again.
        endDrag(info_, true);
        // The drop's handler may need the user (a message box): pointer
        // and keys are no longer the drag's.
        if (desk::captureWindow() == loop_) desk::setCapture(NULLHANDLE, false);
        sendMessage(target, DM_DROP, info_, nullptr);
        return target;
    }

    ThreadState &self_;
    PDRAGINFO info_;
    DragImages images_;
    HWND loop_;
    Running &guard_;
    DragState st_;
    bool moved_ = false;
    bool admitted_ = false;
    bool interrupted_ = false;
    std::optional<QMSG> quit_;
    const char *ending_ = "";
    // Beyond our windows.
    disp::Backend *backend_ = nullptr;
    bool outsideTried_ = false, outsideBegun_ = false, outsideOver_ = false;
    disp::OutsideOffer offer_;
    std::shared_ptr<OutsideNotice> notice_;
};

}  // namespace

DragState dragState() {
    std::lock_guard lock(stateMutex);
    return state;
}

void messageBoxOpens() {
    if (draggingHere) draggingHere->interrupt();
}

}  // namespace pm::drg

using namespace pm;
using namespace pm::drg;

extern "C" HWND DrgDrag(HWND hwndSource, PDRAGINFO pdinfo, PDRAGIMAGE pdimg, ULONG cdimg, LONG vkTerminate, PVOID) {
    PM_WIN_FAULT_POINT("DrgDrag", NULLHANDLE);
    fault::LayerCall layer;
    ThreadState &self = currentThread();
    if (!self.queue) return fail(PMERR_NO_MSG_QUEUE, NULLHANDLE);
    std::shared_ptr<Window> source = findWindow(hwndSource);
    if (!source) return NULLHANDLE;
    if (source->queue != self.queue) return fail(PMERR_WRONG_THREAD, NULLHANDLE);
    if (cdimg && !pdimg) return fail(PMERR_INVALID_PARAMETER, NULLHANDLE);
    std::vector<DRAGIMAGE> images;
    try {
        images.assign(pdimg, pdimg + cdimg);
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, NULLHANDLE);
    }
    if (running.exchange(true, std::memory_order_acq_rel)) return fail(PMERR_DRAG_ACTIVE, NULLHANDLE);
    idle::dragBegins();
    Running guard;
    if (!beginDrag(pdinfo, hwndSource)) return NULLHANDLE;
    guard.loop = createLoopWindow();
    if (!guard.loop || !desk::setCapture(guard.loop, true)) {
        endDrag(pdinfo, false);
        return NULLHANDLE;
    }
    std::optional<QMSG> quit;
    HWND target;
    {
        if (trace::enabled()) [[unlikely]]
            trace::event("drag", hwndSource, source->className(), nullptr, describeDragStart(pdinfo, images));
        Drag drag(self, pdinfo, images, guard);
        target = drag.run(dragButton(vkTerminate, self.buttonsDown));
        quit = drag.quit();
        if (trace::enabled()) [[unlikely]]
            trace::event("dragend", hwndSource, source->className(), MRFROMLONG(target),
                         std::string(" ended=") + drag.ending());
    }
    if (quit) {
        QMSG q = *quit;
        if (q.hwnd && !windowTable().find(q.hwnd)) q.hwnd = NULLHANDLE;
        q.time = millisecondsSinceStart();
        self.queue->post(q);
    }
    return target;
}
