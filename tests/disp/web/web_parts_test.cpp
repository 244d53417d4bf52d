// The web display's parts that decide on their own: who may come in, what
// the page's messages mean, and how damage stays small.
#include <gtest/gtest.h>

#include "disp/web/access.h"
#include "disp/web/frame.h"
#include "disp/web/input.h"
#include "pm/win.h"

using namespace pm::disp;
using namespace pm::disp::web;

TEST(WebAccess, TokensAreFreshHexOf128Bits) {
    std::string a = newToken(), b = newToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(WebAccess, SecretsCompareWhole) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(sameSecret(token, token));
    struct {
        std::string other;
    } wrong[] = {{""},
                 {token.substr(0, 31)},
                 {token + "0"},
                 {"1123456789abcdef0123456789abcdef"},
                 {"0123456789abcdef0123456789abcdee"},
                 {std::string("0123456789abcdef\0"
                              "123456789abcdef",
                              32)}};
    for (auto &w : wrong) EXPECT_FALSE(sameSecret(w.other, token)) << w.other;
}

TEST(WebAccess, TheTokenIsTakenFromTheQueryOnly) {
    struct {
        const char *target, *token, *path;
    } cases[] = {
        {"/?token=abc", "abc", "/"},
        {"/socket?x=1&token=abc&y=2", "abc", "/socket"},
        {"/?tokens=abc", "", "/"},
        {"/?xtoken=abc", "", "/"},
        {"/token=abc", "", "/token=abc"},
        {"/?token=", "", "/"},
        {"/?token", "", "/"},
        {"/?token=abc#frag", "abc", "/"},
        {"/screenshot.png?token=abc&token=def", "abc", "/screenshot.png"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(queryParameter(c.target, "token"), c.token) << c.target;
        EXPECT_EQ(pathOf(c.target), c.path) << c.target;
    }
}

TEST(WebAccess, HostsAndOrigins) {
    struct {
        const char *host, *address;
        bool allowed;
    } hosts[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"localhost:8080", "127.0.0.1", true},
        {"LocalHost:8080", "127.0.0.1", true},
        {"localhost:8081", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"evil.example:8080", "127.0.0.1", false},
        {"", "127.0.0.1", false},
        {"[::1]:8080", "::1", true},
        {"localhost:8080", "::1", true},
        {"192.0.2.7:8080", "192.0.2.7", true},
        {"localhost:8080", "192.0.2.7", false},
        {"anything:1", "0.0.0.0", true},
        {"127.0.0.1:8080.evil", "127.0.0.1", false},
    };
    for (auto &h : hosts) EXPECT_EQ(hostAllowed(h.host, h.address, 8080), h.allowed) << h.host << " at " << h.address;
    EXPECT_TRUE(originAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("http://evil.example", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("null", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("http://127.0.0.1:8080.evil.example", "127.0.0.1:8080"));
    for (const char *a : {"127.0.0.1", "127.3.2.1", "::1", "[::1]", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopback(a)) << a;
    for (const char *a : {"192.0.2.2", "0.0.0.0", "::", "localhost", "", "::ffff:10.0.0.1"})
        EXPECT_FALSE(isLoopback(a)) << a;
}

TEST(WebInput, ThePagesMessagesBecomeInputEvents) {
    struct {
        const char *text;
        InputEvent::Kind kind;
        int x, y, button;
        ULONG modifiers, vkey, ch;
        bool keyUp;
        int lines = 0;
    } cases[] = {
        {R"({"t":"move","x":3,"y":4})", InputEvent::PointerMove, 3, 4, 0, 0, 0, 0, false},
        {R"({"t":"down","x":1,"y":2,"b":0,"m":2})", InputEvent::ButtonDown, 1, 2, 1, KC_CTRL, 0, 0, false},
        {R"({"t":"up","x":1,"y":2,"b":2})", InputEvent::ButtonUp, 1, 2, 2, 0, 0, 0, false},
        {R"({"t":"down","x":1,"y":2,"b":1,"m":5})", InputEvent::ButtonDown, 1, 2, 3, KC_SHIFT | KC_ALT, 0, 0, false},
        {R"({"t":"wheel","x":0,"y":0,"d":-1})", InputEvent::Wheel, 0, 0, +1, 0, 0, 0, false},
        {R"({"t":"wheel","x":0,"y":0,"d":1})", InputEvent::Wheel, 0, 0, -1, 0, 0, 0, false},
        {R"({"t":"wheel","x":0,"y":0,"d":1,"l":5})", InputEvent::Wheel, 0, 0, -1, 0, 0, 0, false, 5},
        {R"({"t":"key","key":"F3"})", InputEvent::Key, 0, 0, 0, 0, VK_F3, 0, false},
        {R"({"t":"key","key":"F12","up":true})", InputEvent::Key, 0, 0, 0, 0, VK_F12, 0, true},
        {R"({"t":"key","key":"Enter"})", InputEvent::Key, 0, 0, 0, 0, VK_ENTER, '\r', false},
        {R"({"t":"key","key":" "})", InputEvent::Key, 0, 0, 0, 0, VK_SPACE, ' ', false},
        {R"({"t":"key","key":"Tab","m":1})", InputEvent::Key, 0, 0, 0, KC_SHIFT, VK_BACKTAB, 0, false},
        {R"({"t":"key","key":"ArrowDown"})", InputEvent::Key, 0, 0, 0, 0, VK_DOWN, 0, false},
        {R"({"t":"key","key":"a","m":2})", InputEvent::Key, 0, 0, 0, KC_CTRL, 0, 'a', false},
        {R"({"t":"key","key":"é"})", InputEvent::Key, 0, 0, 0, 0, 0, 0xe9, false},
        {R"({"t":"key","key":"€"})", InputEvent::Key, 0, 0, 0, 0, 0, 0x20ac, false},
    };
    for (auto &c : cases) {
        std::string why;
        auto m = parsePageMessage(c.text, 10, 10, why);
        ASSERT_TRUE(m) << c.text << ": " << why;
        EXPECT_EQ(m->kind, PageMessage::Input);
        const InputEvent &e = m->input;
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.x, c.x) << c.text;
        EXPECT_EQ(e.y, c.y) << c.text;
        EXPECT_EQ(e.button, c.button) << c.text;
        EXPECT_EQ(e.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(e.vkey, c.vkey) << c.text;
        EXPECT_EQ(e.ch, c.ch) << c.text;
        EXPECT_EQ(e.keyUp, c.keyUp) << c.text;
        EXPECT_EQ(e.lines, c.lines) << c.text;
    }
    std::string why;
    auto ack = parsePageMessage(R"({"t":"ack"})", 10, 10, why);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->kind, PageMessage::Ack);
}

TEST(WebInput, WhatIsNoInputIsRefusedWithAReason) {
    const char *bad[] = {
        "",
        "not json",
        "[]",
        R"({"x":1})",
        R"({"t":"fly"})",
        R"({"t":"move","x":10,"y":0})",  // off a screen 10 wide
        R"({"t":"move","x":-1,"y":0})",
        R"({"t":"move","x":1.5,"y":0})",
        R"({"t":"move","x":"1","y":0})",
        R"({"t":"down","x":1,"y":1,"b":3})",
        R"({"t":"down","x":1,"y":1})",
        R"({"t":"wheel","x":1,"y":1,"d":0})",
        R"({"t":"wheel","x":1,"y":1,"d":1,"l":0})",
        R"({"t":"wheel","x":1,"y":1,"d":1,"l":101})",
        R"({"t":"move","x":1,"y":1,"m":8})",
        R"({"t":"key","key":"Unidentified"})",
        R"({"t":"key","key":"ab"})",
        R"({"t":"key","key":"\u0007"})",
        R"({"t":"key","key":"F3","up":1})",
        R"({"t":"key"})",
    };
    for (const char *text : bad) {
        std::string why;
        EXPECT_FALSE(parsePageMessage(text, 10, 10, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(WebDamage, RectanglesMergeWhereTheyTouchAndNeverGrowInNumber) {
    Damage d;
    d.add(Rect::ofSize(0, 0, 10, 10));
    d.add(Rect::ofSize(10, 0, 10, 10));   // touches: one rectangle
    d.add(Rect::ofSize(100, 100, 5, 5));  // apart: a second
    d.add(Rect::ofSize(0, 0, 0, 0));      // empty: nothing
    ASSERT_EQ(d.rects().size(), 2u);
    EXPECT_EQ(d.rects()[0].x1, 20);
    // A rectangle between two joins them all.
    d.add(Rect::ofSize(15, 5, 90, 100));
    ASSERT_EQ(d.rects().size(), 1u);
    EXPECT_EQ(d.rects()[0].x0, 0);
    EXPECT_EQ(d.rects()[0].y1, 105);
    d.take();
    EXPECT_TRUE(d.empty());
    // Many apart: at most kMaxRects, covering them all.
    for (int i = 0; i < 100; ++i) d.add(Rect::ofSize(i * 20, i * 20, 5, 5));
    EXPECT_LE(d.rects().size(), Damage::kMaxRects);
    Rect all;
    for (const Rect &r : d.rects()) all = all.united(r);
    EXPECT_EQ(all.x0, 0);
    EXPECT_EQ(all.x1, 99 * 20 + 5);
}

TEST(WebFrame, AFrameHoldsEachRectangleAsAPngClippedToTheScreen) {
    cairo_surface_t *screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
    std::string frame =
        encodeFrame(screen, {Rect::ofSize(0, 0, 10, 10), Rect::ofSize(35, 25, 20, 20), Rect::ofSize(50, 50, 5, 5)});
    cairo_surface_destroy(screen);
    ASSERT_GE(frame.size(), 3u);
    auto u16 = [&](size_t at) { return (unsigned char)frame[at] | (unsigned char)frame[at + 1] << 8; };
    EXPECT_EQ(frame[0], 'F');
    ASSERT_EQ(u16(1), 2);  // the one off the screen is left out
    size_t at = 3;
    int expect[2][4] = {{0, 0, 10, 10}, {35, 25, 5, 5}};
    for (auto &e : expect) {
        ASSERT_LE(at + 12, frame.size());
        EXPECT_EQ(u16(at), e[0]);
        EXPECT_EQ(u16(at + 2), e[1]);
        EXPECT_EQ(u16(at + 4), e[2]);
        EXPECT_EQ(u16(at + 6), e[3]);
        size_t length = u16(at + 8) | (size_t)u16(at + 10) << 16;
        ASSERT_LE(at + 12 + length, frame.size());
        EXPECT_EQ(frame.substr(at + 12 + 1, 3), "PNG");
        at += 12 + length;
    }
    EXPECT_EQ(at, frame.size());
}
