// One table of message names: the layer's own (WM_, and the controls' CM_,
// LM_, MM_ and the drag's DM_) and those the program gives for its private
// messages with PmNameMessages. The trace, the fault points of the controls
// and the tests' output all name messages through PmMessageName.
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/error.h"
#include "pm/ctl.h"
#include "pm/drg.h"
#include "pm/testing.h"
#include "pm/win.h"
#include "core/layer_messages.h"

namespace {

struct MessageName {
    ULONG msg;
    PCSZ name;
};

#define NAME(m) \
    { m, #m }
constexpr MessageName names[] = {
    NAME(WM_NULL),
    NAME(WM_CREATE),
    NAME(WM_DESTROY),
    NAME(WM_ENABLE),
    NAME(WM_SHOW),
    NAME(WM_MOVE),
    NAME(WM_SIZE),
    NAME(WM_ADJUSTWINDOWPOS),
    NAME(WM_SETWINDOWPARAMS),
    NAME(WM_QUERYWINDOWPARAMS),
    NAME(WM_HITTEST),
    NAME(WM_ACTIVATE),
    NAME(WM_SETFOCUS),
    NAME(WM_SETSELECTION),
    NAME(WM_COMMAND),
    NAME(WM_SYSCOMMAND),
    NAME(WM_HELP),
    NAME(WM_PAINT),
    NAME(WM_TIMER),
    NAME(WM_CLOSE),
    NAME(WM_QUIT),
    NAME(WM_CONTROL),
    NAME(WM_VSCROLL),
    NAME(WM_HSCROLL),
    NAME(WM_INITMENU),
    NAME(WM_MENUSELECT),
    NAME(WM_MENUEND),
    NAME(WM_UPDATEFRAME),
    NAME(WM_FOCUSCHANGE),
    NAME(WM_TRACKFRAME),
    NAME(WM_MINMAXFRAME),
    NAME(WM_SETICON),
    NAME(WM_QUERYICON),
    NAME(WM_SETACCELTABLE),
    NAME(WM_QUERYACCELTABLE),
    NAME(WM_TRANSLATEACCEL),
    NAME(WM_ERASEBACKGROUND),
    NAME(WM_WINDOWPOSCHANGED),
    NAME(WM_MOUSEMOVE),
    NAME(WM_BUTTON1DOWN),
    NAME(WM_BUTTON1UP),
    NAME(WM_BUTTON1DBLCLK),
    NAME(WM_BUTTON2DOWN),
    NAME(WM_BUTTON2UP),
    NAME(WM_BUTTON2DBLCLK),
    NAME(WM_BUTTON3DOWN),
    NAME(WM_BUTTON3UP),
    NAME(WM_BUTTON3DBLCLK),
    NAME(WM_CHAR),
    // Menus.
    NAME(MM_INSERTITEM),
    NAME(MM_DELETEITEM),
    NAME(MM_QUERYITEM),
    NAME(MM_QUERYITEMCOUNT),
    NAME(MM_QUERYITEMTEXT),
    NAME(MM_SETITEMTEXT),
    NAME(MM_ITEMIDFROMPOSITION),
    NAME(MM_QUERYITEMATTR),
    NAME(MM_SETITEMATTR),
    NAME(MM_ISITEMVALID),
    // The list box.
    NAME(LM_QUERYITEMCOUNT),
    NAME(LM_INSERTITEM),
    NAME(LM_SETTOPINDEX),
    NAME(LM_DELETEITEM),
    NAME(LM_SELECTITEM),
    NAME(LM_QUERYSELECTION),
    NAME(LM_SETITEMTEXT),
    NAME(LM_QUERYITEMTEXTLENGTH),
    NAME(LM_QUERYITEMTEXT),
    NAME(LM_QUERYTOPINDEX),
    NAME(LM_DELETEALL),
    // Drag and drop.
    NAME(DM_DROP),
    NAME(DM_DRAGOVER),
    NAME(DM_DRAGLEAVE),
    NAME(DM_DROPHELP),
    NAME(DM_ENDCONVERSATION),
    NAME(DM_PRINT),
    NAME(DM_RENDER),
    NAME(DM_RENDERCOMPLETE),
    NAME(DM_RENDERPREPARE),
    NAME(WM_FILEDROPPED),
    // The container.
    NAME(CM_ALLOCRECORD),
    NAME(CM_ARRANGE),
    NAME(CM_ERASERECORD),
    NAME(CM_FREERECORD),
    NAME(CM_INSERTRECORD),
    NAME(CM_INVALIDATERECORD),
    NAME(CM_QUERYCNRINFO),
    NAME(CM_QUERYRECORD),
    NAME(CM_QUERYRECORDEMPHASIS),
    NAME(CM_QUERYRECORDFROMRECT),
    NAME(CM_QUERYRECORDRECT),
    NAME(CM_QUERYVIEWPORTRECT),
    NAME(CM_REMOVERECORD),
    NAME(CM_SCROLLWINDOW),
    NAME(CM_SETCNRINFO),
    NAME(CM_SETEMPTYTEXT),
    NAME(CM_SETRECORDEMPHASIS),
    // The layer's own.
    {pm::WM_PM_OUTSIDECHANGED, "WM_PM_OUTSIDECHANGED"},
    {pm::WM_PM_RUNTASKS, "WM_PM_RUNTASKS"},
};
#undef NAME

// The program's names, copied; a name once given keeps its place (the
// pointer PmMessageName returned stays good) even when replaced.
struct ProgramNames {
    std::mutex mutex;
    std::deque<std::string> texts;
    std::unordered_map<ULONG, PCSZ> byMessage;
};

ProgramNames &programNames() {
    static auto *n = new ProgramNames;  // named messages may be traced until the very end
    return *n;
}

}  // namespace

extern "C" PCSZ PmMessageName(ULONG msg) {
    if (msg < WM_USER) {
        for (const auto &n : names)
            if (n.msg == msg) return n.name;
        return nullptr;
    }
    ProgramNames &p = programNames();
    std::lock_guard lock(p.mutex);
    auto it = p.byMessage.find(msg);
    return it == p.byMessage.end() ? nullptr : it->second;
}

/* Names the program's private messages (WM_USER and above) for the trace
 * and for test output; the names are copied. A message named again takes
 * the new name. FALSE, with nothing named, when an entry is no private
 * message or has no name. */
extern "C" BOOL PmNameMessages(const PMMSGNAME *pNames, ULONG cNames) {
    if (cNames && !pNames) return pm::fail(PMERR_INVALID_PARAMETER, FALSE);
    for (ULONG i = 0; i < cNames; ++i)
        if (pNames[i].msg < WM_USER || !pNames[i].pszName || !*pNames[i].pszName)
            return pm::fail(PMERR_INVALID_PARAMETER, FALSE);
    ProgramNames &p = programNames();
    std::lock_guard lock(p.mutex);
    for (ULONG i = 0; i < cNames; ++i) {
        p.texts.emplace_back(pNames[i].pszName);
        p.byMessage[pNames[i].msg] = p.texts.back().c_str();
    }
    return TRUE;
}
