/* The layer's basic types and parameter-packing macros.
 *
 * Every handle is a 32-bit value: HWND, HAB, HMQ, HPOINTER and HDIR fit in a
 * ULONG, so a window handle can travel in a window word or a message
 * parameter. Handles are opaque; the layer checks each one on every call.
 */
#ifndef PM_BASE_H
#define PM_BASE_H

#include <stddef.h>
#include <stdint.h>

/* The fixed 32-bit width matters: on 64-bit POSIX systems unsigned long has 64 bits, which would
   change structure layouts and the packing below. */
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
/* Four bytes wide, unlike a C++ bool, so a PBOOL must point to a full ULONG. Test for non-zero
   rather than comparing with TRUE, which matches only the value 1. */
typedef ULONG BOOL;
typedef ULONG APIRET;
typedef ULONG ERRORID;

typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef BYTE *PBYTE;
typedef CHAR *PCHAR;
typedef BOOL *PBOOL;
typedef void *PVOID;
typedef char *PSZ;
typedef const char *PCSZ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPOINTER;
typedef LHANDLE HDIR;
typedef HWND *PHWND;
typedef HDIR *PHDIR;

#define NULLHANDLE ((LHANDLE)0)

/* Pointer-sized, so one parameter carries either an address or a packed value of up to 32 bits. */
typedef void *MPARAM;
typedef void *MRESULT;
typedef MPARAM *PMPARAM;

typedef MRESULT (*PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

/* The bottom edge comes before the top one, so positional initializers must follow the order left,
   bottom, right, top. */
typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL, *PSIZEL;

/* Packing and unpacking message parameters and results. */
#define PM_MP_(v) ((MPARAM)(uintptr_t)(v))
/* Going through uintptr_t widens the unsigned 32-bit value with zeros to pointer size. */
#define PM_MR_(v) ((MRESULT)(uintptr_t)(v))

#define MPVOID ((MPARAM)0)
/* Keeps the whole address; unpack it with PVOIDFROMMP, since LONGFROMMP would cut it to 32 bits. */
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) PM_MP_((ULONG)(hwnd))
/* The UCHAR cast stops sign extension: a char holding the byte 0xE9 packs as 0xE9, not 0xFFFFFFE9. */
#define MPFROMCHAR(ch) PM_MP_((ULONG)(UCHAR)(ch))
#define MPFROMSHORT(s) PM_MP_((ULONG)(USHORT)(s))
/* s1 takes the low half and s2 the high: (5, -1) packs as 0xFFFF0005. SHORT2FROMMP then gives
   0xFFFF, which must be cast to SHORT to equal -1 again. */
#define MPFROM2SHORT(s1, s2) PM_MP_((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16))
/* CHAR3FROMMP reads uch1 back and CHAR4FROMMP uch2; s fills the two bytes below them. */
#define MPFROMSH2CH(s, uch1, uch2) \
    PM_MP_((ULONG)(USHORT)(s) | ((ULONG)(UCHAR)(uch1) << 16) | ((ULONG)(UCHAR)(uch2) << 24))
#define MPFROMLONG(l) PM_MP_((ULONG)(l))

#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
#define CHAR1FROMMP(mp) ((UCHAR)((uintptr_t)(mp)))
#define CHAR2FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)((uintptr_t)(mp) >> 24))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
/* The result is unsigned, so a negative LONG needs a cast back after unpacking. */
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))

#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMSHORT(s) PM_MR_((ULONG)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) PM_MR_((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16))
#define MRFROMLONG(l) PM_MR_((ULONG)(l))

#define PVOIDFROMMR(mr) ((PVOID)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((uintptr_t)(mr) >> 16))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))

/* The shift binds tighter than the OR, so only h moves up: MAKEULONG(0x5678, 0x1234) is
   0x12345678. */
#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | ((ULONG)((USHORT)(h))) << 16))
#define MAKELONG(l, h) ((LONG)MAKEULONG(l, h))
#define MAKEUSHORT(l, h) ((USHORT)(((UCHAR)(l)) | ((USHORT)((UCHAR)(h))) << 8))
#define LOUCHAR(w) ((UCHAR)(w))
#define HIUCHAR(w) ((UCHAR)((USHORT)(w) >> 8))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))

#endif
