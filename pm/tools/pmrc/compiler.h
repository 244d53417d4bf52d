// The resource compiler's work, apart from its command line: a resource
// script's text in, the C++ source that registers its resources out.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pmrc {

// What is wrong with a script, as "SCRIPT:LINE: why" when a line is to
// blame, or a file that cannot be read or written.
struct Error {
    std::string text;
};

// The bytes of the file at path, or nothing (with the reason in whyNot)
// when it cannot be read.
using ReadFile = std::function<std::optional<std::string>(const std::string &path, std::string &whyNot)>;

// Reads a regular file. Anything else (a directory, a device, a pipe) is
// refused, so that a script cannot make the compiler wait or read forever.
std::optional<std::string> readRegularFile(const std::string &path, std::string &whyNot);

// Compiles the script text, named script in messages and in the output;
// its icon files are named relative to the script's directory and read
// with read. Throws Error.
std::string compile(const std::string &script, const std::string &text, const ReadFile &read);

}  // namespace pmrc
