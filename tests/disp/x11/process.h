// Running other programs from the tests: Xvfb, xdotool, and the test
// executable itself as a child.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace x11test {

// The full path of a program on PATH, or "".
std::string findProgram(const char *name);

// Reads from fd until end of file, or until stopAt appears, within bound.
std::string readAll(int fd, std::chrono::milliseconds bound, char stopAt = '\0');

// Runs a program to its end with stdin and stdout on /dev/null; returns its
// exit status (-1 if it could not run or was killed) and what it wrote on
// stderr. env: extra NAME=value entries that replace the inherited ones.
struct Ran {
    int status = -1;
    std::string stderrText;
};
Ran run(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});

}  // namespace x11test
