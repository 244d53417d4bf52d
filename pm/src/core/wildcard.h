// Matching names against search patterns: the directory search's, and the
// names of files a window takes from other programs' drags.
#pragma once

#include <string_view>

namespace pm {

// Whether the whole of name matches pattern, where '?' stands for exactly
// one character and '*' for any run of characters, also an empty one.
// Every other character matches only itself; case counts.
bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace pm
