// The headless display: top-level windows live only in their image
// surfaces; a screenshot composes them in z-order.
#include "disp/headless.h"

#include "core/stats.h"

namespace pm::disp {

Headless::Headless(int width, int height) : width_(width), height_(height) {}

// The desktop keeps the windows and composes the screen from their
// surfaces; there is nothing else to show them on.
void Headless::topLevelsChanged(const std::vector<TopLevel> &) {}

void Headless::present(HWND, const std::shared_ptr<Surface> &, int, int, int, int) {}

void Headless::bell() {}

std::unique_ptr<Backend> openHeadless(int width, int height) { return std::make_unique<Headless>(width, height); }

}  // namespace pm::disp
