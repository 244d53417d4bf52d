// The program's resources, as its generated table registered them.
#pragma once

#include "pm/rc.h"

namespace pm::res {

// The icon or accelerator table id of module hmod (0: the program), or null.
const PMICONRES *findIcon(ULONG hmod, ULONG id);
const PMACCELRES *findAccelTable(ULONG hmod, ULONG id);

}  // namespace pm::res
