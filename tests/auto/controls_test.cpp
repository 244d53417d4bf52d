// The channel's commands about the standard controls, on real frames,
// containers, list boxes and message boxes of the layer.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

#include "harness.h"

using namespace autotest;

namespace {

// Notification codes a frame's container sent it, through a subclass.
std::mutex notifiedMutex;
std::vector<USHORT> notified;
// Frames are made on several threads at once: the one saved procedure (the
// standard frame's, the same for all) is shared between them.
std::atomic<PFNWP> framePrevious{nullptr};
MRESULT recordNotifications(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        std::lock_guard lock(notifiedMutex);
        notified.push_back(SHORT2FROMMP(mp1));
    }
    return framePrevious.load()(hwnd, msg, mp1, mp2);
}

std::vector<USHORT> notifications() {
    std::lock_guard lock(notifiedMutex);
    return notified;
}

// Waits (bounded) until a message box is open, the channel's idle between
// one look and the next: the last msgboxes reply.
json::Value waitForOpenBox(Client &client) {
    auto deadline = std::chrono::steady_clock::now() + testbounds::kWait;
    json::Value boxes;
    do {
        client.call(R"({"cmd":"idle","timeout_ms":30000})");
        boxes = client.call(R"({"cmd":"msgboxes"})");
        const json::Value *open = boxes.find("open");
        if (open && open->asArray() && !open->asArray()->empty()) break;
    } while (std::chrono::steady_clock::now() < deadline);
    return boxes;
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

// On the thread t, one record a name at the end of the container that is
// frame's client, then the container drawn. The records show the names'
// own text, so names must outlive them.
void insertRecords(WindowThread &t, HWND frame, std::vector<std::string> &names) {
    t.run([&] {
        HWND cnr = WinWindowFromID(frame, FID_CLIENT);
        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, FALSE, CMA_TOP, 1};
        for (std::string &name : names) {
            auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
            rec->pszIcon = name.data();
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        WinSendMsg(cnr, CM_INVALIDATERECORD, nullptr, nullptr);
    });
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

// Two lowercase hexadecimal digits a byte, as the channel's _hex fields.
std::string toHex(std::string_view bytes) {
    std::string out;
    char pair[3];
    for (unsigned char c : bytes) {
        snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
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
    });
    static std::vector<std::string> names{"alpha", "beta", "gamma"};
    insertRecords(t, frame, names);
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
    json::Value dragged =
        client.call(R"({"cmd":"drag","window":"Records","record":"gamma","x":600,"y":100,"button":2})");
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

// Bytes that are not UTF-8 (a Latin-1 table name) come as the text that is
// drawn, with the bytes beside it in hexadecimal; windows and records are
// found by either.
TEST(Controls, AnyBytesComeAsDrawnWithTheirBytesBeside) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Caf\xE9", WC_CONTAINER, 0);
    HWND viewer = makeFrame(t, "Rows", WC_LISTBOX, 400);
    t.run([&] {
        HWND cnr = WinWindowFromID(frame, FID_CLIENT);
        CNRINFO info{};
        info.cb = sizeof info;
        info.pszCnrTitle = (PSZ) "Tables of caf\xE9";
        info.flWindowAttr = CV_ICON | CA_CONTAINERTITLE;
        WinSendMsg(cnr, CM_SETCNRINFO, &info, MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
        static char names[3][16] = {"alpha", "dbase_1:caf\xE9",
                                    "a\x1B"
                                    "b"};
        RECORDINSERT ri{sizeof ri, (PRECORDCORE)CMA_END, nullptr, TRUE, CMA_TOP, 1};
        for (auto &name : names) {
            auto *rec = (PMINIRECORDCORE)WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1));
            rec->pszIcon = name;
            WinSendMsg(cnr, CM_INSERTRECORD, rec, &ri);
        }
        for (const char *line : {"Smith 1200", "M\xFCller 3400"})
            WinSendDlgItemMsg(viewer, FID_CLIENT, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)line);
    });
    Client client;
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    json::Value windows = client.call(R"({"cmd":"windows"})");
    bool listed = false;
    for (const json::Value &w : *windows.find("windows")->asArray())
        if (text(w, "title") == "Caf\xC3\xA9") {
            listed = true;
            EXPECT_EQ(text(w, "title_hex"), "436166e9");
        } else {
            EXPECT_EQ(w.find("title_hex"), nullptr) << text(w, "title") << " is its bytes";
        }
    EXPECT_TRUE(listed) << json::write(windows);

    json::Value title = client.call(R"({"cmd":"title","window":"Café"})");
    EXPECT_EQ(text(title, "title"), "Tables of caf\xC3\xA9");
    EXPECT_EQ(text(title, "title_hex"), "5461626c6573206f6620636166e9");
    json::Value records = client.call(R"({"cmd":"records","window":"Café"})");
    EXPECT_EQ(texts(records, "records", "text"), (std::vector<std::string>{"alpha", "dbase_1:caf\xC3\xA9",
                                                                           "a\xE2\x90\x9B"
                                                                           "b"}));
    const json::Array &list = *records.find("records")->asArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].find("text_hex"), nullptr);
    EXPECT_EQ(text(list[1], "text_hex"), "64626173655f313a636166e9");
    EXPECT_EQ(text(list[2], "text_hex"), "611b62");

    json::Value clicked = client.call(R"({"cmd":"click","window":"Café","record":"dbase_1:café"})");
    ASSERT_TRUE(isOk(clicked)) << errorOf(clicked);
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    records = client.call(R"({"cmd":"records","window":"Café"})");
    EXPECT_TRUE(flag(records.find("records")->asArray()->at(1), "selected"));

    json::Value items = client.call(R"({"cmd":"items","window":"Rows"})");
    EXPECT_EQ(texts(items, "items", nullptr), (std::vector<std::string>{"Smith 1200", "M\xC3\xBCller 3400"}));
    EXPECT_EQ(texts(items, "items_hex", nullptr),
              (std::vector<std::string>{"536d6974682031323030", "4dfc6c6c65722033343030"}));
    t.run([&] {
        WinDestroyWindow(frame);
        WinDestroyWindow(viewer);
    });
}

// The records come in pages (offset, limit) with the count of them all,
// and a long list comes whole however long it is. Clicks and drags go only
// to points of the screen.
TEST(Controls, RecordsComeInPagesAndInputStaysOnTheScreen) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Many", WC_CONTAINER, 0);
    constexpr int kRecords = 2000;
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < kRecords; ++i) names.push_back("Record " + std::to_string(i));
    insertRecords(t, frame, names);
    {
        // A client that goes away in the middle of a long reply: the
        // channel stops writing it and serves the next client.
        Client leaving;
        leaving.send("{\"cmd\":\"records\",\"window\":\"Many\"}\n");
    }
    Client client;
    json::Value all = client.call(R"({"cmd":"records","window":"Many"})");
    ASSERT_TRUE(isOk(all)) << errorOf(all);
    EXPECT_EQ(number(all, "total"), kRecords);
    EXPECT_EQ(texts(all, "records", "text"), names) << "more than one page, more than one piece of the reply";
    json::Value page = client.call(R"({"cmd":"records","window":"Many","offset":1990,"limit":20})");
    EXPECT_EQ(number(page, "total"), kRecords);
    EXPECT_EQ(number(page, "offset"), 1990);
    EXPECT_EQ(texts(page, "records", "text"), std::vector<std::string>(names.begin() + 1990, names.end()));
    page = client.call(R"({"cmd":"records","window":"Many","offset":5,"limit":2})");
    EXPECT_EQ(texts(page, "records", "text"), (std::vector<std::string>{"Record 5", "Record 6"}));
    for (const char *empty :
         {R"({"cmd":"records","window":"Many","offset":2000})", R"({"cmd":"records","window":"Many","limit":0})"}) {
        page = client.call(empty);
        ASSERT_TRUE(isOk(page)) << empty;
        EXPECT_TRUE(page.find("records")->asArray()->empty()) << empty;
    }
    EXPECT_EQ(errorOf(client.call(R"({"cmd":"records","window":"Many","offset":-1})")),
              "field \"offset\" must be from 0 to 1099511627776");

    // Half the frame off the left edge: its first column of records is
    // still in the container's view, but not on the screen.
    t.run([&] { WinSetWindowPos(frame, HWND_TOP, -330, 0, 0, 0, SWP_MOVE); });
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    for (const char *request : {R"({"cmd":"click","window":"Many","record":"Record 0"})",
                                R"({"cmd":"drag","window":"Many","record":"Record 0","x":300,"y":300})"}) {
        json::Value refused = client.call(request);
        EXPECT_FALSE(isOk(refused)) << request;
        EXPECT_NE(errorOf(refused).find("\"Record 0\" is off the screen at ("), std::string::npos) << errorOf(refused);
    }
    t.run([&] { WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_MOVE); });
    HWND away = makeFrame(t, "Away", WC_CONTAINER, 600);  // its middle is past the right edge
    json::Value refused = client.call(R"({"cmd":"drag","window":"Many","record":"Record 0","to":"Away"})");
    EXPECT_NE(errorOf(refused).find("the middle of \"Away\" is off the screen"), std::string::npos) << errorOf(refused);
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"idle","timeout_ms":30000})")));
    t.run([&] {
        WinDestroyWindow(frame);
        WinDestroyWindow(away);
    });
}

TEST(Controls, SystemMenuItemsAndADisabledClose) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Menu", WC_LISTBOX, 0);
    Client client;
    json::Value menu = client.call(R"({"cmd":"menu","window":"Menu"})");
    EXPECT_EQ(texts(menu, "items", "text"),
              (std::vector<std::string>{"Restore", "Move", "Size", "Minimize", "Maximize", "Close"}));
    EXPECT_EQ(texts(menu, "items", "key"),
              (std::vector<std::string>{"Alt+F5", "Alt+F7", "Alt+F8", "Alt+F9", "Alt+F10", "Alt+F4"}));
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

// A minimized frame shows no system menu button: its menu opens as its
// task entry's, and its Restore brings the frame back.
TEST(Controls, SystemMenuOfAMinimizedFrame) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Small", WC_LISTBOX, 0);
    t.run([&] { WinSetWindowPos(frame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE); });
    Client client;
    auto minimized = [&] {
        json::Value windows = client.call(R"({"cmd":"windows"})");
        for (const json::Value &w : *windows.find("windows")->asArray())
            if (text(w, "title") == "Small") return flag(w, "minimized");
        ADD_FAILURE() << "no window Small";
        return false;
    };
    ASSERT_TRUE(minimized());
    json::Value chosen = client.call(R"({"cmd":"sysmenu","window":"Small","item":"Restore"})");
    ASSERT_TRUE(isOk(chosen)) << errorOf(chosen);
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_FALSE(minimized());
    std::vector<std::string> classes = texts(client.call(R"({"cmd":"windows"})"), "windows", "class");
    EXPECT_EQ(std::count(classes.begin(), classes.end(), "menu"), 0) << "the menu is closed";

    t.run([&] { WinSetWindowPos(frame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE); });
    json::Value missing = client.call(R"({"cmd":"sysmenu","window":"Small","item":"Fly"})");
    EXPECT_EQ(errorOf(missing), "the system menu has no item \"Fly\"");
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_TRUE(minimized());
    t.run([&] { WinDestroyWindow(frame); });
}

// The items, whole or a page of them, with where the list stands: the
// first row shown, the rows that fit, the selection, the horizontal bar.
TEST(Controls, ListBoxItems) {
    WindowThread t({helperWindow()});
    HWND frame = makeFrame(t, "Viewer", WC_LISTBOX, 0);
    t.run([&] {
        for (const char *line : {"first line", "", "third line"})
            WinSendDlgItemMsg(frame, FID_CLIENT, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)line);
    });
    Client client;
    json::Value all = client.call(R"({"cmd":"items","window":"Viewer"})");
    EXPECT_EQ(texts(all, "items", nullptr), (std::vector<std::string>{"first line", "", "third line"}));
    EXPECT_EQ(number(all, "total"), 3);
    EXPECT_EQ(number(all, "top"), 0);
    EXPECT_EQ(number(all, "selected"), -1);
    EXPECT_FALSE(flag(all, "hbar"));
    const double rows = number(all, "rows");
    EXPECT_GT(rows, 5);

    t.run([&] {
        for (int i = 3; i < 1000; ++i) {
            std::string line = "line " + std::to_string(i);
            WinSendDlgItemMsg(frame, FID_CLIENT, LM_INSERTITEM, MPFROMSHORT(LIT_END), (MPARAM)line.c_str());
        }
        WinSendDlgItemMsg(frame, FID_CLIENT, LM_SELECTITEM, MPFROMSHORT(999), MPFROMSHORT(TRUE));
    });
    json::Value page = client.call(R"({"cmd":"items","window":"Viewer","offset":998,"limit":5})");
    EXPECT_EQ(texts(page, "items", nullptr), (std::vector<std::string>{"line 998", "line 999"}));
    EXPECT_EQ(number(page, "total"), 1000);
    EXPECT_EQ(number(page, "offset"), 998);
    EXPECT_EQ(number(page, "top"), 1000 - rows);  // the selection scrolled into view at the bottom
    EXPECT_EQ(number(page, "selected"), 999);
    EXPECT_TRUE(texts(client.call(R"({"cmd":"items","window":"Viewer","offset":1000})"), "items", nullptr).empty());
    t.run([&] { WinDestroyWindow(frame); });
}

// A window whose thread is busy (here: inside one long message) cannot
// show its control: the request gets a clear error once the bound has
// passed, the channel goes on answering, and the same request is answered
// once the thread is free again.
TEST(Controls, ABusyWindowGetsAClearErrorAndTheChannelGoesOn) {
    WindowThread t({helperWindow()});
    makeFrame(t, "Busy", WC_CONTAINER, 0);
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    t.post([&started, released] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    Client client;
    json::Value busy = client.call(R"({"cmd":"title","window":"Busy"})");
    json::Value windows = client.call(R"({"cmd":"windows"})");
    release.set_value();
    EXPECT_EQ(errorOf(busy), "window \"Busy\" is busy: its thread did not answer within 10 s");
    EXPECT_TRUE(isOk(windows));
    EXPECT_TRUE(isOk(client.call(R"({"cmd":"title","window":"Busy"})")));
}

TEST(Controls, MessageBoxesShownAndPressed) {
    WindowThread t({helperWindow()});
    std::atomic<ULONG> answer{0};
    t.post([&] {
        answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Out of disk space!", "Pellucor", 1, MB_OK | MB_MOVEABLE);
    });
    Client client;
    json::Value boxes = waitForOpenBox(client);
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

// A command that acts through the pointer presses only what the pointer
// reaches: a record under another window, a drag's end under one, and the
// oldest box under a newer one each fail, saying what covers them, and
// nothing is pressed.
TEST(Controls, PointerCommandsFailWhereAnotherWindowCoversTheirPoint) {
    WindowThread t({helperWindow()});
    HWND covered = makeFrame(t, "Covered", WC_CONTAINER, 0);
    HWND source = makeFrame(t, "Source", WC_CONTAINER, 500);
    static std::vector<std::string> coveredNames{"alpha"}, sourceNames{"beta"};
    insertRecords(t, covered, coveredNames);
    insertRecords(t, source, sourceNames);
    WindowThread other({helperWindow()});
    HWND cover = makeFrame(other, "Cover", WC_CONTAINER, 0);  // over "Covered", made last
    Client client;
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    {
        std::lock_guard lock(notifiedMutex);
        notified.clear();
    }
    struct Case {
        const char *request, *error;
    } cases[] = {
        {R"({"cmd":"click","window":"Covered","record":"alpha"})", "record \"alpha\" is covered at ("},
        {R"({"cmd":"drag","window":"Covered","record":"alpha","x":700,"y":100})", "record \"alpha\" is covered at ("},
        {R"({"cmd":"drag","window":"Source","record":"beta","to":"Covered"})",
         "the middle of \"Covered\" is covered at ("},
    };
    for (const Case &c : cases) {
        json::Value refused = client.call(c.request);
        EXPECT_FALSE(isOk(refused)) << c.request;
        EXPECT_NE(errorOf(refused).find(c.error), std::string::npos) << errorOf(refused);
        EXPECT_NE(errorOf(refused).find(") by window \"Cover\""), std::string::npos) << errorOf(refused);
    }
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_TRUE(notifications().empty()) << "a container was pressed";

    // Two boxes of the same size, the newer one over the oldest.
    std::atomic<ULONG> first{0}, second{0};
    WindowThread firstBox({helperWindow()}), secondBox({helperWindow()});
    firstBox.post([&] { first = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Box one", "Pellucor", 1, MB_OK); });
    waitForOpenBox(client);
    secondBox.post([&] { second = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Box two", "Pellucor", 1, MB_OK); });
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    ASSERT_EQ(texts(client.call(R"({"cmd":"msgboxes"})"), "open", "text"),
              (std::vector<std::string>{"Box one", "Box two"}));
    json::Value refused = client.call(R"({"cmd":"press","button":"OK"})");
    EXPECT_NE(errorOf(refused).find("the message box's button \"OK\" is covered at ("), std::string::npos)
        << errorOf(refused);
    client.call(R"({"cmd":"idle","timeout_ms":30000})");
    EXPECT_EQ(texts(client.call(R"({"cmd":"msgboxes"})"), "open", "text"),
              (std::vector<std::string>{"Box one", "Box two"}));
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"close","window":"Pellucor"})")));  // the topmost: "Box two"
    secondBox.run([] {});
    EXPECT_EQ(second.load(), (ULONG)MBID_OK);
    ASSERT_TRUE(isOk(client.call(R"({"cmd":"press","button":"OK"})")));
    firstBox.run([] {});
    EXPECT_EQ(first.load(), (ULONG)MBID_OK);
    other.run([&] { WinDestroyWindow(cover); });
    t.run([&] {
        WinDestroyWindow(covered);
        WinDestroyWindow(source);
    });
}

// A message box breaks its text into lines at each line feed (a carriage
// return before one is not shown) and shows every other control character
// as its picture, a tab as a blank; the channel gives the text as the box
// shows it, a line break as "\n", and the bytes beside it where they
// differ. The box grows by a line for each line break.
TEST(Controls, MessageBoxTextIsWhatTheBoxShows) {
    struct Case {
        const char *text, *shown;
    } cases[] = {
        {"one line", "one line"},
        {"two\nlines", "two\nlines"},
        {"dos\r\nlines\r\n", "dos\nlines\n"},
        {"\n\nafter two empty lines", "\n\nafter two empty lines"},
        {"esc\x1b and cr\r inside", "esc\xE2\x90\x9B and cr\xE2\x90\x8D inside"},
        {"tab\there\r", "tab here"},
    };
    WindowThread t({helperWindow()});
    Client client;
    double oneLine = 0, lineHeight = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t.post([&] { WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, c.text, "Pellucor", 1, MB_OK | MB_MOVEABLE); });
        json::Value boxes = waitForOpenBox(client);
        const json::Array *open = boxes.find("open")->asArray();
        ASSERT_EQ(open->size(), 1u);
        const json::Value &box = (*open)[0];
        EXPECT_EQ(text(box, "text"), c.shown);
        const json::Value *hex = box.find("text_hex");
        if (std::string(c.text) == c.shown)
            EXPECT_EQ(hex, nullptr);
        else
            EXPECT_EQ(hex && hex->asString() ? *hex->asString() : "", toHex(c.text));

        double cy = 0;
        json::Value windows = client.call(R"({"cmd":"windows"})");
        for (const json::Value &w : *windows.find("windows")->asArray())
            if (text(w, "class") == "msgbox") cy = number(w, "cy");
        if (oneLine == 0)
            oneLine = cy;
        else if (lineHeight == 0)
            lineHeight = cy - oneLine;
        ASSERT_GT(cy, 0);
        EXPECT_EQ(cy, oneLine + lineHeight * (double)std::count(c.shown, c.shown + strlen(c.shown), '\n'));

        ASSERT_TRUE(isOk(client.call(R"({"cmd":"press","button":"OK"})")));
        t.run([] {});
    }
    EXPECT_GT(lineHeight, 0);
}

}  // namespace
