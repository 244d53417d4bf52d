// Window words: WinSetWindowPtr / WinQueryWindowPtr, WinSetWindowULong /
// WinQueryWindowULong, WinSetWindowUShort / WinQueryWindowUShort.
//
// Non-negative indices are byte offsets into the bytes the class reserved;
// QWS_ID and QWL_STYLE read and write the window's id and style. Words may
// be read and written from any thread.
#include <cstring>

#include "core/error.h"
#include "core/fault.h"
#include "win/window.h"

namespace pm {

namespace {

template <typename T>
bool setWord(HWND hwnd, LONG index, T value) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return false;
    if (index < 0) {
        std::lock_guard lock(treeMutex());
        // The width is tested with the index: the id answers only to the UShort calls and the
        // style only to the ULong ones. QWL_STYLE through WinSetWindowPtr fails with
        // PMERR_INVALID_INDEX where a pointer is wider than a ULONG.
        if (index == QWS_ID && sizeof(T) == sizeof(USHORT)) {
            w->id = (ULONG)value;
            return true;
        }
        if (index == QWL_STYLE && sizeof(T) == sizeof(ULONG)) {
            w->style = (ULONG)value;
            return true;
        }
        return fail(PMERR_INVALID_INDEX, false);
    }
    std::lock_guard lock(w->wordsMutex);
    // The whole value must fit. With 8 bytes reserved, a four-byte value goes in at index 4 (4 + 4
    // = 8) but not at 5. A class that reserved none refuses every index from 0 up.
    if ((size_t)index + sizeof(T) > w->words.size()) return fail(PMERR_INVALID_INDEX, false);
    // Copied bytewise, as the index need not be a multiple of the value's size.
    std::memcpy(w->words.data() + index, &value, sizeof(T));
    return true;
}

// Failure gives zero, which a stored zero gives too; only the error set tells them apart.
template <typename T>
T queryWord(HWND hwnd, LONG index) {
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w) return T{};
    if (index < 0) {
        std::lock_guard lock(treeMutex());
        // Only the low 16 bits of the id come back: 0x12345 reads as 0x2345.
        if (index == QWS_ID && sizeof(T) == sizeof(USHORT)) return (T)(USHORT)w->id;
        if (index == QWL_STYLE && sizeof(T) == sizeof(ULONG)) return (T)w->style;
        return fail(PMERR_INVALID_INDEX, T{});
    }
    std::lock_guard lock(w->wordsMutex);
    if ((size_t)index + sizeof(T) > w->words.size()) return fail(PMERR_INVALID_INDEX, T{});
    T value;
    std::memcpy(&value, w->words.data() + index, sizeof(T));
    return value;
}

}  // namespace

}  // namespace pm

using namespace pm;

// Takes sizeof(uintptr_t) bytes from index on, so the next word must start at least that far
// along.
extern "C" BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    PM_WIN_FAULT_POINT("WinSetWindowPtr", FALSE);
    return setWord<uintptr_t>(hwnd, index, (uintptr_t)p);
}

extern "C" PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    PM_WIN_FAULT_POINT("WinQueryWindowPtr", nullptr);
    return (PVOID)queryWord<uintptr_t>(hwnd, index);
}

extern "C" BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
    PM_WIN_FAULT_POINT("WinSetWindowULong", FALSE);
    return setWord<ULONG>(hwnd, index, ul);
}

extern "C" ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    PM_WIN_FAULT_POINT("WinQueryWindowULong", 0);
    return queryWord<ULONG>(hwnd, index);
}

extern "C" BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) { return setWord<USHORT>(hwnd, index, us); }

// Words carry no record of their width: inside a wider value this reads two of its bytes, in the
// machine's byte order.
extern "C" USHORT WinQueryWindowUShort(HWND hwnd, LONG index) { return queryWord<USHORT>(hwnd, index); }
