// The drag gesture of {"cmd":"drag"} and {"cmd":"cursor"}: what the
// pointer shows. The gesture enters at desk::input one step at a time,
// each once the program has taken the one before, so that every step is
// routed as a person's would be: the press to the record, the moves (once
// the drag has begun) to the drag.
#include <chrono>

#include "auto/commands.h"
#include "auto/top_windows.h"
#include "win/desktop.h"
#include "drg/drag.h"
#include "win/idle.h"

namespace pm::automation {

namespace {

using disp::InputEvent;

// Bounds for the program to take one step, and for a drop to be
// delivered; reached only when the program hangs.
constexpr auto kStepWait = std::chrono::seconds(5);
constexpr auto kDropWait = std::chrono::seconds(30);
constexpr int kSteps = 12;

// Escape pressed and released at the gesture's end.
void pressEscape(const DragGesture &g) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.x = g.x1;
    e.y = g.y1;
    e.button = g.button;
    e.vkey = VK_ESC;
    desk::input(e);
    e.keyUp = true;
    desk::input(e);
}

// Waits until the program has taken the steps so far (during a drag too).
void awaitStep() { idle::waitUntilIdle(kStepWait, true); }

}  // namespace

void dragGesture(const DragGesture &g) {
    injectPointer(InputEvent::PointerMove, g.x0, g.y0, g.button);
    injectPointer(InputEvent::ButtonDown, g.x0, g.y0, g.button);
    awaitStep();
    for (int i = 1; i <= kSteps; ++i) {
        injectPointer(InputEvent::PointerMove, g.x0 + (g.x1 - g.x0) * i / kSteps, g.y0 + (g.y1 - g.y0) * i / kSteps,
                      g.button);
        awaitStep();
    }
    if (g.escape) {
        pressEscape(g);
        awaitStep();
    }
    injectPointer(InputEvent::ButtonUp, g.x1, g.y1, g.button);
    if (!idle::waitUntilNoDrag(kDropWait)) throw CommandError("the drag did not end");
}

Reply cursorCommand(const Request &) {
    drg::DragState s = drg::dragState();
    if (!s.dragging) {
        Reply reply{{"dragging", false}, {"shape", "arrow"}};
        // Another program's files over one of our windows, as it was answered.
        desk::FilesOver f = desk::filesOver();
        if (f.hwnd)
            for (const TopWindow &t : topWindows())
                if (t.window->hwnd == f.hwnd) {
                    reply.push_back({"files_over", t.title});
                    reply.push_back({"files_admitted", f.admitted});
                }
        return reply;
    }
    std::string over;
    if (s.over)
        for (const TopWindow &t : topWindows())
            if (isSelfOrAncestor(t.window->hwnd, s.over)) {
                over = t.title;
                break;
            }
    return {{"dragging", true},
            {"shape", s.refused ? "nodrop" : "drag"},
            {"x", (double)s.at.x},
            {"y", (double)(desk::screenHeight() - 1 - s.at.y)},
            {"over", over}};
}

}  // namespace pm::automation
