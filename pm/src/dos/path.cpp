/*
 * Splits paths purely as text at the last '/', and asks the file system only for the directory
 * test, where a failed stat counts as false.
 */
#include "dos/path.h"

#include <sys/stat.h>

namespace pm::dos {

std::string directoryOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Without this case "/name" would give an empty string.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view nameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pm::dos
