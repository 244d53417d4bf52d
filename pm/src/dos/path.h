// Splitting a path into its directory and its last component.
#pragma once

#include <string>
#include <string_view>

namespace pm::dos {

// The directory part of path: everything before its last '/', "/" for a
// name right under the root, "." when path has no '/' at all.
std::string directoryOf(std::string_view path);

// The last component of path: everything after its last '/'.
std::string_view nameOf(std::string_view path);

// Whether path names a directory (following symbolic links).
bool isDirectory(const char *path);

}  // namespace pm::dos
