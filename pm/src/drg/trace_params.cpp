/*
 * Turns drag messages, their replies and the start of a drag into text for the message trace, as a
 * run of " name=value" fields. describeParams() picks a decoder by message, or by notification
 * code when a container sent it; the decoders fetch items and transfers through the lookup
 * functions and write "dead" where a lookup fails. describeResult() does the same for the answer
 * to a drag-over. Both are handed to the trace by installTraceDescribers(), while
 * describeDragStart() has to be called directly. The describers hold a KeepLastError around their
 * lookups, because a failed one may set the thread's last error.
 */
#include "drg/trace_params.h"

#include <cstdio>
#include <vector>

#include "core/error.h"
#include "ctl/pointer.h"
#include "win/trace.h"
#include "drg/draginfo.h"
#include "drg/strhandle.h"
#include "pm/ctl.h"
#include "win/window.h"

namespace pm::drg {

namespace {

// Items beyond this many of one DRAGINFO are counted, not named.
constexpr size_t kItemsNamed = 16;

// The leading space lets callers join fields by plain concatenation; the value goes through
// trace::quoted, the name is written as it is.
std::string field(const char *name, const std::string &value) {
    return std::string(" ") + name + "=" + trace::quoted(value);
}

// 24 bytes are enough for a 64-bit value: "0x", 16 digits and the terminator make 19.
std::string hex(uintptr_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%jx", (uintmax_t)v);
    return text;
}

// A string handle's text; "?" for a handle that is not alive.
std::string text(HSTR h) {
    // No handle at all gives an empty text, which keeps it apart from the "?" of a dead one.
    if (!h) return "";
    std::shared_ptr<const std::string> s = stringOf(h);
    return s ? *s : "?";
}

// The suffix numbers the fields of a list, as in container1 and container2; a transfer's single
// item goes without.
std::string itemFields(const ItemNames &item, const std::string &suffix = "") {
    return field(("container" + suffix).c_str(), text(item.container)) +
           field(("source" + suffix).c_str(), text(item.source)) + field(("itemid" + suffix).c_str(), hex(item.id));
}

std::string draginfoFields(const void *p) {
    std::vector<ItemNames> items;
    size_t count = 0;
    if (!itemsForTrace((const DRAGINFO *)p, kItemsNamed, items, count)) return field("draginfo", "dead");
    // count is the DRAGINFO's full number of items, while items holds at most kItemsNamed: with 20
    // items the field says 20 and the names stop at container16.
    std::string out = field("items", std::to_string(count));
    for (size_t i = 0; i < items.size(); ++i) out += itemFields(items[i], std::to_string(i + 1));
    return out;
}

std::string transferFields(const void *p) {
    const DRAGITEM *pditem = nullptr;
    HSTR renderTo = 0;
    if (!transferForTrace((const DRAGTRANSFER *)p, pditem, renderTo)) return field("transfer", "dead");
    std::string out;
    // The item is looked up separately from the transfer that points to it. If that lookup fails,
    // its fields are left out and the file is still shown.
    if (ItemNames item; itemForTrace(pditem, item)) out += itemFields(item);
    return out + field("file", text(renderTo));
}

struct BitName {
    ULONG bit;
    const char *name;
};

// The names of the bits set in fl joined by '|', the bits without a name
// (or none at all) as one hexadecimal number at the end.
template <size_t N>
std::string bitNames(ULONG fl, const BitName (&names)[N]) {
    // With flags DMFL_RENDEROK and one bit the table lacks, 0x4000 say, the result is
    // "DMFL_RENDEROK|0x4000"; with no bits set it is "0x0". Names come in table order, not bit
    // order.
    std::string out;
    for (const auto &n : names)
        if (fl & n.bit) {
            out += out.empty() ? "" : "|";
            out += n.name;
            // Clearing what was named leaves exactly the unnamed bits for the number at the end.
            fl &= ~n.bit;
        }
    if (fl || out.empty()) out += (out.empty() ? "" : "|") + hex(fl);
    return out;
}

std::string flagNames(ULONG fl) {
    static const BitName names[] = {{DMFL_TARGETSUCCESSFUL, "DMFL_TARGETSUCCESSFUL"},
                                    {DMFL_TARGETFAIL, "DMFL_TARGETFAIL"},
                                    {DMFL_NATIVERENDER, "DMFL_NATIVERENDER"},
                                    {DMFL_RENDERRETRY, "DMFL_RENDERRETRY"},
                                    {DMFL_RENDEROK, "DMFL_RENDEROK"},
                                    {DMFL_RENDERFAIL, "DMFL_RENDERFAIL"}};
    return field("flags", bitNames(fl, names));
}

// The type and supported operations of the items, and the images, of a
// drag that starts.
std::string dragStartFields(const DRAGINFO *pdinfo, const std::vector<DRAGIMAGE> &images) {
    static const BitName ops[] = {
        {DO_COPYABLE, "DO_COPYABLE"}, {DO_MOVEABLE, "DO_MOVEABLE"}, {DO_LINKABLE, "DO_LINKABLE"}};
    static const BitName imageFlags[] = {
        {DRG_ICON, "DRG_ICON"},       {DRG_BITMAP, "DRG_BITMAP"},           {DRG_POLYGON, "DRG_POLYGON"},
        {DRG_STRETCH, "DRG_STRETCH"}, {DRG_TRANSPARENT, "DRG_TRANSPARENT"}, {DRG_CLOSED, "DRG_CLOSED"}};
    std::vector<ItemNames> items;
    size_t count = 0;
    std::string out;
    if (itemsForTrace(pdinfo, kItemsNamed, items, count))
        for (size_t i = 0; i < items.size(); ++i) {
            // Counted from 1 like the fields of draginfoFields(), so type2 and ops2 belong to the
            // item shown there as container2.
            std::string n = std::to_string(i + 1);
            out += field(("type" + n).c_str(), text(items[i].type)) +
                   field(("ops" + n).c_str(), bitNames(items[i].supportedOps, ops));
        }
    // Images are written even when the item lookup above failed. Those beyond kItemsNamed are
    // dropped without a count.
    for (size_t i = 0; i < images.size() && i < kItemsNamed; ++i) {
        std::string n = std::to_string(i + 1);
        const DRAGIMAGE &image = images[i];
        // An icon by the resource it was loaded from, as the containers'
        // records show theirs; any other image by its handle.
        ULONG id = (image.fl & DRG_ICON) ? ctl::pointerResourceId((HPOINTER)image.hImage) : 0;
        // A resource id of 0 means none is known, or the image is no icon; the handle is then
        // written in hexadecimal, which tells it from a decimal id.
        out +=
            field(("image" + n).c_str(), id ? std::to_string(id) : hex((uintptr_t)image.hImage)) +
            field(("imagefl" + n).c_str(), bitNames(image.fl, imageFlags)) +
            field(("imageoffset" + n).c_str(), std::to_string(image.cxOffset) + "," + std::to_string(image.cyOffset));
    }
    return out;
}

// A container's notification code when hwndFrom is a container and msg
// its WM_CONTROL, else 0.
USHORT containerNotification(ULONG msg, MPARAM mp1, HWND hwndFrom) {
    // 0 doubles as "not a container's notification", and describeParams() then returns an empty
    // text.
    if (msg != WM_CONTROL || !hwndFrom) return 0;
    // The table lookup copes with a window that is already gone, and the shared pointer holds the
    // window while its class name is read.
    std::shared_ptr<Window> w = windowTable().find(hwndFrom);
    if (!w || std::string_view(w->className()) != WC_CONTAINER) return 0;
    return SHORT2FROMMP(mp1);
}

// Null for a code without a name here; describeParams() then writes the code in decimal.
const char *notificationName(USHORT code) {
    switch (code) {
    case CN_DRAGAFTER:
        return "CN_DRAGAFTER";
    case CN_DRAGLEAVE:
        return "CN_DRAGLEAVE";
    case CN_DRAGOVER:
        return "CN_DRAGOVER";
    case CN_DROP:
        return "CN_DROP";
    case CN_DROPHELP:
        return "CN_DROPHELP";
    case CN_ENTER:
        return "CN_ENTER";
    case CN_INITDRAG:
        return "CN_INITDRAG";
    case CN_EMPHASIS:
        return "CN_EMPHASIS";
    case CN_KILLFOCUS:
        return "CN_KILLFOCUS";
    case CN_SCROLL:
        return "CN_SCROLL";
    case CN_SETFOCUS:
        return "CN_SETFOCUS";
    default:
        return nullptr;
    }
}

// No record gives no field at all, while a record without icon text gives an empty one.
std::string recordField(const RECORDCORE *rec) { return rec ? field("record", rec->pszIcon ? rec->pszIcon : "") : ""; }

std::string replyFields(MRESULT result) {
    static const char *const replies[] = {"DOR_NODROP", "DOR_DROP", "DOR_NODROPOP", "DOR_NEVERDROP"};
    // The low half of the result is the DOR_ reply, the high half the operation.
    USHORT reply = SHORT1FROMMR(result), op = SHORT2FROMMR(result);
    // The reply code is the index into the table, so the table's order must follow the DOR_
    // values; 4 and above are written in hexadecimal.
    std::string out = field("reply", reply < 4 ? replies[reply] : hex(reply));
    switch (op) {
    case DO_COPY:
        return out + field("op", "DO_COPY");
    case DO_MOVE:
        return out + field("op", "DO_MOVE");
    case DO_LINK:
        return out + field("op", "DO_LINK");
    case DO_DEFAULT:
        return out + field("op", "DO_DEFAULT");
    case DO_UNKNOWN:
        return out + field("op", "DO_UNKNOWN");
    default:
        return out + field("op", hex(op));
    }
}

}  // namespace

std::string describeParams(ULONG msg, MPARAM mp1, MPARAM mp2, HWND hwndFrom) {
    // A dead string handle makes stringOf() set PMERR_INVALID_HSTR, which the traced program must
    // not find as its own last error.
    KeepLastError keep;
    switch (msg) {
    case DM_DRAGOVER:
    case DM_DRAGLEAVE:
    case DM_DROP:
    case DM_DROPHELP:
        return draginfoFields(mp1);
    case DM_RENDERPREPARE:
    case DM_RENDER:
        return transferFields(mp1);
    case DM_RENDERCOMPLETE:
        return transferFields(mp1) + flagNames(LONGFROMMP(mp2));
    case DM_ENDCONVERSATION:
        // Here mp1 is the item's id, not a pointer to a structure, so it is printed and not
        // followed.
        return field("itemid", hex((uintptr_t)mp1)) + flagNames(LONGFROMMP(mp2));
    default:
        break;
    }
    USHORT code = containerNotification(msg, mp1, hwndFrom);
    if (!code) return "";
    const char *name = notificationName(code);
    std::string out = field("notify", name ? name : std::to_string(code));
    // The container's own structures, alive while it sends.
    if ((code == CN_DRAGOVER || code == CN_DRAGLEAVE || code == CN_DROP) && mp2) {
        auto *info = (const CNRDRAGINFO *)mp2;
        // pRecord is read directly, but the DRAGINFO still goes through the checked lookup and may
        // come out as "dead".
        out += recordField(info->pRecord) + draginfoFields(info->pDragInfo);
    } else if (code == CN_INITDRAG && mp2) {
        out += recordField(((const CNRDRAGINIT *)mp2)->pRecord);
    }
    return out;
}

std::string describeDragStart(const DRAGINFO *pdinfo, const std::vector<DRAGIMAGE> &images) {
    KeepLastError keep;
    // Both parts look the items up for themselves. If pdinfo is not alive, the first writes "dead"
    // and the second only the images.
    return draginfoFields(pdinfo) + dragStartFields(pdinfo, images);
}

std::string describeResult(ULONG msg, MPARAM mp1, MRESULT result, HWND hwndFrom) {
    // Decoding the reply looks up no handle, so the last error needs keeping only for the window
    // lookup below.
    if (msg == DM_DRAGOVER) return replyFields(result);
    KeepLastError keep;
    if (containerNotification(msg, mp1, hwndFrom) == CN_DRAGOVER) return replyFields(result);
    return "";
}

void installTraceDescribers() { trace::setDescribers(describeParams, describeResult); }

}  // namespace pm::drg
