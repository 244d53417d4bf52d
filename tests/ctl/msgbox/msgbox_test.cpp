// WinMessageBox: shown on threads of the program, recorded, answered by
// the pointer and by keys, modal for its thread only, and never in the
// way of the messages other threads send.
//
// The test's own thread has no message queue: like the display and the
// automation channel it only watches and types, so that "idle" means every
// thread of the program waits for input.
#include <gtest/gtest.h>
#include <pm/ctl.h>
#include <pm/dos.h>
#include <pm/drg.h>

#include <atomic>
#include <future>
#include <thread>

#include "auto/commands.h"
#include "ctl/look.h"
#include "ctl/msgbox.h"
#include "ctl/msgbox_registry.h"
#include "drg/drag.h"
#include "win/desktop.h"
#include "screen.h"
#include "support.h"
#include "win/idle.h"
#include "bounds.h"

using namespace pmtest;
using namespace std::chrono_literals;
namespace msgbox = pm::ctl::msgbox;

namespace {

constexpr ULONG UM_ASK = WM_USER + 1;
constexpr ULONG UM_POSTED = WM_USER + 2;

// Waits until every thread of the program waits for input, with n boxes
// open.
::testing::AssertionResult boxesOpen(size_t n) {
    if (!pm::idle::waitUntilIdle(testbounds::kWait))
        return ::testing::AssertionFailure() << "the program never came to rest";
    size_t open = msgbox::open().size();
    if (open != n) return ::testing::AssertionFailure() << open << " boxes open, not " << n;
    return ::testing::AssertionSuccess();
}

// A thread of the program with a message queue that runs body. The
// constructor returns once body has shown its box and the thread waits
// for the user.
class ProgramThread {
public:
    explicit ProgramThread(std::function<void(HAB)> body, size_t boxes = 1) {
        std::promise<void> queued;
        std::future<void> ready = queued.get_future();
        thread_ = std::thread([body = std::move(body), &queued] {
            pmtest::PmScope pm;
            queued.set_value();
            body(pm.hab);
        });
        ready.wait();
        EXPECT_TRUE(boxesOpen(boxes));
    }
    ~ProgramThread() { join(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

HWND oldestBox() {
    std::vector<msgbox::Open> open = msgbox::open();
    return open.empty() ? NULLHANDLE : open.front().hwnd;
}

// Runs the thread's own loop until WM_QUIT; the number of messages it
// dispatched.
int runLoop(HAB hab) {
    QMSG qmsg;
    int n = 0;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
        ++n;
    }
    return n;
}

// A box shown by a second thread: recorded with its caption and text,
// active, centred on the screen, its title bar drawn like an active
// frame's, its text and OK button on show; a press and release on OK
// ends it with MBID_OK and takes it off the list of open boxes.
TEST(MessageBox, ShownRecordedAndAnsweredWithThePointer) {
    const std::string text = "dragOver DrgAccessDraginfo RC(1502)\nSecond line";
    size_t shownBefore = msgbox::shown().size();
    std::atomic<ULONG> result{0};
    ProgramThread t([&](HAB) {
        result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), "Pellucor", 1, MB_OK | MB_MOVEABLE);
    });
    std::vector<msgbox::Open> open = msgbox::open();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].caption, "Pellucor");
    EXPECT_EQ(open[0].text, text);
    EXPECT_EQ(open[0].buttons, (std::vector<std::string>{"OK"}));
    HWND hwnd = open[0].hwnd;
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwnd);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwnd);
    // The back end shows it as a window of its own, titled with the caption.
    std::vector<pm::disp::TopLevel> tops = pm::desk::topLevels();
    auto top = std::find_if(tops.begin(), tops.end(), [&](auto &t) { return t.hwnd == hwnd; });
    ASSERT_NE(top, tops.end());
    EXPECT_EQ(top->title, "Pellucor");
    EXPECT_TRUE(top->visible);
    EXPECT_EQ(tops.front().hwnd, hwnd);  // on top

    Place p = placeOf(hwnd);
    EXPECT_NEAR(p.x + p.cx / 2, 512, 1);
    EXPECT_NEAR(p.y + p.cy / 2, 384, 1);
    EXPECT_EQ(p.cy, 2 + msgbox::kTitleHeight + 3 * msgbox::kMargin + 2 * pm::look::kLineHeight + msgbox::kButtonHeight);
    {
        Screen screen;
        EXPECT_EQ(screen.at(p.x + 3, p.y + 3), rgbOf(pm::look::kActiveTitle));
        int textTop = p.y + 1 + msgbox::kTitleHeight + msgbox::kMargin;
        EXPECT_TRUE(screen.anyDark(p.x, p.x + p.cx, textTop, textTop + pm::look::kLineHeight));
        EXPECT_TRUE(
            screen.anyDark(p.x, p.x + p.cx, textTop + pm::look::kLineHeight, textTop + 2 * pm::look::kLineHeight));
        int buttonTop = p.y + p.cy - 1 - msgbox::kMargin - msgbox::kButtonHeight;
        EXPECT_TRUE(screen.anyDark(p.x + p.cx / 2 - 10, p.x + p.cx / 2 + 10, buttonTop + 4, buttonTop + 20));
    }
    EXPECT_FALSE(pm::automation::pressMessageBoxButton("Cancel"));  // no such button
    EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
    t.join();
    EXPECT_EQ(result.load(), (ULONG)MBID_OK);
    EXPECT_TRUE(msgbox::open().empty());
    EXPECT_FALSE(pm::automation::pressMessageBoxButton("OK"));
    std::vector<msgbox::Shown> shown = msgbox::shown();
    ASSERT_EQ(shown.size(), shownBefore + 1);
    EXPECT_EQ(shown.back().caption, "Pellucor");
    EXPECT_EQ(shown.back().text, text);
    EXPECT_FALSE(WinIsWindow(0, hwnd));
}

// A text and caption of bytes that are not UTF-8 show as their Latin-1
// characters, exactly as the same text in UTF-8: the same size of box, the
// same extent of text; the box's window is titled as drawn, and the box
// keeps the bytes.
TEST(MessageBox, TextOfAnyBytesShowsAsItsCharacters) {
    struct Seen {
        Place place;
        int textLeft, textRight;
        std::string title, text;
    };
    auto show = [](const char *text, const char *caption) {
        Seen seen{};
        ProgramThread t([&](HAB) { WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, caption, 1, MB_OK); });
        HWND hwnd = oldestBox();
        seen.place = placeOf(hwnd);
        const Place &p = seen.place;
        int textTop = p.y + 1 + msgbox::kTitleHeight + msgbox::kMargin;
        Screen screen;
        seen.textLeft = screen.firstDark(p.x, p.x + p.cx, textTop, textTop + pm::look::kLineHeight);
        seen.textRight = screen.lastDark(p.x, p.x + p.cx, textTop, textTop + pm::look::kLineHeight);
        for (const pm::disp::TopLevel &top : pm::desk::topLevels())
            if (top.hwnd == hwnd) seen.title = top.title;
        seen.text = msgbox::open().front().text;
        EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
        return seen;
    };
    Seen utf8 = show("Table caf\xC3\xA9 \xC3\xBC is broken", "Caf\xC3\xA9");
    Seen latin1 = show("Table caf\xE9 \xFC is broken", "Caf\xE9");
    EXPECT_GT(utf8.textRight - utf8.textLeft, 50);
    EXPECT_EQ(latin1.place.cx, utf8.place.cx);
    EXPECT_EQ(latin1.textLeft, utf8.textLeft);
    EXPECT_EQ(latin1.textRight, utf8.textRight);
    EXPECT_EQ(latin1.title, "Caf\xC3\xA9");
    EXPECT_EQ(latin1.text, "Table caf\xE9 \xFC is broken");
}

// The keys: Enter chooses the default button (the first), Escape chooses
// Cancel or else the only button, Space the focused button, which Tab and
// the arrows move.
TEST(MessageBox, KeysChooseTheButtons) {
    struct Case {
        const char *name;
        ULONG style;
        std::vector<std::pair<ULONG, ULONG>> keys;  // vkey, character
        ULONG result;
    };
    const Case cases[] = {
        {"OK, Enter", MB_OK, {{VK_ENTER, '\r'}}, MBID_OK},
        {"OK, Escape", MB_OK, {{VK_ESC, 0x1B}}, MBID_OK},
        {"OK, Space", MB_OK, {{VK_SPACE, ' '}}, MBID_OK},
        {"OK/Cancel, Enter", MB_OKCANCEL, {{VK_ENTER, '\r'}}, MBID_OK},
        {"OK/Cancel, Escape", MB_OKCANCEL, {{VK_ESC, 0x1B}}, MBID_CANCEL},
        {"OK/Cancel, Tab Space", MB_OKCANCEL, {{VK_TAB, 0}, {VK_SPACE, ' '}}, MBID_CANCEL},
        {"OK/Cancel, Right Left Space", MB_OKCANCEL, {{VK_RIGHT, 0}, {VK_LEFT, 0}, {VK_SPACE, ' '}}, MBID_OK},
        {"OK/Cancel, Tab Enter", MB_OKCANCEL, {{VK_TAB, 0}, {VK_ENTER, '\r'}}, MBID_OK},
        {"a key of no meaning, then Escape", MB_OKCANCEL, {{VK_F3, 0}, {VK_ESC, 0x1B}}, MBID_CANCEL},
    };
    for (const Case &c : cases) {
        std::atomic<ULONG> result{0};
        ProgramThread t([&](HAB) { result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, c.name, "Keys", 1, c.style); });
        for (auto [vk, ch] : c.keys) key(vk, ch);
        t.join();
        EXPECT_EQ(result.load(), c.result) << c.name;
    }
}

// The same with the pointer on Cancel, and a press that leaves the button
// before its release, which chooses nothing.
TEST(MessageBox, PointerOnCancelAndAPressThatSlidesOff) {
    std::atomic<ULONG> result{0};
    ProgramThread t([&](HAB) {
        result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Keep the table?", "Question", 1, MB_OKCANCEL);
    });
    HWND hwnd = oldestBox();
    Place p = placeOf(hwnd);
    auto button = [&](const char *label) {
        std::shared_ptr<msgbox::MsgBox> box = msgbox::find(hwnd);
        for (const msgbox::Button &b : box->buttons)
            if (b.label == label) return std::pair{p.x + b.box.x + b.box.width / 2, p.y + b.box.y + b.box.height / 2};
        return std::pair{-1, -1};
    };
    auto [okX, okY] = button("OK");
    pointerMove(okX, okY);
    buttonDown(okX, okY);
    pointerMove(okX, okY - 60);  // off the button, into the text
    buttonUp(okX, okY - 60);
    ASSERT_TRUE(boxesOpen(1));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_TRUE(pm::automation::pressMessageBoxButton("Cancel"));
    t.join();
    EXPECT_EQ(result.load(), (ULONG)MBID_CANCEL);
}

// While its box is up the thread answers what another thread sends to its
// windows and dispatches what they are posted: a third thread's
// WinSendMsg comes back with the answer before the box is dismissed.
TEST(MessageBox, ThreadKeepsAnsweringSendsWhileTheBoxIsUp) {
    std::promise<void> posted;
    std::future<void> postedSeen = posted.get_future();
    pmtest::Behaviour objBehaviour{"Obj", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                                       if (msg == UM_ASK) return MRFROMLONG(42);
                                       if (msg == UM_POSTED) posted.set_value();
                                       return std::nullopt;
                                   }};
    std::atomic<HWND> obj{0};
    std::atomic<ULONG> result{0};
    ProgramThread t([&](HAB) {
        obj = pmtest::createRecorder(objBehaviour);
        result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Busy", "Pellucor", 1, MB_OK);
        WinDestroyWindow(obj);
    });
    ASSERT_TRUE(obj.load());
    ULONG answer = 0;
    std::thread third([&] {
        pmtest::PmScope pm;
        answer = LONGFROMMR(WinSendMsg(obj, UM_ASK, nullptr, nullptr));
    });
    third.join();
    EXPECT_EQ(answer, 42u);
    EXPECT_EQ(msgbox::open().size(), 1u);

    ASSERT_TRUE(WinPostMsg(obj, UM_POSTED, nullptr, nullptr));
    ASSERT_EQ(postedSeen.wait_for(testbounds::kWait), std::future_status::ready);
    EXPECT_EQ(msgbox::open().size(), 1u);
    EXPECT_EQ(result.load(), 0u);

    EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
    t.join();
    EXPECT_EQ(result.load(), (ULONG)MBID_OK);
}

// The box is modal for its thread: a press on another top-level window of
// the same thread reaches that window neither as a press nor as an
// activation, and the box keeps the keyboard. Once the box is gone the
// window that was active before is active again and takes presses.
TEST(MessageBox, OtherWindowsOfTheThreadGetNoInputWhileTheBoxIsUp) {
    std::mutex m;
    std::vector<ULONG> presses;
    pmtest::Behaviour otherBehaviour{"Other", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                                         if (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK) {
                                             std::lock_guard lock(m);
                                             presses.push_back(msg);
                                         }
                                         return std::nullopt;
                                     }};
    std::atomic<HWND> other{0};
    std::atomic<ULONG> result{0};
    std::atomic<int> afterwards{-1};
    ProgramThread t([&](HAB hab) {
        other = pmtest::createRecorder(otherBehaviour, HWND_DESKTOP);
        WinSetWindowPos(other, HWND_TOP, 0, 0, 200, 150, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Modal", "Pellucor", 1, MB_OK);
        afterwards = runLoop(hab);
        WinDestroyWindow(other);
    });
    HWND hwndBox = oldestBox();
    click(50, 700);  // on Other, bottom left
    ASSERT_TRUE(boxesOpen(1));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(presses.empty());
    }
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndBox);
    key(VK_ENTER, '\r');
    ASSERT_TRUE(boxesOpen(0));
    EXPECT_EQ(result.load(), (ULONG)MBID_OK);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), other.load());

    pointerMove(60, 650);
    buttonDown(60, 650);
    buttonUp(60, 650);
    ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(presses, (std::vector<ULONG>{WM_BUTTON1DOWN, WM_BUTTON1UP}));
    }
    WinPostMsg(other, WM_QUIT, nullptr, nullptr);
    t.join();
    EXPECT_GE(afterwards.load(), 2);
}

// A WM_QUIT that the box's loop takes ends the box as Escape would, and is
// posted again, so that the thread's own loop ends at once afterwards.
TEST(MessageBox, QuitTakenByTheBoxIsPostedAgain) {
    struct Case {
        ULONG style;
        ULONG result;
    };
    for (const Case c : {Case{MB_OK, MBID_OK}, Case{MB_OKCANCEL, MBID_CANCEL}}) {
        std::atomic<ULONG> result{0};
        std::atomic<int> afterwards{-1};
        std::atomic<ULONG> quitMp1{0};
        ProgramThread t([&](HAB hab) {
            result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Quit", "Pellucor", 1, c.style);
            QMSG qmsg;
            int n = 0;
            while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) ++n;
            afterwards = n;
            quitMp1 = LONGFROMMP(qmsg.mp1);
        });
        ASSERT_TRUE(WinPostMsg(oldestBox(), WM_QUIT, MPFROMLONG(7), nullptr));
        t.join();
        EXPECT_EQ(result.load(), c.result) << c.style;
        EXPECT_EQ(afterwards.load(), 0) << c.style;
        EXPECT_EQ(quitMp1.load(), 7u) << c.style;
        EXPECT_TRUE(msgbox::open().empty());
    }
}

// Ended from outside: the window manager's close request answers as
// Escape would; a box that another thread destroys returns MBID_ERROR.
// Either way the box's loop wakes and the box is gone.
TEST(MessageBox, ClosedOrDestroyedFromOutside) {
    struct Case {
        const char *name;
        std::function<void(HWND)> act;
        ULONG result;
    };
    const Case cases[] = {
        {"close request",
         [](HWND hwnd) {
             pm::disp::InputEvent e;
             e.kind = pm::disp::InputEvent::CloseRequest;
             e.hwnd = hwnd;
             pm::desk::input(e);
         },
         MBID_CANCEL},
        {"destroyed",
         [](HWND hwnd) {
             std::thread([hwnd] {
                 pmtest::PmScope pm;
                 EXPECT_TRUE(WinDestroyWindow(hwnd));
             }).join();
         },
         MBID_ERROR},
    };
    for (const Case &c : cases) {
        std::atomic<ULONG> result{0};
        ProgramThread t(
            [&](HAB) { result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, c.name, "Pellucor", 1, MB_OKCANCEL); });
        HWND hwnd = oldestBox();
        c.act(hwnd);
        t.join();
        EXPECT_EQ(result.load(), c.result) << c.name;
        EXPECT_TRUE(msgbox::open().empty()) << c.name;
        EXPECT_FALSE(WinIsWindow(0, hwnd)) << c.name;
    }
}

// A box moves with its title bar when it is MB_MOVEABLE, and stays put
// otherwise.
TEST(MessageBox, MovedByItsTitleBarWhenMoveable) {
    for (ULONG style : {ULONG(MB_OK | MB_MOVEABLE), ULONG(MB_OK)}) {
        std::atomic<ULONG> result{0};
        ProgramThread t(
            [&](HAB) { result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Move me", "Pellucor", 1, style); });
        HWND hwnd = oldestBox();
        Place before = placeOf(hwnd);
        int x = before.x + 20, y = before.y + 8;
        pointerMove(x, y);
        buttonDown(x, y);
        pointerMove(x + 20, y + 10);
        pointerMove(x + 50, y + 30);
        buttonUp(x + 50, y + 30);
        ASSERT_TRUE(boxesOpen(1));
        Place after = placeOf(hwnd);
        bool moves = style & MB_MOVEABLE;
        EXPECT_EQ(after.x, before.x + (moves ? 50 : 0)) << std::hex << style;
        EXPECT_EQ(after.y, before.y + (moves ? 30 : 0)) << std::hex << style;
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        {
            Screen screen;
            EXPECT_EQ(screen.at(after.x + 3, after.y + 3), rgbOf(pm::look::kActiveTitle));
        }
        EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));  // where the box is now
        t.join();
        EXPECT_EQ(result.load(), (ULONG)MBID_OK);
    }
}

// Over an owner window that is on the screen the box is centred on it.
TEST(MessageBox, CentredOverItsOwner) {
    pmtest::Behaviour ownerBehaviour{"Owner"};
    std::atomic<HWND> owner{0};
    std::atomic<ULONG> result{0};
    ProgramThread t([&](HAB) {
        owner = pmtest::createRecorder(ownerBehaviour, HWND_DESKTOP);
        WinSetWindowPos(owner, HWND_TOP, 100, 50, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        result = WinMessageBox(HWND_DESKTOP, owner, "Over the owner", "Pellucor", 1, MB_OK);
        WinDestroyWindow(owner);
    });
    Place p = placeOf(oldestBox());
    EXPECT_NEAR(p.x + p.cx / 2, 100 + 200, 1);
    EXPECT_NEAR(p.y + p.cy / 2, 768 - 50 - 150, 1);
    EXPECT_EQ(WinQueryWindow(oldestBox(), QW_OWNER), owner.load());
    key(VK_ENTER, '\r');
    t.join();
    EXPECT_EQ(result.load(), (ULONG)MBID_OK);
}

// The thread that Msg runs on may be a render thread started with a small
// stack: a box of the longest text (1023 characters, kept whole) is shown
// and answered there. The text wraps inside the box's width.
struct SmallStackRun {
    std::string text;
    std::promise<ULONG> done;
    std::promise<void> queued;
};

void smallStackMain(void *arg) {
    auto *run = static_cast<SmallStackRun *>(arg);
    ULONG result;
    {
        HAB hab = WinInitialize(0);
        HMQ hmq = WinCreateMsgQueue(hab, 0);
        run->queued.set_value();
        result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, run->text.c_str(), "Pellucor", 1, MB_OK | MB_MOVEABLE);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    run->done.set_value(result);
}

TEST(MessageBox, OnASmallStackThread) {
    SmallStackRun run;
    for (int i = 0; run.text.size() < 1023; ++i) run.text += "word" + std::to_string(i % 10) + " ";
    run.text.resize(1023);
    std::future<void> queued = run.queued.get_future();
    std::future<ULONG> done = run.done.get_future();
    ASSERT_NE(_beginthread(smallStackMain, nullptr, 0xE000, &run), -1);
    ASSERT_EQ(queued.wait_for(testbounds::kWait), std::future_status::ready);
    ASSERT_TRUE(boxesOpen(1));
    EXPECT_EQ(msgbox::open().front().text, run.text);
    Place p = placeOf(oldestBox());
    EXPECT_LE(p.cx, msgbox::kTextWidth + 2 * (msgbox::kMargin + 1));
    {
        Screen screen;
        int textTop = p.y + 1 + msgbox::kTitleHeight + msgbox::kMargin;
        EXPECT_LE(screen.lastDark(p.x + 1, p.x + p.cx - 1, textTop, p.y + p.cy - 40),
                  p.x + 1 + msgbox::kMargin + msgbox::kTextWidth);
    }
    EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
    ASSERT_EQ(done.wait_for(testbounds::kWait), std::future_status::ready);
    EXPECT_EQ(done.get(), (ULONG)MBID_OK);
    EXPECT_EQ(msgbox::shown().back().text, run.text);
}

// Failures: no queue, an armed fault, a style without buttons, a bad
// owner. Each returns MBID_ERROR with the reason, and shows nothing.
TEST(MessageBox, FailuresReturnMbidError) {
    size_t shownBefore = msgbox::shown().size();
    std::thread([] {
        HAB hab = WinInitialize(0);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 1, MB_OK), (ULONG)MBID_ERROR);
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_NO_MSG_QUEUE);
        WinTerminate(hab);
    }).join();
    std::thread([] {
        pmtest::PmScope pm;
        struct Case {
            const char *name;
            std::function<void()> arrange;
            HWND owner;
            ULONG style;
            USHORT error;
        };
        const Case cases[] = {
            {"fault", [] { PmFaultArm("WinMessageBox", 1, 0); }, HWND_DESKTOP, MB_OK, PMERR_RESOURCE_LIMIT},
            {"style", [] {}, HWND_DESKTOP, 0x0003, PMERR_INVALID_PARAMETER},
            {"owner", [] {}, (HWND)0x7777, MB_OK, PMERR_INVALID_HWND},
        };
        for (const Case &c : cases) {
            c.arrange();
            EXPECT_EQ(WinMessageBox(HWND_DESKTOP, c.owner, "x", "y", 1, c.style), (ULONG)MBID_ERROR) << c.name;
            EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), c.error) << c.name;
        }
    }).join();
    EXPECT_EQ(msgbox::shown().size(), shownBefore);
    EXPECT_EQ(PmFaultPending(), 0u);
}

// A box that a drag-over handler opens inside DrgDrag's loop ends the drag
// as it opens: the pointer, the keys and the screen are free (no capture,
// no drag images), so that the pointer on OK, Enter, Space and Escape each
// answer it. Once the handler returns the window under the pointer gets
// DM_DRAGLEAVE and DrgDrag returns 0: nothing is dropped.
TEST(MessageBox, OpenedInsideADragTakesEveryAnswerAndEndsTheDrag) {
    enum Answer { Pointer, Enter, Space, Escape };
    for (Answer answer : {Pointer, Enter, Space, Escape}) {
        SCOPED_TRACE(answer);
        std::atomic<ULONG> boxResult{0};
        std::atomic<int> overs{0}, leaves{0}, drops{0};
        std::promise<HWND> dragged;
        std::future<HWND> draggedTo = dragged.get_future();
        pmtest::Behaviour targetBehaviour{"Target", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                                              if (msg == DM_DRAGOVER && overs++ == 0)
                                                  boxResult = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP,
                                                                            "dragOver DrgAccessDraginfo RC(1501)",
                                                                            "Pellucor", 1, MB_OK | MB_MOVEABLE);
                                              if (msg == DM_DRAGOVER) return MRFROM2SHORT(DOR_DROP, DO_COPY);
                                              if (msg == DM_DRAGLEAVE) ++leaves;
                                              if (msg == DM_DROP) ++drops;
                                              return std::nullopt;
                                          }};
        std::thread t([&] {
            pmtest::PmScope pm;
            HWND target = pmtest::createRecorder(targetBehaviour, HWND_DESKTOP);
            WinSetWindowPos(target, HWND_TOP, 0, 0, 1024, 768, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
            PDRAGINFO info = DrgAllocDraginfo(1);
            DRAGITEM item{};
            item.hwndItem = target;
            DrgSetDragitem(info, &item, sizeof item, 0);
            DRAGIMAGE image{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 0, 0};
            dragged.set_value(DrgDrag(target, info, &image, 1, VK_BUTTON2, nullptr));
            DrgFreeDraginfo(info);
            WinDestroyWindow(target);
        });
        ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait, true));
        pointerMove(300, 300);  // to the drag, which asks the window there
        ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait, true));
        ASSERT_EQ(msgbox::open().size(), 1u);
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
        EXPECT_EQ(pm::desk::overlay().surface, nullptr) << "the drag images still show";
        EXPECT_TRUE(boxesOpen(1)) << "the program is idle but for the box";
        HWND hwndBox = oldestBox();
        Place p = placeOf(hwndBox);
        const msgbox::Button &ok = msgbox::find(hwndBox)->buttons.front();
        switch (answer) {
        case Pointer:
            click(p.x + ok.box.x + ok.box.width / 2, p.y + ok.box.y + ok.box.height / 2);
            break;
        case Enter:
            key(VK_NEWLINE, '\r');
            break;
        case Space:
            key(VK_SPACE, ' ');
            break;
        case Escape:
            key(VK_ESC, 0x1B);
            break;
        }
        bool ended = draggedTo.wait_for(testbounds::kWait) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the box did not take the answer";
        if (!ended) WinPostMsg(hwndBox, WM_QUIT, nullptr, nullptr);  // lets the test end
        t.join();
        if (!ended) continue;
        EXPECT_EQ(draggedTo.get(), NULLHANDLE);
        EXPECT_EQ(boxResult.load(), (ULONG)MBID_OK);
        EXPECT_EQ(overs.load(), 1);
        EXPECT_EQ(leaves.load(), 1);
        EXPECT_EQ(drops.load(), 0);
        EXPECT_TRUE(msgbox::open().empty());
        EXPECT_FALSE(pm::drg::dragState().dragging);
    }
}

// A box stays above every other window of the program while it is open,
// whichever thread shows it: another thread's window that is activated,
// raised, pressed on or newly made at the top goes below it, and the box
// still shows its OK button where the pointer reaches it.
TEST(MessageBox, StaysAboveEveryWindowOfTheProgram) {
    pmtest::Behaviour frameBehaviour{"Frame"}, laterBehaviour{"Later"};
    std::atomic<HWND> frame{0}, later{0};
    pmtest::LoopThread frames([&](HAB) {
        frame = pmtest::createRecorder(frameBehaviour, HWND_DESKTOP);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 1024, 768, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    });
    std::atomic<ULONG> result{0};
    ProgramThread t([&](HAB) { result = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Above", "Pellucor", 1, MB_OK); });
    HWND hwndBox = oldestBox();
    auto topmostShown = [] {
        for (const pm::disp::TopLevel &top : pm::desk::topLevels())
            if (top.visible) return top.hwnd;
        return NULLHANDLE;
    };
    struct Step {
        const char *name;
        std::function<void()> act;
    } steps[] = {
        {"activated", [&] { pmtest::onOtherThread([&] { WinSetActiveWindow(HWND_DESKTOP, frame); }); }},
        {"pressed on", [&] { click(20, 20); }},
        {"raised", [&] { pmtest::onOtherThread([&] { WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER); }); }},
        {"made at the top",
         [&] {
             pmtest::onOtherThread([&] {
                 later = pmtest::createRecorder(laterBehaviour, HWND_DESKTOP);
                 WinSetWindowPos(later, HWND_TOP, 0, 0, 1024, 768, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER);
             });
         }},
    };
    for (const Step &step : steps) {
        step.act();
        ASSERT_TRUE(boxesOpen(1)) << step.name;
        EXPECT_EQ(topmostShown(), hwndBox) << step.name;
        Place p = placeOf(hwndBox);
        std::shared_ptr<pm::Window> under = pm::desk::windowAt(p.x + p.cx / 2, 768 - 1 - (p.y + p.cy - 12));
        EXPECT_EQ(under ? under->hwnd : NULLHANDLE, hwndBox) << step.name;
    }
    EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
    t.join();
    EXPECT_EQ(result.load(), (ULONG)MBID_OK);
    pmtest::onOtherThread([&] { WinDestroyWindow(later); });
    WinPostMsg(frame, WM_QUIT, nullptr, nullptr);
}

// The text's lines: broken at line ends and where a line would be wider
// than the box allows, at a blank when there is one (the blanks there go),
// inside a word that is wider than a whole line.
TEST(MessageBox, TextWrapsAtBlanksAndLineEnds) {
    auto w = [](const char *s) { return pm::look::textWidth(pm::ctl::text::shown(s)); };
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", w("one two") + 1, {"one two", "three"}},
        {"one two three", w("one two three"), {"one two three"}},
        {"a\nb\r\nc", 100, {"a", "b", "c"}},
        {"", 100, {""}},
        {"end\n", 100, {"end", ""}},
        {"wide   spaced words", w("wide   spaced") + 1, {"wide   spaced", "words"}},
        {"wide   spaced words", w("spaced") + 1, {"wide", "spaced", "words"}},
        {std::string(70, 'x'),
         w("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx") + 0.5,
         {std::string(30, 'x'), std::string(30, 'x'), std::string(10, 'x')}},
    };
    for (const Case &c : cases) EXPECT_EQ(msgbox::wrap(c.text, c.width), c.lines) << c.text;
}

}  // namespace
