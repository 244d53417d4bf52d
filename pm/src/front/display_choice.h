// The display the layer opens: the one PM_DISPLAY names, else x11 where
// DISPLAY works, else web.
#pragma once

#include <memory>

#include "disp/backend.h"

namespace pm::front {

// Makes the back end PM_DISPLAY chooses, or returns null after saying why
// on stderr in one line.
std::unique_ptr<disp::Backend> openChosenBackend();

}  // namespace pm::front
