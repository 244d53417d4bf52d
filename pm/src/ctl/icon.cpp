// A minimized frame's icon on the desktop, where no window manager keeps
// minimized windows: a small top-level window at the bottom left of the
// screen, in the order the frames were minimized, showing the frame's icon
// and title. A click selects it (it is activated, drawn highlighted); a
// double-click or Enter restores the frame; the right button or the
// system menu's keys open the frame's system menu, whose Restore restores
// it too. It goes when the frame is restored or destroyed.
#include <mutex>
#include <vector>

#include "core/fault.h"
#include "ctl/frame.h"
#include "ctl/look.h"
#include "ctl/menu.h"
#include "ctl/pointer.h"
#include "win/control_data.h"
#include "win/desktop.h"
#include "win/window.h"

namespace pm::ctl {

namespace {

struct IconData {
    HWND frame = 0;
    size_t slot = 0;
};

// Which icon holds each place along the bottom of the screen (0: free).
// A new icon takes the first free place, so that the icons keep the order
// of minimizing and none moves when another goes.
std::mutex slotsMutex;
std::vector<HWND> &slots() {
    static auto *s = new std::vector<HWND>;
    return *s;
}

size_t takeSlot(HWND icon) {
    std::lock_guard lock(slotsMutex);
    auto &s = slots();
    for (size_t i = 0; i < s.size(); ++i)
        if (!s[i]) {
            s[i] = icon;
            return i;
        }
    s.push_back(icon);
    return s.size() - 1;
}

void freeSlot(HWND icon) {
    std::lock_guard lock(slotsMutex);
    for (HWND &h : slots())
        if (h == icon) h = 0;
}

std::shared_ptr<IconData> dataOf(HWND hwnd) { return controlOf<IconData>(hwnd, kIconClass); }

// The desktop's own colour, behind the icon's picture.
constexpr look::Colour kDesktop{0.0, 0.36, 0.47};

void paint(HWND hwnd) {
    desk::Paint p;
    if (!desk::beginPaint(hwnd, p)) return;
    auto data = dataOf(hwnd);
    bool selected = desk::activeWindow() == hwnd;
    look::fill(p.cr, 0, 0, p.cx, p.cy, kDesktop);
    int picture = 32, px = (p.cx - picture) / 2, py = 3;
    if (HPOINTER icon = data ? frameIcon(data->frame) : 0) {
        drawPointer(p.cr, icon, px, py, picture);
    } else {
        // A frame without an icon of its own: a small window.
        look::fill(p.cr, px, py + 4, picture, picture - 8, look::kWindow);
        look::fill(p.cr, px, py + 4, picture, 6, look::kActiveTitle);
        look::frame(p.cr, px, py + 4, picture, picture - 8, look::kBorder);
    }
    int labelY = py + picture + 2, labelH = p.cy - labelY - 1;
    look::fill(p.cr, 1, labelY, p.cx - 2, labelH, selected ? look::kHighlight : kDesktop);
    char title[512] = "";
    if (data) WinQueryWindowText(data->frame, sizeof title, title);
    look::setColour(p.cr, look::kTitleText);
    look::selectFont(p.cr);
    look::drawTextCentred(p.cr, 3, labelY, p.cx - 6, labelH, text::shown(title));
    desk::endPaint(p);
}

void restoreFrame(HWND hwnd, USHORT source) {
    if (auto data = dataOf(hwnd))
        WinPostMsg(data->frame, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(source, TRUE));
}

MRESULT iconProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    switch (msg) {
    case WM_PAINT:
        paint(hwnd);
        return nullptr;
    case WM_ACTIVATE:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return nullptr;
    case WM_BUTTON1DBLCLK:
        restoreFrame(hwnd, CMDSRC_OTHER);
        return MRFROMLONG(TRUE);
    case WM_BUTTON2UP:
        if (auto data = dataOf(hwnd)) openSystemMenu(data->frame);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON2DOWN:
    case WM_MOUSEMOVE:
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        auto data = dataOf(hwnd);
        if (!data) return MRFROMLONG(TRUE);
        USHORT flags = SHORT1FROMMP(mp1), vk = SHORT2FROMMP(mp2);
        // The system menu's keys and the switching keys mean the frame's.
        if (USHORT command = systemKey(data->frame, flags, vk))
            WinPostMsg(data->frame, WM_SYSCOMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
        else if (!(flags & (KC_KEYUP | KC_ALT | KC_CTRL)) && (flags & KC_VIRTUALKEY) &&
                 (vk == VK_ENTER || vk == VK_NEWLINE))
            restoreFrame(hwnd, CMDSRC_OTHER);
        return MRFROMLONG(TRUE);
    }
    case WM_DESTROY:
        freeSlot(hwnd);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

HWND showIcon(HWND hwndFrame) {
    fault::LayerCall layer;
    // Without a text of its own: the title names the frame alone.
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, kIconClass, "", 0, 0, 0, 0, 0, hwndFrame, HWND_TOP, 0, nullptr, nullptr);
    if (!hwnd) return 0;
    auto data = std::make_shared<IconData>();
    data->frame = hwndFrame;
    data->slot = takeSlot(hwnd);
    if (auto w = windowTable().find(hwnd)) {
        setControl(*w, data);
        // Above the windows (with the message boxes, below menus), where
        // the user finds it again.
        std::lock_guard lock(treeMutex());
        w->keepAbove = true;
        w->desktopIcon = true;
    }
    LONG perRow = std::max<LONG>(1, (desk::screenWidth() - kIconGap) / (kIconWidth + kIconGap));
    LONG x = kIconGap + (LONG)(data->slot % perRow) * (kIconWidth + kIconGap);
    LONG y = kIconGap + (LONG)(data->slot / perRow) * (kIconHeight + kIconGap);
    WinSetWindowPos(hwnd, HWND_TOP, x, y, kIconWidth, kIconHeight, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
    return hwnd;
}

HWND iconFrame(HWND hwndIcon) {
    auto data = dataOf(hwndIcon);
    return data ? data->frame : 0;
}

void registerIconClass() {
    registerClass(std::make_shared<const WindowClass>(WindowClass{kIconClass, iconProc, CS_SAVEBITS, 0}));
}

}  // namespace pm::ctl
