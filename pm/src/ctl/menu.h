// Menus: a frame's system menu button (WC_MENU), which holds the items, and
// the popup it opens (a class of its own).
#pragma once

#include <string>
#include <vector>

#include "pm/ctl.h"
#include "pm/win.h"

namespace pm::ctl {

inline constexpr const char *kPopupMenuClass = "#pm.popupmenu";

struct MenuItem {
    USHORT id;  // 0 for a separator
    // The item's label; after a tab, its key, drawn right-aligned (as
    // "Close\tF3").
    std::string text;
    USHORT attr;  // MIA_ flags
};

// The items of a menu, which belong to the menu's thread.
struct MenuData {
    std::vector<MenuItem> items;
};

// What a person sees of a menu item, and where (top-left screen
// coordinates) while the menu is open.
struct MenuItemView {
    std::string text;
    std::string key;  // the key that chooses it, as shown beside it; empty: none
    bool disabled;
    int x, y, cx, cy;
};

// The items of frame's system menu, from any thread (asked of the frame's
// own, see readOnOwner); empty when it has none.
std::vector<MenuItemView> systemMenuItems(HWND hwndFrame);

// The system menu button of frame on the screen (top-left coordinates);
// FALSE when the frame has none or is not showing.
bool systemMenuButton(HWND hwndFrame, int &x, int &y, int &cx, int &cy);

// Opens the popup of frame's system menu, as pressing its button does;
// for a minimized frame, which shows no button, it opens from the
// lower-left corner of the screen upwards, as from a task bar entry.
void openSystemMenu(HWND hwndFrame);

// The system command that Alt and vk choose on any frame, as its system
// menu shows beside the item (Alt+F4: Close); 0 for none.
USHORT systemMenuAltKey(USHORT vk);

// The open popup menu, if any, and its items with their places (from any
// thread, as systemMenuItems).
HWND openMenu();
std::vector<MenuItemView> openMenuItems();

}  // namespace pm::ctl
