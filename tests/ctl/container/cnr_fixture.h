// The container's tests: a container that is the client of a plain
// top-level window (its owner, which records the notifications it gets),
// records like the program's, input that enters where a display's does,
// and the screen as the user sees it.
#pragma once

#include <gtest/gtest.h>
#include <pm/pm.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ctl/container_snapshot.h"
#include "ctl/look.h"
#include "win/desktop.h"
#include "screen.h"
#include "support.h"

namespace cnrtest {

// A record as the program keeps one: the container's header, then text.
struct Rec {
    MINIRECORDCORE mrc;
    char szText[100];
};

// A rectangle on the screen, top-left origin.
struct ScreenBox {
    int x = 0, y = 0, cx = 0, cy = 0;
    int midX() const { return x + cx / 2; }
    int midY() const { return y + cy / 2; }
    bool contains(int px, int py) const { return px >= x && px < x + cx && py >= y && py < y + cy; }
};

using pmtest::pointer;
using pmtest::Rgb;
using pmtest::rgbOf;
using pmtest::Screen;

// One WM_CONTROL the owner got, with a copy of its data.
struct Note {
    USHORT id = 0, code = 0;
    ULONG tid = 0;
    HWND hwndCnr = 0;
    PRECORDCORE rec = nullptr;
    ULONG fKey = 0;
    LONG x = 0, y = 0;
    PDRAGINFO info = nullptr;
    std::vector<PRECORDCORE> selected;  // CN_INITDRAG: the selection the owner found
};

class CnrTest : public testing::Test {
protected:
    static constexpr ULONG kStyle = WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION | CCS_EXTENDSEL;
    static constexpr ULONG kAttr = CV_ICON | CA_CONTAINERTITLE | CA_TITLESEPARATOR | CA_TITLEREADONLY;

    void SetUp() override;
    void TearDown() override;

    // Dispatches until this thread has nothing left, paints included.
    void pump();
    // Allocates one record with this text and inserts it.
    PRECORDCORE add(const std::string &text, PRECORDCORE order = (PRECORDCORE)CMA_END, bool invalidate = true);
    std::vector<PRECORDCORE> addMany(int n, const std::string &prefix = "Record ");
    std::vector<std::string> texts();  // as the container shows them, in order
    pm::ctl::ContainerSnapshot snapshot();
    ScreenBox boxOf(PRECORDCORE rec, ULONG extent = CMA_ICON | CMA_TEXT);  // from CM_QUERYRECORDRECT
    std::set<PRECORDCORE> withEmphasis(ULONG flag);                        // CM_QUERYRECORDEMPHASIS walk
    std::vector<PRECORDCORE> walk(ULONG flag);
    POINTL toWindow(int sx, int sy);       // screen top-left to container window coordinates
    std::vector<Note> notes(USHORT code);  // and forgets them

    // Input as a display delivers it, then dispatched; screen top-left
    // coordinates.
    void click(int x, int y, ULONG mods = 0, int button = 1);
    void doubleClick(int x, int y);
    void key(ULONG vk, ULONG mods = 0);
    // A point of the container where no record is.
    ScreenBox emptySpot();

    pmtest::PmScope pm;
    pmtest::Behaviour owner;
    HWND hwndOwner = 0, hwndCnr = 0;
    MRESULT dragOverReply = MRFROM2SHORT(DOR_DROP, DO_COPY);
    std::function<void(USHORT code, MPARAM mp2)> onControl;  // runs inside the notification
    std::mutex notesMutex;
    std::vector<Note> received;
};

}  // namespace cnrtest
