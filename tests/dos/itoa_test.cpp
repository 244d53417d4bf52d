// _itoa: digits, letters, sign and radix.
#include <climits>
#include <cstring>
#include <string>

#include "pm/dos.h"

#include <gtest/gtest.h>

namespace {

struct ItoaCase {
    int value;
    int radix;
    const char *text;
};

TEST(Itoa, WritesValueInRadix) {
    // Only radix 10 writes a minus sign. In the others a negative value appears as its unsigned
    // 32-bit pattern: -10 is 4294967286, which is 37777777766 in octal.
    const ItoaCase cases[] = {
        {0, 10, "0"},
        {7, 10, "7"},
        {999, 10, "999"},
        {-123, 10, "-123"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {5, 2, "101"},
        {-1, 2, "11111111111111111111111111111111"},
        {-10, 8, "37777777766"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {INT_MIN, 16, "80000000"},
        {0xABCDEF, 16, "abcdef"},
        {7, 7, "10"},
        {35, 36, "z"},
        {36, 36, "10"},
        {1295, 36, "zz"},
        {0, 2, "0"},
    };
    for (const auto &c : cases) {
        // The longest text is 32 binary digits and a terminator, 33 bytes. The X filling shows
        // that the terminator comes from _itoa.
        char buf[40];
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(_itoa(c.value, buf, c.radix), buf);
        EXPECT_EQ(std::string(buf), c.text) << c.value << " in radix " << c.radix;
    }
}

TEST(Itoa, InvalidRadixGivesEmptyText) {
    // 1 and 37 lie just outside the valid range of 2 to 36.
    for (int radix : {-1, 0, 1, 37}) {
        char buf[8] = "XXXXXXX";
        EXPECT_EQ(_itoa(42, buf, radix), buf);
        EXPECT_EQ(std::string(buf), "") << radix;
    }
}

}  // namespace
