// DosBeep: checks the frequency, counts each beep and rings the display's
// bell when one is installed.
#include <atomic>

#include "core/bell.h"
#include "core/stats.h"
#include "pm/dos.h"

#include <gtest/gtest.h>

namespace {

// At namespace scope because recordBell is installed as a plain function and can capture nothing.
std::atomic<ULONG> bellFrequency{0}, bellDuration{0};
std::atomic<int> bellRings{0};

void recordBell(ULONG frequency, ULONG duration) {
    bellFrequency = frequency;
    bellDuration = duration;
    ++bellRings;
}

struct BeepCase {
    ULONG frequency;
    APIRET expected;
};

TEST(Beep, ChecksFrequencyCountsAndRings) {
    pm::setBell(recordBell);
    // 0x24/0x25 and 0x7FFF/0x8000 straddle the two ends of the accepted range.
    const BeepCase cases[] = {
        {0, ERROR_INVALID_FREQUENCY},
        {0x24, ERROR_INVALID_FREQUENCY},
        {0x25, NO_ERROR},
        {1000, NO_ERROR},
        {0x7FFF, NO_ERROR},
        {0x8000, ERROR_INVALID_FREQUENCY},
        {0xFFFFFFFF, ERROR_INVALID_FREQUENCY},
    };
    for (const auto &c : cases) {
        // Both counters keep running from case to case, so each case compares differences, not
        // totals.
        unsigned beepsBefore = pm::stats::beeps.load();
        int ringsBefore = bellRings.load();
        EXPECT_EQ(DosBeep(c.frequency, 250), c.expected) << c.frequency;
        bool sounded = c.expected == NO_ERROR;
        EXPECT_EQ(pm::stats::beeps.load() - beepsBefore, sounded ? 1u : 0u) << c.frequency;
        // Read as soon as DosBeep returns, so the bell must have rung by then; 0x24 must add 0 and
        // 0x25 must add 1.
        EXPECT_EQ(bellRings.load() - ringsBefore, sounded ? 1 : 0) << c.frequency;
        // After a refused beep these still hold the values of the last one that rang.
        if (sounded) {
            EXPECT_EQ(bellFrequency.load(), c.frequency);
            EXPECT_EQ(bellDuration.load(), 250u);
        }
    }
    pm::setBell(nullptr);
}

TEST(Beep, CountsWithoutADisplay) {
    // Cleared here too, so the result does not depend on which test ran before.
    pm::setBell(nullptr);
    unsigned before = pm::stats::beeps.load();
    EXPECT_EQ(DosBeep(1000, 100), NO_ERROR);
    EXPECT_EQ(DosBeep(1000, 1000), NO_ERROR);
    EXPECT_EQ(pm::stats::beeps.load() - before, 2u);
}

}  // namespace
