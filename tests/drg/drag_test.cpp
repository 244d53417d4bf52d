// Whole drags with DrgDrag on the headless display: input enters where the
// display's enters, one step at a time from a driver thread that waits
// until the program has taken each step; the windows record the drag
// messages they get (which window, which thread, in what order).
#include <gtest/gtest.h>
#include <pm/drg.h>

#include <atomic>
#include <thread>

#include "bounds.h"
#include "win/desktop.h"
#include "drg/drag.h"
#include "screen.h"
#include "support.h"
#include "win/idle.h"

using namespace pmtest;

namespace {

constexpr ULONG UM_DONE = WM_USER + 50;
constexpr ULONG UM_POSTED = WM_USER + 51;

// One step of input: what a person does, in screen coordinates (top-left).
struct Step {
    enum Kind { Move, Down, Up, Key, Quit } kind;
    int x = 0, y = 0;
    int button = 2;
    ULONG vkey = 0;
};

bool isDragMessage(ULONG msg) { return msg == DM_DRAGOVER || msg == DM_DRAGLEAVE || msg == DM_DROP; }

// Three top-level windows side by side along the bottom of the screen:
// the source, which starts a drag when the pointer moves with a button
// held, a target that admits it and one that refuses it.
class Drags : public testing::Test {
protected:
    static constexpr int kTop = 768 - 200;   // the windows' top row on the screen
    static constexpr int kRow = kTop + 100;  // a row through their middles

    void SetUp() override {
        recorder().clear();
        hwndSource = place(source, 0);
        hwndTarget = place(target, 350);
        hwndRefuser = place(refuser, 700);
        drain(pm.hab);
        info = DrgAllocDraginfo(1);
        ASSERT_TRUE(info);
    }
    void TearDown() override {
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u) << "the capture is released";
        EXPECT_FALSE(pm::drg::dragState().dragging);
        EXPECT_FALSE(pm::desk::overlay().surface) << "the images are off the screen";
        for (HWND h : {hwndSource, hwndTarget, hwndRefuser}) WinDestroyWindow(h);
        EXPECT_EQ(statsNow().cDragInfos, 0u);
    }

    HWND place(Behaviour &b, int x) {
        b.ignore.insert(b.ignore.end(),
                        {WM_PAINT, WM_ACTIVATE, WM_SETFOCUS, WM_MOVE, WM_SIZE, WM_SHOW, WM_WINDOWPOSCHANGED,
                         WM_ADJUSTWINDOWPOS, WM_ERASEBACKGROUND, WM_TRANSLATEACCEL, WM_FOCUSCHANGE});
        HWND hwnd = createRecorder(b, HWND_DESKTOP);
        WinSetWindowPos(hwnd, HWND_TOP, x, 0, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        return hwnd;
    }

    // The source's procedure: a move with button 2 (or 1) held runs the
    // drag, as the container does for its owner.
    std::optional<MRESULT> sourceHandler(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
        // A second gesture soon after the first begins with a double-click.
        if (msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN || msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON2DBLCLK)
            pressed = true;
        if (msg == WM_MOUSEMOVE && pressed) {
            pressed = false;
            images[0] = DRAGIMAGE{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 0, 0};
            images[1] = DRAGIMAGE{sizeof(DRAGIMAGE), 0, 0, {0, 0}, DRG_ICON, 5, 5};
            result = DrgDrag(hwnd, info, images, 2, VK_ENDDRAG, nullptr);
            resultError = lastError();
            ++drags;
            return MRESULT(nullptr);
        }
        if (msg == UM_POSTED) ++postedDuringDrag;
        if (msg == UM_DONE) done = true;
        return std::nullopt;
    }

    // Runs the steps from a driver thread, each once the program is idle
    // again, while this thread runs its loop; returns when all are taken.
    // A step hook runs on the driver between steps (index before the step).
    void run(const std::vector<Step> &steps, std::function<void(size_t)> between = nullptr) {
        done = false;
        std::thread driver([&] {
            for (size_t i = 0; i < steps.size(); ++i) {
                ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait, true));
                if (between) between(i);
                const Step &s = steps[i];
                pm::disp::InputEvent e;
                e.x = s.x;
                e.y = s.y;
                e.button = s.button;
                switch (s.kind) {
                case Step::Move:
                    e.kind = pm::disp::InputEvent::PointerMove;
                    break;
                case Step::Down:
                    e.kind = pm::disp::InputEvent::ButtonDown;
                    break;
                case Step::Up:
                    e.kind = pm::disp::InputEvent::ButtonUp;
                    break;
                case Step::Key:
                    e.kind = pm::disp::InputEvent::Key;
                    e.vkey = s.vkey;
                    break;
                case Step::Quit:
                    WinPostMsg(hwndSource, WM_QUIT, nullptr, nullptr);
                    continue;
                }
                pm::desk::input(e);
                if (s.kind == Step::Key) {
                    e.keyUp = true;
                    pm::desk::input(e);
                }
            }
            // Not idle while a drag runs: the last step has ended it.
            ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
            WinPostMsg(hwndSource, UM_DONE, nullptr, nullptr);
        });
        QMSG qmsg;
        while (!done) {
            if (!WinGetMsg(pm.hab, &qmsg, 0, 0, 0)) {
                quitSeen = true;
                continue;
            }
            WinDispatchMsg(pm.hab, &qmsg);
        }
        driver.join();
    }

    // The drag messages the windows got, in order.
    std::vector<Seen> dragMessages() {
        std::vector<Seen> out;
        for (const Seen &s : recorder().take())
            if (isDragMessage(s.msg)) out.push_back(s);
        return out;
    }

    // A gesture from the source's middle with a button, over the given
    // points, released at the last.
    static std::vector<Step> gesture(std::vector<std::pair<int, int>> points, int button = 2) {
        std::vector<Step> steps{
            {Step::Move, 150, kRow, button}, {Step::Down, 150, kRow, button}, {Step::Move, 160, kRow, button}};
        for (auto [x, y] : points) steps.push_back({Step::Move, x, y, button});
        steps.push_back({Step::Up, points.back().first, points.back().second, button});
        return steps;
    }

    PmScope pm;
    bool pressed = false, done = false, quitSeen = false;
    int drags = 0;
    std::atomic<int> postedDuringDrag{0};
    HWND result = 0;
    USHORT resultError = 0;
    DRAGIMAGE images[2]{};
    PDRAGINFO info = nullptr;
    Behaviour source{"source", [this](HWND h, ULONG m, MPARAM a, MPARAM b) { return sourceHandler(h, m, a, b); }};
    Behaviour target{"target", [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                         if (msg == DM_DRAGOVER) return MRFROM2SHORT(DOR_DROP, DO_COPY);
                         return std::nullopt;
                     }};
    Behaviour refuser{"refuser", [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                          if (msg == DM_DRAGOVER) return MRFROM2SHORT(DOR_NEVERDROP, 0);
                          return std::nullopt;
                      }};
    HWND hwndSource = 0, hwndTarget = 0, hwndRefuser = 0;
};

TEST_F(Drags, ADropOnAWindowThatAdmitsIt) {
    ULONG me = PmThreadId();
    run(gesture({{300, kRow}, {500, kRow}, {510, kRow + 20}}));
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(result, hwndTarget);
    // DrgDrag over the source where the drag begins, then over the gap
    // between the windows (nothing), then the target, released there.
    const std::vector<Seen> dropOnTarget{{"source", DM_DRAGOVER, Sent, me, MPARAM(info)},
                                         {"source", DM_DRAGLEAVE, Sent, me, MPARAM(info)},
                                         {"target", DM_DRAGOVER, Sent, me, MPARAM(info)},
                                         {"target", DM_DRAGOVER, Sent, me, MPARAM(info)},
                                         {"target", DM_DROP, Sent, me, MPARAM(info)}};
    EXPECT_SEQUENCE(dragMessages(), dropOnTarget);
    EXPECT_EQ(info->hwndSource, hwndSource);
    EXPECT_EQ(info->xDrop, 510) << "the drop point, PM screen coordinates";
    EXPECT_EQ(info->yDrop, 768 - 1 - (kRow + 20));
    // The source's hold and the target's: both release it, source first.
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgAccessDraginfo(info));
    EXPECT_TRUE(DrgFreeDraginfo(info));
}

TEST_F(Drags, NoDropWhereNothingAdmitsIt) {
    ULONG me = PmThreadId();
    // DrgDrag released where no window admits the drop.
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> points;
        std::vector<Seen> expected;
    } cases[] = {
        {"released over a window that refuses",
         {{850, kRow}},
         {{"source", DM_DRAGOVER, Sent, me},
          {"source", DM_DRAGLEAVE, Sent, me},
          {"refuser", DM_DRAGOVER, Sent, me},
          {"refuser", DM_DRAGLEAVE, Sent, me}}},
        {"released over the source",
         {{200, kRow}},
         {{"source", DM_DRAGOVER, Sent, me}, {"source", DM_DRAGOVER, Sent, me}, {"source", DM_DRAGLEAVE, Sent, me}}},
        {"released over nothing, after an admitting window",
         {{500, kRow}, {500, 100}},
         {{"source", DM_DRAGOVER, Sent, me},
          {"source", DM_DRAGLEAVE, Sent, me},
          {"target", DM_DRAGOVER, Sent, me},
          {"target", DM_DRAGLEAVE, Sent, me}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(gesture(c.points));
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(resultError, PMERR_OK) << "no drop is no error";
        EXPECT_TRUE(sameSequence(dragMessages(), c.expected, c.what));
        EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
        // No drop: the source's hold is the only one.
        EXPECT_TRUE(DrgAccessDraginfo(info));
    }
    EXPECT_EQ(drags, 3) << "each drag ended and another could start";
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_FALSE(DrgAccessDraginfo(info));
}

// While the drag runs the thread answers sends from other threads and
// dispatches what is posted to it; the drag-over test may free the
// DRAGINFO each time, which fails with 0x1502 and changes nothing.
TEST_F(Drags, TheThreadKeepsWorkingAndFreesDuringTheDragAreRefused) {
    int freesRefused = 0;
    target.handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
        if (msg != DM_DRAGOVER) return std::nullopt;
        auto *p = (PDRAGINFO)mp1;
        EXPECT_TRUE(DrgAccessDraginfo(p));
        if (!DrgFreeDraginfo(p) && lastError() == PMERR_DRAG_NOT_HELD) ++freesRefused;
        return MRFROM2SHORT(DOR_DROP, DO_COPY);
    };
    std::atomic<ULONG> answeredOn{0};
    Behaviour echo{"echo", [&](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                       if (msg == WM_USER) answeredOn = PmThreadId();
                       return std::nullopt;
                   }};
    HWND hwndEcho = createRecorder(echo);
    run(gesture({{500, kRow}, {520, kRow}}), [&](size_t i) {
        if (i != 4) return;  // the drag is over the target now
        EXPECT_TRUE(pm::drg::dragState().dragging);
        onOtherThread([&] { WinSendMsg(hwndEcho, WM_USER, nullptr, nullptr); });
        WinPostMsg(hwndSource, UM_POSTED, nullptr, nullptr);
    });
    EXPECT_EQ(result, hwndTarget);
    EXPECT_EQ(freesRefused, 2);
    EXPECT_EQ(answeredOn.load(), PmThreadId());
    EXPECT_EQ(postedDuringDrag.load(), 1);
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgFreeDraginfo(info));
    WinDestroyWindow(hwndEcho);
}

// The target on a thread of its own hears the drag there.
TEST_F(Drags, ATargetOnAnotherThread) {
    Behaviour far{"far", [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                      if (msg == DM_DRAGOVER) return MRFROM2SHORT(DOR_DROP, DO_COPY);
                      return std::nullopt;
                  }};
    HWND hwndFar = 0;
    LoopThread other([&](HAB) {
        hwndFar = createRecorder(far, HWND_DESKTOP);
        WinSetWindowPos(hwndFar, HWND_TOP, 350, 300, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    });
    ULONG me = PmThreadId();
    int farRow = 768 - 400;
    run(gesture({{500, farRow}, {510, farRow}}));
    EXPECT_EQ(result, hwndFar);
    // DrgDrag from the source onto the window of the other thread.
    const std::vector<Seen> dropOnFar{{"source", DM_DRAGOVER, Sent, me},
                                      {"source", DM_DRAGLEAVE, Sent, me},
                                      {"far", DM_DRAGOVER, Sent, other.tid()},
                                      {"far", DM_DRAGOVER, Sent, other.tid()},
                                      {"far", DM_DROP, Sent, other.tid(), MPARAM(info)}};
    EXPECT_SEQUENCE(dragMessages(), dropOnFar);
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgFreeDraginfo(info));
    WinPostMsg(hwndFar, WM_QUIT, nullptr, nullptr);
}

// Ways out without a drop: Escape, WM_QUIT (posted again, so the thread's
// loop still ends), and a release of another button than the drag's.
TEST_F(Drags, CancelledByEscapeOrQuit) {
    ULONG me = PmThreadId();
    // DrgDrag from the source over the target, ended there without a drop.
    const std::vector<Seen> overThenLeave{{"source", DM_DRAGOVER, Sent, me},
                                          {"source", DM_DRAGLEAVE, Sent, me},
                                          {"target", DM_DRAGOVER, Sent, me},
                                          {"target", DM_DRAGLEAVE, Sent, me}};
    std::vector<Step> escape{{Step::Move, 150, kRow}, {Step::Down, 150, kRow},      {Step::Move, 160, kRow},
                             {Step::Move, 500, kRow}, {Step::Key, 0, 0, 0, VK_ESC}, {Step::Up, 500, kRow}};
    run(escape);
    EXPECT_EQ(result, 0u);
    EXPECT_SEQUENCE(dragMessages(), overThenLeave);
    EXPECT_FALSE(quitSeen);

    std::vector<Step> quit{{Step::Move, 150, kRow},
                           {Step::Down, 150, kRow},
                           {Step::Move, 160, kRow},
                           {Step::Move, 500, kRow},
                           {Step::Quit},
                           {Step::Up, 500, kRow}};
    run(quit);
    EXPECT_EQ(result, 0u);
    EXPECT_SEQUENCE(dragMessages(), overThenLeave);
    EXPECT_TRUE(quitSeen) << "the WM_QUIT the drag took was posted again";

    // Button 1 released during a drag with button 2: the drag goes on.
    std::vector<Step> otherButton{{Step::Move, 150, kRow}, {Step::Down, 150, kRow},  {Step::Move, 160, kRow},
                                  {Step::Move, 500, kRow}, {Step::Up, 500, kRow, 1}, {Step::Up, 500, kRow, 2}};
    run(otherButton);
    EXPECT_EQ(result, hwndTarget);
    EXPECT_TRUE(DrgFreeDraginfo(info));  // the target's hold
    EXPECT_EQ(drags, 3);
    EXPECT_TRUE(DrgFreeDraginfo(info));
}

// A drag with button 1 ends with button 1's release.
TEST_F(Drags, ButtonOneDrags) {
    run(gesture({{500, kRow}}, 1));
    EXPECT_EQ(result, hwndTarget);
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgFreeDraginfo(info));
}

// One drag at a time: a DrgDrag while one runs fails, on the drag's thread
// and on another; and DrgDrag checks its arguments.
TEST_F(Drags, OneDragAtATime) {
    std::vector<USHORT> errors;
    target.handler = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
        if (msg != DM_DRAGOVER) return std::nullopt;
        PDRAGINFO second = DrgAllocDraginfo(1);
        EXPECT_EQ(DrgDrag(hwnd, second, nullptr, 0, VK_ENDDRAG, nullptr), 0u);
        errors.push_back(lastError());
        onOtherThread([&] {
            Behaviour b{"elsewhere", nullptr};
            HWND mine = createRecorder(b);
            EXPECT_EQ(DrgDrag(mine, second, nullptr, 0, VK_ENDDRAG, nullptr), 0u);
            errors.push_back(lastError());
            WinDestroyWindow(mine);
        });
        EXPECT_TRUE(DrgFreeDraginfo(second));
        return MRFROM2SHORT(DOR_NODROP, 0);
    };
    run(gesture({{500, kRow}}));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(errors, (std::vector<USHORT>{PMERR_DRAG_ACTIVE, PMERR_DRAG_ACTIVE}));

    DRAGINFO fake{};
    EXPECT_EQ(DrgDrag(hwndSource, &fake, nullptr, 0, VK_ENDDRAG, nullptr), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_DRAGINFO);
    EXPECT_EQ(DrgDrag(0x10000077, info, nullptr, 0, VK_ENDDRAG, nullptr), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_HWND);
    EXPECT_EQ(DrgDrag(hwndSource, info, nullptr, 2, VK_ENDDRAG, nullptr), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    onOtherThread([&] {
        EXPECT_EQ(DrgDrag(hwndSource, info, nullptr, 0, VK_ENDDRAG, nullptr), 0u);
        EXPECT_EQ(lastError(), PMERR_WRONG_THREAD);
    });
    EXPECT_TRUE(DrgFreeDraginfo(info));
}

}  // namespace

namespace {

// The images follow the pointer above every window, on the composed
// screen: two framed squares (icons that are not loaded draw so), the
// second 5 pixels further right and up; a red refusal sign around the hot
// spot where the window refuses the drop; nothing once the drag is over.
TEST_F(Drags, ImagesFollowThePointerOnTheScreen) {
    Rgb border = rgbOf(pm::look::kBorder);
    auto redAround = [](const Screen &s, int x, int y) {
        int n = 0;
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx) {
                Rgb c = s.at(x + dx, y + dy);
                if (c.r > 150 && c.g < 80 && c.b < 80) ++n;
            }
        return n;
    };
    struct Look {
        size_t beforeStep;  // looked at before this step is taken
        int x, y;           // where the pointer is then
        bool refused;
    };
    std::vector<Look> looks{{4, 500, kRow, false}, {6, 850, kRow, true}};
    std::vector<Step> steps{{Step::Move, 150, kRow}, {Step::Down, 150, kRow}, {Step::Move, 160, kRow},
                            {Step::Move, 500, kRow}, {Step::Move, 700, kRow}, {Step::Move, 850, kRow},
                            {Step::Move, 500, kRow}, {Step::Up, 500, kRow}};
    int looked = 0;
    run(steps, [&](size_t i) {
        for (const Look &l : looks) {
            if (l.beforeStep != i) continue;
            ++looked;
            SCOPED_TRACE("pointer at " + std::to_string(l.x));
            Screen s;
            // Image 0's box: 32 by 32, its lower-left corner at the hot spot.
            EXPECT_TRUE(near(s.at(l.x + 16, l.y - 32), border)) << s.at(l.x + 16, l.y - 32);
            EXPECT_TRUE(near(s.at(l.x + 31, l.y - 16), border)) << s.at(l.x + 31, l.y - 16);
            // Image 1 lies 5 further right and up, under image 0: its top
            // and right edges show.
            EXPECT_TRUE(near(s.at(l.x + 21, l.y - 37), border)) << s.at(l.x + 21, l.y - 37);
            EXPECT_TRUE(near(s.at(l.x + 36, l.y - 21), border)) << s.at(l.x + 36, l.y - 21);
            EXPECT_EQ(redAround(s, l.x, l.y) > 20, l.refused);
            pm::drg::DragState st = pm::drg::dragState();
            EXPECT_EQ(st.refused, l.refused);
            EXPECT_EQ(st.at.x, l.x);
        }
    });
    EXPECT_EQ(looked, 2);
    EXPECT_EQ(result, hwndTarget);
    Screen after;
    EXPECT_TRUE(near(after.at(516, kRow - 32), Rgb{255, 255, 255})) << "the target's own white shows again";
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_TRUE(DrgFreeDraginfo(info));
}

}  // namespace

namespace {

constexpr ULONG UM_GO = WM_USER + 52;

// A target that goes after admitting the drag, before the release there,
// gets no drop; the DRAGINFO keeps the source's hold only.
TEST_F(Drags, NoDropOnATargetThatWentAway) {
    Behaviour doomed{"doomed", [](HWND hwnd, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                         if (msg == DM_DRAGOVER) return MRFROM2SHORT(DOR_DROP, DO_COPY);
                         if (msg == UM_GO) {
                             WinDestroyWindow(hwnd);
                             return MRESULT(nullptr);
                         }
                         return std::nullopt;
                     }};
    HWND hwndDoomed = place(doomed, 350);  // over the target
    std::vector<Step> steps = gesture({{500, kRow}});
    run(steps, [&](size_t i) {
        if (i == steps.size() - 1) WinPostMsg(hwndDoomed, UM_GO, nullptr, nullptr);  // before the release
    });
    EXPECT_FALSE(WinIsWindow(pm.hab, hwndDoomed));
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(DrgFreeDraginfo(info));
    EXPECT_FALSE(DrgAccessDraginfo(info)) << "the source's was the only hold";
}

}  // namespace
