/*
 * Drives drags with the X server's own pointer and polls the program's automation channel until it
 * reports the state a test waits for.
 */
#include "x11_program.h"

#include <gtest/gtest.h>

#include "drops.h"

// Last: Xlib's macros (Bool, None) clash with names of the headers above.
#include "xserver.h"

namespace apptest {

bool cursorShows(Program &p, bool dragging, const std::string &shape, const std::string &over) {
    return x11test::eventually([&] {
        json::Value c = p.call(R"({"cmd":"cursor"})");
        return flag(c, "dragging") == dragging && (shape.empty() || text(c, "shape") == shape) &&
               (over.empty() || text(c, "over") == over);
    });
}

void beginDrag(Program &p, int button, Point from, Point to, int steps) {
    ASSERT_TRUE(x11test::movePointer(from.x, from.y));
    ASSERT_TRUE(x11test::xdotool({"mousedown", std::to_string(button)}));
    ASSERT_TRUE(x11test::movePointer(from.x + 8, from.y + 4));
    ASSERT_TRUE(cursorShows(p, true, "")) << "the drag did not begin";
    // Starts from the point already reached and multiplies before dividing, so the last step lands
    // exactly on to: x from 100 to 700 in 4 steps gives 256, 404, 552, 700.
    for (int i = 1; i <= steps; ++i)
        ASSERT_TRUE(x11test::movePointer(from.x + 8 + (to.x - from.x - 8) * i / steps,
                                         from.y + 4 + (to.y - from.y - 4) * i / steps));
}

bool dropOver(Program &p) {
    return x11test::eventually([&] {
        // Fetched anew on each try; the three counts must be zero in the same reading.
        Stats s = stats(p);
        return s.draginfos == 0 && s.strhandles == 0 && s.dragtransfers == 0;
    });
}

}  // namespace apptest
