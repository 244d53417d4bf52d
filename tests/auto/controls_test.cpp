// The channel's commands about the standard controls, on real frames,
// containers, list boxes and message boxes of the layer.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <atomic>

#include "harness.h"

using namespace autotest;

namespace {

// Notification codes a frame's container sent it, through a subclass.
std::mutex notifiedMutex;
std::vector<USHORT> notified;
PFNWP framePrevious;
MRESULT recordNotifications(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        std::lock_guard lock(notifiedMutex);
        notified.push_back(SHORT2FROMMP(mp1));
    }
    return framePrevious(hwnd, msg, mp1, mp2);
}

std::vector<USHORT> notifications() {
    std::lock_guard lock(notifiedMutex);
    return notified;
}

// A frame titled title with a client of class cls, on the thread t, placed
// at PM (x, 0), 400 by 300.
HWND makeFrame(WindowThread &t, const char *title, PCSZ cls, LONG x) {
    HWND frame = 0;
    t.run([&] {
        FRAMECDATA fcd{sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX, 0, 0};
        frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1, &fcd, nullptr);
        framePrevious = WinSubclassWindow(frame, recordNotifications);
        WinCreateWindow(frame, cls, nullptr, WS_VISIBLE | CCS_MINIRECORDCORE | CCS_AUTOPOSITION | CCS_EXTENDSEL, 0, 0,
                        0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
        WinSetWindowText(frame, title);
        WinSetWindowPos(frame, HWND_TOP, x, 0, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    });
    return frame;
}

// The thread's own window, through which the test runs work on it.
Plan helperWindow() {
    Plan p{"AutoTest.Plain", "Helper", 0, 0, 10, 10};
    p.visible = false;
    return p;
}

std::vector<std::string> texts(const json::Value &reply, const char *field, const char *key) {
    std::vector<std::string> out;
    const json::Value *list = reply.find(field);
    if (list && list->asArray())
        for (const json::Value &v : *list->asArray()) out.push_back(key ? text(v, key) : *v.asString());
    return out;
}

TEST(Controls, RecordsClickAndDrag) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Records", WC_CONTAINER, 0);
    t.run([&] {
        HWND cnr = WinWindowFromID(frame, FID_CLIENT);
        CNRINFO info{};
        info.cb = sizeof info;
        info.pszCnrTitle = (PSZ) "Three records";
        info.flWindowAttr = CV_ICON | CA_CONTAINERTITLE;
        WinSendMsg(cnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
        static char names[3][8] = {"alpha", "beta", "gamma"};
        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
        for (auto &name : names) {
            auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
            rec->pszIcon = name;
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, nullptr);
    });
    Client client;
    EXPECT_EQ(text(client.call(R"({"cmd":"title","window":"Records"})"), "title"), "Three records");
    json::Value records = client.call(R"({"cmd":"records","window":"Records"})");
    EXPECT_EQ(texts(records, "records", "text"), (std::vector<std::string>{"alpha", "beta", "gamma"}));

    auto selected = [&] {
        std::vector<std::string> out;
        json::Value r = client.call(R"({"cmd":"records","window":"Records"})");
        for (const json::Value &rec : *r.find("records")->asArray())
            if (flag(rec, "selected")) out.push_back(text(rec, "text"));
        return out;
    };
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"click","window":"Records","record":"beta"})")));
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_EQ(selected(), (std::vector<std::string>{"beta"}));
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"click","window":"Records","record":"gamma","mods":["ctrl"]})")));
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_EQ(selected(), (std::vector<std::string>{"beta", "gamma"}));

    ASSERT_TRUE(isOk(client.call(R"({"cmd":"click","window":"Records","record":"alpha","count":2})")));
    json::Value dragged = client.call(R"({"cmd":"drag","window":"Records","record":"gamma","x":600,"y":100,"button":2})");
    ASSERT_TRUE(isOk(dragged)) << errorOf(dragged);
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    std::vector<USHORT> codes = notifications();
    EXPECT_NE(std::find(codes.begin(), codes.end(), CN_ENTER), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), CN_INITDRAG), codes.end());

    json::Value missing = client.call(R"({"cmd":"click","window":"Records","record":"delta"})");
    EXPECT_FALSE(isOk(missing));
    EXPECT_NE(errorOf(missing).find("delta"), std::string::npos);
    t.run([&] { WinDestroyWindow(frame); });
}

TEST(Controls, SystemMenuItemsAndADisabledClose) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Menu", WC_LISTBOX, 0);
    Client client;
    json::Value menu = client.call(R"({"cmd":"menu","window":"Menu"})");
    EXPECT_EQ(texts(menu, "items", "text"),
              (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "Close"}));
    t.run([&] {
        WinSendMsg(WinWindowFromID(frame, FID_SYSMENU), MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
                   MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    });
    menu = client.call(R"({"cmd":"menu","window":"Menu"})");
    EXPECT_TRUE(flag(menu.find("items")->asArray()->back(), "disabled"));
    json::Value chosen = client.call(R"({"cmd":"sysmenu","window":"Menu","item":"Close"})");
    EXPECT_FALSE(isOk(chosen));
    EXPECT_NE(errorOf(chosen).find("disabled"), std::string::npos);
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    std::vector<std::string> classes = texts(client.call(R"({"cmd":"windows"})"), "windows", "class");
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "menu"), 0) << "the menu is closed";
    t.run([&] { WinDestroyWindow(frame); });
}

TEST(Controls, ListBoxItems) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Viewer", WC_LISTBOX, 0);
    t.run([&] {
        for (const char *line : {"first line", "", "third line"})
            WinSendDlgItemMsg(frame, FID_CLIENT, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)line);
    });
    Client client;
    EXPECT_EQ(texts(client.call(R"({"cmd":"items","window":"Viewer"})"), "items", nullptr),
              (std::vector<std::string>{"first line", "", "third line"}));
    t.run([&] { WinDestroyWindow(frame); });
}

TEST(Controls, MessageBoxesShownAndPressed) {
    WindowThread t({helperWindow()});
    std::atomic<ULONG> answer{0};
    t.post([&] { answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Out of disk space!", "Pellucor", 1, MB_OK | MB_MOVEABLE); });
    Client client;
    json::Value boxes;
    for (int i = 0; i < 100; ++i) {
        client.call(R"({"cmd":"idle","timeout_ms":30000})");
        boxes = client.call(R"({"cmd":"msgboxes"})");
        if (!boxes.find("open")->asArray()->empty()) break;
    }
    EXPECT_EQ(texts(boxes, "open", "text"), (std::vector<std::string>{"Out of disk space!"}));
    EXPECT_EQ(texts(boxes, "open", "caption"), (std::vector<std::string>{"Pellucor"}));
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"press","button":"OK"})")));
    t.run([] {});
    EXPECT_EQ(answer.load(), (ULONG)MBID_OK);
    boxes = client.call(R"({"cmd":"msgboxes"})");
    EXPECT_TRUE(boxes.find("open")->asArray()->empty());
    std::vector<std::string> shown = texts(boxes, "shown", "text");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Out of disk space!"), shown.end());
}

}  // namespace
