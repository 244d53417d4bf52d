// WinAlarm: counted for each alarm rung, refused for a type it does not
// know.
#include <gtest/gtest.h>
#include <pm/ctl.h>

#include "support.h"

namespace {

// The layer's running count of alarms; callers compare it before and after a call, since its
// absolute value depends on what ran earlier.
ULONG alarms() {
    PMSTATS stats;
    PmQueryStats(&stats);
    return stats.cAlarms;
}

TEST(Alarm, EachTypeIsCountedAnUnknownOneRefused) {
    pmtest::PmScope pm;
    struct Case {
        HWND hwnd;
        ULONG type;
        BOOL result;
        USHORT error;
    };
    // The last row pairs a known type with a bad window, so that its error can only come from the
    // handle.
    const Case cases[] = {
        {HWND_DESKTOP, WA_WARNING, TRUE, 0},
        {HWND_DESKTOP, WA_NOTE, TRUE, 0},
        {HWND_DESKTOP, WA_ERROR, TRUE, 0},
        {HWND_DESKTOP, 3, FALSE, PMERR_INVALID_PARAMETER},
        {HWND_DESKTOP, 0x100, FALSE, PMERR_INVALID_PARAMETER},
        {(HWND)0x4242, WA_WARNING, FALSE, PMERR_INVALID_HWND},
    };
    for (const Case &c : cases) {
        // Taken anew for each case, because every accepted alarm moves it.
        ULONG before = alarms();
        WinGetLastError(pm.hab);  // clear what earlier calls left
        EXPECT_EQ(WinAlarm(c.hwnd, c.type), c.result) << c.type;
        EXPECT_EQ(alarms(), before + (c.result ? 1 : 0)) << c.type;
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(pm.hab)), c.error) << c.type;
    }
    // The armed failure leaves the count alone; the next, identical call passes and adds one.
    ASSERT_TRUE(PmFaultArm("WinAlarm", 1, 0));
    ULONG before = alarms();
    EXPECT_FALSE(WinAlarm(HWND_DESKTOP, WA_WARNING));
    EXPECT_EQ(alarms(), before);
    EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_WARNING));
    EXPECT_EQ(alarms(), before + 1);
}

}  // namespace
