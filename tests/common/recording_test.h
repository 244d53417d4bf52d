// The fixture of the message-sequence tests: the test's thread joins the
// window services for the test, the recorder starts empty, and the user
// messages the tests send and post have their names.
#pragma once

#include <gtest/gtest.h>

#include "support.h"

namespace pmtest::recording {

inline constexpr ULONG UM_A = WM_USER + 1;
inline constexpr ULONG UM_B = WM_USER + 2;
inline constexpr ULONG UM_C = WM_USER + 3;
inline constexpr ULONG UM_GATE = WM_USER + 10;
inline constexpr ULONG UM_READY = WM_USER + 11;

class RecordingTest : public testing::Test {
protected:
    void SetUp() override { recorder().clear(); }
    PmScope pm;
};

}  // namespace pmtest::recording
