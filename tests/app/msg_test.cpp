// The program's Msg itself: the text formatted and cut to 1023 characters,
// shown in a box captioned "Pellucor" after a warning alarm, and Msg
// returning once OK is pressed; on a thread without a message queue the
// text goes to the standard error stream; without heap memory, a beep.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "bounds.h"
#include "auto/commands.h"
#include "ctl/msgbox_registry.h"
#include "pm/testing.h"
#include "vesprina.h"
#include "win/idle.h"

namespace msgbox = pm::ctl::msgbox;

namespace {

ULONG alarms() {
    PMSTATS stats;
    PmQueryStats(&stats);
    return stats.cAlarms;
}

ULONG beeps() {
    PMSTATS stats;
    PmQueryStats(&stats);
    return stats.cBeeps;
}

// A text of n characters that shows where it was cut.
std::string textOf(size_t n) {
    std::string text;
    for (size_t i = 0; text.size() < n; ++i) text += std::to_string(i % 10);
    return text;
}

TEST(Msg, ShowsTheTextCutTo1023CharactersAndReturnsOnOk) {
    for (size_t length : {5, 1022, 1023, 1024, 1100, 5000}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string text = textOf(length);
        ULONG alarmsBefore = alarms();
        // The thread is idle once its queue exists and Msg waits in the box.
        std::promise<void> queued;
        std::future<void> shown = std::async(std::launch::async, [&] {
            HAB hab = WinInitialize(0);
            HMQ hmq = WinCreateMsgQueue(hab, 0);
            queued.set_value();
            Msg("%s%c", text.c_str() + 1, text[0]);  // formatted, not taken as it is
            WinDestroyMsgQueue(hmq);
            WinTerminate(hab);
        });
        queued.get_future().wait();
        ASSERT_TRUE(pm::idle::waitUntilIdle(testbounds::kWait));
        std::vector<msgbox::Open> open = msgbox::open();
        ASSERT_EQ(open.size(), 1u);
        std::string formatted = text.substr(1) + text[0];
        EXPECT_EQ(open[0].text, formatted.substr(0, 1023));
        EXPECT_EQ(open[0].caption, "Pellucor");
        EXPECT_EQ(open[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(alarms(), alarmsBefore + 1);
        EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "Msg did not wait";
        EXPECT_TRUE(pm::automation::pressMessageBoxButton("OK"));
        ASSERT_EQ(shown.wait_for(testbounds::kWait), std::future_status::ready);
        EXPECT_TRUE(msgbox::open().empty());
    }
}

TEST(Msg, WithoutAMessageQueueTheTextGoesToStandardError) {
    const std::string text = textOf(1100);
    ::testing::internal::CaptureStderr();
    Msg("%s", text.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Pellucor: " + text.substr(0, 1023) + "\n");
    EXPECT_TRUE(msgbox::shown().empty());
}

// This thread alone calls malloc here, so the armed fault is Msg's.
TEST(Msg, WithoutHeapMemoryItBeeps) {
    ULONG beepsBefore = beeps();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(PmFaultArm("malloc", 1, 0));
    Msg("%s", "lost");
    ULONG pending = PmFaultPending();
    PmFaultReset();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(beeps(), beepsBefore + 1);
    EXPECT_TRUE(msgbox::shown().empty());
}

}  // namespace
