// pmrc: the resource compiler. Reads a resource script and writes a C++
// source file holding the program's icons and accelerator tables, which
// register themselves when the program starts.
//
//   pmrc SCRIPT -o OUTPUT.cpp
//   pmrc SCRIPT --icon ID SIZE -o OUTPUT.png     one icon, SIZE pixels square
//   pmrc SCRIPT --icon ID svg -o OUTPUT.svg      one icon as a scalable drawing
//
// The script, one statement per line ('#' and "//" start comments):
//
//   ICON id file.icon
//   ACCELTABLE id [CODEPAGE cp]
//   BEGIN
//       key, command[, option...]     key: VK_name, "c" or a number;
//   END                               options: VIRTUALKEY CHAR SHIFT CONTROL ALT SYSCOMMAND HELP
//
// An icon file describes an icon as lines of text to draw inside a square
// border ("text WORD" lines). pmrc draws it in the sizes the desktop uses:
// 16, 20 and 40 pixels in 256 colours, 32 pixels in 16 colours and in
// black and white.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "compiler.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pmrc SCRIPT -o OUTPUT.cpp\n"
                 "       pmrc SCRIPT --icon ID SIZE -o OUTPUT.png\n"
                 "       pmrc SCRIPT --icon ID svg -o OUTPUT.svg\n");
    return 2;
}

// A number from 0 to max, all of the word; false for anything else.
bool parseNumber(const std::string &word, unsigned long max, unsigned long &value) {
    char *end = nullptr;
    errno = 0;
    value = std::strtoul(word.c_str(), &end, 10);
    return !word.empty() && std::isdigit((unsigned char)word[0]) && !*end && errno == 0 && value <= max;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool source = argc == 4 && args[2] == "-o";
    bool oneIcon = argc == 7 && args[2] == "--icon" && args[5] == "-o";
    if (!source && !oneIcon) return usage();
    const std::string &output = args.back();
    try {
        std::string whyNot;
        std::optional<std::string> script = pmrc::readRegularFile(args[1], whyNot);
        if (!script) throw pmrc::Error{"cannot read '" + args[1] + "': " + whyNot};
        std::string bytes;
        if (source) {
            bytes = pmrc::compile(args[1], *script, pmrc::readRegularFile);
        } else {
            unsigned long id = 0, size = 0;
            if (!parseNumber(args[3], 0xFFFF, id))
                throw pmrc::Error{"icon id '" + args[3] + "' is not a number from 0 to 65535"};
            if (args[4] == "svg") {
                bytes = pmrc::exportSvg(args[1], *script, pmrc::readRegularFile, (unsigned)id);
            } else if (parseNumber(args[4], 0xFFFF, size)) {
                bytes = pmrc::exportPng(args[1], *script, pmrc::readRegularFile, (unsigned)id, (unsigned)size);
            } else {
                throw pmrc::Error{"icon size '" + args[4] + "' is neither svg nor a number of pixels"};
            }
        }
        std::ofstream out(output, std::ios::binary);
        if (!(out << bytes) || !out.flush()) throw pmrc::Error{"cannot write '" + output + "'"};
    } catch (const pmrc::Error &e) {
        std::fprintf(stderr, "pmrc: %s\n", e.text.c_str());
        std::remove(output.c_str());
        return 1;
    }
    // Give back the font caches, so that a leak checker sees none.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
