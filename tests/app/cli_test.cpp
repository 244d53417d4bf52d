// The command line: a folder or a database file to work on, --help and
// --version, and what a wrong one gets; and the way forward that an empty
// folder shows in the 'Drag' window.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "drops.h"
#include "program.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kUsage =
    "Usage: vesprina [FOLDER | FOLDER/dbase_?.db]\n"
    "       vesprina --help | --version\n";

const std::string kDb1 = "TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>Orders\n17 Smith\nTABLEKEY=>end_of_database\n";
const std::string kDb2 = "TABLEKEY=>Employees\nMiller 3\nTABLEKEY=>end_of_database\n";

void makeFolders(const std::string &dir) {
    fs::create_directory(dir + "/db");
    fs::create_directory(dir + "/empty");
    std::ofstream(dir + "/db/dbase_1.db") << kDb1;
    std::ofstream(dir + "/db/dbase_2.db") << kDb2;
    EXPECT_EQ(mkfifo((dir + "/dbase_3.db").c_str(), 0600), 0);
    fs::create_symlink("loop", dir + "/loop");
}

// Where the program starts: its directory holds a folder "db" with two
// database files and an empty folder "empty", beside a few things that
// are no folder of databases. "@" in an argument is that directory.
Options startedBeside(std::vector<std::string> args) {
    Options o;
    o.files = {{"notes.txt", "a note\n"}};
    o.args = std::move(args);
    // No display is chosen: where the program opened one it would be the
    // web display (no X here), which says so on stderr and keeps running.
    o.display = "";
    o.env = {"DISPLAY=", "PM_WEB_PORT=0"};
    o.prepare = makeFolders;
    return o;
}

// Every command line that ends the program at once: what it prints, on
// which stream, its exit status, and that it never opened a display (the
// web display's line on stderr; a program that opened one keeps running
// and fails the wait).
TEST(CommandLine, OptionsAndWrongArgumentsEndBeforeAnyDisplay) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;  // out: its beginning; err: the whole
    } cases[] = {
        {{"--help"}, 0, kUsage + "\nMoves tables of the text database files dbase_?.db", ""},
        {{"-h"}, 0, kUsage, ""},
        {{"@/missing", "--help"}, 0, kUsage, ""},
        {{"--version"}, 0, "vesprina " VESPRINA_VERSION "\n", ""},
        {{"-V"}, 0, "vesprina " VESPRINA_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "vesprina: unknown option '--bogus'\n" + kUsage},
        {{"-x", "@/db"}, 2, "", "vesprina: unknown option '-x'\n" + kUsage},
        {{"@/db", "@/empty"}, 2, "", "vesprina: one folder or database file at most, not also '@/empty'\n" + kUsage},
        {{"@/missing"}, 1, "", "vesprina: @/missing: No such file or directory\n"},
        {{"--", "--help"}, 1, "", "vesprina: --help: No such file or directory\n"},
        {{"@/db/dbase_9.db"}, 1, "", "vesprina: @/db/dbase_9.db: No such file or directory\n"},
        {{"@/notes.txt"}, 1, "", "vesprina: @/notes.txt: neither a folder nor a database file dbase_?.db\n"},
        {{"@/dbase_3.db"}, 1, "", "vesprina: @/dbase_3.db: neither a folder nor a database file dbase_?.db\n"},
        {{"@/notes.txt/db"}, 1, "", "vesprina: @/notes.txt/db: Not a directory\n"},
        {{"@/loop"}, 1, "", "vesprina: @/loop: Too many levels of symbolic links\n"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) shown += " " + a;
        SCOPED_TRACE("vesprina" + shown);
        Program p(startedBeside(c.args));
        auto expand = [&](std::string s) {
            for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, p.dir());
            return s;
        };
        EXPECT_EQ(p.waitExit(), c.status);
        EXPECT_EQ(p.stdoutText().substr(0, c.out.size()), c.out);
        if (c.out.empty()) {
            EXPECT_EQ(p.stdoutText(), "");
        }
        EXPECT_EQ(p.stderrText(), expand(c.err));
        EXPECT_EQ(p.stderrText().find("pm: display"), std::string::npos);
        EXPECT_EQ(p.files(), (std::vector<std::string>{"db", "dbase_3.db", "empty", "loop", "notes.txt"}));
    }
}

// The help names every variable the window layer reads and where to read
// more; the version is the build's.
TEST(CommandLine, HelpListsTheEnvironment) {
    Program p(startedBeside({"--help"}));
    ASSERT_EQ(p.waitExit(), 0);
    std::string out = p.stdoutText();
    for (const char *v : {"PM_DISPLAY", "DISPLAY", "PM_WEB_ADDRESS", "PM_WEB_PORT", "PM_SCREEN", "PM_AUTOMATION",
                          "PM_TRACE", "PM_FAULTS"})
        EXPECT_NE(out.find(std::string("\n  ") + v + " "), std::string::npos) << v << " in\n" << out;
    EXPECT_NE(out.find("\nExample databases: "), std::string::npos) << out;
    EXPECT_NE(out.find("man vesprina"), std::string::npos) << out;
}

// A folder, or a database file of it, given on the command line (absolute
// or relative to where the program starts) is worked on as if the program
// had been started there: its tables are listed, a dropped table's TEMP.n
// is written there and deleted at the end; the start directory is not
// touched.
TEST(CommandLine, AFolderOrADatabaseFileIsWorkedOnAsIfStartedThere) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"@/db"}, {"db"}, {"@/db/dbase_2.db"}, {"db/dbase_1.db"}, {"--", "db/"}}) {
        SCOPED_TRACE(args.back());
        Options o;
        o.args = args;
        o.prepare = makeFolders;
        Program p(o);
        p.idle();
        EXPECT_EQ(recordTexts(p, kDrag),
                  (std::vector<std::string>{"dbase_1:Customers", "dbase_1:Orders", "dbase_2:Employees"}));
        EXPECT_EQ(title(p, kDrag), "Take a 'table' and drop it on the other window");
        drag(p, "dbase_1:Orders", kDrop);
        ASSERT_EQ(recordTexts(p, kDrop), (std::vector<std::string>{"dbase_1:Orders"}));
        EXPECT_EQ(readFile(p.dir() + "/db/TEMP.0"), "17 Smith\n");
        EXPECT_EQ(p.files(), (std::vector<std::string>{"db", "dbase_3.db", "empty", "loop"}));
        expectBothFramesClose(p);
        EXPECT_FALSE(fs::exists(p.dir() + "/db/TEMP.0"));
        EXPECT_EQ(p.stderrText(), "");
    }
}

// The screen's pixels from a screenshot of the channel.
struct Shot {
    cairo_surface_t *s = nullptr;
    explicit Shot(const std::string &path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Shot() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    // How many pixels of the box are dark (text).
    int dark(int x, int y, int cx, int cy) const {
        const unsigned char *data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s), n = 0;
        for (int j = y; j < y + cy; ++j)
            for (int i = x; i < x + cx; ++i) {
                uint32_t px = *(const uint32_t *)(data + j * stride + i * 4);
                n += ((px >> 16 & 0xFF) + (px >> 8 & 0xFF) + (px & 0xFF)) < 3 * 96;
            }
        return n;
    }
};

// An empty folder: the 'Drag' window says where its records would be that
// no database file was found in which folder, and how to open another;
// its title and the 'Drop' window stay as they are. Drawn on the screen,
// the text fills the top of the records area, which holds no text in a
// folder of databases' empty 'Drop' window beside it.
TEST(EmptyFolder, TheDragWindowShowsTheWayForward) {
    Options o;
    o.args = {"@/empty"};
    o.prepare = makeFolders;
    Program p(o);
    p.idle();
    EXPECT_TRUE(recordTexts(p, kDrag).empty());
    EXPECT_EQ(title(p, kDrag), "Take a 'table' and drop it on the other window");
    EXPECT_EQ(title(p, kDrop), kDropTitle);

    std::string path = p.dir() + "/shot.png";
    p.ok(R"({"cmd":"screenshot","path":")" + path + R"("})");
    Shot shot(path);
    ASSERT_TRUE(shot.ok());
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    const json::Value *drag = window(windows, kDrag), *drop = window(windows, kDrop);
    ASSERT_TRUE(drag && drop);
    // The records areas: below the title bar and the container's title.
    auto area = [&](const json::Value &w, int fromTop, int height) {
        return shot.dark((int)number(w, "x") + 8, (int)number(w, "y") + fromTop, (int)number(w, "cx") - 16, height);
    };
    EXPECT_GT(area(*drag, 60, 120), 300) << "no text in the empty 'Drag' window's records area";
    EXPECT_EQ(area(*drop, 60, 120), 0);
    // Where the text's lines end, nothing more is drawn.
    EXPECT_EQ(area(*drag, 250, 100), 0);

    // The text itself, as the channel reads it.
    EXPECT_EQ(bytes(p.ok(R"({"cmd":"title","window":"'Drag' Container"})"), "empty_text"),
              "No tables here: no database file dbase_?.db in\n" + p.dir() +
                  "/empty/\n\nTo open another folder, start vesprina FOLDER");
    EXPECT_EQ(p.ok(R"({"cmd":"title","window":"'Drop' Container"})").find("empty_text"), nullptr);
}

}  // namespace
