// What a container shows, for the automation channel and tests: a snapshot
// that any thread may ask for. The container's own thread takes it between
// two of its messages (a thread answers such questions in WinGetMsg and
// while it waits on a send of its own), within kOwnerAnswerBound; when it is busy for
// longer the answer is nothing, with PMERR_OWNER_BUSY.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pm/base.h"

namespace pm::ctl {

struct RecordSnapshot {
    std::string text;  // the bytes given in pszIcon
    HPOINTER icon = 0;
    bool selected = false, cursored = false, source = false, inUse = false;
    // The record's icon and text together on the screen, top-left origin.
    int x = 0, y = 0, cx = 0, cy = 0;
    // Whether its middle lies in the part of the container that shows
    // records (not scrolled away) and the container is on the screen.
    bool visible = false;
};

struct ContainerSnapshot {
    std::string title;
    std::vector<RecordSnapshot> records;  // in container order
};

// The records and title of a container, or nothing when hwndCnr is not a
// container.
std::optional<ContainerSnapshot> snapshotContainer(HWND hwndCnr);

// The title of a container, or nothing when hwndCnr is not a container.
std::optional<std::string> containerTitle(HWND hwndCnr);

// The text a container shows while it has no records (CM_SETEMPTYTEXT),
// "" for none; nothing when hwndCnr is not a container.
std::optional<std::string> containerEmptyText(HWND hwndCnr);

// Some of a container's records: those from index from on in container
// order, at most count, taken together; and how many it has in all.
struct RecordPage {
    size_t total = 0;
    std::vector<RecordSnapshot> records;
};
std::optional<RecordPage> snapshotRecords(HWND hwndCnr, size_t from, size_t count);

// The first record of a container whose text satisfies named, or nothing
// (also when hwndCnr is not a container).
std::optional<RecordSnapshot> findRecord(HWND hwndCnr, const std::function<bool(const std::string &)> &named);

// The container that is the client (FID_CLIENT) of a top-level window, or
// 0 when it has none.
HWND clientContainerOf(HWND hwndFrame);

}  // namespace pm::ctl
