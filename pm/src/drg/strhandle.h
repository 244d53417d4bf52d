// The string a handle names, for the layer's own use.
#pragma once

#include <memory>
#include <string>

#include "pm/drg.h"

namespace pm::drg {

// The string of a live handle, or null with PMERR_INVALID_HSTR set.
std::shared_ptr<const std::string> stringOf(HSTR hstr);

}  // namespace pm::drg
