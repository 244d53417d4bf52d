// The desktop on the headless display: where windows are, what the screen
// shows, activation, focus, painting and pointer input.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "win/desktop.h"
#include "win/idle.h"
#include "screen.h"
#include "support.h"
#include "bounds.h"

using namespace pmtest;

namespace {

constexpr ULONG UM_A = WM_USER + 1;

// Paints the whole window in one colour when asked.
std::optional<MRESULT> paintIn(Rgb c, HWND hwnd, ULONG msg) {
    if (msg != WM_PAINT) return std::nullopt;
    pm::desk::Paint paint;
    if (pm::desk::beginPaint(hwnd, paint)) {
        cairo_set_source_rgb(paint.cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_paint(paint.cr);
        pm::desk::endPaint(paint);
    }
    return MRFROMLONG(0);
}

// Dispatches until every thread waits with nothing to do.
void runUntilIdle(HAB hab) {
    QMSG qmsg;
    while (WinPeekMsg(hab, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
}

class Desktop : public testing::Test {
protected:
    void SetUp() override { recorder().clear(); }
    HWND topLevel(Behaviour &b) { return createRecorder(b, HWND_DESKTOP); }
    PmScope pm;
};

TEST_F(Desktop, ScreenIsTheHeadlessDefault) {
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, 9999), 0);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_PARAMETER);
}

// Two windows in the lower half of the screen, side by side, as PM counts
// y from the bottom: each shows its colour where it is and the desktop
// shows above them; the one on top wins where they overlap.
TEST_F(Desktop, WindowsShowWhereTheyArePlacedInZOrder) {
    Behaviour red{"Red", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({255, 0, 0}, h, m); }};
    Behaviour green{"Green", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({0, 255, 0}, h, m); }};
    HWND hwndRed = topLevel(red), hwndGreen = topLevel(green);
    ASSERT_TRUE(WinSetWindowPos(hwndRed, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW));
    ASSERT_TRUE(WinSetWindowPos(hwndGreen, HWND_TOP, 512, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW));
    runUntilIdle(pm.hab);
    Rgb desktop = screenPixel(5, 5);
    EXPECT_EQ(screenPixel(0, 767), (Rgb{255, 0, 0}));
    EXPECT_EQ(screenPixel(511, 384), (Rgb{255, 0, 0}));
    EXPECT_EQ(screenPixel(512, 767), (Rgb{0, 255, 0}));
    EXPECT_EQ(screenPixel(1023, 384), (Rgb{0, 255, 0}));
    EXPECT_EQ(screenPixel(511, 383), desktop);
    EXPECT_NE(desktop, (Rgb{255, 0, 0}));

    // Green moves over Red's right half; then Red comes to the top.
    ASSERT_TRUE(WinSetWindowPos(hwndGreen, HWND_TOP, 256, 0, 0, 0, SWP_MOVE));
    runUntilIdle(pm.hab);
    EXPECT_EQ(screenPixel(300, 700), (Rgb{0, 255, 0}));
    ASSERT_TRUE(WinSetWindowPos(hwndRed, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
    runUntilIdle(pm.hab);
    EXPECT_EQ(screenPixel(300, 700), (Rgb{255, 0, 0}));
    EXPECT_EQ(screenPixel(700, 700), (Rgb{0, 255, 0}));

    // Hidden and minimized windows leave the screen.
    ASSERT_TRUE(WinShowWindow(hwndRed, FALSE));
    ASSERT_TRUE(WinSetWindowPos(hwndGreen, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_EQ(screenPixel(300, 700), desktop);
    EXPECT_EQ(screenPixel(700, 700), desktop);
    WinDestroyWindow(hwndRed);
    WinDestroyWindow(hwndGreen);
}

// WM_PAINT comes only when nothing else waits: a posted message first.
TEST_F(Desktop, PaintComesAfterPostedMessages) {
    Behaviour b{"W", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({1, 2, 3}, h, m); }};
    HWND hwnd = topLevel(b);
    WinSetWindowPos(hwnd, HWND_TOP, 10, 10, 50, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinPostMsg(hwnd, UM_A, nullptr, nullptr);
    recorder().clear();
    runUntilIdle(pm.hab);
    // WinPostMsg(hwnd, UM_A) after the window was shown, and the loop until
    // idle.
    const std::vector<Seen> postedThenPaint{{"W", UM_A, Posted}, {"W", WM_PAINT, Posted}};
    EXPECT_SEQUENCE(recorder().take(), postedThenPaint);
    RECTL part{0, 0, 10, 10};
    WinInvalidateRect(hwnd, &part, FALSE);
    runUntilIdle(pm.hab);
    // WinInvalidateRect(hwnd, part) and the loop until idle.
    const std::vector<Seen> onePaint{{"W", WM_PAINT, Posted}};
    EXPECT_SEQUENCE(recorder().take(), onePaint);
    runUntilIdle(pm.hab);
    EXPECT_TRUE(recorder().take().empty());
    WinDestroyWindow(hwnd);
}

// A thread that answers sends from another thread one after another may
// hold its paint back while they keep coming, but not for ever: sent back to
// back as fast as they are answered, each changing what the window shows
// (as records inserted one by one do), the window still paints.
TEST_F(Desktop, PaintComesWhileAnotherThreadKeepsSending) {
    std::atomic<bool> painted{false};
    Behaviour b{"W", [&painted](HWND h, ULONG m, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (m == UM_A) {
                        WinInvalidateRect(h, nullptr, FALSE);
                        return MRFROMLONG(1);
                    }
                    if (m == WM_PAINT) painted = true;
                    return paintIn({1, 2, 3}, h, m);
                }};
    HWND hwnd = 0;
    LoopThread t([&](HAB) {
        hwnd = topLevel(b);
        WinSetWindowPos(hwnd, HWND_TOP, 10, 10, 50, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    });
    ASSERT_TRUE(hwnd);
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (!painted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(painted) << "the window was not painted when shown";
    painted = false;
    long sends = 0;
    deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    while (!painted && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(WinSendMsg(hwnd, UM_A, nullptr, nullptr));
        ++sends;
    }
    EXPECT_TRUE(painted) << "no paint after " << sends << " sends";
    WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
}

// A filtered WinPeekMsg or WinGetMsg hands out the paint of the oldest
// invalid window that passes its filter, even when an older invalid window
// of the same thread does not pass it.
TEST_F(Desktop, FilteredLoopsFindThePaintBehindOneThatDoesNotPass) {
    Behaviour a{"A", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({10, 0, 0}, h, m); }};
    Behaviour b{"B", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({0, 10, 0}, h, m); }};
    Behaviour c{"C", [](HWND h, ULONG m, MPARAM, MPARAM) { return paintIn({0, 0, 10}, h, m); }};
    HWND hwndA = topLevel(a), hwndB = topLevel(b);
    HWND hwndC = createRecorder(c, hwndB, 7);  // B's child
    ASSERT_TRUE(WinSetWindowPos(hwndA, HWND_TOP, 0, 0, 100, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    ASSERT_TRUE(WinSetWindowPos(hwndB, HWND_TOP, 200, 0, 100, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    ASSERT_TRUE(WinSetWindowPos(hwndC, HWND_TOP, 10, 10, 20, 20, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    runUntilIdle(pm.hab);
    // A becomes invalid first, then C alone (not its parent B).
    ASSERT_TRUE(WinInvalidateRect(hwndA, nullptr, FALSE));
    ASSERT_TRUE(WinInvalidateRect(hwndC, nullptr, FALSE));

    struct Case {
        const char *what;
        HWND filter;
        ULONG first, last;
        HWND want;  // NULLHANDLE: no paint passes
    } cases[] = {
        {"no filter: the oldest", NULLHANDLE, 0, 0, hwndA},
        {"the paint range: the oldest", NULLHANDLE, WM_PAINT, WM_PAINT, hwndA},
        {"the invalid child's parent", hwndB, 0, 0, hwndC},
        {"the invalid child itself", hwndC, WM_PAINT, WM_PAINT, hwndC},
        {"a range without the paint", hwndB, UM_A, UM_A, NULLHANDLE},
    };
    for (const Case &t : cases) {
        QMSG qmsg{};
        BOOL got = WinPeekMsg(pm.hab, &qmsg, t.filter, t.first, t.last, PM_NOREMOVE);
        EXPECT_EQ(got, t.want ? TRUE : FALSE) << t.what;
        if (got) {
            EXPECT_EQ(qmsg.msg, (ULONG)WM_PAINT) << t.what;
            EXPECT_EQ(qmsg.hwnd, t.want) << t.what;
        }
    }

    // WinGetMsg filtered on B returns C's paint at once instead of waiting.
    // Should it wait after all, a message posted to B after the test's
    // bound ends the wait, and the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!doneChanged.wait_for(lock, testbounds::kWait, [&] { return done; }))
            WinPostMsg(hwndB, UM_A, nullptr, nullptr);
    });
    QMSG qmsg{};
    BOOL got = WinGetMsg(pm.hab, &qmsg, hwndB, 0, 0);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(qmsg.hwnd, hwndC);
    EXPECT_EQ(qmsg.msg, (ULONG)WM_PAINT);
    recorder().clear();
    WinDispatchMsg(pm.hab, &qmsg);
    EXPECT_FALSE(WinQueryUpdateRect(hwndC, nullptr));
    // A's paint is still due, and nothing else.
    runUntilIdle(pm.hab);
    // WinDispatchMsg of the paint WinGetMsg returned for C, then the loop
    // until idle.
    const std::vector<Seen> childThenOldest{{"C", WM_PAINT, Posted}, {"A", WM_PAINT, Posted}};
    EXPECT_SEQUENCE(recorder().take(), childThenOldest);
    WinDestroyWindow(hwndA);
    WinDestroyWindow(hwndB);
}

// SWP_ACTIVATE and WinSetFocus: WM_ACTIVATE to the window losing and the
// window gaining activation, the focus following into the active window,
// and focusing a child of an inactive window activating it.
TEST_F(Desktop, ActivationAndFocus) {
    Behaviour a{"A"}, b{"B"}, bChild{"BChild"};
    b.ignore = a.ignore = bChild.ignore = {WM_SETWINDOWPARAMS, WM_QUERYWINDOWPARAMS, WM_PAINT, WM_SIZE, WM_SHOW};
    HWND hwndA = topLevel(a), hwndB = topLevel(b);
    HWND hwndChild = createRecorder(bChild, hwndB, FID_CLIENT);
    WinSetWindowPos(hwndChild, HWND_TOP, 0, 0, 10, 10, SWP_SIZE | SWP_SHOW);
    recorder().clear();
    ASSERT_TRUE(WinSetWindowPos(hwndA, HWND_TOP, 0, 0, 100, 100, SWP_SIZE | SWP_SHOW | SWP_ACTIVATE));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndA);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndA);
    // WinSetWindowPos(hwndA, ..., SWP_ACTIVATE) with nothing active before.
    const std::vector<Seen> firstActivation{{"A", WM_ACTIVATE, Sent, 0, mp(TRUE)},
                                            {"A", WM_SETFOCUS, Sent, 0, mp(0), mp(TRUE)}};
    EXPECT_SEQUENCE(recorder().take(), firstActivation);

    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwndChild));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndB);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndChild);
    // WinSetFocus(HWND_DESKTOP, hwndChild) while A is active: B is
    // activated on the way, and the focus passes through it to the child.
    const std::vector<Seen> focusIntoInactive{{"A", WM_ACTIVATE, Sent, 0, mp(FALSE)},
                                              {"B", WM_ACTIVATE, Sent, 0, mp(TRUE)},
                                              {"A", WM_SETFOCUS, Sent, 0, std::nullopt, mp(FALSE)},
                                              {"B", WM_SETFOCUS, Sent, 0, std::nullopt, mp(TRUE)},
                                              {"B", WM_SETFOCUS, Sent, 0, std::nullopt, mp(FALSE)},
                                              {"BChild", WM_SETFOCUS, Sent, 0, std::nullopt, mp(TRUE)}};
    EXPECT_SEQUENCE(recorder().take(), focusIntoInactive);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), hwndB);

    ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, hwndA));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndA);
    WinDestroyWindow(hwndA);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    WinDestroyWindow(hwndB);
}

// Pointer input reaches the deepest window under the pointer, on the
// thread that owns it, in that window's coordinates; a press activates its
// top-level window; a quick second press is a double-click; with the
// capture set, input goes to the capture wherever the pointer is.
TEST_F(Desktop, PointerInputReachesTheWindowUnderThePointerOnItsThread) {
    struct Click {
        std::string window;
        ULONG msg;
        SHORT x, y;
        ULONG tid;
        bool operator==(const Click &) const = default;
    };
    std::mutex m;
    std::vector<Click> clicks;
    auto record = [&](const char *name) {
        return [&, name](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
            if (msg >= WM_BUTTON1DOWN && msg <= WM_BUTTON3DBLCLK) {
                std::lock_guard lock(m);
                clicks.push_back({name, msg, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1), PmThreadId()});
            }
            return std::nullopt;
        };
    };
    Behaviour left{"Left", record("Left")}, right{"Right", record("Right")}, child{"Child", record("Child")};
    HWND hwndLeft = topLevel(left);
    WinSetWindowPos(hwndLeft, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    HWND hwndRight = 0, hwndChild = 0, hwndQuit = 0;
    Behaviour q{"Q"};
    LoopThread other([&](HAB) {
        hwndRight = createRecorder(right, HWND_DESKTOP);
        hwndChild = createRecorder(child, hwndRight);
        hwndQuit = createRecorder(q);
        WinSetWindowPos(hwndRight, HWND_TOP, 512, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        WinSetWindowPos(hwndChild, HWND_TOP, 100, 100, 50, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    });
    auto press = [](int x, int y, pm::disp::InputEvent::Kind kind) {
        pm::disp::InputEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.button = 1;
        pm::desk::input(e);
    };
    using K = pm::disp::InputEvent;
    // Input comes from a thread of its own, as from the display; this
    // thread runs its loop meanwhile, since activation crosses threads.
    HWND hwndMainQuit = createRecorder(*new Behaviour{"MainQuit"});
    std::thread display([&] {
        press(10, 767, K::ButtonDown);  // bottom-left pixel of Left: its (10, 0)
        press(10, 767, K::ButtonUp);
        press(10, 767, K::ButtonDown);  // again at once: a double-click
        press(10, 767, K::ButtonUp);
        EXPECT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
        press(512 + 120, 767 - 130, K::ButtonDown);  // inside Child at its (20, 30)
        press(512 + 300, 767 - 10, K::ButtonUp);     // on Right at its (300, 10)
        EXPECT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
        WinSetCapture(HWND_DESKTOP, hwndLeft);
        press(1000, 10, K::ButtonDown);  // far outside Left, still to Left
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        EXPECT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
        WinPostMsg(hwndQuit, WM_QUIT, nullptr, nullptr);
        WinPostMsg(hwndMainQuit, WM_QUIT, nullptr, nullptr);
    });
    QMSG qmsg;
    while (WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(pm.hab, &qmsg);
    display.join();
    other.join();
    auto *mainQuit = (Behaviour *)WinQueryWindowPtr(hwndMainQuit, 0);
    WinDestroyWindow(hwndMainQuit);
    delete mainQuit;
    ULONG me = PmThreadId(), them = other.tid();
    EXPECT_EQ(clicks, (std::vector<Click>{{"Left", WM_BUTTON1DOWN, 10, 0, me},
                                          {"Left", WM_BUTTON1UP, 10, 0, me},
                                          {"Left", WM_BUTTON1DBLCLK, 10, 0, me},
                                          {"Left", WM_BUTTON1UP, 10, 0, me},
                                          {"Child", WM_BUTTON1DOWN, 20, 30, them},
                                          {"Right", WM_BUTTON1UP, 300, 10, them},
                                          {"Left", WM_BUTTON1DOWN, 1000, 757, me}}));
    // The press on Child activated Right (on the other thread); the one with
    // the capture brought Left back.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndLeft);
    WinDestroyWindow(hwndLeft);
}

// What a window's thread does with input posted to it (here: a press takes
// the capture, the release gives it up) is in place once the wait for the
// input posted so far returns, however late that thread takes it; while
// the thread cannot take it, the wait runs out.
TEST_F(Desktop, TheWaitForPostedInputEndsOnceItsThreadHasHandledIt) {
    std::mutex m;
    std::condition_variable cv;
    bool busy = false, released = false;
    int ups = 0;
    Behaviour target{"Target", [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                         if (msg == UM_A) {  // holds the thread until the test lets go
                             std::unique_lock lock(m);
                             busy = true;
                             cv.notify_all();
                             cv.wait_for(lock, testbounds::kWait, [&] { return released; });
                             return MRFROMLONG(0);
                         }
                         if (msg == WM_BUTTON1DOWN) WinSetCapture(HWND_DESKTOP, hwnd);
                         if (msg == WM_BUTTON1UP) {
                             WinSetCapture(HWND_DESKTOP, NULLHANDLE);
                             std::lock_guard lock(m);
                             ++ups;
                         }
                         return std::nullopt;
                     }};
    HWND hwnd = 0, hwndQuit = 0;
    Behaviour q{"Q"};
    LoopThread other([&](HAB) {
        hwnd = createRecorder(target, HWND_DESKTOP);
        hwndQuit = createRecorder(q);
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 512, 384, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    });
    ASSERT_TRUE(WinPostMsg(hwnd, UM_A, nullptr, nullptr));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, testbounds::kWait, [&] { return busy; }));
    }
    using K = pm::disp::InputEvent;
    for (K::Kind kind : {K::PointerMove, K::ButtonDown, K::ButtonUp}) {
        K e;
        e.kind = kind;
        e.x = 100;
        e.y = 700;
        e.button = 1;
        pm::desk::input(e);
    }
    EXPECT_FALSE(pm::idle::waitUntilInputHandled(std::chrono::milliseconds(100)));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);  // not even the press is taken
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    EXPECT_TRUE(pm::idle::waitUntilInputHandled(testbounds::kWait));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(ups, 1);
    }
    // Nothing posted since: the wait has nothing to wait for.
    EXPECT_TRUE(pm::idle::waitUntilInputHandled(std::chrono::milliseconds(0)));
    WinPostMsg(hwndQuit, WM_QUIT, nullptr, nullptr);
    other.join();
}

// Keys go to the focus window as WM_CHAR with the virtual key.
TEST_F(Desktop, KeysGoToTheFocusWindow) {
    ULONG seenVk = 0, seenFlags = 0;
    Behaviour b{"B", [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                    if (msg == WM_CHAR) {
                        seenFlags = SHORT1FROMMP(mp1);
                        seenVk = SHORT2FROMMP(mp2);
                    }
                    return std::nullopt;
                }};
    HWND hwnd = topLevel(b);
    WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 100, 100, SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    pm::disp::InputEvent e;
    e.kind = pm::disp::InputEvent::Key;
    e.vkey = VK_F3;
    e.modifiers = KC_SHIFT;
    pm::desk::input(e);
    runUntilIdle(pm.hab);
    EXPECT_EQ(seenVk, (ULONG)VK_F3);
    EXPECT_EQ(seenFlags, (ULONG)(KC_VIRTUALKEY | KC_SHIFT));
    WinDestroyWindow(hwnd);
}

// Keys typed while no window takes them (the active window has been
// destroyed and no other shows yet) are not lost: they go, in the order
// typed, to the window the program activates or focuses next, ahead of a
// key typed after it.
TEST_F(Desktop, KeysTypedBeforeTheNextWindowIsActiveGoToIt) {
    struct Case {
        const char *name;
        bool focusChild;  // WinSetFocus on B's child, else WinSetActiveWindow(B)
    };
    for (const Case &c : {Case{"activated", false}, Case{"child focused", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, ULONG>> typed;  // window, virtual key or character
        auto record = [&](const char *name) {
            return [&, name](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                if (msg != WM_CHAR) return std::nullopt;
                if (!(SHORT1FROMMP(mp1) & KC_KEYUP))
                    typed.emplace_back(name, SHORT2FROMMP(mp2) ? SHORT2FROMMP(mp2) : SHORT1FROMMP(mp2));
                return MRFROMLONG(TRUE);
            };
        };
        Behaviour a{"A", record("A")}, b{"B", record("B")}, child{"BChild", record("BChild")};
        HWND hwndA = topLevel(a), hwndB = topLevel(b);
        HWND hwndChild = createRecorder(child, hwndB, FID_CLIENT);
        WinSetWindowPos(hwndChild, HWND_TOP, 0, 0, 10, 10, SWP_SIZE | SWP_SHOW);
        WinSetWindowPos(hwndB, HWND_TOP, 200, 0, 100, 100, SWP_MOVE | SWP_SIZE);
        WinSetWindowPos(hwndA, HWND_TOP, 0, 0, 100, 100, SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
        ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndA);
        WinDestroyWindow(hwndA);
        ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
        // Typed on a thread of its own, as the display's input comes.
        std::thread display([] {
            key(VK_F3);
            key(0, 'x');
        });
        display.join();
        runUntilIdle(pm.hab);
        EXPECT_TRUE(typed.empty());
        WinShowWindow(hwndB, TRUE);
        if (c.focusChild)
            ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, hwndChild));
        else
            ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, hwndB));
        key(0, 'y');
        runUntilIdle(pm.hab);
        const std::string to = c.focusChild ? "BChild" : "B";
        EXPECT_EQ(typed, (std::vector<std::pair<std::string, ULONG>>{{to, VK_F3}, {to, 'x'}, {to, 'y'}}));
        WinDestroyWindow(hwndB);
    }
}

}  // namespace
