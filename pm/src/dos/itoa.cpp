// _itoa: an integer as text in a radix from 2 to 36.
#include <algorithm>

#include "pm/dos.h"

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
