// Top-level windows as X windows: their place and size, title, the hints
// that turn the window manager's decorations off and keep our position,
// the task bar, and what hiding and destroying do.
#include "scene.h"  // first: gtest before Xlib

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "win/desktop.h"
#include "win/window.h"

using namespace x11test;

namespace {

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
    int mapState = -1;
    bool overrideRedirect = true;
    bool operator==(const Geometry &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height && mapState == o.mapState;
    }
};

std::ostream &operator<<(std::ostream &os, const Geometry &g) {
    static const char *const states[] = {"unmapped", "unviewable", "viewable"};
    return os << "(" << g.x << ", " << g.y << ") " << g.width << "x" << g.height << " "
              << (g.mapState >= 0 && g.mapState <= 2 ? states[g.mapState] : "gone");
}

Geometry geometryOf(XWindow w) {
    Geometry g;
    XWindowAttributes a;
    if (w == None || !XGetWindowAttributes(display(), w, &a)) return g;
    return {a.x, a.y, a.width, a.height, a.map_state, a.override_redirect != False};
}

// Waits until the window titled title is on the X screen as expected.
::testing::AssertionResult showsAs(const std::string &title, const Geometry &expected) {
    Geometry seen;
    if (eventually([&] { return (seen = geometryOf(findWindow(title))) == expected; }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "X window '" << title << "' is " << seen << ", not " << expected
                                       << " after 10 s";
}

bool hasAtom(const std::vector<long> &atoms, const char *name) {
    return std::find(atoms.begin(), atoms.end(), (long)atom(name)) != atoms.end();
}

}  // namespace

// A window of the layer is an X window at its place, with its title, that
// the window manager is asked not to decorate, to keep where we put it, to
// list in the task bar as a normal window and to ask before closing.
TEST_F(X11Test, TopLevelWindowIsAnUndecoratedXWindowAtItsPlace) {
    Scene scene({{"Lower left quarter", 0x336699, 0, 0, 512, 384}});
    ASSERT_TRUE(showsAs("Lower left quarter", {0, 384, 512, 384, IsViewable}));
    XWindow w = findWindow("Lower left quarter");
    EXPECT_FALSE(geometryOf(w).overrideRedirect) << "override-redirect windows get no task bar entry";

    char *name = nullptr;
    ASSERT_TRUE(XFetchName(display(), w, &name));
    EXPECT_STREQ(name, "Lower left quarter");
    XFree(name);
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(display(), w, &cls));
    EXPECT_STREQ(cls.res_name, "x11_test") << "the program's name";
    EXPECT_STREQ(cls.res_class, "x11_test");
    XFree(cls.res_name);
    XFree(cls.res_class);

    std::vector<long> motif = longProperty(w, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    ASSERT_EQ(motif.size(), 5u) << "_MOTIF_WM_HINTS";
    EXPECT_TRUE(motif[0] & 2) << "the decorations field is not marked as given";
    EXPECT_EQ(motif[2], 0) << "decorations";

    Atom *protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(display(), w, &protocols, &count));
    EXPECT_TRUE(std::find(protocols, protocols + count, atom("WM_DELETE_WINDOW")) != protocols + count);
    XFree(protocols);
    EXPECT_EQ(longProperty(w, "_NET_WM_WINDOW_TYPE", XA_ATOM),
              std::vector<long>{(long)atom("_NET_WM_WINDOW_TYPE_NORMAL")});

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display(), w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & USPosition) << "without USPosition a window manager may place the window itself";
    EXPECT_EQ(hints.x, 0);
    EXPECT_EQ(hints.y, 384);
}

// Moving and sizing with WinSetWindowPos moves the X window; PM counts y
// upwards from the bottom of the 1024x768 screen, X downwards from the top.
TEST_F(X11Test, WindowPositionsConvertToTheXScreen) {
    Scene scene({{"Moving", 0x336699, 0, 0, 512, 384}});
    ASSERT_TRUE(showsAs("Moving", {0, 384, 512, 384, IsViewable}));
    struct Case {
        const char *what;
        LONG x, y, cx, cy;
        Geometry expected;
    } cases[] = {
        {"top right corner", 724, 568, 300, 200, {724, 0, 300, 200, IsViewable}},
        {"middle", 312, 284, 400, 200, {312, 284, 400, 200, IsViewable}},
        {"partly below the screen", 100, -50, 200, 150, {100, 668, 200, 150, IsViewable}},
        {"the whole screen", 0, 0, 1024, 768, {0, 0, 1024, 768, IsViewable}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WinSetWindowPos(scene.hwnd(0), NULLHANDLE, c.x, c.y, c.cx, c.cy, SWP_MOVE | SWP_SIZE));
        EXPECT_TRUE(showsAs("Moving", c.expected));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display(), findWindow("Moving"), &hints, &supplied));
        EXPECT_EQ(hints.x, c.expected.x) << "size hints keep the position for a window manager";
        EXPECT_EQ(hints.y, c.expected.y);
    }
}

// The title follows WinSetWindowText, in UTF-8 for the task bar; hiding
// unmaps the window, showing maps it again, destroying removes it.
TEST_F(X11Test, TitleVisibilityAndDestructionReachTheXWindow) {
    Scene scene({{"First title", 0x336699, 100, 100, 300, 200}});
    Geometry shown{100, 468, 300, 200, IsViewable}, hidden{100, 468, 300, 200, IsUnmapped};
    ASSERT_TRUE(showsAs("First title", shown));
    XWindow w = findWindow("First title");

    const std::string retitled = "Grüße – ein Fenster";
    ASSERT_TRUE(WinSetWindowText(scene.hwnd(0), retitled.c_str()));
    EXPECT_TRUE(eventually([&] { return textProperty(w, "_NET_WM_NAME", "UTF8_STRING") == retitled; }))
        << "_NET_WM_NAME is '" << textProperty(w, "_NET_WM_NAME", "UTF8_STRING") << "'";
    EXPECT_EQ(findWindow(retitled), w);
    // WM_NAME, for window managers that know only the older conventions,
    // converts to the same text.
    auto wmName = [&] {
        std::string text;
        XTextProperty name{};
        char **list = nullptr;
        int count = 0;
        if (XGetWMName(display(), w, &name) &&
            Xutf8TextPropertyToTextList(display(), &name, &list, &count) == Success && count == 1)
            text = list[0];
        if (list) XFreeStringList(list);
        if (name.value) XFree(name.value);
        return text;
    };
    EXPECT_TRUE(eventually([&] { return wmName() == retitled; })) << "WM_NAME is '" << wmName() << "'";
    // A title of any bytes is named as the title bar draws it: Latin-1 as
    // its characters, control characters as their pictures.
    ASSERT_TRUE(WinSetWindowText(scene.hwnd(0), "Caf\xE9\x07"));
    const std::string drawn = "Caf\xC3\xA9\xE2\x90\x87";
    EXPECT_TRUE(eventually([&] { return textProperty(w, "_NET_WM_NAME", "UTF8_STRING") == drawn; }))
        << "_NET_WM_NAME is '" << textProperty(w, "_NET_WM_NAME", "UTF8_STRING") << "'";
    EXPECT_TRUE(eventually([&] { return wmName() == drawn; })) << "WM_NAME is '" << wmName() << "'";
    ASSERT_TRUE(WinSetWindowText(scene.hwnd(0), retitled.c_str()));

    ASSERT_TRUE(WinShowWindow(scene.hwnd(0), FALSE));
    EXPECT_TRUE(showsAs(retitled, hidden));
    ASSERT_TRUE(WinShowWindow(scene.hwnd(0), TRUE));
    EXPECT_TRUE(showsAs(retitled, shown));
    ASSERT_TRUE(WinSetWindowPos(scene.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE));
    EXPECT_TRUE(showsAs(retitled, hidden)) << "a minimized window is not on the screen";
    ASSERT_TRUE(WinSetWindowPos(scene.hwnd(0), NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE));
    EXPECT_TRUE(showsAs(retitled, shown));

    ASSERT_TRUE(WinDestroyWindow(scene.hwnd(0)));
    EXPECT_TRUE(eventually([&] {
        auto ours = ourWindows();
        return std::find(ours.begin(), ours.end(), w) == ours.end();
    })) << "the X window is still there 10 s after WinDestroyWindow";
}

// A window that wants a task bar entry gets one with its icon; the others
// ask the window manager to leave them out. (Frames set these two fields
// from FCF_TASKLIST and their icon; the test sets them directly.)
TEST_F(X11Test, TaskListWindowsHaveTheirIconAndTheOthersSkipTheTaskBar) {
    Scene scene({{"Listed", 0x336699, 100, 100, 300, 200}, {"Not listed", 0x993366, 500, 100, 300, 200}});
    auto icon = std::make_shared<pm::disp::Surface>(16, 8);
    {
        cairo_t *cr = cairo_create(icon->image);
        cairo_set_source_rgba(cr, 1, 0.5, 0, 1);
        cairo_paint(cr);
        cairo_rectangle(cr, 0, 0, 4, 8);  // a half-transparent band on the left
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(icon->image);
    }
    // A window manager reads the task bar state when a window is mapped
    // (and is asked to change it later); this test has no window manager,
    // so the window is hidden first and shown again afterwards.
    ASSERT_TRUE(WinShowWindow(scene.hwnd(0), FALSE));
    ASSERT_TRUE(showsAs("Listed", {100, 468, 300, 200, IsUnmapped}));
    {
        std::shared_ptr<pm::Window> w = pm::findWindow(scene.hwnd(0));
        ASSERT_TRUE(w);
        std::lock_guard lock(pm::treeMutex());
        w->taskList = true;
        w->icon = icon;
    }
    pm::desk::topLevelsChanged();
    ASSERT_TRUE(WinShowWindow(scene.hwnd(0), TRUE));
    ASSERT_TRUE(showsAs("Listed", {100, 468, 300, 200, IsViewable}));
    ASSERT_TRUE(showsAs("Not listed", {500, 468, 300, 200, IsViewable}));

    XWindow listed = findWindow("Listed"), other = findWindow("Not listed");
    EXPECT_FALSE(hasAtom(longProperty(listed, "_NET_WM_STATE", XA_ATOM), "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(hasAtom(longProperty(other, "_NET_WM_STATE", XA_ATOM), "_NET_WM_STATE_SKIP_TASKBAR"));

    std::vector<long> pixels;
    ASSERT_TRUE(eventually([&] {
        return (pixels = longProperty(listed, "_NET_WM_ICON", XA_CARDINAL)).size() == 2 + 16 * 8;
    })) << "_NET_WM_ICON has "
        << pixels.size() << " values";
    EXPECT_EQ(pixels[0], 16);
    EXPECT_EQ(pixels[1], 8);
    auto at = [&](int x, int y) { return (unsigned long)pixels[2 + y * 16 + x] & 0xffffffff; };
    EXPECT_EQ(at(15, 7), 0xffff8000ul) << "opaque orange, ARGB";
    unsigned long band = at(0, 0);
    EXPECT_NEAR((double)(band >> 24), 127.5, 1) << "half transparent";
    EXPECT_GE(band & 0xff, 0xfeul) << "full blue: not premultiplied";
    EXPECT_EQ(band & 0xffff00, 0ul);
    EXPECT_TRUE(longProperty(other, "_NET_WM_ICON", XA_CARDINAL).empty());
}
