// Matching file names against search patterns, as the directory search
// does it.
#pragma once

#include <string_view>

namespace pm::dos {

// Whether the whole of name matches pattern, where '?' stands for exactly
// one character and '*' for any run of characters, also an empty one.
// Every other character matches only itself; case counts.
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace pm::dos
