#include "x11_program.h"

#include <gtest/gtest.h>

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

}  // namespace apptest
