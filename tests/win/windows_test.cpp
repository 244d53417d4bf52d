// Windows: creation, WM_CREATE, destruction order, subclassing, window
// words, text and the tree.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include "recording_test.h"

using namespace pmtest;
using namespace pmtest::recording;

namespace {

class Windows : public RecordingTest {};

// WM_CREATE reaches the procedure before WinCreateWindow returns, with the
// control data as mp1 and the creation arguments in the CREATESTRUCT.
TEST_F(Windows, CreateHandsTheControlDataToWmCreateBeforeReturning) {
    CREATESTRUCT seen{};
    MPARAM seenMp1 = nullptr;
    Behaviour b{"W", [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2) -> std::optional<MRESULT> {
                    if (msg == WM_CREATE) {
                        seenMp1 = mp1;
                        seen = *(PCREATESTRUCT)mp2;
                    }
                    return std::nullopt;
                }};
    HWND parent = createRecorder(*new Behaviour{"P"}, HWND_OBJECT);
    HWND hwnd = WinCreateWindow(parent, kRecorderClass, "text", 0x5, 1, 2, 3, 4, parent, HWND_TOP, 77, &b, nullptr);
    ASSERT_TRUE(hwnd);
    // createRecorder(P), then WinCreateWindow(parent, ..., 77, &b): W's
    // WM_CREATE carries the control data.
    const std::vector<Seen> parentThenChild{{"P", WM_CREATE, Sent}, {"W", WM_CREATE, Sent, 0, mp((uintptr_t)&b)}};
    EXPECT_SEQUENCE(recorder().take(), parentThenChild);
    EXPECT_EQ(seenMp1, &b);
    EXPECT_EQ(seen.pCtlData, &b);
    EXPECT_EQ(seen.id, 77u);
    EXPECT_EQ(seen.hwndParent, parent);
    EXPECT_EQ(seen.hwndOwner, parent);
    EXPECT_EQ(seen.flStyle, 0x5u);
    EXPECT_EQ((std::vector<LONG>{seen.x, seen.y, seen.cx, seen.cy}), (std::vector<LONG>{1, 2, 3, 4}));
    EXPECT_STREQ(seen.pszText, "text");
    EXPECT_EQ(WinWindowFromID(parent, 77), hwnd);
    EXPECT_EQ(WinQueryWindow(hwnd, QW_PARENT), parent);
    EXPECT_EQ(WinQueryWindow(hwnd, QW_OWNER), parent);
    EXPECT_EQ(WinQueryWindowUShort(hwnd, QWS_ID), 77u);
    auto *pb = (Behaviour *)WinQueryWindowPtr(parent, 0);
    WinDestroyWindow(parent);
    delete pb;
}

// A procedure that answers TRUE to WM_CREATE fails the creation: the
// window is destroyed (WM_DESTROY) and no handle comes back.
TEST_F(Windows, RefusedCreateLeavesNoWindow) {
    Behaviour b{"W", [](HWND, ULONG msg, MPARAM, MPARAM) -> std::optional<MRESULT> {
                    if (msg == WM_CREATE) return MRFROMLONG(TRUE);
                    return std::nullopt;
                }};
    PMSTATS before, after;
    PmQueryStats(&before);
    EXPECT_EQ(createRecorder(b), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_CREATE_REFUSED);
    // createRecorder(b), whose WM_CREATE answers TRUE.
    const std::vector<Seen> refusedCreate{{"W", WM_CREATE, Sent}, {"W", WM_DESTROY, Sent}};
    EXPECT_SEQUENCE(recorder().take(), refusedCreate);
    PmQueryStats(&after);
    EXPECT_EQ(after.cWindows, before.cWindows);
}

TEST_F(Windows, CreateRejectsBadArguments) {
    Behaviour b{"W"};
    struct Case {
        const char *what;
        HWND parent;
        PCSZ cls;
        HWND owner;
        USHORT error;
    } cases[] = {
        {"unknown class", HWND_OBJECT, "NoSuchClass", 0, PMERR_INVALID_CLASS},
        {"null class", HWND_OBJECT, nullptr, 0, PMERR_INVALID_PARAMETER},
        {"made-up parent", 0x12345678, kRecorderClass, 0, PMERR_INVALID_HWND},
        {"made-up owner", HWND_OBJECT, kRecorderClass, 0x7FFF0001, PMERR_INVALID_HWND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WinCreateWindow(c.parent, c.cls, "", 0, 0, 0, 0, 0, c.owner, HWND_TOP, 1, &b, nullptr), NULLHANDLE);
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), c.error);
    }
    EXPECT_TRUE(recorder().take().empty());
}

// WinDestroyWindow sends WM_DESTROY to the window first, then to its
// descendants, topmost child first, each on the thread that owns it; then
// every handle of the tree is invalid.
TEST_F(Windows, DestroySendsWmDestroyParentFirstEachOnItsOwnThread) {
    Behaviour p{"P"}, c1{"C1"}, c2{"C2"}, g{"G"}, c3{"C3"}, q{"Q"};
    HWND hwndP = createRecorder(p);
    HWND hwndC1 = createRecorder(c1, hwndP);
    HWND hwndC2 = createRecorder(c2, hwndP);
    HWND hwndG = createRecorder(g, hwndC1);
    HWND hwndC3 = 0, hwndQuit = 0;
    LoopThread other([&](HAB) {
        hwndC3 = createRecorder(c3, hwndP);
        hwndQuit = createRecorder(q);
    });
    ASSERT_TRUE(hwndC3);
    EXPECT_EQ(WinQueryWindow(hwndP, QW_TOP), hwndC3);
    recorder().clear();

    ASSERT_TRUE(WinDestroyWindow(hwndP));
    ULONG me = PmThreadId();
    // WinDestroyWindow(hwndP): the parent first, then its children from the
    // top of the z-order, each on its own thread, each before its children.
    const std::vector<Seen> destroyTree{{"P", WM_DESTROY, Sent, me},
                                        {"C3", WM_DESTROY, Sent, other.tid()},
                                        {"C2", WM_DESTROY, Sent, me},
                                        {"C1", WM_DESTROY, Sent, me},
                                        {"G", WM_DESTROY, Sent, me}};
    EXPECT_SEQUENCE(recorder().take(), destroyTree);
    for (HWND h : {hwndP, hwndC1, hwndC2, hwndG, hwndC3}) EXPECT_FALSE(WinIsWindow(pm.hab, h));
    WinPostMsg(hwndQuit, WM_QUIT, nullptr, nullptr);
}

// A window of another thread is destroyed by that thread: WM_DESTROY runs
// there while the caller waits.
TEST_F(Windows, DestroyingAnotherThreadsWindowRunsWmDestroyOnItsThread) {
    Behaviour b{"B"};
    HWND hwndB = 0, hwndQuit = 0;
    Behaviour q{"Q"};
    LoopThread t([&](HAB) {
        hwndB = createRecorder(b);
        hwndQuit = createRecorder(q);
    });
    recorder().clear();
    EXPECT_TRUE(WinDestroyWindow(hwndB));
    // WinDestroyWindow(hwndB) from this thread.
    const std::vector<Seen> destroyedOnItsThread{{"B", WM_DESTROY, Sent, t.tid()}};
    EXPECT_SEQUENCE(recorder().take(), destroyedOnItsThread);
    EXPECT_FALSE(WinIsWindow(pm.hab, hwndB));
    WinPostMsg(hwndQuit, WM_QUIT, nullptr, nullptr);
}

// Each subclass gets the message first and passes on to the procedure it
// replaced; one that handles a message itself stops it there.
TEST_F(Windows, SubclassingChain) {
    static std::vector<std::string> *calls;
    static PFNWP base, middle;
    std::vector<std::string> log;
    calls = &log;
    Behaviour b{"W"};
    HWND hwnd = createRecorder(b);
    PFNWP middleProc = [](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        calls->push_back("middle");
        if (msg == UM_B) return MRFROMLONG(7);
        return base(h, msg, mp1, mp2);
    };
    PFNWP outerProc = [](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
        calls->push_back("outer");
        return middle(h, msg, mp1, mp2);
    };
    base = WinSubclassWindow(hwnd, middleProc);
    ASSERT_NE(base, nullptr);
    middle = WinSubclassWindow(hwnd, outerProc);
    EXPECT_EQ(middle, middleProc);
    recorder().clear();

    WinSendMsg(hwnd, UM_A, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "middle"}));
    // WinSendMsg(hwnd, UM_A), passed on down the chain.
    const std::vector<Seen> passedOn{{"W", UM_A, Sent}};
    EXPECT_SEQUENCE(recorder().take(), passedOn);
    log.clear();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwnd, UM_B, nullptr, nullptr)), 7u);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "middle"}));
    EXPECT_TRUE(recorder().take().empty());

    EXPECT_EQ(WinSubclassWindow(hwnd, nullptr), nullptr);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_PARAMETER);
    WinDestroyWindow(hwnd);
}

TEST_F(Windows, WindowWordsHoldWhatIsStoredWithinTheClassBytes) {
    ASSERT_TRUE(WinRegisterClass(pm.hab, "FourBytes", WinDefWindowProc, 0, 4));
    HWND small = WinCreateWindow(HWND_OBJECT, "FourBytes", "", 0x10, 0, 0, 0, 0, 0, HWND_TOP, 9, nullptr, nullptr);
    ASSERT_TRUE(small);
    EXPECT_TRUE(WinSetWindowULong(small, QWL_USER, 0xCAFEF00D));
    EXPECT_EQ(WinQueryWindowULong(small, QWL_USER), 0xCAFEF00Du);
    EXPECT_EQ(WinQueryWindowULong(small, QWL_STYLE), 0x10u);
    EXPECT_EQ(WinQueryWindowUShort(small, QWS_ID), 9u);

    // A pointer does not fit in four bytes; nothing is written.
    int x;
    EXPECT_FALSE(WinSetWindowPtr(small, QWL_USER, &x));
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_INDEX);
    EXPECT_EQ(WinQueryWindowULong(small, QWL_USER), 0xCAFEF00Du);
    EXPECT_EQ(WinQueryWindowULong(small, 1), 0u);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_INDEX);
    EXPECT_EQ(WinQueryWindowULong(small, -7), 0u);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_INDEX);

    Behaviour b{"W"};
    HWND big = createRecorder(b);
    EXPECT_EQ(WinQueryWindowPtr(big, QWL_USER), &b);
    WinDestroyWindow(small);
    WinDestroyWindow(big);
}

// Window words written on one thread are read on another (the program's
// render threads reach a frame's data this way).
TEST_F(Windows, WindowWordsAcrossThreads) {
    Behaviour b{"W"};
    HWND hwnd = createRecorder(b);
    int data[2];
    onOtherThread([&] { EXPECT_TRUE(WinSetWindowPtr(hwnd, QWL_USER, &data[1])); });
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWL_USER), &data[1]);
    WinSetWindowPtr(hwnd, QWL_USER, &b);
    WinDestroyWindow(hwnd);
}

TEST_F(Windows, TextGoesThroughWindowParams) {
    Behaviour b{"W"};
    b.ignore = {WM_QUERYWINDOWPARAMS};
    HWND hwnd = createRecorder(b);
    recorder().clear();
    ASSERT_TRUE(WinSetWindowText(hwnd, "'Drag' Container"));
    // WinSetWindowText(hwnd, "'Drag' Container").
    const std::vector<Seen> setText{{"W", WM_SETWINDOWPARAMS, Sent}};
    EXPECT_SEQUENCE(recorder().take(), setText);
    char buf[8];
    EXPECT_EQ(WinQueryWindowTextLength(hwnd), 16);
    EXPECT_EQ(WinQueryWindowText(hwnd, sizeof buf, buf), 7);
    EXPECT_STREQ(buf, "'Drag' ");
    WinDestroyWindow(hwnd);
}

// WM_CLOSE by default posts WM_QUIT to the window, ending its loop.
TEST_F(Windows, DefaultCloseQuitsTheLoop) {
    Behaviour b{"W"};
    HWND hwnd = createRecorder(b);
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
    QMSG qmsg;
    int dispatched = 0;
    while (WinGetMsg(pm.hab, &qmsg, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(pm.hab, &qmsg);
        ++dispatched;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(qmsg.hwnd, hwnd);
    WinDestroyWindow(hwnd);
}

// A stale or made-up handle fails every call with PMERR_INVALID_HWND and
// never crashes.
TEST_F(Windows, StaleAndMadeUpHandlesFailCleanly) {
    Behaviour b{"W"};
    HWND stale = createRecorder(b);
    WinDestroyWindow(stale);
    HMQ notAWindow = pm.hmq;
    for (HWND h : {stale, (HWND)0x12345678, (HWND)0xFFFFFFFF, (HWND)5, (HWND)notAWindow}) {
        SCOPED_TRACE(h);
        auto check = [&](bool failed, const char *call) {
            EXPECT_TRUE(failed) << call;
            EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_INVALID_HWND) << call;
        };
        check(WinSendMsg(h, UM_A, nullptr, nullptr) == nullptr, "WinSendMsg");
        check(!WinPostMsg(h, UM_A, nullptr, nullptr), "WinPostMsg");
        check(!WinDestroyWindow(h), "WinDestroyWindow");
        check(WinSubclassWindow(h, WinDefWindowProc) == nullptr, "WinSubclassWindow");
        check(!WinSetWindowPtr(h, 0, nullptr), "WinSetWindowPtr");
        check(WinQueryWindowPtr(h, 0) == nullptr, "WinQueryWindowPtr");
        check(!WinSetWindowULong(h, 0, 1), "WinSetWindowULong");
        check(WinWindowFromID(h, 1) == NULLHANDLE, "WinWindowFromID");
        check(!WinSetWindowText(h, "x"), "WinSetWindowText");
        check(WinQueryAnchorBlock(h) == NULLHANDLE, "WinQueryAnchorBlock");
        check(WinSendDlgItemMsg(h, 1, UM_A, nullptr, nullptr) == nullptr, "WinSendDlgItemMsg");
        QMSG qmsg{h, UM_A, nullptr, nullptr, 0, {0, 0}, 0};
        check(WinDispatchMsg(pm.hab, &qmsg) == nullptr, "WinDispatchMsg");
    }
    // createRecorder(b) and WinDestroyWindow(h): the calls on the gone
    // handle reach no procedure.
    const std::vector<Seen> createAndDestroyOnly{{"W", WM_CREATE, Sent}, {"W", WM_DESTROY, Sent}};
    EXPECT_SEQUENCE(recorder().take(), createAndDestroyOnly);
}

TEST_F(Windows, WindowFromIdFindsOnlyDirectChildren) {
    Behaviour p{"P"}, c{"C"}, g{"G"};
    HWND hwndP = createRecorder(p);
    HWND hwndC = createRecorder(c, hwndP, FID_CLIENT);
    createRecorder(g, hwndC, 5);
    EXPECT_EQ(WinWindowFromID(hwndP, FID_CLIENT), hwndC);
    EXPECT_EQ(WinWindowFromID(hwndP, 5), NULLHANDLE);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_WINDOW_NOT_FOUND);
    EXPECT_EQ(WinSendDlgItemMsg(hwndP, 5, UM_A, nullptr, nullptr), nullptr);
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), PMERR_WINDOW_NOT_FOUND);
    WinDestroyWindow(hwndP);
}

}  // namespace
