// The one table of message names that the trace, the fault points and the
// tests' output use: the layer's messages by their names, the program's
// private ones by the names it gives.
#include <gtest/gtest.h>
#include <pm/pm.h>
#include <pm/testing.h>

#include <cstring>
#include <string>

namespace {

std::string nameOf(ULONG msg) {
    PCSZ name = PmMessageName(msg);
    return name ? name : "<none>";
}

TEST(MessageNames, TheLayersMessagesGoByTheirNames) {
    struct Case {
        ULONG msg;
        const char *name;
    } cases[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_BUTTON2DBLCLK, "WM_BUTTON2DBLCLK"},
        {CM_INSERTRECORD, "CM_INSERTRECORD"},
        {CM_SETRECORDEMPHASIS, "CM_SETRECORDEMPHASIS"},
        {LM_INSERTITEM, "LM_INSERTITEM"},
        {LM_DELETEALL, "LM_DELETEALL"},
        {DM_DROP, "DM_DROP"},
        {DM_RENDERPREPARE, "DM_RENDERPREPARE"},
        {MM_SETITEMATTR, "MM_SETITEMATTR"},
        {0x0FFF, "<none>"},
    };
    for (const Case &c : cases) EXPECT_EQ(nameOf(c.msg), c.name) << "message 0x" << std::hex << c.msg;
}

// The program names its private messages; the names are copied, and a
// message named again takes the new name. A table with one entry that is
// no private message, or has no name, names nothing.
TEST(MessageNames, TheProgramNamesItsOwnMessages) {
    char given[] = "UM_FIRST";
    PMMSGNAME names[] = {{WM_USER + 40, given}, {WM_USER + 41, "UM_SECOND"}};
    ASSERT_TRUE(PmNameMessages(names, 2));
    std::strcpy(given, "CHANGED!");
    EXPECT_EQ(nameOf(WM_USER + 40), "UM_FIRST");
    EXPECT_EQ(nameOf(WM_USER + 41), "UM_SECOND");
    EXPECT_EQ(nameOf(WM_USER + 42), "<none>");

    PMMSGNAME renamed{WM_USER + 41, "UM_RENAMED"};
    ASSERT_TRUE(PmNameMessages(&renamed, 1));
    EXPECT_EQ(nameOf(WM_USER + 41), "UM_RENAMED");

    struct Refused {
        const char *why;
        PMMSGNAME entry;
    } refused[] = {
        {"a message of the layer", {WM_CLOSE, "UM_CLOSE"}},
        {"no name", {WM_USER + 43, nullptr}},
        {"an empty name", {WM_USER + 43, ""}},
    };
    for (const Refused &r : refused) {
        PMMSGNAME table[] = {{WM_USER + 44, "UM_BEFORE"}, r.entry};
        EXPECT_FALSE(PmNameMessages(table, 2)) << r.why;
        EXPECT_EQ(ERRORIDERROR(WinGetLastError(0)), (ERRORID)PMERR_INVALID_PARAMETER) << r.why;
        EXPECT_EQ(nameOf(WM_USER + 44), "<none>") << r.why;
    }
    EXPECT_EQ(nameOf(WM_CLOSE), "WM_CLOSE");
    EXPECT_FALSE(PmNameMessages(nullptr, 1));
    EXPECT_TRUE(PmNameMessages(nullptr, 0));
}

}  // namespace
