// A list box as the client of a plain top-level window, as the table
// viewer has it, for the list box's tests.
#pragma once

#include <gtest/gtest.h>
#include <pm/ctl.h>

#include <string>
#include <vector>

#include "ctl/listbox_snapshot.h"
#include "ctl/look.h"
#include "screen.h"
#include "support.h"

namespace lboxtest {

inline constexpr int kRow = pm::look::kLineHeight;

class ListBoxTest : public testing::Test {
protected:
    // The owner sits at PM (100, 100): on the screen its top-left corner is
    // at (100, 768 - 100 - cy).
    HWND make(ULONG style, int cx = 400, int cy = 200) {
        owner = pmtest::createRecorder(ownerBehaviour, HWND_DESKTOP);
        WinSetWindowPos(owner, HWND_TOP, 100, 100, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
        lb = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | style, 0, 0, cx, cy, owner, HWND_TOP, FID_CLIENT,
                             nullptr, nullptr);
        pmtest::drain(pm.hab);
        return lb;
    }
    void TearDown() override {
        if (owner) WinDestroyWindow(owner);
    }

    LONG insert(const std::string &text, SHORT where = LIT_END) {
        return (LONG)LONGFROMMR(WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text.c_str())));
    }
    LONG send(ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
        return (LONG)LONGFROMMR(WinSendMsg(lb, msg, mp1, mp2));
    }
    LONG top() { return send(LM_QUERYTOPINDEX); }
    LONG selection() { return send(LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST)); }
    std::string text(LONG index) {
        char buffer[600];
        send(LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof buffer), buffer);
        return buffer;
    }
    pm::ctl::listbox::Snapshot snapshot() { return pm::ctl::listbox::snapshot(lb).value(); }

    // Where row r (from the top of what is shown) lies on the screen.
    pmtest::Place box() { return pmtest::placeOf(lb); }
    int rowTop(int r) { return box().y + 1 + r * kRow; }
    int contentLeft() { return box().x + 1; }

    pmtest::PmScope pm;
    std::vector<USHORT> notifications;  // LN_ codes the owner got, in order
    pmtest::Behaviour ownerBehaviour{"Owner", [this](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
                                         if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == FID_CLIENT)
                                             notifications.push_back(SHORT2FROMMP(mp1));
                                         return std::nullopt;
                                     }};
    HWND owner = 0, lb = 0;
};

}  // namespace lboxtest
