// Any bytes as the text the layer shows: what each kind of byte becomes,
// that the result is always text cairo draws, and cutting it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "core/utf8.h"
#include "ctl/look.h"
#include "ctl/text.h"

namespace {

using pm::ctl::text::shown;

TEST(Text, EachKindOfByteShowsAsDocumented) {
    struct Case {
        std::string bytes, shows;
    };
    const Case cases[] = {
        {"dbase_1:Customers", "dbase_1:Customers"},
        {"dbase_1:caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "dbase_1:caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9", "caf\xC3\xA9"},                        // Latin-1
        {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},                  // bytes that never start UTF-8
        {"cut \xE2\x82", "cut \xC3\xA2\xEF\xBF\xBD"},      // a sequence cut short: each byte Latin-1...
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                // ...also where a lead byte meets ASCII
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // an overlong '/'
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xEF\xBF\xBD"},  // a surrogate
        {"a\x0A"
         "b\x1B"
         "c",
         "a\xE2\x90\x8A"
         "b\xE2\x90\x9B"
         "c"},  // C0 controls: their pictures
        {std::string("nul\0", 4), "nul\xE2\x90\x80"},
        {"del\x7F", "del\xE2\x90\xA1"},
        {"c1\x85 \xC2\x85", "c1\xEF\xBF\xBD \xEF\xBF\xBD"},  // C1 controls, as a byte or in UTF-8: U+FFFD
        {"a\tb", "a b"},                                     // a tab is a blank in one-line text
    };
    for (const Case &c : cases) EXPECT_EQ(shown(c.bytes).str(), c.shows) << testing::PrintToString(c.bytes);
}

// Whatever the bytes, the result is well-formed UTF-8 without control
// characters: every sequence of one and two bytes, and longer ones around
// the edges of UTF-8.
TEST(Text, AnyBytesBecomeUtf8WithoutControls) {
    auto clean = [](const std::string &bytes) {
        std::string s = shown(bytes).str();
        size_t at = 0;
        char32_t cp;
        while (at < s.size()) {
            if (!pm::utf8::decode(s, at, cp) || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
        }
        return true;
    };
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string bytes{(char)a, (char)b};
            ASSERT_TRUE(clean(bytes)) << testing::PrintToString(bytes);
        }
    for (const char *edge : {"\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF0\x80\x80\x80", "\xEF\xBF\xBF", "\xE0\x9F\xBF",
                             "\xF8\x88\x80\x80\x80", "\xF0\x9F\x98"})
        EXPECT_TRUE(clean(edge)) << testing::PrintToString(std::string(edge));
}

// Drawing and measuring shown text of any bytes keeps cairo working:
// text measured afterwards has its width.
TEST(Text, DrawingAnyBytesLeavesMeasuringWorking) {
    double before = pm::look::textWidth(shown("dbase_1:Customers"));
    ASSERT_GT(before, 50);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 20);
    cairo_t *cr = cairo_create(surface);
    pm::look::selectFont(cr);
    std::string all;
    for (int c = 1; c < 256; ++c) all += (char)c;
    EXPECT_GT(pm::look::textWidth(shown(all)), 0);
    pm::look::drawText(cr, 0, 0, shown(all));
    pm::look::drawTextCentred(cr, 0, 0, 100, 20, shown(all));
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(pm::look::textWidth(shown("dbase_1:Customers")), before);
    EXPECT_EQ(pm::ctl::text::width("caf\xE9"), pm::ctl::text::width("caf\xC3\xA9"));
}

// A line measures as wide as cairo draws its shown text, whatever its
// length (the plain ASCII runs are summed in fours) and wherever other
// characters break the runs; a tab moves on to the next stop of eight
// digits.
TEST(Text, WidthIsTheDrawnWidthOfTheShownLine) {
    using pm::ctl::text::width;
    const std::string lines[] = {"",
                                 "W",
                                 "Wi",
                                 "Wil",
                                 "Will",
                                 "Willi",
                                 "Smith, John  4711 Main Street",
                                 "caf\xC3\xA9 au lait",
                                 "\xE2\x82\xAC"
                                 "12345678",
                                 "a\x1B"
                                 "bcdefgh",
                                 "caf\xE9s and teas",
                                 std::string(259, 'x'),
                                 std::string(301, 'm') + "\xC3\xA9" + std::string(3, 'i')};
    for (const std::string &line : lines) EXPECT_NEAR(width(line), pm::look::textWidth(shown(line)), 0.01) << line;
    const double stop = 8 * width("0");
    EXPECT_NEAR(width("\t"), stop, 0.01);
    EXPECT_NEAR(width("ab\tc"), stop + width("c"), 0.01);
    EXPECT_NEAR(width("WWWWWWWW\tc"), 2 * stop + width("c"), 0.01);  // W is wider than a digit
    EXPECT_NEAR(width("\xC3\xA9\t\tWill"), 2 * stop + width("Will"), 0.01);
}

// Where layout draws the text behind a tab is exactly where width says the
// line has reached at the tab, and a line is exactly as wide as its last
// run begins plus that run's width: the horizontal scroll bar then reaches
// the end of what is drawn, to the pixel, for runs of every length (their
// advances are summed eight at a time in four chains, layout adds them one
// by one).
TEST(Text, WidthAndLayoutAgreeExactly) {
    using pm::ctl::text::layout;
    using pm::ctl::text::width;
    const std::string runs[] = {"",
                                "l",
                                "Smith, J",
                                "Smith, John  4711 Main Street",
                                "Jones, Mary  17 Leeds Road, Flat 3 and more",
                                std::string(37, 'i') + "W" + std::string(19, '.'),
                                "caf\xC3\xA9 Wild; " + std::string(23, 'f'),
                                std::string(259, 'r')};
    // In the fixed-pitch face a plain run is measured as a multiple of its
    // one advance, and still lands where layout's sum of advances does.
    for (pm::ctl::text::Font font : {pm::ctl::text::Font::System, pm::ctl::text::Font::FixedPitch})
        for (const std::string &run : runs) {
            for (const std::string &tail : {std::string("c"), std::string("\tNext"), std::string("\t\t9")}) {
                std::string line = run + "\t" + tail;
                std::vector<pm::ctl::text::Run> drawn = layout(line, 0, INFINITY, font);
                ASSERT_FALSE(drawn.empty()) << line;
                const pm::ctl::text::Run &last = drawn.back();
                EXPECT_EQ(last.x, width(line.substr(0, line.rfind('\t') + 1), font)) << line;
                EXPECT_EQ(width(line, font), last.x + width(last.text.str(), font)) << line;
            }
        }
}

TEST(Text, SlicesNeverSplitACharacter) {
    pm::ctl::text::Shown s = shown(
        "a\xC3\xA9\xE2\x82\xAC"
        "b");  // "aé€b": bytes 0, 1-2, 3-5, 6
    EXPECT_EQ(s.slice(0, 2).str(), "a");
    EXPECT_EQ(s.slice(0, 3).str(), "a\xC3\xA9");
    EXPECT_EQ(s.slice(2, 5).str(), "\xC3\xA9");
    EXPECT_EQ(s.slice(4).str(),
              "\xE2\x82\xAC"
              "b");
    EXPECT_EQ(s.slice(7).str(), "");
    EXPECT_EQ(s.slice(5, 2).str(), "");
}

}  // namespace

// The fixed-pitch face has one advance for every character, so columns
// aligned with blanks line up and a tab stop is eight columns; the
// system font, which every other control keeps, is proportional.
TEST(Text, TheFixedPitchFaceHasColumns) {
    using pm::ctl::text::Font;
    using pm::ctl::text::width;
    const double column = width("0", Font::FixedPitch);
    ASSERT_GT(column, 0);
    for (const char *line : {"iiiiiiii", "WWWWWWWW", "        ", "Smith, J", "caf\xC3\xA9 au "})
        EXPECT_EQ(width(line, Font::FixedPitch), 8 * column) << line;
    EXPECT_EQ(width("ab\tc", Font::FixedPitch), 9 * column);
    EXPECT_EQ(width("12345678\tc", Font::FixedPitch), 17 * column);
    // As wide as cairo draws it, short or long.
    for (const std::string &line :
         {std::string("Smith"), std::string("0000017 Jones, Mary  17 Leeds Road, Flat 3"), std::string(259, 'r')})
        EXPECT_NEAR(width(line, Font::FixedPitch), pm::look::textWidth(shown(line), false, Font::FixedPitch), 0.01)
            << line;
    EXPECT_LT(width("iiiiiiii"), width("WWWWWWWW"));  // the default stays the system font
    EXPECT_EQ(width("iiiiiiii", Font::System), width("iiiiiiii"));
}
