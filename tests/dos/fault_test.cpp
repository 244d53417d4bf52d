// An armed fault makes a control-program call return the error and do
// nothing else.
#include <climits>
#include <functional>

#include "core/stats.h"
#include "pm/dos.h"
#include "pm/testing.h"
#include "temp_dir.h"

namespace {

// Each row pairs a call with a check that it had no effect. The test arms a fault under the row's
// name, makes the call, runs the check and then looks that nothing is pending. That order matters:
// a check may call the library itself, and the one for DosExitCritSec needs the fault to be used
// up by then.
struct FaultCase {
    const char *name;
    std::function<APIRET()> call;
    std::function<bool()> untouched;  // what the failed call must have left alone
};

TEST(DosFaults, ArmedCallFailsWithTheGivenError) {
    TempDir tmp;
    tmp.file("keep");
    std::string keep = tmp / "keep";
    ULONG disk = 0, map = 0;
    BYTE dir[PATH_MAX] = "unset";
    ULONG cb = sizeof dir;
    FILESTATUS3 fs{};
    unsigned beeps = 0;

    const FaultCase cases[] = {
        {"DosQueryCurrentDisk", [&] { return DosQueryCurrentDisk(&disk, &map); }, [&] { return disk == 0; }},
        {"DosQueryCurrentDir", [&] { return DosQueryCurrentDir(0, dir, &cb); },
         [&] { return std::string(reinterpret_cast<char *>(dir)) == "unset"; }},
        {"DosDelete", [&] { return DosDelete(keep.c_str()); }, [&] { return tmp.exists("keep"); }},
        {"DosQueryPathInfo", [&] { return DosQueryPathInfo(keep.c_str(), FIL_STANDARD, &fs, sizeof fs); },
         [&] { return fs.cbFile == 0 && fs.attrFile == 0; }},
        {"DosEnterCritSec", [] { return DosEnterCritSec(); },
         [] { return DosExitCritSec() == ERROR_CRITSEC_UNDERFLOW; }},
        {"DosExitCritSec",
         [] {
             // Enters first so that there is something to leave: the failed exit must keep the
             // section held, which the check proves by leaving it successfully. That also releases
             // it for the rest of the process.
             DosEnterCritSec();
             return DosExitCritSec();
         },
         [] { return DosExitCritSec() == NO_ERROR; }},
        {"DosBeep",
         [&] {
             // Read just before the call, because the count includes beeps from other tests.
             beeps = pm::stats::beeps.load();
             return DosBeep(1000, 100);
         },
         [&] { return pm::stats::beeps.load() == beeps; }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(PmFaultArm(c.name, 1, 0x77)) << c.name;
        EXPECT_EQ(c.call(), 0x77u) << c.name;
        EXPECT_TRUE(c.untouched()) << c.name;
        EXPECT_EQ(PmFaultPending(), 0u) << c.name;
    }
    PmFaultReset();
}

}  // namespace
