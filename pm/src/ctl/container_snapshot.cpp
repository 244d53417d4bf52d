// The snapshot of a container: taken on the container's own thread, asked
// for from any thread.
#include "ctl/container_snapshot.h"

#include <algorithm>

#include "ctl/container.h"
#include "win/desktop.h"
#include "win/window.h"
#include "win/control_data.h"
#include "win/owner_call.h"

namespace pm::ctl {

namespace {

// Where the container is on the screen, for the records' places.
struct Placement {
    int left = 0, top = 0;
    bool showing = false;
};

// Takes treeMutex itself, for the two Locked calls, and lets it go on return, so f in
// withContainer runs without this lock. Window rectangles count y upwards from the bottom of the
// screen, while snapshots count down from its top: with a screen 768 high, a yTop of 700 gives top
// 68.
Placement placementOf(const Window &w) {
    std::lock_guard lock(treeMutex());
    RECTL r = desk::screenRectLocked(w);
    return {r.xLeft, desk::screenHeight() - r.yTop, desk::isShowingLocked(w)};
}

RecordSnapshot recordOf(cnr::Container &c, cnr::Entry &e, const Placement &at, const cnr::Box &area) {
    cnr::Box b = cnr::recordBoxOf(c, e);
    RecordSnapshot r;
    r.text = e.text;
    r.icon = e.icon;
    r.selected = e.attr & CRA_SELECTED;
    r.cursored = e.attr & CRA_CURSORED;
    r.source = e.attr & CRA_SOURCE;
    r.inUse = e.attr & CRA_INUSE;
    r.x = at.left + b.x;
    r.y = at.top + b.y;
    r.cx = b.cx;
    r.cy = b.cy;
    // Tested in the container's own coordinates, before the screen offset: a record partly
    // scrolled out still counts while its middle is inside area.
    r.visible = at.showing && area.contains(b.x + b.cx / 2, b.y + b.cy / 2);
    return r;
}

// Runs f on the container of hwndCnr, on its own thread, with its indices
// fresh; FALSE (error set) when hwndCnr is not a container, or its thread
// did not take the question up in time.
template <class F>
bool withContainer(HWND hwndCnr, F f) {
    // Stays false both when the lambda never runs and when it returns early, so true means that f
    // has run to its end.
    bool found = false;
    readOnOwner(hwndCnr, [&] {
        std::shared_ptr<cnr::Container> c = controlOf<cnr::Container>(hwndCnr, WC_CONTAINER);
        std::shared_ptr<Window> w = windowTable().find(hwndCnr);
        if (!c || !w) return;
        Placement at = placementOf(*w);
        // Inserting before the end or removing records leaves the indices stale until they are
        // renumbered, and a record's place follows from its index.
        cnr::refreshIndices(*c);
        f(*c, at, cnr::areaOf(*c));
        found = true;
    });
    return found;
}

}  // namespace

std::optional<RecordPage> snapshotRecords(HWND hwndCnr, size_t from, size_t count) {
    RecordPage page;
    bool found = withContainer(hwndCnr, [&](cnr::Container &c, const Placement &at, const cnr::Box &area) {
        page.total = c.order.size();
        // Cut to what exists without wrapping below zero: with 10 records, from 8 and count 5 give
        // end 10; from 12 gives end 12, so the page is empty but still carries the total.
        size_t end = from + std::min(count, page.total - std::min(from, page.total));
        page.records.reserve(end - std::min(from, end));
        for (size_t i = from; i < end; ++i) page.records.push_back(recordOf(c, *c.order[i], at, area));
    });
    if (!found) return std::nullopt;
    return page;
}

std::optional<ContainerSnapshot> snapshotContainer(HWND hwndCnr) {
    ContainerSnapshot snap;
    bool found = withContainer(hwndCnr, [&](cnr::Container &c, const Placement &at, const cnr::Box &area) {
        snap.title = c.title;
        snap.records.reserve(c.order.size());
        for (cnr::Entry *e : c.order) snap.records.push_back(recordOf(c, *e, at, area));
    });
    if (!found) return std::nullopt;
    return snap;
}

std::optional<std::string> containerTitle(HWND hwndCnr) {
    std::optional<std::string> title;
    // The result can be ignored here: title stays empty unless the lambda ran.
    withContainer(hwndCnr, [&](cnr::Container &c, const Placement &, const cnr::Box &) { title = c.title; });
    return title;
}

std::optional<std::string> containerEmptyText(HWND hwndCnr) {
    std::optional<std::string> text;
    withContainer(hwndCnr, [&](cnr::Container &c, const Placement &, const cnr::Box &) { text = c.emptyText; });
    return text;
}

std::optional<RecordSnapshot> findRecord(HWND hwndCnr, const std::function<bool(const std::string &)> &named) {
    std::optional<RecordSnapshot> record;
    // The search runs on the container's thread, so named is called there and holds up its
    // messages until it returns.
    withContainer(hwndCnr, [&](cnr::Container &c, const Placement &at, const cnr::Box &area) {
        for (cnr::Entry *e : c.order)
            if (named(e->text)) {
                record = recordOf(c, *e, at, area);
                return;
            }
    });
    return record;
}

HWND clientContainerOf(HWND hwndFrame) {
    std::shared_ptr<Window> frame = windowTable().find(hwndFrame);
    if (!frame) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    // The first child with FID_CLIENT decides: when it is not a container, the search ends with
    // NULLHANDLE.
    for (const auto &child : frame->children)
        if (child->id == FID_CLIENT) return child->cls->name == WC_CONTAINER ? child->hwnd : NULLHANDLE;
    return NULLHANDLE;
}

}  // namespace pm::ctl
