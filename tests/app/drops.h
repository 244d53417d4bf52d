// Helpers of the drag-and-drop scenarios: what the user does (select,
// drag, close) and what the user and the channel see afterwards (records,
// titles, files, message boxes, the layer's counters).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

namespace apptest {

inline const std::string kDrag = "'Drag' Container", kDrop = "'Drop' Container";
inline const std::string kDropTitle = "Go ahead. Drag one of those tables on me!";
inline const std::string kDroppedOnTitle = "Open a table by double-clicking on it!";

struct Record {
    std::string text;
    int icon;
    bool selected, source;
    bool operator==(const Record &) const = default;
};

inline void PrintTo(const Record &r, std::ostream *os) {
    *os << "{" << r.text << " icon " << r.icon << (r.selected ? " selected" : "") << (r.source ? " source" : "") << "}";
}

inline std::vector<Record> records(Program &p, const std::string &window) {
    std::vector<Record> out;
    json::Value reply = p.ok(R"({"cmd":"records","window":")" + window + R"("})");
    for (const json::Value &r : array(reply, "records"))
        out.push_back({text(r, "text"), (int)number(r, "icon"), flag(r, "selected"), flag(r, "source")});
    return out;
}

inline std::vector<std::string> recordTexts(Program &p, const std::string &window) {
    std::vector<std::string> texts;
    for (const Record &r : records(p, window)) texts.push_back(r.text);
    return texts;
}

inline std::string title(Program &p, const std::string &window) {
    return text(p.ok(R"({"cmd":"title","window":")" + window + R"("})"), "title");
}

// The layer's counters of the moment.
struct Stats {
    int threads, strhandles, draginfos, dragtransfers, alarms, beeps;
};

inline Stats stats(Program &p) {
    json::Value s = p.ok(R"({"cmd":"stats"})");
    return {(int)number(s, "threads"),       (int)number(s, "strhandles"), (int)number(s, "draginfos"),
            (int)number(s, "dragtransfers"), (int)number(s, "alarms"),     (int)number(s, "beeps")};
}

// The texts of the message boxes open now, oldest first.
inline std::vector<std::string> openBoxes(Program &p) {
    std::vector<std::string> texts;
    json::Value reply = p.ok(R"({"cmd":"msgboxes"})");
    for (const json::Value &b : array(reply, "open")) texts.push_back(text(b, "text"));
    return texts;
}

// Whether the Close item of the window's system menu is disabled.
inline bool closeDisabled(Program &p, const std::string &window) {
    json::Value reply = p.ok(R"({"cmd":"menu","window":")" + window + R"("})");
    for (const json::Value &i : array(reply, "items"))
        if (text(i, "text") == "Close") return flag(i, "disabled");
    ADD_FAILURE() << "no Close item in the system menu of " << window;
    return false;
}

inline void click(Program &p, const std::string &record, const char *mods = nullptr) {
    std::string m = mods ? std::string(R"(,"mods":[")") + mods + R"("])" : "";
    p.ok(R"({"cmd":"click","window":"'Drag' Container","record":")" + record + "\"" + m + "}");
    p.idle();
}

// Drags a record of window `from` onto the container of window `to` (or to
// a point of the screen) with the given mouse button; returns once the
// program is idle again, every render done.
inline void drag(Program &p, const std::string &record, const std::string &to, int button = 2,
                 const std::string &from = kDrag) {
    p.ok(R"({"cmd":"drag","window":")" + from + R"(","record":")" + record + R"(","to":")" + to + R"(","button":)" +
         std::to_string(button) + "}");
    p.idle();
}

inline void dragToPoint(Program &p, const std::string &record, int x, int y) {
    p.ok(R"({"cmd":"drag","window":"'Drag' Container","record":")" + record + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + "}");
    p.idle();
}

// Nothing of a drag is left: no string handle, DRAGINFO or DRAGTRANSFER,
// and no thread beyond those the program started with.
inline void expectNothingLeft(Program &p, int threadsAtStart) {
    Stats s = stats(p);
    EXPECT_EQ(s.strhandles, 0);
    EXPECT_EQ(s.draginfos, 0);
    EXPECT_EQ(s.dragtransfers, 0);
    EXPECT_EQ(s.threads, threadsAtStart);
}

// Both frames are idle: each closes at the first request, and closing the
// second ends the program with exit code 0.
inline void expectBothFramesClose(Program &p) {
    p.ok(R"({"cmd":"key","window":"'Drag' Container","key":"F3"})");
    p.idle();
    json::Value windows = p.ok(R"({"cmd":"windows"})");
    EXPECT_EQ(window(windows, kDrag), nullptr) << "the 'Drag' frame refused to close";
    p.ok(R"({"cmd":"key","window":"'Drop' Container","key":"F3"})");
    EXPECT_EQ(p.waitExit(), 0) << "the 'Drop' frame refused to close";
}

}  // namespace apptest
