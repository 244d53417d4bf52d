// The snapshot of a container, taken on any thread under the container's
// mutex.
#include "ctl/container_query.h"

#include "ctl/container.h"
#include "desk/desktop.h"

namespace pm::ctl {

// Copies a container's title and records into a snapshot, with record boxes in top-left screen
// coordinates, and finds a frame's client container; the tree mutex is released before the
// container's is taken, so place and contents may differ by a moment.
std::optional<ContainerSnapshot> snapshotContainer(HWND hwndCnr) {
    std::shared_ptr<cnr::Container> c = controlOf<cnr::Container>(hwndCnr, cnr::kClassName);
    std::shared_ptr<Window> w = windowTable().find(hwndCnr);
    if (!c || !w) return std::nullopt;
    int left, top;
    bool showing;
    {
        std::lock_guard lock(treeMutex());
        RECTL r = desk::screenRectLocked(*w);
        left = r.xLeft;
        // PM counts y upwards from the screen's bottom: with height 768 and yTop 700, top is 68.
        top = desk::screenHeight() - r.yTop;
        showing = desk::isShowingLocked(*w);
    }
    ContainerSnapshot snap;
    std::lock_guard lock(c->mutex);
    cnr::refreshIndices(*c);
    snap.title = c->title;
    cnr::Box area = cnr::areaOf(*c);
    snap.records.reserve(c->order.size());
    for (cnr::Entry *e : c->order) {
        // Wraps the text on first use and stores the lines in the entry, so even this reading
        // needs the mutex.
        cnr::Box b = cnr::recordBoxOf(*c, *e);
        RecordSnapshot r;
        r.text = e->text;
        r.icon = e->icon;
        r.selected = e->attr & CRA_SELECTED;
        r.cursored = e->attr & CRA_CURSORED;
        r.source = e->attr & CRA_SOURCE;
        r.inUse = e->attr & CRA_INUSE;
        r.x = left + b.x;
        r.y = top + b.y;
        r.cx = b.cx;
        r.cy = b.cy;
        // The centre decides: in an area spanning y 0 to 100, a box at 80, 50 high, has its centre
        // at 105 and is not visible.
        r.visible = showing && area.contains(b.x + b.cx / 2, b.y + b.cy / 2);
        snap.records.push_back(std::move(r));
    }
    return snap;
}

HWND clientContainerOf(HWND hwndFrame) {
    std::shared_ptr<Window> frame = windowTable().find(hwndFrame);
    if (!frame) return NULLHANDLE;
    std::lock_guard lock(treeMutex());
    // The first child with FID_CLIENT settles the answer, even when its class is another.
    for (const auto &child : frame->children)
        if (child->id == FID_CLIENT) return child->cls->name == cnr::kClassName ? child->hwnd : NULLHANDLE;
    return NULLHANDLE;
}

}  // namespace pm::ctl
