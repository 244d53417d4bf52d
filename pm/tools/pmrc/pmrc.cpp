// pmrc: the resource compiler. Reads a resource script and writes a C++
// source file holding the program's icons and accelerator tables, which
// register themselves when the program starts.
//
//   pmrc SCRIPT -o OUTPUT.cpp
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

#include <cstdio>
#include <fstream>
#include <string>

#include "compiler.h"

int main(int argc, char **argv) {
    if (argc != 4 || std::string(argv[2]) != "-o") {
        std::fprintf(stderr, "usage: pmrc SCRIPT -o OUTPUT.cpp\n");
        return 2;
    }
    try {
        std::string whyNot;
        std::optional<std::string> script = pmrc::readRegularFile(argv[1], whyNot);
        if (!script) throw pmrc::Error{"cannot read '" + std::string(argv[1]) + "': " + whyNot};
        std::string source = pmrc::compile(argv[1], *script, pmrc::readRegularFile);
        std::ofstream out(argv[3]);
        if (!(out << source) || !out.flush()) throw pmrc::Error{"cannot write '" + std::string(argv[3]) + "'"};
    } catch (const pmrc::Error &e) {
        std::fprintf(stderr, "pmrc: %s\n", e.text.c_str());
        std::remove(argv[3]);
        return 1;
    }
    // Give back the font caches, so that a leak checker sees none.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
