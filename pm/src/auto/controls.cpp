// The commands about the standard controls: records and title (the
// container that is a frame's client), items (a list box client), menu
// and sysmenu (a frame's system menu), msgboxes and press (message boxes),
// click and drag (on a container's records), select (a list box's rows)
// and clipboard (what the program copied). Input they make enters at
// desk::input, as a person's would.
#include <chrono>

#include "auto/commands.h"
#include "auto/text_fields.h"
#include "auto/top_windows.h"
#include "core/error.h"
#include "ctl/container_snapshot.h"
#include "ctl/entryfield.h"
#include "ctl/listbox_snapshot.h"
#include "ctl/menu.h"
#include "ctl/msgbox_registry.h"
#include "ctl/pointer.h"
#include "win/clipboard.h"
#include "drg/drag.h"
#include "win/desktop.h"
#include "win/idle.h"

namespace pm::automation {

namespace {

using disp::InputEvent;

// The most records a reply can ask to skip or to hold.
constexpr long kMaxCount = 1L << 40;
// Bound for the program to handle the input entered before a command
// that looks where the pointer would reach; reached only when it hangs.
constexpr auto kInputHandledWait = std::chrono::seconds(10);

// The container that is the client of the request's "window".
HWND containerOf(const Request &r) {
    // The handle outlives the shared pointer held here, so the container may be gone by the time a
    // caller uses it. Callers therefore check what each later query gives back.
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    HWND cnr = ctl::clientContainerOf(top->hwnd);
    (void)takeError();
    if (!cnr) throw CommandError("window " + quoted(r.string("window")) + " has no container");
    return cnr;
}

// Returns a copy, with the record's position as of this moment. Failures are told apart in order:
// a busy window first, then no match, then a match that is not visible.
ctl::RecordSnapshot recordNamed(HWND cnr, const Request &r) {
    const std::string &text = r.string("record");
    std::optional<ctl::RecordSnapshot> rec =
        ctl::findRecord(cnr, [&](const std::string &bytes) { return namedBy(bytes, text); });
    if (!rec) throwIfBusy(r, "window");
    if (!rec) throw CommandError("no record " + quoted(text) + " in " + quoted(r.string("window")));
    if (!rec->visible) throw CommandError("record " + quoted(text) + " is not on the screen (scroll to it)");
    return *rec;
}

// Input goes only to points of the screen, as a pointer's can.
void requireOnScreen(int x, int y, const std::string &what) {
    if (x < 0 || y < 0 || x >= desk::screenWidth() || y >= desk::screenHeight())
        throw CommandError(what + " is off the screen at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

// What a pointer input would go to: the title of the top-level window
// hwnd belongs to, quoted, or what else takes the pointer.
std::string describeTaker(HWND hwnd) {
    if (hwnd && drg::dragState().dragging) {
        std::shared_ptr<Window> w = windowTable().find(hwnd);
        if (!w || !desk::topLevelOf(w)) return "a drag";
    }
    for (const TopWindow &t : topWindows())
        if (isSelfOrAncestor(t.window->hwnd, hwnd)) return "window " + quoted(t.title);
    return hwnd ? "another window" : "no window";
}

// A command that acts through the pointer acts only where a person's
// pointer would reach what it names: the point of the screen (top-left
// coordinates) must show the window target or one inside it, and no
// other window may hold the pointer. Else nothing is pressed and the
// command fails, saying what is in the way. What the input entered so far
// does is in place before the look (the release of a click just before
// gives up the capture its press took): a thread that has not handled it
// yet would otherwise show the state before it.
void requireReaches(int x, int y, HWND target, const std::string &what) {
    requireOnScreen(x, y, what);
    (void)idle::waitUntilInputHandled(kInputHandledWait);
    if (HWND c = desk::captureWindow(); c && !isSelfOrAncestor(target, c))
        throw CommandError(what + " cannot be reached: the pointer is held by " + describeTaker(c));
    std::shared_ptr<Window> under = desk::windowAt(x, desk::screenHeight() - 1 - y);
    if (under && isSelfOrAncestor(target, under->hwnd)) return;
    throw CommandError(what + " is covered at (" + std::to_string(x) + ", " + std::to_string(y) + ") by " +
                       describeTaker(under ? under->hwnd : NULLHANDLE));
}

// The middle of a record, where a click or a drag starts.
void middleOf(const ctl::RecordSnapshot &rec, HWND cnr, const Request &r, int &x, int &y) {
    x = rec.x + rec.cx / 2;
    y = rec.y + rec.cy / 2;
    requireReaches(x, y, cnr, "record " + quoted(r.string("record")));
}

void pointer(InputEvent::Kind kind, int x, int y, ULONG mods = 0) { injectPointer(kind, x, y, 1, mods); }

void clickAt(int x, int y, int count = 1, ULONG mods = 0) {
    pointer(InputEvent::PointerMove, x, y, mods);
    for (int i = 0; i < count; ++i) {
        pointer(InputEvent::ButtonDown, x, y, mods);
        pointer(InputEvent::ButtonUp, x, y, mods);
    }
}

// Waits, bounded, for the program to take in what was injected.
void settle() { idle::waitUntilIdle(std::chrono::seconds(5)); }

}  // namespace

// The window, the arguments and the first page are checked before the first field is written, so a
// failure up to there leaves the reply untouched. After that each record is written as the loop
// reaches it.
void recordsCommand(const Request &r, ReplyWriter &out) {
    HWND cnr = containerOf(r);
    size_t offset = r.has("offset") ? (size_t)r.integer("offset", 0, kMaxCount) : 0;
    size_t limit = r.has("limit") ? (size_t)r.integer("limit", 0, kMaxCount) : kMaxCount;
    // Read and written a page at a time: the reply's memory stays that of
    // one page however many records there are.
    constexpr size_t kPage = 256;
    std::optional<ctl::RecordPage> page = ctl::snapshotRecords(cnr, offset, std::min(limit, kPage));
    if (!page) throwIfBusy(r, "window");
    if (!page) throw CommandError("window " + quoted(r.string("window")) + " has no container");
    out.field("total", page->total);
    out.field("offset", offset);
    out.beginArray("records");
    // at is the next record to read, left how many may still be sent. Offset 100 and limit 600
    // over a large enough container read 256, 256 and 88 records, with at going 100, 356, 612.
    size_t at = offset, left = limit;
    while (page && !page->records.empty() && out.reading()) {
        for (const ctl::RecordSnapshot &rec : page->records) {
            json::Object o;
            putText(o, "text", rec.text);
            json::Object rest{{"icon", (double)ctl::pointerResourceId(rec.icon)},
                              {"selected", rec.selected},
                              {"cursored", rec.cursored},
                              {"source", rec.source},
                              {"inuse", rec.inUse},
                              {"x", rec.x},
                              {"y", rec.y},
                              {"cx", rec.cx},
                              {"cy", rec.cy}};
            for (auto &field : rest) o.push_back(std::move(field));
            out.item(o);
        }
        at += page->records.size();
        left -= page->records.size();
        if (left == 0) break;
        page = ctl::snapshotRecords(cnr, at, std::min(left, kPage));  // none once the container has gone
        // If this returns, the missing page ends the loop and the array closes with the records
        // already written, so it can hold fewer than total suggests.
        if (!page) throwIfBusy(r, "window");
    }
    out.endArray();
}

Reply titleCommand(const Request &r) {
    std::optional<std::string> title = ctl::containerTitle(containerOf(r));
    if (!title) throwIfBusy(r, "window");
    if (!title) throw CommandError("window " + quoted(r.string("window")) + " has no container");
    Reply reply;
    putText(reply, "title", *title);
    // What the container shows while it has no records, where it has such a text.
    std::optional<std::string> empty = ctl::containerEmptyText(containerOf(r));
    if (!empty) throwIfBusy(r, "window");
    if (empty && !empty->empty()) putText(reply, "empty_text", *empty);
    return reply;
}

// The list box that is the client of the request's "window".
HWND listBoxOf(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    HWND client = childWithId(top->hwnd, FID_CLIENT);
    (void)takeError();
    const bool listBox = client && ctl::listbox::snapshot(client, 0, 0);
    if (!listBox) throwIfBusy(r, "window");
    if (!listBox) throw CommandError("window " + quoted(r.string("window")) + " has no list box");
    return client;
}

Reply itemsCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    size_t offset = r.has("offset") ? (size_t)r.integer("offset", 0, kMaxCount) : 0;
    size_t limit = r.has("limit") ? (size_t)r.integer("limit", 0, kMaxCount) : SIZE_MAX;
    HWND client = childWithId(top->hwnd, FID_CLIENT);
    (void)takeError();
    std::optional<ctl::listbox::Snapshot> snap = client ? ctl::listbox::snapshot(client, offset, limit) : std::nullopt;
    if (!snap) throwIfBusy(r, "window");
    if (!snap) throw CommandError("window " + quoted(r.string("window")) + " has no list box");
    json::Array selection;
    for (const auto &[first, last] : snap->selection) selection.push_back(json::Array{(double)first, (double)last});
    // The top row's corner on the screen (top-left origin), where a click
    // on a row goes.
    POINTL corner{snap->rowsX, 0};
    SWP swp;
    WinQueryWindowPos(client, &swp);
    corner.y = swp.cy - snap->rowsY;
    WinMapWindowPoints(client, HWND_DESKTOP, &corner, 1);
    Reply reply{{"total", (double)snap->total},
                {"offset", (double)offset},
                {"top", (double)snap->top},
                {"rows", (double)snap->visibleLines},
                {"selected", (double)snap->selected},
                {"selection", selection},
                {"hbar", snap->horzBar},
                {"xscroll", (double)snap->xScroll},
                {"row_x", (double)corner.x},
                {"row_y", (double)(desk::screenHeight() - corner.y)},
                {"row_width", (double)snap->rowsWidth},
                {"row_height", (double)snap->rowHeight}};
    putTexts(reply, "items", snap->items);
    return reply;
}

Reply selectCommand(const Request &r) {
    HWND lb = listBoxOf(r);
    long first = r.integer("first", 0, 0x7FFFFFFE);
    long last = r.has("last") ? r.integer("last", first, 0x7FFFFFFE) : first;
    (void)takeError();
    if (!ctl::listbox::selectRows(lb, (LONG)first, (LONG)last, r.has("add") && r.flag("add"))) {
        throwIfBusy(r, "window");
        throw CommandError("window " + quoted(r.string("window")) + " has no rows " + std::to_string(first) + " to " +
                           std::to_string(last));
    }
    return {};
}

Reply clipboardCommand(const Request &) {
    clip::Text text = clip::current();
    Reply reply{{"held", text != nullptr}};
    if (text) {
        putText(reply, "text", *text);
        reply.emplace_back("bytes", (double)text->size());
    }
    return reply;
}

// The topmost entry field among the children of top, or 0.
HWND entryFieldOf(Window &top) {
    std::lock_guard lock(treeMutex());
    for (const std::shared_ptr<Window> &c : top.children)
        if (c->cls->name == std::string_view(WC_ENTRYFIELD)) return c->hwnd;
    return 0;
}

Reply fieldCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    HWND field = entryFieldOf(*top);
    if (!field) throw CommandError("window " + quoted(r.string("window")) + " has no entry field");
    (void)takeError();
    std::optional<ctl::entryfield::Snapshot> snap = ctl::entryfield::snapshot(field);
    if (!snap) throwIfBusy(r, "window");
    if (!snap) throw CommandError("window " + quoted(r.string("window")) + " has no entry field");
    Reply reply{{"caret", (double)snap->caret},
                {"anchor", (double)snap->anchor},
                {"focused", snap->focused},
                {"visible", snap->visible}};
    putText(reply, "text", snap->text);
    return reply;
}

Reply menuCommand(const Request &r) {
    std::shared_ptr<Window> top = windowNamedBy(r, "window");
    (void)takeError();
    std::vector<ctl::MenuItemView> items = ctl::systemMenuItems(top->hwnd);
    if (items.empty()) throwIfBusy(r, "window");
    if (items.empty()) throw CommandError("window " + quoted(r.string("window")) + " has no system menu");
    json::Array out;
    for (const ctl::MenuItemView &i : items) {
        json::Object o;
        putText(o, "text", i.text);
        if (!i.key.empty()) putText(o, "key", i.key);
        o.emplace_back("disabled", i.disabled);
        out.push_back(std::move(o));
    }
    return {{"items", out}};
}

Reply msgboxesCommand(const Request &) {
    auto box = [](const std::string &caption, const std::string &text) {
        json::Object o;
        putText(o, "caption", caption);
        putText(o, "text", text, ctl::msgbox::shownText(text));
        return o;
    };
    json::Array open, shown;
    for (const ctl::msgbox::Open &b : ctl::msgbox::open()) open.push_back(box(b.caption, b.text));
    for (const ctl::msgbox::Shown &b : ctl::msgbox::shown()) shown.push_back(box(b.caption, b.text));
    return {{"open", open}, {"shown", shown}};
}

bool pressMessageBoxButton(const std::string &label) {
    std::optional<ctl::msgbox::ButtonAt> button = ctl::msgbox::buttonMiddle(label);
    if (!button) return false;
    const POINTL &at = button->at;
    requireReaches(at.x, at.y, button->box, "the message box's button " + quoted(label));
    pointer(InputEvent::PointerMove, at.x, at.y);
    pointer(InputEvent::ButtonDown, at.x, at.y);
    pointer(InputEvent::ButtonUp, at.x, at.y);
    // A press of a box's button always closes the box: one still open did
    // not take the press.
    if (!ctl::msgbox::waitClosed(button->box, std::chrono::seconds(5)))
        throw CommandError("the message box did not take the press of " + quoted(label));
    return true;
}

Reply pressCommand(const Request &r) {
    const std::string &button = r.string("button");
    if (!pressMessageBoxButton(button)) throw CommandError("no open message box has a button " + quoted(button));
    return {};
}

Reply clickCommand(const Request &r) {
    HWND cnr = containerOf(r);
    ctl::RecordSnapshot rec = recordNamed(cnr, r);
    int count = r.has("count") ? (int)r.integer("count", 1, 2) : 1;
    int x, y;
    middleOf(rec, cnr, r, x, y);
    clickAt(x, y, count, r.modifiers());
    return {};
}

Reply dragCommand(const Request &r) {
    HWND cnr = containerOf(r);
    ctl::RecordSnapshot rec = recordNamed(cnr, r);
    int button = r.has("button") ? (int)r.integer("button", 1, 2) : 2;
    int x0, y0, x1, y1;
    middleOf(rec, cnr, r, x0, y0);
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
        requireReaches(x1, y1, target, "the middle of " + quoted(r.string("to")));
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
    bool minimized;
    {
        std::lock_guard lock(treeMutex());
        minimized = top->style & WS_MINIMIZED;
    }
    int x, y, cx, cy;
    if (minimized && childWithId(top->hwnd, FID_SYSMENU)) {
        // No button on the screen: the menu of its task entry.
        InputEvent e;
        e.kind = InputEvent::MenuRequest;
        e.hwnd = top->hwnd;
        desk::input(e);
    } else if (ctl::systemMenuButton(top->hwnd, x, y, cx, cy)) {
        requireReaches(x + cx / 2, y + cy / 2, top->hwnd, "the system menu button of " + quoted(r.string("window")));
        clickAt(x + cx / 2, y + cy / 2);
    } else {
        throw CommandError("window " + quoted(r.string("window")) + " has no system menu on the screen");
    }
    settle();
    (void)takeError();
    std::vector<ctl::MenuItemView> items = ctl::openMenuItems();
    if (items.empty()) throwIfBusy(r, "window");
    if (items.empty()) throw CommandError("the system menu did not open");
    for (const ctl::MenuItemView &i : items) {
        if (!namedBy(i.text, item)) continue;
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
