// The commands about the standard controls: records and title (the
// container that is a frame's client), items (a list box client), menu
// and sysmenu (a frame's system menu), msgboxes and press (message boxes),
// click and drag (on a container's records). Input they make enters at
// desk::input, as a person's would.
#include <chrono>

#include "auto/commands.h"
#include "auto/gesture.h"
#include "auto/top_windows.h"
#include "ctl/container_query.h"
#include "ctl/listbox_query.h"
#include "ctl/menu.h"
#include "ctl/msgbox_query.h"
#include "ctl/pointer.h"
#include "desk/desktop.h"
#include "win/idle.h"

namespace pm::automation {

namespace {

using disp::InputEvent;

ctl::ContainerSnapshot containerOf(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    HWND cnr = ctl::clientContainerOf(top->hwnd);
    std::optional<ctl::ContainerSnapshot> snap = cnr ? ctl::snapshotContainer(cnr) : std::nullopt;
    if (!snap) throw CommandError("window " + quoted(r.string("window")) + " has no container");
    return *snap;
}

const ctl::RecordSnapshot &recordNamed(const ctl::ContainerSnapshot &snap, const Request &r) {
    const std::string &text = r.string("record");
    for (const ctl::RecordSnapshot &rec : snap.records)
        if (rec.text == text) {
            if (!rec.visible) throw CommandError("record " + quoted(text) + " is not on the screen (scroll to it)");
            return rec;
        }
    throw CommandError("no record " + quoted(text) + " in " + quoted(r.string("window")));
}

void pointer(InputEvent::Kind kind, int x, int y, int button = 1, ULONG mods = 0) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.modifiers = mods;
    desk::input(e);
}

void clickAt(int x, int y, int count = 1, ULONG mods = 0) {
    pointer(InputEvent::PointerMove, x, y, 1, mods);
    for (int i = 0; i < count; ++i) {
        pointer(InputEvent::ButtonDown, x, y, 1, mods);
        pointer(InputEvent::ButtonUp, x, y, 1, mods);
    }
}

// Waits, bounded, for the program to take in what was injected.
void settle() { idle::waitUntilIdle(std::chrono::seconds(5)); }

}  // namespace

Reply recordsCommand(const Request &r) {
    json::Array records;
    for (const ctl::RecordSnapshot &rec : containerOf(r).records)
        records.push_back(json::Object{{"text", rec.text},
                                       {"icon", (double)ctl::pointerResourceId(rec.icon)},
                                       {"selected", rec.selected},
                                       {"cursored", rec.cursored},
                                       {"source", rec.source},
                                       {"inuse", rec.inUse},
                                       {"x", rec.x},
                                       {"y", rec.y},
                                       {"cx", rec.cx},
                                       {"cy", rec.cy}});
    return {{"records", records}};
}

Reply titleCommand(const Request &r) { return {{"title", containerOf(r).title}}; }

Reply itemsCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    HWND client = childWithId(top->hwnd, 0x8008);
    std::optional<ctl::listbox::Snapshot> snap = client ? ctl::listbox::snapshot(client) : std::nullopt;
    if (!snap) throw CommandError("window " + quoted(r.string("window")) + " has no list box");
    json::Array items;
    for (const std::string &item : snap->items) items.push_back(item);
    return {{"items", items}};
}

Reply menuCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    std::vector<ctl::MenuItemView> items = ctl::systemMenuItems(top->hwnd);
    if (items.empty()) throw CommandError("window " + quoted(r.string("window")) + " has no system menu");
    json::Array out;
    for (const ctl::MenuItemView &i : items) out.push_back(json::Object{{"text", i.text}, {"disabled", i.disabled}});
    return {{"items", out}};
}

Reply msgboxesCommand(const Request &) {
    json::Array open, shown;
    for (const ctl::msgbox::Open &b : ctl::msgbox::open())
        open.push_back(json::Object{{"caption", b.caption}, {"text", b.text}});
    for (const ctl::msgbox::Shown &b : ctl::msgbox::shown())
        shown.push_back(json::Object{{"caption", b.caption}, {"text", b.text}});
    return {{"open", open}, {"shown", shown}};
}

Reply pressCommand(const Request &r) {
    const std::string &button = r.string("button");
    if (!ctl::msgbox::press(button)) throw CommandError("no open message box has a button " + quoted(button));
    return {};
}

Reply clickCommand(const Request &r) {
    ctl::ContainerSnapshot snap = containerOf(r);
    const ctl::RecordSnapshot &rec = recordNamed(snap, r);
    int count = r.has("count") ? (int)r.integer("count", 1, 2) : 1;
    clickAt(rec.x + rec.cx / 2, rec.y + rec.cy / 2, count, r.modifiers());
    return {};
}

Reply dragCommand(const Request &r) {
    ctl::ContainerSnapshot snap = containerOf(r);
    const ctl::RecordSnapshot &rec = recordNamed(snap, r);
    int button = r.has("button") ? (int)r.integer("button", 1, 2) : 2;
    int x0 = rec.x + rec.cx / 2, y0 = rec.y + rec.cy / 2, x1, y1;
    if (r.has("to")) {
        // The middle of the window's container, or of the window itself.
        std::shared_ptr<Window> to = windowNamedBy(r, "to");
        HWND target = ctl::clientContainerOf(to->hwnd);
        if (!target) target = to->hwnd;
        SWP swp;
        WinQueryWindowPos(target, &swp);
        POINTL middle{swp.cx / 2, swp.cy / 2};
        WinMapWindowPoints(target, HWND_DESKTOP, &middle, 1);
        x1 = middle.x;
        y1 = desk::screenHeight() - 1 - middle.y;
    } else {
        x1 = (int)r.integer("x", 0, desk::screenWidth() - 1);
        y1 = (int)r.integer("y", 0, desk::screenHeight() - 1);
    }
    dragGesture({x0, y0, x1, y1, button, r.flag("escape")});
    return {};
}

Reply sysmenuCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    const std::string &item = r.string("item");
    int x, y, cx, cy;
    if (!ctl::systemMenuButton(top->hwnd, x, y, cx, cy))
        throw CommandError("window " + quoted(r.string("window")) + " has no system menu on the screen");
    clickAt(x + cx / 2, y + cy / 2);
    settle();
    std::vector<ctl::MenuItemView> items = ctl::openMenuItems();
    if (items.empty()) throw CommandError("the system menu did not open");
    for (const ctl::MenuItemView &i : items) {
        if (i.text != item) continue;
        if (i.disabled) {
            InputEvent esc;
            esc.kind = InputEvent::Key;
            esc.vkey = VK_ESC;
            desk::input(esc);
            esc.keyUp = true;
            desk::input(esc);
            settle();
            throw CommandError("menu item " + quoted(item) + " is disabled");
        }
        clickAt(i.x + i.cx / 2, i.y + i.cy / 2);
        return {};
    }
    InputEvent esc;
    esc.kind = InputEvent::Key;
    esc.vkey = VK_ESC;
    desk::input(esc);
    throw CommandError("the system menu has no item " + quoted(item));
}

}  // namespace pm::automation
