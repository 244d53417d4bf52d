/* Everything the layer offers a program. */
#ifndef PM_PM_H
#define PM_PM_H

#include "pm/base.h"
#include "pm/ctl.h"
#include "pm/dos.h"
#include "pm/drg.h"
#include "pm/win.h"

#endif
