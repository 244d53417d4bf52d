// Matching file names against search patterns, as the directory search
// does it (core/wildcard.h).
#pragma once

#include "core/wildcard.h"

namespace pm::dos {

using pm::matchesWildcard;

}  // namespace pm::dos
