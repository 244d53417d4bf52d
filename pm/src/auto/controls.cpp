// The commands about the standard controls (records, title, items, menu,
// msgboxes, press, click, drag, sysmenu) read controls that this layer
// does not have yet; until it does, they say so.
#include "auto/commands.h"

namespace pm::automation {

Reply noSuchControl(const Request &) { throw CommandError("no such control"); }

}  // namespace pm::automation
