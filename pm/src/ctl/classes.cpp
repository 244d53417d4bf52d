/*
 * Runs the control registrations in one guarded pass, whichever thread calls first.
 */
#include "ctl/classes.h"

#include <mutex>

namespace pm::ctl {

void registerSystemClasses() {
    static std::once_flag once;
    // Concurrent callers wait until the pass finishes; if it throws, the next call repeats it from
    // the start.
    std::call_once(once, [] {
        // One line per control.
        registerFrameClass();
        registerTitleBarClass();
        registerMenuClass();
        registerContainerClass();
        registerListBoxClass();
        registerEntryFieldClass();
        registerMessageBoxClass();
    });
}

}  // namespace pm::ctl
