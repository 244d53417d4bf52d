// The resource compiler: the script's statements, the icons drawn from
// their icon files, and the C++ source written from both.
#include "compiler.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pmrc {

namespace {

struct Accel {
    unsigned fs, key, cmd;
};
struct AccelTable {
    unsigned id, codepage = 437;
    std::vector<Accel> entries;
};
struct Image {
    int size;
    unsigned colours;
    std::vector<uint32_t> argb;
};
struct Icon {
    unsigned id;
    std::vector<std::string> lines;
    std::vector<Image> images;
};

const std::map<std::string, unsigned> kVirtualKeys = {
    {"VK_BACKSPACE", 0x05}, {"VK_TAB", 0x06},    {"VK_BACKTAB", 0x07},  {"VK_NEWLINE", 0x08}, {"VK_ESC", 0x0F},
    {"VK_SPACE", 0x10},     {"VK_PAGEUP", 0x11}, {"VK_PAGEDOWN", 0x12}, {"VK_END", 0x13},     {"VK_HOME", 0x14},
    {"VK_LEFT", 0x15},      {"VK_UP", 0x16},     {"VK_RIGHT", 0x17},    {"VK_DOWN", 0x18},    {"VK_INSERT", 0x1A},
    {"VK_DELETE", 0x1B},    {"VK_ENTER", 0x1E},  {"VK_F1", 0x20},       {"VK_F2", 0x21},      {"VK_F3", 0x22},
    {"VK_F4", 0x23},        {"VK_F5", 0x24},     {"VK_F6", 0x25},       {"VK_F7", 0x26},      {"VK_F8", 0x27},
    {"VK_F9", 0x28},        {"VK_F10", 0x29},    {"VK_F11", 0x2A},      {"VK_F12", 0x2B},
};
const std::map<std::string, unsigned> kOptions = {
    {"CHAR", 0x0001},    {"VIRTUALKEY", 0x0002}, {"SCANCODE", 0x0004},   {"SHIFT", 0x0008},
    {"CONTROL", 0x0010}, {"ALT", 0x0020},        {"SYSCOMMAND", 0x0100}, {"HELP", 0x0200},
};

// The white space that separates words (std::isspace in the C locale), so
// that a line left with any text has a first word.
constexpr const char *kSpace = " \t\n\v\f\r";

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(kSpace), e = s.find_last_not_of(kSpace);
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string stripComment(const std::string &line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && (line[i] == '#' || (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')))
            return line.substr(0, i);
    }
    return line;
}

unsigned number(const std::string &word, const std::string &what) {
    char *end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end || v > 0xFFFF) throw Error{what + " '" + word + "' is not a number from 0 to 65535"};
    return (unsigned)v;
}

std::vector<std::string> words(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// ---- Icons ----------------------------------------------------------

// The sixteen colours of a 16-colour icon.
const uint32_t kPalette16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

uint32_t nearest16(uint32_t rgb) {
    int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    long best = -1;
    uint32_t pick = 0;
    for (uint32_t p : kPalette16) {
        int pr = p >> 16 & 0xFF, pg = p >> 8 & 0xFF, pb = p & 0xFF;
        long d = (long)(r - pr) * (r - pr) + (long)(g - pg) * (g - pg) + (long)(b - pb) * (b - pb);
        if (best < 0 || d < best) best = d, pick = p;
    }
    return pick;
}

// Draws the lines inside a square border on cr, size units square; a
// black-and-white icon is drawn without anti-aliasing, in black only.
void paintIcon(cairo_t *cr, const std::vector<std::string> &lines, int size, bool blackAndWhite) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    double border = size >= 32 ? 2 : 1;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, border);
    cairo_rectangle(cr, border / 2, border / 2, size - border, size - border);
    cairo_stroke(cr);
    if (blackAndWhite) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    double inner = size - 2 * border - 2;
    double lineHeight = inner / std::max<size_t>(lines.size(), 1);
    // The largest font with which every line fits.
    double fontSize = lineHeight;
    for (const std::string &line : lines) {
        cairo_set_font_size(cr, 10);
        cairo_text_extents_t te;
        cairo_text_extents(cr, line.c_str(), &te);
        if (te.x_advance > 0) fontSize = std::min(fontSize, 10 * inner / te.x_advance);
    }
    cairo_set_font_size(cr, fontSize);
    cairo_set_source_rgb(cr, 0, 0, 0.55);
    if (blackAndWhite) cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, lines[i].c_str(), &te);
        double x = (size - te.x_advance) / 2;
        double y = border + 1 + lineHeight * i + (lineHeight + te.height) / 2;
        cairo_move_to(cr, x, std::round(y));
        cairo_show_text(cr, lines[i].c_str());
    }
}

// The icon size pixels square, kept to the palette of the given number of
// colours (256: as drawn).
Image drawIcon(const std::vector<std::string> &lines, int size, unsigned colours) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t *cr = cairo_create(s);
    paintIcon(cr, lines, size, colours == 2);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    Image img{size, colours, {}};
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint32_t px = ((const uint32_t *)(data + y * stride))[x] & 0xFFFFFF;
            if (colours == 16) px = nearest16(px);
            if (colours == 2) {
                int lum = (int)(0.3 * (px >> 16 & 0xFF) + 0.59 * (px >> 8 & 0xFF) + 0.11 * (px & 0xFF));
                px = lum < 128 ? 0x000000 : 0xFFFFFF;
            }
            img.argb.push_back(0xFF000000u | px);
        }
    cairo_surface_destroy(s);
    return img;
}

Icon readIcon(unsigned id, const std::string &path, const ReadFile &read) {
    std::string whyNot;
    std::optional<std::string> text = read(path, whyNot);
    if (!text) throw Error{"cannot read icon file '" + path + "': " + whyNot};
    std::istringstream in(*text);
    std::vector<std::string> lines;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        line = trim(stripComment(line));
        if (line.empty()) continue;
        if (line.rfind("text ", 0) != 0) throw Error{path + ":" + std::to_string(lineNo) + ": expected 'text WORD'"};
        lines.push_back(trim(line.substr(5)));
    }
    if (lines.empty()) throw Error{path + ": no text lines"};
    Icon icon{id, lines, {}};
    icon.images.push_back(drawIcon(lines, 32, 16));
    icon.images.push_back(drawIcon(lines, 32, 2));
    icon.images.push_back(drawIcon(lines, 16, 256));
    icon.images.push_back(drawIcon(lines, 20, 256));
    icon.images.push_back(drawIcon(lines, 40, 256));
    return icon;
}

// ---- The script -------------------------------------------------------

Accel readAccel(const std::string &line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, ',')) parts.push_back(trim(part));
    if (parts.size() < 2) throw Error{"expected 'key, command[, options]'"};
    Accel a{0, 0, number(parts[1], "command")};
    const std::string &key = parts[0];
    if (key.size() == 3 && key.front() == '"' && key.back() == '"') {
        a.key = (unsigned char)key[1];
        a.fs |= 0x0001;
    } else if (auto vk = kVirtualKeys.find(key); vk != kVirtualKeys.end()) {
        a.key = vk->second;
    } else {
        a.key = number(key, "key");
    }
    for (size_t i = 2; i < parts.size(); ++i) {
        auto opt = kOptions.find(parts[i]);
        if (opt == kOptions.end()) throw Error{"unknown option '" + parts[i] + "'"};
        a.fs |= opt->second;
    }
    if (kVirtualKeys.count(key) && !(a.fs & 0x0002)) throw Error{"key " + key + " needs VIRTUALKEY"};
    return a;
}

void readScript(const std::string &script, const std::string &text, const ReadFile &read, std::vector<Icon> &icons,
                std::vector<AccelTable> &accels) {
    std::istringstream in(text);
    std::string dir = script.find('/') == std::string::npos ? "" : script.substr(0, script.rfind('/') + 1);
    int lineNo = 0, tableLine = 0;
    std::set<unsigned> iconIds, accelIds;  // each names one array of the output
    AccelTable *table = nullptr;
    bool inBlock = false;
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        std::string line = trim(stripComment(raw));
        if (line.empty()) continue;
        try {
            std::vector<std::string> w = words(line);
            if (table && !inBlock) {
                if (w[0] != "BEGIN" || w.size() != 1) throw Error{"expected BEGIN"};
                inBlock = true;
            } else if (inBlock) {
                if (w[0] == "END" && w.size() == 1) {
                    inBlock = false;
                    table = nullptr;
                } else {
                    table->entries.push_back(readAccel(line));
                }
            } else if (w[0] == "ICON") {
                if (w.size() != 3) throw Error{"expected 'ICON id file'"};
                unsigned id = number(w[1], "id");
                if (!iconIds.insert(id).second) throw Error{"icon " + w[1] + " is defined twice"};
                std::string file = w[2];
                if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
                    file = file.substr(1, file.size() - 2);
                if (file.empty()) throw Error{"expected 'ICON id file'"};
                icons.push_back(readIcon(id, file.front() == '/' ? file : dir + file, read));
            } else if (w[0] == "ACCELTABLE") {
                if (w.size() != 2 && !(w.size() == 4 && w[2] == "CODEPAGE"))
                    throw Error{"expected 'ACCELTABLE id [CODEPAGE cp]'"};
                unsigned id = number(w[1], "id");
                if (!accelIds.insert(id).second) throw Error{"accelerator table " + w[1] + " is defined twice"};
                accels.push_back({id});
                if (w.size() == 4) accels.back().codepage = number(w[3], "code page");
                table = &accels.back();
                tableLine = lineNo;
            } else {
                throw Error{"unknown statement '" + w[0] + "'"};
            }
        } catch (const Error &e) {
            throw Error{script + ":" + std::to_string(lineNo) + ": " + e.text};
        }
    }
    if (table) throw Error{script + ":" + std::to_string(tableLine) + ": ACCELTABLE without END"};
}

std::string source(const std::string &script, const std::vector<Icon> &icons, const std::vector<AccelTable> &accels) {
    std::ostringstream out;
    out << "// Generated by pmrc from " << script << ": do not edit.\n#include <pm/rc.h>\n\nnamespace {\n\n";
    for (const Icon &icon : icons) {
        for (const Image &img : icon.images) {
            out << "const ULONG icon" << icon.id << "_" << img.size << "_" << img.colours << "[] = {";
            for (size_t i = 0; i < img.argb.size(); ++i) {
                if (i % 8 == 0) out << "\n   ";
                char buf[16];
                std::snprintf(buf, sizeof buf, " 0x%08X,", (unsigned)img.argb[i]);
                out << buf;
            }
            out << "\n};\n";
        }
        out << "const PMICONIMAGE icon" << icon.id << "[] = {\n";
        for (const Image &img : icon.images)
            out << "    {" << img.size << ", " << img.size << ", " << img.colours << ", icon" << icon.id << "_"
                << img.size << "_" << img.colours << "},\n";
        out << "};\n\n";
    }
    for (const AccelTable &t : accels) {
        out << "const ACCEL accel" << t.id << "[] = {\n";
        for (const Accel &a : t.entries) out << "    {" << a.fs << ", " << a.key << ", " << a.cmd << "},\n";
        if (t.entries.empty()) out << "    {0, 0, 0},\n";
        out << "};\n";
    }
    out << "\nconst PMICONRES icons[] = {\n";
    for (const Icon &icon : icons)
        out << "    {" << icon.id << ", " << icon.images.size() << ", icon" << icon.id << "},\n";
    if (icons.empty()) out << "    {0, 0, nullptr},\n";
    out << "};\nconst PMACCELRES accels[] = {\n";
    for (const AccelTable &t : accels)
        out << "    {" << t.id << ", " << t.codepage << ", " << t.entries.size() << ", accel" << t.id << "},\n";
    if (accels.empty()) out << "    {0, 0, 0, nullptr},\n";
    out << "};\nconst PMRESOURCES resources = {" << icons.size() << ", icons, " << accels.size() << ", accels};\n"
        << "const BOOL registered = PmRegisterResources(&resources);\n\n}  // namespace\n";
    return out.str();
}

// cairo's write callback that appends to a std::string.
cairo_status_t appendTo(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append((const char *)data, length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error{std::string("cannot draw the icon: ") + cairo_status_to_string(status)};
}

std::string png(const Icon &icon, int size) {
    Image img = drawIcon(icon.lines, size, 256);
    cairo_surface_t *s = cairo_image_surface_create_for_data((unsigned char *)img.argb.data(), CAIRO_FORMAT_ARGB32,
                                                             size, size, size * 4);
    std::string bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(s, appendTo, &bytes);
    cairo_surface_destroy(s);
    check(status);
    return bytes;
}

// Drawn at 64 units: the proportions of the larger icons, whose border is
// two units wide. Its text becomes outlines, so no font is needed to show it.
std::string svg(const Icon &icon) {
    const int size = 64;
    std::string bytes;
    cairo_surface_t *s = cairo_svg_surface_create_for_stream(appendTo, &bytes, size, size);
    cairo_svg_surface_set_document_unit(s, CAIRO_SVG_UNIT_PX);
    cairo_t *cr = cairo_create(s);
    paintIcon(cr, icon.lines, size, false);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_status_t status = cairo_surface_status(s);
    cairo_surface_destroy(s);
    check(status);
    return bytes;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string &path, std::string &whyNot) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        whyNot = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st;
    std::string text;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        whyNot = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    char buf[65536];
    ssize_t n = 0;
    while (ok && (n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) text.append(buf, (size_t)n);
    }
    if (!ok) whyNot = std::strerror(errno);
    ::close(fd);
    if (!ok) return std::nullopt;
    return text;
}

std::string compile(const std::string &script, const std::string &text, const ReadFile &read) {
    std::vector<Icon> icons;
    std::vector<AccelTable> accels;
    readScript(script, text, read, icons, accels);
    return source(script, icons, accels);
}

namespace {

const Icon &findIcon(const std::string &script, const std::vector<Icon> &icons, unsigned id) {
    for (const Icon &icon : icons)
        if (icon.id == id) return icon;
    throw Error{script + ": no ICON " + std::to_string(id)};
}

}  // namespace

std::string exportPng(const std::string &script, const std::string &text, const ReadFile &read, unsigned id,
                      unsigned size) {
    std::vector<Icon> icons;
    std::vector<AccelTable> accels;
    readScript(script, text, read, icons, accels);
    const Icon &icon = findIcon(script, icons, id);
    if (size < kMinIconSize || size > kMaxIconSize)
        throw Error{"icon size " + std::to_string(size) + " is not from " + std::to_string(kMinIconSize) + " to " +
                    std::to_string(kMaxIconSize)};
    return png(icon, (int)size);
}

std::string exportSvg(const std::string &script, const std::string &text, const ReadFile &read, unsigned id) {
    std::vector<Icon> icons;
    std::vector<AccelTable> accels;
    readScript(script, text, read, icons, accels);
    return svg(findIcon(script, icons, id));
}

}  // namespace pmrc
