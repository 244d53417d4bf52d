// The program's resources as the resource compiler made them: both icons
// in every size, drawn as two words in a square border.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ctl/pointer.h"
#include "res/resources.h"
#include "screen.h"
#include "support.h"

using namespace pmtest;

namespace {

TEST(Resources, IconsComeInEverySize) {
    for (ULONG id : {1u, 2u}) {
        const PMICONRES *icon = pm::res::findIcon(0, id);
        ASSERT_TRUE(icon) << id;
        std::vector<std::pair<LONG, ULONG>> sizes;
        for (ULONG i = 0; i < icon->cImages; ++i) sizes.push_back({icon->pImages[i].cx, icon->pImages[i].cColours});
        EXPECT_EQ(sizes, (std::vector<std::pair<LONG, ULONG>>{{32, 16}, {32, 2}, {16, 256}, {20, 256}, {40, 256}}));
        for (ULONG i = 0; i < icon->cImages; ++i) {
            const PMICONIMAGE &img = icon->pImages[i];
            auto at = [&](int x, int y) { return img.pargb[y * img.cx + x] & 0xFFFFFF; };
            auto lum = [&](int x, int y) {
                ULONG p = at(x, y);
                return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
            };
            // A dark border all round, white inside near the corner, and
            // text: dark pixels in the middle.
            EXPECT_LT(lum(0, 0), 0x40u) << img.cx;
            EXPECT_LT(lum(img.cx - 1, img.cy - 1), 0x40u) << img.cx;
            EXPECT_EQ(at(img.cx / 8 + 2, 3), 0xFFFFFFu) << img.cx;
            int dark = 0;
            for (int y = 3; y < img.cy - 3; ++y)
                for (int x = 3; x < img.cx - 3; ++x) dark += lum(x, y) < 0x80;
            EXPECT_GT(dark, img.cx / 2) << img.cx;
            if (img.cColours == 2) {
                for (LONG p = 0; p < img.cx * img.cy; ++p) {
                    ULONG px = at(p % img.cx, p / img.cx);
                    ASSERT_TRUE(px == 0 || px == 0xFFFFFF) << "a black-and-white icon has pixel " << px;
                }
            }
        }
    }
    EXPECT_EQ(pm::res::findIcon(0, 3), nullptr);
}

TEST(Resources, AcceleratorTablesCloseWithF3) {
    for (ULONG id : {1u, 2u}) {
        const PMACCELRES *t = pm::res::findAccelTable(0, id);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->codepage, 437);
        ASSERT_EQ(t->cAccel, 1u);
        EXPECT_EQ((std::vector<USHORT>{t->paccel[0].fs, t->paccel[0].key, t->paccel[0].cmd}),
                  (std::vector<USHORT>{AF_VIRTUALKEY, VK_F3, 100}));
    }
}

TEST(Resources, PointersLoadAndFree) {
    PmScope pm;
    HPOINTER dragMe = WinLoadPointer(HWND_DESKTOP, 0, 1), openMe = WinLoadPointer(HWND_DESKTOP, 0, 2);
    EXPECT_TRUE(dragMe && openMe && dragMe != openMe);
    EXPECT_EQ(pm::ctl::pointerResourceId(openMe), 2u);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 3), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_RESOURCE_NOT_FOUND);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 7, 1), NULLHANDLE);
    EXPECT_TRUE(WinDestroyPointer(dragMe));
    EXPECT_FALSE(WinDestroyPointer(dragMe));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HPTR);
    EXPECT_FALSE(pm::ctl::isPointer(dragMe));
    EXPECT_TRUE(WinDestroyPointer(openMe));
}

// A folder of its own in which the resource compiler runs, with an icon
// file a.icon in it; removed at the end of the scope.
class CompilerFolder {
public:
    CompilerFolder() {
        char dir[] = "/tmp/pmrcXXXXXX";
        if (mkdtemp(dir)) path = dir;
        if (made()) std::ofstream(path + "/a.icon") << "text A\n";
    }
    ~CompilerFolder() {
        if (made()) std::filesystem::remove_all(path);
    }
    CompilerFolder(const CompilerFolder &) = delete;
    CompilerFolder &operator=(const CompilerFolder &) = delete;
    bool made() const { return !path.empty(); }

    void write(const char *name, const char *text) const { std::ofstream(path + "/" + name) << text; }

    // Runs the compiler on t.rc with args, writing to out: it must fail,
    // say message on its standard error and leave no out behind.
    void expectRefusal(const std::string &args, const char *out, const char *message) const {
        std::string cmd = std::string(PMRC_PATH) + " " + path + "/t.rc " + args + " -o " + path + "/" + out + " 2>" +
                          path + "/err.txt";
        EXPECT_NE(std::system(cmd.c_str()), 0);
        std::ifstream err(path + "/err.txt");
        std::string text((std::istreambuf_iterator<char>(err)), {});
        EXPECT_NE(text.find(message), std::string::npos) << text;
        EXPECT_FALSE(std::ifstream(path + "/" + out).good());
    }

    std::string path;
};

// The resource compiler refuses a faulty script with the line it stopped
// at, and writes nothing: also for an id given twice (the source would
// not compile), an icon file that is a pipe (reading it would wait for
// ever) and lines of white space other than blanks and tabs.
TEST(Resources, CompilerReportsTheFaultyLine) {
    CompilerFolder d;
    ASSERT_TRUE(d.made());
    ASSERT_EQ(mkfifo((d.path + "/pipe.icon").c_str(), 0600), 0);
    struct Case {
        const char *script, *message;
    } cases[] = {
        {"ICON 1 missing.icon\n", "1: cannot read icon file"},
        {"\n\nACCELTABLE 1\nBEGIN\n  VK_F3, 100\nEND\n", "5: key VK_F3 needs VIRTUALKEY"},
        {"\nACCELTABLE 1\nBEGIN\n  VK_F3, 100, VIRTUALKEY\n", "2: ACCELTABLE without END"},
        {"MENU 1\n", "1: unknown statement 'MENU'"},
        {"ACCELTABLE 70000\n", "1: id '70000' is not a number"},
        {"ICON 1 a.icon\nICON 1 a.icon\n", "2: icon 1 is defined twice"},
        {"ACCELTABLE 2\nBEGIN\nEND\nACCELTABLE 2\n", "4: accelerator table 2 is defined twice"},
        {"ICON 1 pipe.icon\n", "pipe.icon': not a regular file"},
        {"ICON 1 \"\"\n", "1: expected 'ICON id file'"},
        {"\f\n\v \f\nMENU 1\n", "3: unknown statement 'MENU'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        d.write("t.rc", c.script);
        d.expectRefusal("", "out.cpp", c.message);
    }
}

// Drawing one icon for the desktop refuses an icon the script lacks and a
// size out of range, and writes nothing then.
TEST(Resources, CompilerRefusesAnIconItCannotDraw) {
    CompilerFolder d;
    ASSERT_TRUE(d.made());
    d.write("t.rc", "ICON 1 a.icon\n");
    struct Case {
        const char *args, *message;
    } cases[] = {
        {"--icon 2 16", "t.rc: no ICON 2"},
        {"--icon 2 svg", "t.rc: no ICON 2"},
        {"--icon 1 4", "icon size 4 is not from 8 to 1024"},
        {"--icon 1 2048", "icon size 2048 is not from 8 to 1024"},
        {"--icon 1 0", "icon size 0 is not from 8 to 1024"},
        {"--icon 1 large", "icon size 'large' is neither svg nor a number of pixels"},
        {"--icon -1 16", "icon id '-1' is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        d.expectRefusal(c.args, "out", c.message);
    }
}

}  // namespace
