// A real drag under Xvfb, through xdotool: a press on a record of a
// container whose frame runs DrgDrag, moves (each waited for) onto a
// container on another thread that admits the drop, and the release. The
// drop reaches that window on its own thread; meanwhile the pointer is
// grabbed and the images show above the windows; after, both are gone.
#include "scene.h"  // first: gtest before Xlib

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <pm/ctl.h>
#include <pm/drg.h>

#include <atomic>
#include <mutex>

#include "ctl/container_snapshot.h"
#include "drag_frames.h"
#include "drg/drag.h"

using namespace x11test;

namespace {

// Whether another client can grab the pointer now (and lets it go again).
bool pointerFree() {
    int r = XGrabPointer(display(), DefaultRootWindow(display()), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                         None, None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(display(), CurrentTime);
    XSync(display(), False);
    return r == GrabSuccess;
}

// Pixels of the colour of an unloaded icon's frame near (x, y).
int borderPixelsNear(int x, int y) {
    XImage *image = XGetImage(display(), DefaultRootWindow(display()), x, y - 40, 40, 40, AllPlanes, ZPixmap);
    if (!image) return -1;
    int n = 0;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) {
            unsigned long p = XGetPixel(image, i, j) & 0xffffff;
            int r = (int)(p >> 16), g = (int)(p >> 8 & 0xff), b = (int)(p & 0xff);
            if (std::abs(r - 115) < 6 && std::abs(g - 115) < 6 && std::abs(b - 115) < 6) ++n;
        }
    XDestroyImage(image);
    return n;
}

// The drag's pointer position (PM coordinates) is (x, y) of the X screen.
bool dragAt(int x, int y) {
    return eventually([&] {
        pm::drg::DragState s = pm::drg::dragState();
        return s.dragging && s.at.x == x && s.at.y == kScreenHeight - 1 - y;
    });
}

class X11Drag : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped()) return;
        dragframes::reset();
        sourceThread = std::make_unique<pmtest::LoopThread>(
            [this](HAB) { source = dragframes::makeSource("Drag source", 50, 100, {"dbase_1:Customers"}); });
        targetThread = std::make_unique<pmtest::LoopThread>(
            [this](HAB) { target = dragframes::makeTarget("Drop target", 500, 100); });
        ASSERT_TRUE(eventually([] { return findWindow("Drag source") && findWindow("Drop target"); }));
        std::optional<pm::ctl::ContainerSnapshot> snap = pm::ctl::snapshotContainer(pm::ctl::clientContainerOf(source));
        ASSERT_TRUE(snap && snap->records.size() == 1);
        const pm::ctl::RecordSnapshot &r = snap->records[0];
        recordX = r.x + r.cx / 2;
        recordY = r.y + r.cy / 2;
    }
    void TearDown() override {
        if (source) WinPostMsg(source, WM_QUIT, nullptr, nullptr);
        if (target) WinPostMsg(target, WM_QUIT, nullptr, nullptr);
        sourceThread.reset();
        targetThread.reset();
        PMSTATS s{};
        PmQueryStats(&s);
        EXPECT_EQ(s.cDragInfos, 0u);
        EXPECT_EQ(s.cStrHandles, 0u);
    }

    // Presses X button xButton on the record, moves (past the threshold
    // for the left button) and in steps onto the target, and releases.
    void dragWith(int xButton) {
        ASSERT_TRUE(movePointer(recordX, recordY));
        ASSERT_TRUE(xdotool({"mousedown", std::to_string(xButton)}));
        ASSERT_TRUE(movePointer(recordX + 8, recordY + 4));
        ASSERT_TRUE(dragAt(recordX + 8, recordY + 4)) << "the drag did not begin";
        int tx = 650, ty = kScreenHeight - 250;  // the target's container
        for (int i = 1; i <= 4; ++i) {
            int x = recordX + 8 + (tx - recordX - 8) * i / 4, y = recordY + 4 + (ty - recordY - 4) * i / 4;
            ASSERT_TRUE(movePointer(x, y));
            ASSERT_TRUE(dragAt(x, y));
        }
        EXPECT_FALSE(pm::drg::dragState().refused);
        EXPECT_FALSE(pointerFree()) << "the drag grabs the pointer";
        EXPECT_TRUE(eventually([&] { return borderPixelsNear(tx, ty) > 40; })) << "the image shows at the pointer";
        ASSERT_TRUE(xdotool({"mouseup", std::to_string(xButton)}));
        ASSERT_TRUE(eventually([] { return dragframes::dragsEnded() == 1; }));
        EXPECT_EQ(dragframes::droppedOn(), WinWindowFromID(target, FID_CLIENT));
        std::vector<dragframes::Heard> heard = dragframes::heard();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), (dragframes::Heard{CN_DROP, targetThread->tid()}));
        for (const dragframes::Heard &h : heard) EXPECT_EQ(h.tid, targetThread->tid());
        EXPECT_TRUE(eventually(pointerFree)) << "the grab ends with the drag";
        EXPECT_TRUE(eventually([&] { return borderPixelsNear(tx, ty) == 0; })) << "the image is gone";
    }

    std::unique_ptr<pmtest::LoopThread> sourceThread, targetThread;
    HWND source = 0, target = 0;
    int recordX = 0, recordY = 0;
};

// The pointer the server shows now (its cursor's serial: one per shape), or 0.
unsigned long shownPointer() {
    XFixesCursorImage *image = XFixesGetCursorImage(display());
    if (!image) return 0;
    unsigned long serial = image->cursor_serial;
    XFree(image);
    return serial;
}

// Over the border where a frame sizes the pointer shows it, over its
// client the arrow again, and the same sizing pointer on the way back.
TEST_F(X11Drag, TheSizingBorderShowsItsPointer) {
    int xfixesEvent, xfixesError;
    ASSERT_TRUE(XFixesQueryExtension(display(), &xfixesEvent, &xfixesError));
    XWindow frame = findWindow("Drag source");
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display(), frame, &a));
    int rootX, rootY;
    XWindow child;
    XTranslateCoordinates(display(), frame, DefaultRootWindow(display()), 0, 0, &rootX, &rootY, &child);
    const int borderX = rootX + a.width - 2, middleY = rootY + a.height / 2;
    ASSERT_TRUE(movePointer(recordX, recordY));
    unsigned long arrow = 0;
    ASSERT_TRUE(eventually([&] { return (arrow = shownPointer()) != 0; }));
    ASSERT_TRUE(movePointer(borderX, middleY));
    unsigned long sizing = 0;
    EXPECT_TRUE(eventually([&] { return (sizing = shownPointer()) != arrow; })) << "no sizing pointer";
    ASSERT_TRUE(movePointer(recordX, recordY));
    EXPECT_TRUE(eventually([&] { return shownPointer() == arrow; })) << "no arrow over the client";
    ASSERT_TRUE(movePointer(borderX, middleY + 10));
    EXPECT_TRUE(eventually([&] { return shownPointer() == sizing; }));
}

// X's right button is the layer's button 2, the drag button.
TEST_F(X11Drag, RightButtonDragDropsOnTheTargetsThread) { dragWith(3); }

// The left button drags once it has moved past the threshold.
TEST_F(X11Drag, LeftButtonDragDropsOnTheTargetsThread) { dragWith(1); }

}  // namespace
