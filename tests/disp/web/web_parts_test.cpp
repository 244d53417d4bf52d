// The web display's parts that decide on their own: who may come in, what
// the page's messages mean, how damage stays small, and how the server
// holds up against connections that never show the token.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>

#include "bounds.h"
#include "disp/web/access.h"
#include "disp/web/frame.h"
#include "disp/web/input.h"
#include "disp/web/server.h"
#include "pm/win.h"

using namespace pm::disp;
using namespace pm::disp::web;

TEST(WebAccess, TokensAreFreshHexOf128Bits) {
    // 128 bits at four bits a hex digit make 32 characters. Two tokens of that size coincide with
    // a chance of 1 in 2^128, so a mere inequality is enough to show that the value is drawn anew.
    std::string a = newToken(), b = newToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(WebAccess, SecretsCompareWhole) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(sameSecret(token, token));
    // Each row breaks the match in one way: nothing given, one character short, one too many, the
    // first digit changed, the last digit changed, and a NUL in place of the '0' at index 16. The
    // last literal is split in two because "\0123" would be read as the octal escape \012, and its
    // length of 32 is given because a string built from the bare pointer would end at the NUL.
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
    // The name must match whole, so "tokens" and "xtoken" do not count. The first of two tokens
    // wins, a fragment belongs to neither value nor path, and without a '?' the text "token=abc"
    // is simply part of the path. A parameter that is missing and one that is empty both give "".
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
    // The origin has to be the scheme plus the whole Host value. A comparison of prefixes would
    // let the fourth case through, which begins with the right address and port. "null" is what
    // browsers send for a page without an origin of its own.
    EXPECT_TRUE(originAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("http://evil.example", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("null", "127.0.0.1:8080"));
    EXPECT_FALSE(originAllowed("http://127.0.0.1:8080.evil.example", "127.0.0.1:8080"));
    for (const char *a : {"127.0.0.1", "127.3.2.1", "::1", "[::1]", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopback(a)) << a;
    // The wildcard addresses accept connections from every interface, so they are not loopback.
    // The name "localhost" is refused too: the function judges addresses, not names.
    for (const char *a : {"192.0.2.2", "0.0.0.0", "::", "localhost", "", "::ffff:10.0.0.1"})
        EXPECT_FALSE(isLoopback(a)) << a;
}

TEST(WebInput, ThePagesMessagesBecomeInputEvents) {
    // The page's numbering differs from InputEvent's. Its buttons 0, 1 and 2 become 1, 3 and 2;
    // its modifier bits are 1 for Shift, 2 for Ctrl and 4 for Alt, so "m":5 gives KC_SHIFT |
    // KC_ALT; and its wheel direction changes sign, so "d":-1 becomes +1.
    struct {
        const char *text;
        InputEvent::Kind kind;
        int x, y, button;
        ULONG modifiers, vkey, ch;
        bool keyUp;
        // Last and with a default, so that just the wheel row with an "l" has to name it. The
        // other rows then check that lines is 0 when the message gives no count.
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
    // Among the keys, Enter and the space bar carry both a virtual key and a character, while Tab
    // with Shift turns into VK_BACKTAB and keeps KC_SHIFT. A character of several UTF-8 bytes
    // arrives as one code: the three bytes of the euro sign become 0x20ac.
    for (auto &c : cases) {
        std::string why;
        auto m = parsePageMessage(c.text, 10, 10, why);
        // A fatal check, because m is dereferenced right below.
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
    // The rows mark the edges of what is valid: on a screen of 10 by 10 coordinates run from 0 to
    // 9 and must be whole numbers, not strings; buttons end at 2, modifiers at 7, and a wheel's
    // line count runs from 1 to 100. A wheel needs a direction other than 0, "up" must be a
    // boolean, and a key must be a known name or one printable character. A pixel ratio of 17 is
    // refused outright, whereas 8 is accepted and cut to 4 in the next test.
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
        R"({"t":"screen","w":800,"h":600,"s":0})",
        R"({"t":"screen","w":800,"h":600,"s":"2"})",
        R"({"t":"screen","w":800,"h":600,"s":17})",
    };
    for (const char *text : bad) {
        std::string why;
        EXPECT_FALSE(parsePageMessage(text, 10, 10, why)) << text;
        // The reason is checked as well as the refusal, so a new way to refuse a message has to
        // fill in why.
        EXPECT_FALSE(why.empty()) << text;
    }
}

// The page's viewport and pixel ratio: the ratio rounded to whole device
// pixels, from 1 to 4, and less where the screen would pass the largest
// side in device pixels.
TEST(WebInput, TheScreenIsDrawnAtTheRatioRoundedToWholePixels) {
    // Without "s" the ratio is 1. 1.25 rounds down to 1, 1.5 rounds up to 2, and 0.5 still gives
    // 1. A width of 5000 at ratio 4 would need 20000 device pixels, which is too many, while 3
    // needs 15000 and fits; a width of 16384 leaves room for ratio 1 alone.
    struct {
        const char *text;
        int width, height, scale;
    } cases[] = {
        {R"({"t":"screen","w":800,"h":600})", 800, 600, 1},
        {R"({"t":"screen","w":800,"h":600,"s":1})", 800, 600, 1},
        {R"({"t":"screen","w":800,"h":600,"s":1.25})", 800, 600, 1},
        {R"({"t":"screen","w":800,"h":600,"s":1.5})", 800, 600, 2},
        {R"({"t":"screen","w":800,"h":600,"s":2})", 800, 600, 2},
        {R"({"t":"screen","w":800,"h":600,"s":0.5})", 800, 600, 1},
        {R"({"t":"screen","w":800,"h":600,"s":8})", 800, 600, 4},
        {R"({"t":"screen","w":5000,"h":600,"s":4})", 5000, 600, 3},
        {R"({"t":"screen","w":16384,"h":600,"s":2})", 16384, 600, 1},
    };
    for (auto &c : cases) {
        std::string why;
        auto m = parsePageMessage(c.text, 10, 10, why);
        ASSERT_TRUE(m) << c.text << ": " << why;
        EXPECT_EQ(m->kind, PageMessage::Screen) << c.text;
        EXPECT_EQ((std::vector<int>{m->width, m->height, m->scale}), (std::vector<int>{c.width, c.height, c.scale}))
            << c.text;
    }
}

TEST(WebDamage, RectanglesMergeWhereTheyTouchAndNeverGrowInNumber) {
    Damage d;
    d.add(Rect::ofSize(0, 0, 10, 10));
    d.add(Rect::ofSize(10, 0, 10, 10));   // touches: one rectangle
    d.add(Rect::ofSize(100, 100, 5, 5));  // apart: a second
    d.add(Rect::ofSize(0, 0, 0, 0));      // empty: nothing
    ASSERT_EQ(d.rects().size(), 2u);
    // x1 is the first column past the rectangle. The first ends at 10 where the second begins, so
    // sharing that edge counts as touching, and the merged one ends at 20.
    EXPECT_EQ(d.rects()[0].x1, 20);
    // A rectangle between two joins them all.
    d.add(Rect::ofSize(15, 5, 90, 100));
    // The new rectangle runs from 15,5 to 105,105. It overlaps the merged one, which ends at
    // 20,10, and the small one, which starts at 100,100, so a merge has to look again at the rest
    // instead of stopping at the first hit. The result runs from 0,0 to 105,105.
    ASSERT_EQ(d.rects().size(), 1u);
    EXPECT_EQ(d.rects()[0].x0, 0);
    EXPECT_EQ(d.rects()[0].y1, 105);
    // take() leaves the collection empty, so the count below starts from nothing.
    d.take();
    EXPECT_TRUE(d.empty());
    // Many apart: at most kMaxRects, covering them all.
    for (int i = 0; i < 100; ++i) d.add(Rect::ofSize(i * 20, i * 20, 5, 5));
    // The squares are 5 wide and start 20 apart, which leaves gaps of 15. None of them touch, so
    // it is the cap that forces them together here.
    EXPECT_LE(d.rects().size(), Damage::kMaxRects);
    Rect all;
    // Forced merging may cover more than was added but must not lose any of it. The union
    // therefore has to reach from the first square's left edge at 0 to the last one's right edge
    // at 99 * 20 + 5 = 1985.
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
    // Reads a 16-bit number, low byte first. The casts matter because char may be signed, and a
    // byte of 0x80 or more would then spread its sign into the upper bits. The lambda holds frame
    // by reference, so it also reads the second frame assigned further down.
    auto u16 = [&](size_t at) { return (unsigned char)frame[at] | (unsigned char)frame[at + 1] << 8; };
    EXPECT_EQ(frame[0], 'F');
    ASSERT_EQ(u16(1), 2);  // the one off the screen is left out
    // After the 'F' and the 16-bit count, the first rectangle starts at byte 3. Each has a head of
    // 12 bytes (x, y, width and height in 16 bits, the PNG's length in 32) followed by the PNG
    // itself.
    size_t at = 3;
    // The second rectangle starts at 35,25 and would end at 55,45. The screen ends at 40,30, which
    // leaves 5 by 5.
    int expect[2][4] = {{0, 0, 10, 10}, {35, 25, 5, 5}};
    for (auto &e : expect) {
        ASSERT_LE(at + 12, frame.size());
        EXPECT_EQ(u16(at), e[0]);
        EXPECT_EQ(u16(at + 2), e[1]);
        EXPECT_EQ(u16(at + 4), e[2]);
        EXPECT_EQ(u16(at + 6), e[3]);
        // The low half of the length comes first. The high half is widened before the shift, since
        // an int could overflow with 16 bits moved up by 16.
        size_t length = u16(at + 8) | (size_t)u16(at + 10) << 16;
        ASSERT_LE(at + 12 + length, frame.size());
        // A PNG's signature has one byte before the letters, hence the 1.
        EXPECT_EQ(frame.substr(at + 12 + 1, 3), "PNG");
        at += 12 + length;
    }
    // Walking the lengths must end exactly at the end of the frame: no bytes are left over after
    // the last PNG.
    EXPECT_EQ(at, frame.size());

    // On a screen of twice the pixels each way the same rectangles are
    // twice as large.
    cairo_surface_t *dense = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 60);
    // With a device scale of 2 the 80 by 60 pixels are a screen of 40 by 30 units, the same as
    // before. The rectangle is clipped to 5 by 5 units at 35,25 and is sent in device pixels, as
    // 10 by 10 at 70,50.
    cairo_surface_set_device_scale(dense, 2, 2);
    frame = encodeFrame(dense, {Rect::ofSize(35, 25, 20, 20)});
    cairo_surface_destroy(dense);
    // 3 bytes of frame head and four 16-bit numbers make the 11 bytes read below.
    ASSERT_GE(frame.size(), 11u);
    ASSERT_EQ(u16(1), 1);
    EXPECT_EQ((std::vector<int>{u16(3), u16(5), u16(7), u16(9)}), (std::vector<int>{70, 50, 10, 10}));
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll wait without end, so a deadline that has passed becomes
    // 0, which makes it look once and return.
    return left < 0 ? 0 : (int)left;
}

// The child's side: the server alone, in a process whose descriptor limit
// is lowered to limit. It prints its address, then takes commands, one a
// line, as the program's own files would come and go: "fill" opens
// descriptors until none is left, "free" closes them again. It ends when
// its standard input does.
int serveAlone(rlim_t limit) {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    // Just the soft limit changes; the hard one stays as getrlimit gave it. This comes before the
    // server starts, so that everything it opens counts against the limit.
    l.rlim_cur = limit;
    if (setrlimit(RLIMIT_NOFILE, &l) != 0) return 2;
    Options o;
    // Port 0 leaves the choice of a free port to the system, so that tests running side by side do
    // not collide. The parent learns the port from the url line.
    o.port = 0;
    o.nextFree = false;
    std::string url, why;
    std::unique_ptr<Server> server = Server::start(o, url, why);
    if (!server) {
        std::printf("failed: %s\n", why.c_str());
        return 3;
    }
    std::printf("url %s\n", url.c_str());
    // Standard output is a pipe here and therefore buffered in full. Without the flush the parent
    // would wait for this line until its bound passed.
    std::fflush(stdout);
    std::vector<int> files;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "fill") {
            // The loop ends at the first open that fails. The descriptors are kept in files so
            // that "free" can close exactly these.
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) files.push_back(fd);
            std::printf("full\n");
        } else if (line == "free") {
            for (int fd : files) ::close(fd);
            files.clear();
            std::printf("freed\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// This test run again as the child that serves alone (see serveAlone).
class ServerAlone {
public:
    // Whatever fails in here leaves port_ at 0, which is why the tests check port() before they go
    // on.
    explicit ServerAlone(rlim_t limit) {
        int in[2], out[2];
        // Close-on-exec keeps the pipes' original ends out of the child; the copies that dup2
        // makes on 0 and 1 do survive the exec. If the child inherited the write end of its own
        // input, it would never see that input end and would not stop.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        // The path and the strings are made before the fork, so that the child has just to use
        // them. The filter names the running test, so the child enters that same test and its
        // first line turns it into the server.
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        const std::string limitText = std::to_string(limit);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::setenv("PM_WEB_SERVE_ALONE", limitText.c_str(), 1);
            ::execl(exe.c_str(), exe.c_str(), filter.c_str(), (char *)nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        std::string said = line("url ");
        const std::string marker = "?token=";
        size_t colon = said.rfind(':'), at = said.find(marker);
        if (colon == std::string::npos || at == std::string::npos) return;
        port_ = (unsigned short)std::atoi(said.c_str() + colon + 1);
        token_ = said.substr(at + marker.size());
    }

    ~ServerAlone() {
        // Closing the child's input ends the loop in serveAlone, so this has to come before the
        // wait.
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ <= 0) return;
        // waitpid has no time limit, so it runs on a thread of its own and the future supplies the
        // bound. A child that overstays is killed, which lets waitpid return and the get() below
        // finish; either way the child is reaped.
        auto ended = std::async(std::launch::async, [pid = pid_] { return ::waitpid(pid, nullptr, 0); });
        if (ended.wait_for(testbounds::kWait) != std::future_status::ready) {
            ADD_FAILURE() << "the server did not end";
            ::kill(pid_, SIGKILL);
        }
        ended.get();
    }

    unsigned short port() const { return port_; }
    const std::string &token() const { return token_; }
    pid_t pid() const { return pid_; }

    // Sends a command and returns the child's answer.
    std::string command(const std::string &what) {
        std::string text = what + "\n";
        if (::write(to_, text.data(), text.size()) != (ssize_t)text.size()) return "";
        // With an empty prefix the very next line is taken, which works because the child answers
        // each known command with one line. An unknown command gets no answer, and the result is
        // empty once the bound has passed.
        return line("");
    }

    // The next line of the child's that begins with prefix (GoogleTest's
    // own come first), without it; empty when none came within the bound.
    std::string line(const std::string &prefix) {
        // One deadline covers the whole call, so a child that keeps printing other lines cannot
        // stretch it.
        const Clock::time_point deadline = Clock::now() + testbounds::kWait;
        for (std::string current;;) {
            pollfd p{from_, POLLIN, 0};
            char c;
            // Reading one byte at a time leaves everything after the newline in the pipe for the
            // next call. If the child has died, read returns 0 and the call ends at once.
            if (::poll(&p, 1, msLeft(deadline)) != 1 || ::read(from_, &c, 1) != 1) return "";
            if (c != '\n') {
                current += c;
                continue;
            }
            if (current.compare(0, prefix.size(), prefix) == 0) return current.substr(prefix.size());
            current.clear();
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    unsigned short port_ = 0;
    std::string token_;
};

// A connection to the loopback port, made without waiting; -1 when none.
int connectTo(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket EINPROGRESS is the normal answer: the connection is still being
    // made, and the caller finds out with poll.
    if (fd >= 0 && ::connect(fd, (sockaddr *)&a, sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection fd within the bound.
bool closedByTheServer(int fd) {
    const Clock::time_point deadline = Clock::now() + testbounds::kWait;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) != 1) return false;
        char buffer[512];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A result of 0 is an orderly close, and an error such as a reset counts as closed too.
        // Data that arrives first is read and dropped, since the end can be seen only behind it.
        if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
}

// Sends request on a new connection and returns the head of the answer
// (up to its blank line), or what came before the server closed or the
// bound passed.
std::string ask(unsigned short port, const std::string &request) {
    int fd = connectTo(port);
    if (fd < 0) return "no connection";
    const Clock::time_point deadline = Clock::now() + testbounds::kWait;
    // The socket becomes writable once the connection is made, so this waits for connectTo's
    // unfinished connect. MSG_NOSIGNAL below turns writing to a closed connection into an error;
    // the signal sent otherwise would end the test program.
    pollfd w{fd, POLLOUT, 0};
    std::string answer;
    if (::poll(&w, 1, msLeft(deadline)) == 1 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == (ssize_t)request.size())
        while (answer.find("\r\n\r\n") == std::string::npos) {
            pollfd r{fd, POLLIN, 0};
            char buffer[4096];
            if (::poll(&r, 1, msLeft(deadline)) != 1) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // The loop searches the whole answer again after each piece, so a blank line split
            // between two reads is still found.
            answer.append(buffer, (size_t)n);
        }
    ::close(fd);
    // Without a blank line find gives npos, and substr then returns all that came.
    return answer.substr(0, answer.find("\r\n\r\n"));
}

std::string statusLine(const std::string &head) { return head.substr(0, head.find("\r\n")); }

// Each of moreFields must end in its own line break, since the last "\r\n" here is the blank line
// that ends the head. The Host carries the port because hostAllowed insists on it.
std::string pageRequest(const ServerAlone &s, const std::string &moreFields = "") {
    return "GET /?token=" + s.token() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) + "\r\n" +
           moreFields + "\r\n";
}

// Every entry in /proc/<pid>/fd is one open descriptor, the standard streams included.
size_t openDescriptors(pid_t pid) {
    std::error_code ec;
    auto fds = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
    return ec ? 0 : (size_t)std::distance(begin(fds), end(fds));
}

// This has to be the first statement of a test that uses ServerAlone. In the child the variable is
// set and the process exits here with serveAlone's result; if the child got further, it would
// start a child of its own.
#define SERVE_ALONE_IN_THE_CHILD()                                       \
    if (const char *limit = std::getenv("PM_WEB_SERVE_ALONE")) {         \
        std::exit(serveAlone((rlim_t)std::strtoul(limit, nullptr, 10))); \
    }

}  // namespace

// With a limit of 256 descriptors, 1,100 connections that send nothing
// neither use them up nor keep the token holder waiting: the server holds
// few of them (the oldest dropped first) and keeps the rest in reserve.
TEST(WebServer, IdleConnectionsLeaveDescriptorsAndTheTokenHolderServed) {
    SERVE_ALONE_IN_THE_CHILD();
    constexpr rlim_t kLimit = 256;
    constexpr int kIdle = 1100;
    rlimit mine{};
    getrlimit(RLIMIT_NOFILE, &mine);
    // This process holds the other ends of all 1,100 connections, more than a common soft limit of
    // 1024 allows. It raises its own limit to 1,200 where the hard limit permits.
    if (mine.rlim_cur < kIdle + 100 && mine.rlim_max >= kIdle + 100) {
        mine.rlim_cur = kIdle + 100;
        setrlimit(RLIMIT_NOFILE, &mine);
    }
    ServerAlone server(kLimit);
    ASSERT_NE(server.port(), 0);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        int fd = connectTo(server.port());
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        idle.push_back(fd);
    }
    // Asked while this side still holds all its idle sockets open, so the server has to make room
    // by itself.
    EXPECT_EQ(statusLine(ask(server.port(), pageRequest(server))), "HTTP/1.1 200 OK");
    EXPECT_TRUE(closedByTheServer(idle.front())) << "the oldest idle connection is kept";
    // At most 127 descriptors may be open, which leaves the program at least half of its 256.
    EXPECT_LT(openDescriptors(server.pid()), kLimit / 2);
    for (int fd : idle) ::close(fd);
}

// When the program's own files take every descriptor, a connection is
// turned away at once instead of left waiting while the server retries;
// once files are closed, the token holder is served again.
TEST(WebServer, OutOfDescriptorsTheServerTurnsAwayAndComesBack) {
    SERVE_ALONE_IN_THE_CHILD();
    ServerAlone server(64);
    ASSERT_NE(server.port(), 0);
    ASSERT_EQ(server.command("fill"), "full");
    // The kernel completes the connection in the listen queue without the server's accept, so
    // connecting works even though the child is full. An ordinary accept would now fail for want
    // of a descriptor and leave the connection waiting there.
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(closedByTheServer(fd)) << "the connection waits";
    ::close(fd);
    ASSERT_EQ(server.command("free"), "freed");
    EXPECT_EQ(statusLine(ask(server.port(), pageRequest(server))), "HTTP/1.1 200 OK");
}

// Fields that a request may hold once: twice, the request is refused as
// bad, before anything else is looked at.
TEST(WebServer, FieldsThatMayComeOnceAreRefusedTwice) {
    SERVE_ALONE_IN_THE_CHILD();
    ServerAlone server(256);
    ASSERT_NE(server.port(), 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    // The blank line is left off on purpose: the cases add their fields first and then end the
    // head themselves.
    const std::string upgrade = "GET /socket?token=" + server.token() + " HTTP/1.1\r\n" + host +
                                "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    // The origin agrees with the Host, so in the cases with a second Origin or key the repeated
    // field is what is left to refuse.
    const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    // "one of each" and "an upgrade" are the counterparts that must succeed; they show that the
    // 400s come from what the other rows add. A second Host is refused even when it equals the
    // first, and so is a page request that brings a body.
    struct {
        const char *what;
        std::string request, status;
    } cases[] = {
        {"one of each", pageRequest(server), "HTTP/1.1 200 OK"},
        {"two Hosts", pageRequest(server, host), "HTTP/1.1 400 Bad Request"},
        {"a second Host elsewhere", pageRequest(server, "Host: evil.example\r\n"), "HTTP/1.1 400 Bad Request"},
        {"two Content-Lengths", pageRequest(server, "Content-Length: 0\r\nContent-Length: 0\r\n"),
         "HTTP/1.1 400 Bad Request"},
        {"a body", pageRequest(server, "Content-Length: 3\r\n") + "abc", "HTTP/1.1 400 Bad Request"},
        {"an upgrade", upgrade + origin + "\r\n", "HTTP/1.1 101 Switching Protocols"},
        {"two Origins", upgrade + origin + "Origin: http://evil.example\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"two keys", upgrade + origin + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
    };
    for (auto &c : cases) EXPECT_EQ(statusLine(ask(server.port(), c.request)), c.status) << c.what;
}
