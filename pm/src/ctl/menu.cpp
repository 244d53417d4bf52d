// Menus (WC_MENU). A frame's system menu is a small button at the left of
// its title row (showing the frame's icon); pressing it opens a popup menu
// with the frame's system commands. Choosing an item posts WM_SYSCOMMAND
// to the frame; a disabled item is drawn greyed and cannot be chosen.
#include <atomic>
#include <cmath>
#include <optional>

#include "core/error.h"
#include "core/fault.h"
#include "ctl/menu.h"

#include "ctl/classes.h"
#include "ctl/frame.h"
#include "ctl/look.h"
#include "ctl/pointer.h"
#include "win/desktop.h"
#include "win/window.h"
#include "win/control_data.h"
#include "win/owner_call.h"

namespace pm::ctl {

namespace {

constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 7;
constexpr int kMenuWidth = 150;  // at least
constexpr int kTextInset = 12;   // the label from the left edge, the key from the right
constexpr int kKeyGap = 24;      // at least between the longest label and the widest key

// The system menu's items and the key (with Alt) of each, which the frame
// honours (systemMenuAltKey) and the menu shows.
struct SystemItem {
    USHORT id;  // 0: a separator
    const char *label;
    USHORT vk;
};
constexpr SystemItem kSystemItems[] = {{SC_RESTORE, "Restore", VK_F5},    {SC_MOVE, "Move", VK_F7},
                                       {SC_SIZE, "Size", VK_F8},          {SC_MINIMIZE, "Minimize", VK_F9},
                                       {SC_MAXIMIZE, "Maximize", VK_F10}, {0, "", 0},
                                       {SC_CLOSE, "Close", VK_F4}};

// An item's text split at its first tab: the label and the key.
std::pair<std::string, std::string> labelAndKey(const std::string &text) {
    // "Close\tAlt+F4" gives "Close" and "Alt+F4"; a further tab would stay in the key part.
    size_t tab = text.find('\t');
    if (tab == std::string::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// Wide enough for every label and key, with a gap between them.
int menuWidth(const MenuData &m) {
    double label = 0, key = 0;
    for (const MenuItem &i : m.items) {
        auto [l, k] = labelAndKey(i.text);
        label = std::max(label, look::textWidth(text::shown(l)));
        if (!k.empty()) key = std::max(key, look::textWidth(text::shown(k)));
    }
    // The key column and its gap count only if some item has a key. A label of 60 and a key of 40
    // need 24 + 60 + 24 + 40 = 148, which the minimum raises to 150.
    int width = 2 * kTextInset + (int)std::ceil(label) + (key > 0 ? kKeyGap + (int)std::ceil(key) : 0);
    return std::max(width, kMenuWidth);
}

// What an open popup needs. It shares the button's MenuData instead of copying it, so attribute
// changes made through the button show here; hilite is an index into those items, -1 for none.
struct Popup {
    std::shared_ptr<MenuData> menu;
    HWND frame = 0;
    HWND restoreFocus = 0;
    int hilite = -1;
};

// The one popup open on the screen, of whichever thread.
std::atomic<HWND> openPopup{0};

std::shared_ptr<MenuData> menuOf(HWND hwnd) { return controlOf<MenuData>(hwnd, WC_MENU); }

std::shared_ptr<Popup> popupOf(HWND hwnd) { return controlOf<Popup>(hwnd, kPopupMenuClass); }

int itemHeight(const MenuItem &i) { return i.id ? kItemHeight : kSeparatorHeight; }

int menuHeight(const MenuData &m) {
    // One pixel of border above and one below. The system menu's six items and one separator make
    // 2 + 6 * 22 + 7 = 141.
    int h = 2;
    for (const MenuItem &i : m.items) h += itemHeight(i);
    return h;
}

// The item at y (top-left window coordinates), or -1.
int itemAt(const MenuData &m, int y) {
    // Starts below the border and adds up heights just as paintPopup and views do; the three must
    // agree, or a click lands on another item than the one seen. In the system menu 1 to 22 is the
    // first item, and 111 to 117 is the separator, which gives -1.
    int top = 1;
    for (size_t i = 0; i < m.items.size(); ++i) {
        if (y >= top && y < top + itemHeight(m.items[i])) return m.items[i].id ? (int)i : -1;
        top += itemHeight(m.items[i]);
    }
    return -1;
}

// Separators have id 0 and are never found, even when 0 is asked for. Of items with the same id
// the first wins.
MenuItem *findItem(MenuData &m, USHORT id) {
    for (MenuItem &i : m.items)
        if (i.id && i.id == id) return &i;
    return nullptr;
}

// ---- The popup ----------------------------------------------------------

void closePopup(HWND hwnd) {
    auto popup = popupOf(hwnd);
    HWND self = hwnd;
    // Clears the slot only if it still names this window. The exchange overwrites its first
    // argument when it fails, hence the copy in self.
    openPopup.compare_exchange_strong(self, 0);
    KeepLastError keep;  // the window to give the focus back to may be gone
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    // The focus goes back only after the popup is destroyed, and only to a window that still
    // exists.
    HWND restore = popup ? popup->restoreFocus : 0;
    WinDestroyWindow(hwnd);
    if (restore && WinIsWindow(0, restore)) desk::setFocus(restore);
}

// Chooses the item at index, which must be below the item count: callers pass what itemAt found or
// the highlighted row. A separator (-1) or a disabled item leaves the popup open.
void choose(HWND hwnd, int index) {
    auto popup = popupOf(hwnd);
    if (!popup || index < 0) return;
    USHORT id;
    const MenuItem &item = popup->menu->items[index];
    if (item.attr & MIA_DISABLED) return;
    // Id and frame are taken before the popup closes. The command is posted, not sent, so the
    // frame handles it after the popup has gone and the focus is restored.
    id = item.id;
    HWND frame = popup->frame;
    closePopup(hwnd);
    WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, TRUE));
}

void paintPopup(HWND hwnd) {
    auto popup = popupOf(hwnd);
    desk::Paint p;
    if (!desk::beginPaint(hwnd, p)) return;
    // Without its data the window still gets a background, and the paint begun is still ended.
    if (!popup) {
        look::fill(p.cr, 0, 0, p.cx, p.cy, look::kWindow);
        desk::endPaint(p);
        return;
    }
    look::fill(p.cr, 0, 0, p.cx, p.cy, look::kWindow);
    look::frame(p.cr, 0, 0, p.cx, p.cy, look::kBorder);
    look::selectFont(p.cr);
    int top = 1;
    for (size_t i = 0; i < popup->menu->items.size(); ++i) {
        const MenuItem &item = popup->menu->items[i];
        if (!item.id) {
            // The line sits 3 pixels down (7 / 2), with three rows free above and below it.
            look::fill(p.cr, 4, top + kSeparatorHeight / 2, p.cx - 8, 1, look::kBorder);
        } else {
            bool hilited = (int)i == popup->hilite;
            bool disabled = item.attr & MIA_DISABLED;
            // A disabled item can be the highlighted one, but gets no bar and keeps its grey text.
            if (hilited && !disabled) look::fill(p.cr, 1, top, p.cx - 2, kItemHeight, look::kHighlight);
            look::setColour(p.cr, disabled ? look::kDisabledText : hilited ? look::kHighlightText : look::kWindowText);
            auto [label, key] = labelAndKey(item.text);
            const int y = top + (kItemHeight - look::kLineHeight) / 2;
            look::drawText(p.cr, kTextInset, y, text::shown(label));
            if (!key.empty()) {
                const look::Text shownKey = text::shown(key);
                // Right-aligned by its measured width, so that the keys end at the same inset from
                // the right edge.
                look::drawText(p.cr, p.cx - kTextInset - look::textWidth(shownKey), y, shownKey);
            }
        }
        top += itemHeight(item);
    }
    desk::endPaint(p);
}

void hilite(HWND hwnd, int index) {
    auto popup = popupOf(hwnd);
    // Mouse moves arrive often; only a change of row costs a repaint.
    if (!popup || popup->hilite == index) return;
    popup->hilite = index;
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

// Up or down to the next item that is not a separator.
void step(HWND hwnd, int dir) {
    auto popup = popupOf(hwnd);
    if (!popup) return;
    int n, at = popup->hilite;
    n = (int)popup->menu->items.size();
    for (int tries = 0; tries < n; ++tries) {
        // Wraps round at both ends. With 7 items and none highlighted, down gives (-1 + 1 + 7) % 7
        // = 0 and up gives (0 - 1 + 7) % 7 = 6. From 4, down meets the separator at 5 and goes on
        // to 6. The count of tries ends the search in a menu with nothing but separators.
        at = ((at < 0 ? (dir > 0 ? -1 : 0) : at) + dir + n) % n;
        if (popup->menu->items[at].id) break;
    }
    if (n) hilite(hwnd, at);
}

// Handles the mouse for the popup, which holds the capture and so also hears of clicks elsewhere:
// a press outside closes it. A release outside does nothing, so letting go of the button that
// opened the popup leaves it open.
MRESULT popupPointer(HWND hwnd, ULONG msg, MPARAM mp1) {
    auto popup = popupOf(hwnd);
    if (!popup) return nullptr;
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // The coordinates are signed: with the capture held, the pointer may be left of or below the
    // window, which gives negative values.
    LONG x = (SHORT)SHORT1FROMMP(mp1), y = (SHORT)SHORT2FROMMP(mp1);
    bool inside = x >= 0 && x < r.xRight && y >= 0 && y < r.yTop;
    int index;
    // Window coordinates count up from the bottom, itemAt counts down from the top: in a popup 141
    // high, y 140 becomes 0.
    index = inside ? itemAt(*popup->menu, r.yTop - 1 - y) : -1;
    switch (msg) {
    case WM_MOUSEMOVE:
        // Leaving the popup keeps the last highlight, so Enter still chooses that row.
        if (inside) hilite(hwnd, index);
        break;
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
        if (!inside) closePopup(hwnd);
        break;
    case WM_BUTTON1UP:
        if (inside) choose(hwnd, index);
        break;
    }
    return MRFROMLONG(TRUE);
}

MRESULT popupKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    // Releases are swallowed, so each key acts once, when pressed. Other keys are answered with
    // TRUE as well and go no further.
    if (SHORT1FROMMP(mp1) & KC_KEYUP) return MRFROMLONG(TRUE);
    switch (SHORT2FROMMP(mp2)) {
    case VK_UP:
        step(hwnd, -1);
        break;
    case VK_DOWN:
        step(hwnd, +1);
        break;
    case VK_ENTER:
    case VK_NEWLINE:
        if (auto popup = popupOf(hwnd)) choose(hwnd, popup->hilite);
        break;
    case VK_ESC:
        closePopup(hwnd);
        break;
    }
    return MRFROMLONG(TRUE);
}

// Opens the popup of a system menu button: under it, or with its
// lower-left corner at bottomLeft (desktop coordinates).
void open(HWND button, std::optional<POINTL> bottomLeft = std::nullopt) {
    // One popup at a time: a request made while another is open is ignored.
    if (openPopup.load()) return;
    auto menu = menuOf(button);
    if (!menu) return;
    int height = menuHeight(*menu);
    POINTL below{0, 0};
    // The button's lower-left corner in desktop coordinates is where the popup's top edge goes.
    // For bottomLeft the height is added here because it is subtracted again when the window is
    // placed: (0, 0) with height 141 gives 141, then 0.
    WinMapWindowPoints(button, HWND_DESKTOP, &below, 1);
    if (bottomLeft) below = {bottomLeft->x, bottomLeft->y + height};
    auto popup = std::make_shared<Popup>();
    popup->menu = menu;
    popup->frame = WinQueryWindow(button, QW_PARENT);
    // Must be read before the popup takes the focus below, or closePopup would have nothing useful
    // to restore.
    popup->restoreFocus = desk::focusWindow();
    // Created without size and not visible, so that its data and noActivate are in place before it
    // is shown and first painted.
    HWND hwnd =
        WinCreateWindow(HWND_DESKTOP, kPopupMenuClass, "", 0, 0, 0, 0, 0, button, HWND_TOP, 0, nullptr, nullptr);
    if (!hwnd) return;
    if (auto w = windowTable().find(hwnd)) {
        setControl(*w, popup);
        std::lock_guard lock(treeMutex());
        w->noActivate = true;
    }
    openPopup.store(hwnd);
    WinSetWindowPos(hwnd, HWND_TOP, below.x, below.y - height, menuWidth(*menu), height,
                    SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
    WinSetCapture(HWND_DESKTOP, hwnd);
    desk::setFocus(hwnd);
}

// ---- The system menu button ----------------------------------------------

void initSystemMenu(MenuData &m) {
    m.items.clear();
    // The tab is what labelAndKey splits at. The number comes from the distance to VK_F1, so each
    // vk in the table must be a function key: VK_F5 gives "Alt+F5". Separators get empty text.
    for (const SystemItem &i : kSystemItems)
        m.items.push_back({i.id, i.id ? std::string(i.label) + "\tAlt+F" + std::to_string(i.vk - VK_F1 + 1) : "", 0});
}

void paintButton(HWND hwnd) {
    desk::Paint p;
    if (!desk::beginPaint(hwnd, p)) return;
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    // The title colour is left as a two-pixel edge around the button face, so the button follows
    // the frame's active state. A frame without an icon gets a short bar instead.
    look::fill(p.cr, 0, 0, p.cx, p.cy, frameIsActive(frame) ? look::kActiveTitle : look::kInactiveTitle);
    look::fill(p.cr, 2, 2, p.cx - 4, p.cy - 4, look::kDialog);
    if (HPOINTER icon = frameIcon(frame)) {
        drawPointer(p.cr, icon, 3, 3, p.cx - 6);
    } else {
        look::fill(p.cr, 5, p.cy / 2 - 1, p.cx - 10, 3, look::kWindowText);
    }
    desk::endPaint(p);
}

// MM_ messages: mp1 low word names the item by id.
MRESULT menuMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto menu = menuOf(hwnd);
    if (!menu) return nullptr;
    USHORT id = SHORT1FROMMP(mp1);
    // Cases that change an item break out to the repaint after the switch; queries and failures
    // return from within it.
    switch (msg) {
    case MM_SETITEMATTR: {
        MenuItem *item = findItem(*menu, id);
        if (!item) return MRFROMLONG(FALSE);
        USHORT mask = SHORT1FROMMP(mp2), value = SHORT2FROMMP(mp2);
        // Only bits in mask change: attributes 0101 with mask 0011 and value 0010 become 0110.
        item->attr = (USHORT)((item->attr & ~mask) | (value & mask));
        break;
    }
    case MM_QUERYITEMATTR: {
        MenuItem *item = findItem(*menu, id);
        return MRFROMSHORT(item ? item->attr & SHORT1FROMMP(mp2) : 0);
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(menu->items.size());
    case MM_ISITEMVALID: {
        MenuItem *item = findItem(*menu, id);
        return MRFROMLONG(item && !(item->attr & MIA_DISABLED));
    }
    case MM_ITEMIDFROMPOSITION:
        // Here the low word is a position counted from 0, not an id; a separator's position
        // answers 0.
        return MRFROMSHORT(id < menu->items.size() ? menu->items[id].id : MIT_ERROR);
    case MM_SETITEMTEXT: {
        MenuItem *item = findItem(*menu, id);
        if (!item || !mp2) return MRFROMLONG(FALSE);
        item->text = (const char *)mp2;
        break;
    }
    case MM_QUERYITEMTEXT: {
        MenuItem *item = findItem(*menu, id);
        USHORT cch = SHORT2FROMMP(mp1);
        char *buf = (char *)mp2;
        if (!item || !buf || !cch) return MRFROMSHORT(0);
        // cch counts the closing zero and is not 0 here, so cch - 1 cannot wrap. With cch 5,
        // "Close\tAlt+F4" is cut to "Clos" and the answer is 4.
        size_t n = std::min<size_t>(item->text.size(), cch - 1);
        std::copy_n(item->text.data(), n, buf);
        buf[n] = '\0';
        return MRFROMSHORT(n);
    }
    default:
        return nullptr;
    }
    // Attributes changed: an open popup of this menu shows them at once.
    if (HWND popup = openPopup.load()) WinInvalidateRect(popup, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

// The system menu button (WC_MENU): it holds the menu's items and opens
// the popup.
MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    if (msg >= MM_INSERTITEM && msg <= MM_ISITEMVALID) return menuMessage(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_CREATE: {
        auto menu = std::make_shared<MenuData>();
        initSystemMenu(*menu);
        // From here on menuOf finds the items; before this it yields null, and its callers return
        // early.
        setControl(*windowTable().find(hwnd), menu);
        return MRFROMLONG(FALSE);
    }
    case WM_PAINT:
        paintButton(hwnd);
        return nullptr;
    case WM_BUTTON1DOWN:
        open(hwnd);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
        // The same message that choosing Close in the popup posts.
        WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE),
                   MPFROM2SHORT(CMDSRC_MENU, TRUE));
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The popup a button opens: a top-level window showing the button's items
// while it is open.
MRESULT popupProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fault::LayerCall layer;
    switch (msg) {
    case WM_PAINT:
        paintPopup(hwnd);
        return nullptr;
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON2DOWN:
        return popupPointer(hwnd, msg, mp1);
    case WM_CHAR:
        return popupKey(hwnd, mp1, mp2);
    case WM_DESTROY: {
        HWND self = hwnd;
        // Covers a popup destroyed by some other way than closePopup. If the handle stayed in
        // openPopup, open would refuse every later popup.
        openPopup.compare_exchange_strong(self, 0);
        return nullptr;
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Lists the items with their rectangles as painted, for a popup whose top-left corner is at (x,
// y), counted downwards. Separators are left out but still take up height, so positions differ
// from those in m.items: Close is at 5 here and at 6 there.
std::vector<MenuItemView> views(const MenuData &m, int x, int y) {
    std::vector<MenuItemView> out;
    int top = y + 1;
    const int width = menuWidth(m);
    for (const MenuItem &i : m.items) {
        auto [label, key] = labelAndKey(i.text);
        if (i.id) out.push_back({label, key, (i.attr & MIA_DISABLED) != 0, x + 1, top, width - 2, kItemHeight});
        top += itemHeight(i);
    }
    return out;
}

}  // namespace

// The rectangles are relative to the popup's own corner, as it need not be open. The result is
// empty when the frame has no such button or the items could not be read on its thread.
std::vector<MenuItemView> systemMenuItems(HWND hwndFrame) {
    HWND button = childWithId(hwndFrame, FID_SYSMENU);
    std::vector<MenuItemView> items;
    if (button)
        readOnOwner(button, [&] {
            if (auto menu = menuOf(button)) items = views(*menu, 0, 0);
        });
    return items;
}

bool systemMenuButton(HWND hwndFrame, int &x, int &y, int &cx, int &cy) {
    HWND button = childWithId(hwndFrame, FID_SYSMENU);
    if (!button || !WinIsWindowVisible(button)) return false;
    SWP swp;
    WinQueryWindowPos(button, &swp);
    // The top edge is y = cy in window coordinates. Desktop coordinates also count upwards, so y
    // is turned over: with a screen 768 high, a top edge at 700 gives 68. On failure the four
    // outputs are left alone.
    POINTL topLeft{0, swp.cy};
    WinMapWindowPoints(button, HWND_DESKTOP, &topLeft, 1);
    x = topLeft.x;
    y = desk::screenHeight() - topLeft.y;
    cx = swp.cx;
    cy = swp.cy;
    return true;
}

void openSystemMenu(HWND hwndFrame) {
    HWND button = childWithId(hwndFrame, FID_SYSMENU);
    if (!button) return;
    // A minimized frame's popup goes to the lower-left corner of the desktop instead of under the
    // button.
    if (WinQueryWindowULong(hwndFrame, QWL_STYLE) & WS_MINIMIZED)
        open(button, POINTL{0, 0});
    else
        open(button);
}

USHORT systemMenuAltKey(USHORT vk) {
    // Testing the id keeps a vk of 0 from matching the separator, whose vk is 0 too. VK_F4 gives
    // SC_CLOSE; a key not in the table gives 0.
    for (const SystemItem &i : kSystemItems)
        if (i.id && i.vk == vk) return i.id;
    return 0;
}

HWND openMenu() { return openPopup.load(); }

std::vector<MenuItemView> openMenuItems() {
    HWND hwnd = openMenu();
    std::vector<MenuItemView> items;
    if (hwnd)
        readOnOwner(hwnd, [&] {
            // The popup may have closed since its handle was read, so it is looked up again on its
            // own thread; then the list stays empty.
            auto popup = popupOf(hwnd);
            if (!popup) return;
            SWP swp;
            WinQueryWindowPos(hwnd, &swp);
            // Turns the popup's top edge into a distance from the top of the screen: 768 - (500 +
            // 141) = 127.
            items = views(*popup->menu, swp.x, desk::screenHeight() - (swp.y + swp.cy));
        });
    return items;
}

// The button's class and the popup's are registered together because open, called for a button,
// creates a window of the second.
void registerMenuClass() {
    registerClass(std::make_shared<const WindowClass>(WindowClass{WC_MENU, menuProc, CS_SAVEBITS, 0}));
    registerClass(std::make_shared<const WindowClass>(WindowClass{kPopupMenuClass, popupProc, CS_SAVEBITS, 0}));
}

}  // namespace pm::ctl
