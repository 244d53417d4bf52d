// String handles (copies, lengths, truncation, stale handles, many
// threads) and the mechanism-and-format strings DrgVerifyRMF reads.
#include <gtest/gtest.h>
#include <pm/drg.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

using namespace pmtest;

namespace {

// Drives the string-handle calls, the parser behind DrgVerifyRMF and WinAcceptFileDrops through
// their public entry points, judging them by return value and last error together. A failure and
// an honest zero or FALSE can look alike, so the tests that expect no error clear the last error
// first and read it after the call. This count of live handles, read from the statistics, shows
// leaks: a test takes it before its first add and expects the same number once its handles are
// deleted. The tables hold one input per row with its expected outcome, so a new case is a new
// row.
ULONG liveStrHandles() { return statsNow().cStrHandles; }

TEST(StrHandles, TheStringComesBackAsItWasAdded) {
    ULONG before = liveStrHandles();
    // Bytes above 0x7F and control characters must come back unchanged. The space after \x7F also
    // ends the escape: without it the e of "end" would be read as another hex digit.
    std::string text = "dbase_1:caf\xE9 \x01\x7F end";
    char source[64];
    std::strcpy(source, text.c_str());
    HSTR h = DrgAddStrHandle(source);
    ASSERT_TRUE(h);
    std::memset(source, 'x', sizeof source - 1);  // the handle keeps its own copy
    EXPECT_EQ(liveStrHandles(), before + 1);
    EXPECT_EQ(DrgQueryStrNameLen(h), text.size());
    char buf[64];
    EXPECT_EQ(DrgQueryStrName(h, sizeof buf, buf), text.size());
    EXPECT_EQ(std::string(buf), text);

    HSTR empty = DrgAddStrHandle("");
    ASSERT_TRUE(empty);
    EXPECT_NE(empty, h);
    // The length of an empty string is 0, which is also what a bad handle returns. Only the last
    // error tells them apart, so an older error must be cleared first.
    WinGetLastError(0);
    EXPECT_EQ(DrgQueryStrNameLen(empty), 0u);
    EXPECT_EQ(lastError(), PMERR_OK) << "an empty string is no error";
    EXPECT_TRUE(DrgDeleteStrHandle(empty));
    EXPECT_TRUE(DrgDeleteStrHandle(h));
    EXPECT_EQ(liveStrHandles(), before);
}

// At most cb bytes are written, the terminator included; nothing past them.
TEST(StrHandles, QueryCopiesAtMostTheBufferWithItsTerminator) {
    HSTR h = DrgAddStrHandle("Customers");  // 9 characters
    // cb counts the terminator and copied does not: with cb 9, "Customers" gives 8 characters and
    // a terminator, and cb 10 is the first size that holds all 9.
    struct Case {
        ULONG cb;
        ULONG copied;
        const char *text;
    } cases[] = {{0, 0, nullptr},    {1, 0, ""},           {2, 1, "C"},
                 {9, 8, "Customer"}, {10, 9, "Customers"}, {60, 9, "Customers"}};
    for (const Case &c : cases) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(DrgQueryStrName(h, c.cb, buf), c.copied) << "cb " << c.cb;
        // With cb 0 not even a terminator is written, so buf holds no string to compare; the loop
        // below then checks that all 64 bytes are still '#'.
        if (c.text) {
            EXPECT_STREQ(buf, c.text) << "cb " << c.cb;
        }
        for (size_t i = c.cb; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "cb " << c.cb << " wrote byte " << i;
    }
    // The handle is live here, so the null buffer itself is the error.
    EXPECT_EQ(DrgQueryStrName(h, 5, nullptr), 0u);
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    EXPECT_TRUE(DrgDeleteStrHandle(h));
}

TEST(StrHandles, StaleAndBadHandlesFailCleanly) {
    HSTR h = DrgAddStrHandle("Orders");
    ASSERT_TRUE(DrgDeleteStrHandle(h));
    HSTR again = DrgAddStrHandle("Orders");  // may reuse the slot: a new generation
    // A deleted handle, zero, all bits set and a window handle must all be refused alike.
    for (HSTR bad : {h, (HSTR)0, (HSTR)0xFFFFFFFF, (HSTR)HWND_DESKTOP}) {
        EXPECT_EQ(DrgQueryStrNameLen(bad), 0u);
        EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);
        // What it fills is terminated all the same: an empty string, and
        // nothing written behind its terminator.
        char buf[16] = "unchanged";
        EXPECT_EQ(DrgQueryStrName(bad, sizeof buf, buf), 0u);
        EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);
        // The length 10 is given because the text starts with a zero byte, where a plain string
        // constructor would stop. Only the first byte of "unchanged" may differ; its other eight
        // letters and its terminator stay.
        EXPECT_EQ(std::string(buf, 10), std::string("\0nchanged\0", 10));
        EXPECT_EQ(DrgQueryStrName(bad, 0, buf), 0u);
        // Both arguments are bad here and the handle's error is the one reported, unlike a null
        // buffer with a live handle.
        EXPECT_EQ(DrgQueryStrName(bad, sizeof buf, nullptr), 0u);
        EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);
        EXPECT_FALSE(DrgDeleteStrHandle(bad));
        EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);
    }
    EXPECT_EQ(DrgQueryStrNameLen(again), 6u) << "deleting the stale handle left the new one alone";
    EXPECT_TRUE(DrgDeleteStrHandle(again));
    // Null yields no handle at all, while an empty string yields a real one.
    EXPECT_FALSE(DrgAddStrHandle(nullptr));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
}

// Several threads add, read and delete their own handles at once, and read
// one shared handle; every string reads back whole and the count returns.
TEST(StrHandles, ManyThreadsAtOnce) {
    ULONG before = liveStrHandles();
    HSTR shared = DrgAddStrHandle("<DRM_QUARVEL,DRF_UNKNOWN>");
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, shared] {
            for (int i = 0; i < 500; ++i) {
                // Since i stays below 1000 the names differ between threads: thread 2 at step 7
                // adds "TEMP.2007". Text that came from another thread's handle would therefore
                // show in the comparison.
                std::string mine = "TEMP." + std::to_string(t * 1000 + i);
                HSTR h = DrgAddStrHandle(mine.c_str());
                ASSERT_TRUE(h);
                char buf[32];
                ASSERT_EQ(DrgQueryStrName(h, sizeof buf, buf), mine.size());
                ASSERT_EQ(std::string(buf), mine);
                // The shared string has 25 characters: two names of 11, the comma and the two
                // brackets.
                ASSERT_EQ(DrgQueryStrName(shared, sizeof buf, buf), 25u);
                ASSERT_TRUE(DrgDeleteStrHandle(h));
            }
        });
    // The threads read the shared handle until they end, so they must be joined before it is
    // deleted and the handles are counted.
    for (auto &t : threads) t.join();
    EXPECT_TRUE(DrgDeleteStrHandle(shared));
    EXPECT_EQ(liveStrHandles(), before);
}

TEST(VerifyRMF, MechanismsAndFormatsAsPeopleWriteThem) {
    // A null mech or fmt matches any name. Names compare whole and by case, so "DRM_QUARV" and
    // "drm_quarvel" do not find DRM_QUARVEL. In the form with x, a mechanism from the first list
    // pairs with a format from the second.
    struct Case {
        const char *rmf;
        const char *mech;
        const char *fmt;
        bool offered;
        // Tells the two kinds of FALSE apart: a well-formed string that lacks the pair leaves no
        // error, a malformed one sets PMERR_INVALID_PARAMETER.
        bool malformed = false;
    } cases[] = {
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVEL", nullptr, true},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVEL", "DRF_UNKNOWN", true},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVEL", "DRF_TEXT", false},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_OS2FILE", nullptr, false},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "drm_quarvel", nullptr, false},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARV", nullptr, false},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVELX", nullptr, false},
        {"<DRM_QUARVEL,DRF_UNKNOWN>", nullptr, "DRF_UNKNOWN", true},
        {"  < DRM_QUARVEL ,\tDRF_UNKNOWN >  ", "DRM_QUARVEL", "DRF_UNKNOWN", true},
        {"<DRM_OS2FILE,DRF_TEXT>,<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVEL", nullptr, true},
        {"<DRM_OS2FILE,DRF_TEXT> , <DRM_PRINT,DRF_TEXT>", "DRM_QUARVEL", nullptr, false},
        {"(DRM_OS2FILE,DRM_QUARVEL)x(DRF_TEXT,DRF_UNKNOWN)", "DRM_QUARVEL", "DRF_TEXT", true},
        {"( DRM_OS2FILE , DRM_QUARVEL ) x ( DRF_TEXT )", "DRM_QUARVEL", "DRF_TEXT", true},
        {"(DRM_OS2FILE)x(DRF_TEXT,DRF_UNKNOWN)", "DRM_QUARVEL", nullptr, false},
        {"(DRM_OS2FILE)x(DRF_TEXT),<DRM_QUARVEL,DRF_X>", "DRM_QUARVEL", "DRF_X", true},
        {"(DRM_X)x(DRF_Y)", "DRM_X", "DRF_Y", true},
        // Malformed: FALSE whatever they contain.
        {"", "DRM_QUARVEL", nullptr, false, true},
        {"   ", "DRM_QUARVEL", nullptr, false, true},
        {"DRM_QUARVEL", "DRM_QUARVEL", nullptr, false, true},
        {"<DRM_QUARVEL>", "DRM_QUARVEL", nullptr, false, true},
        {"<DRM_QUARVEL,DRF_UNKNOWN", "DRM_QUARVEL", nullptr, false, true},
        {"<DRM_QUARVEL,DRF_UNKNOWN>,", "DRM_QUARVEL", nullptr, false, true},
        {"<DRM_QUARVEL,DRF_UNKNOWN><DRM_X,DRF_Y>", "DRM_QUARVEL", nullptr, false, true},
        {"<,DRF_UNKNOWN>", nullptr, nullptr, false, true},
        {"<DRM QUARVEL,DRF_UNKNOWN>", nullptr, nullptr, false, true},
        {"(DRM_QUARVEL)(DRF_UNKNOWN)", "DRM_QUARVEL", nullptr, false, true},
        {"(DRM_QUARVEL)x", "DRM_QUARVEL", nullptr, false, true},
        {"(DRM_QUARVEL,)x(DRF_UNKNOWN)", "DRM_QUARVEL", nullptr, false, true},
        {"()x(DRF_UNKNOWN)", nullptr, nullptr, false, true},
        {"(DRM_QUARVEL x(DRF_UNKNOWN)", "DRM_QUARVEL", nullptr, false, true},
        {"<DRM_QUARVEL,DRF_UNKNOWN>>", "DRM_QUARVEL", nullptr, false, true},
        {"<<DRM_QUARVEL,DRF_UNKNOWN>", "DRM_QUARVEL", nullptr, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.rmf + "\" for " + (c.mech ? c.mech : "any") + ", " +
                     (c.fmt ? c.fmt : "any"));
        DRAGITEM item{};
        // The row with "" also gets a real handle, so its failure comes from reading the string
        // and not from a bad handle.
        item.hstrRMF = DrgAddStrHandle(c.rmf);
        WinGetLastError(0);
        // A good pair at the front does not save a malformed string: "<DRM_QUARVEL,DRF_UNKNOWN>,"
        // fails for its last comma, so the answer depends on the whole text.
        EXPECT_EQ(DrgVerifyRMF(&item, c.mech, c.fmt), c.offered ? TRUE : FALSE);
        EXPECT_EQ(lastError(), c.malformed ? PMERR_INVALID_PARAMETER : PMERR_OK);
        DrgDeleteStrHandle(item.hstrRMF);
    }
}

TEST(VerifyRMF, NoItemOrNoStringFails) {
    EXPECT_FALSE(DrgVerifyRMF(nullptr, "DRM_QUARVEL", nullptr));
    EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    // A zeroed item has 0 as its hstrRMF, which is no handle, so the error is the handle's and not
    // the parameter's.
    DRAGITEM item{};
    EXPECT_FALSE(DrgVerifyRMF(&item, "DRM_QUARVEL", nullptr));
    EXPECT_EQ(lastError(), PMERR_INVALID_HSTR);
}

// Which windows take other programs' files, and what they get: only a
// top-level window, only the kinds there are; on the headless display,
// which shows no other programs, the call says so (PMERR_NO_FILE_DROPS)
// and the window keeps the kinds for a display that does.
TEST(FileDrops, OnlyTopLevelWindowsOfKnownKinds) {
    PmScope pm;
    registerRecorderClass(pm.hab);
    Behaviour frame{"Frame"}, child{"Child"};
    // The order matters: hwndFrame must be set before it is passed as the child's parent.
    HWND hwndFrame = createRecorder(frame, HWND_DESKTOP), hwndChild = createRecorder(child, hwndFrame, 2);
    ASSERT_TRUE(hwndFrame && hwndChild);
    struct Case {
        HWND hwnd;
        ULONG kinds;
        PCSZ pattern;
        USHORT error;
    } cases[] = {
        {hwndFrame, FDK_FOLDER | FDK_FILE, "dbase_?.db", PMERR_NO_FILE_DROPS},
        {hwndFrame, FDK_FILE, nullptr, PMERR_NO_FILE_DROPS},
        {hwndFrame, 0, nullptr, PMERR_NO_FILE_DROPS},
        {hwndFrame, 0x4, nullptr, PMERR_INVALID_PARAMETER},
        {hwndChild, FDK_FOLDER, nullptr, PMERR_INVALID_HWND},
        {0x7FFF0001, FDK_FOLDER, nullptr, PMERR_INVALID_HWND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hwnd << " kinds " << c.kinds);
        WinGetLastError(0);
        // The call returns FALSE in every row, so the error alone shows whether the arguments were
        // accepted. Kinds 0 gets as far as PMERR_NO_FILE_DROPS, while 0x4 is refused as an unknown
        // kind.
        EXPECT_FALSE(WinAcceptFileDrops(c.hwnd, c.kinds, c.pattern));
        EXPECT_EQ(lastError(), c.error);
    }
    // Destroying the frame destroys its child too, while the two Behaviour objects they report to
    // still exist.
    WinDestroyWindow(hwndFrame);
}

}  // namespace
