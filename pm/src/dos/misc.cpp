// DosBeep: a tone, rung on the display's bell and counted; _itoa: an
// integer as text in a radix from 2 to 36.
#include <algorithm>

#include "core/bell.h"
#include "core/fault.h"
#include "core/stats.h"
#include "pm/dos.h"

namespace {
constexpr ULONG lowestFrequency = 0x25;
constexpr ULONG highestFrequency = 0x7FFF;
}  // namespace

// Sounds frequency Hz for duration ms. Returns at once: the tone does not
// hold up the caller.
extern "C" APIRET DosBeep(ULONG frequency, ULONG duration) {
    PM_DOS_FAULT_POINT("DosBeep");
    if (frequency < lowestFrequency || frequency > highestFrequency) return ERROR_INVALID_FREQUENCY;
    pm::stats::beeps.fetch_add(1, std::memory_order_relaxed);
    pm::ringBell(frequency, duration);
    return NO_ERROR;
}

// Writes value in radix into buffer, with lower-case letters for digits
// above 9. Only radix 10 shows a sign; in the others a negative value
// appears as its two's complement. An invalid radix gives an empty string.
extern "C" char *_itoa(int value, char *buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    const bool negative = radix == 10 && value < 0;
    unsigned magnitude = negative ? 0u - (unsigned)value : (unsigned)value;
    char *p = buffer;
    if (negative) *p++ = '-';
    char *digits = p;
    do {
        unsigned d = magnitude % (unsigned)radix;
        *p++ = (char)(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= (unsigned)radix;
    } while (magnitude);
    *p = '\0';
    std::reverse(digits, p);
    return buffer;
}
