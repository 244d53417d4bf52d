/* A program's compiled resources: icons and accelerator tables, as the
 * resource compiler (pmrc) writes them from the program's resource script.
 * The generated table registers itself when the program starts; the
 * program then loads them with module handle 0 (WinLoadPointer,
 * FCF_ICON, FCF_ACCELTABLE). */
#ifndef PM_RC_H
#define PM_RC_H

#include "pm/base.h"
#include "pm/ctl.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _PMICONIMAGE {
    LONG cx;
    LONG cy;
    ULONG cColours;     /* 2, 16 or 256: the palette the image keeps to */
    const ULONG *pargb; /* cx * cy pixels, rows top to bottom, 0xAARRGGBB premultiplied */
} PMICONIMAGE;

typedef struct _PMICONRES {
    ULONG id;
    ULONG cImages;
    const PMICONIMAGE *pImages;
} PMICONRES;

typedef struct _PMACCELRES {
    ULONG id;
    USHORT codepage;
    ULONG cAccel;
    const ACCEL *paccel;
} PMACCELRES;

typedef struct _PMRESOURCES {
    ULONG cIcons;
    const PMICONRES *pIcons;
    ULONG cAccels;
    const PMACCELRES *pAccels;
} PMRESOURCES;

/* Makes pres the program's resources (module 0). The table must live as
 * long as the program; a second registration replaces the first. */
BOOL PmRegisterResources(const PMRESOURCES *pres);

#ifdef __cplusplus
}
#endif

#endif
