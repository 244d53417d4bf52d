// LM_SEARCHSTRING: finding the item that holds a text, inside the list box
// over its stored items, so that a search of a million rows costs one
// message and no copy of any item.
//
// Items are compared as they show (ctl/text.h: a byte that is not UTF-8 is
// its Latin-1 character). Without LSS_CASESENSITIVE both sides are
// lower-cased character by character (towlower in the C.UTF-8 locale,
// Unicode's one-to-one mapping). An item of printable ASCII, the usual
// row, is searched in its bytes without decoding; it can hold the text
// only when the text lower-cases to ASCII too.
#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "ctl/listbox.h"
#include "ctl/text.h"

namespace pm::ctl::listbox {

namespace {

// The locale whose towlower knows all of Unicode; null when the system has
// none, and then only ASCII letters are folded.
locale_t unicodeLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", (locale_t)0);
    }();
    return loc;
}

char32_t fold(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    locale_t loc = unicodeLocale();
    return loc ? (char32_t)towlower_l((wint_t)c, loc) : c;
}

// The characters of bytes as they show (a tab as itself), folded or not.
void charactersOf(std::string_view bytes, bool caseless, std::u32string &out) {
    out.clear();
    for (size_t i = 0; i < bytes.size();) {
        pm::text::Character c = pm::text::characterAt(bytes, i);
        i += c.length();
        char32_t cp = c.isTab() ? U'\t' : c.shown();
        out.push_back(caseless ? fold(cp) : cp);
    }
}

bool printableAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// What is looked for, prepared once for all the items.
struct Needle {
    bool caseless = true;
    USHORT mode = LSS_SUBSTRING;  // LSS_SUBSTRING, LSS_PREFIX or 0 (the whole item)
    std::u32string chars;         // folded when caseless
    bool ascii = false;           // chars are printable ASCII
    std::string bytes;            // chars as bytes, when ascii
    unsigned char lower[256];     // byte folding of ASCII items (identity when case matters)
};

Needle prepare(std::string_view text, USHORT flags) {
    Needle n;
    n.caseless = !(flags & LSS_CASESENSITIVE);
    n.mode = flags & LSS_SUBSTRING ? LSS_SUBSTRING : flags & LSS_PREFIX ? LSS_PREFIX : 0;
    charactersOf(text, n.caseless, n.chars);
    n.ascii = true;
    for (char32_t c : n.chars) n.ascii = n.ascii && c >= 0x20 && c <= 0x7E;
    if (n.ascii)
        for (char32_t c : n.chars) n.bytes.push_back((char)c);
    for (int c = 0; c < 256; ++c) n.lower[c] = (unsigned char)(n.caseless && c >= 'A' && c <= 'Z' ? c + 32 : c);
    return n;
}

bool asciiMatches(const Needle &n, std::string_view item) {
    const size_t m = n.bytes.size();
    if (n.mode != LSS_SUBSTRING) {
        if (n.mode == 0 ? item.size() != m : item.size() < m) return false;
        for (size_t i = 0; i < m; ++i)
            if (n.lower[(unsigned char)item[i]] != (unsigned char)n.bytes[i]) return false;
        return true;
    }
    if (m == 0) return true;
    if (item.size() < m) return false;
    const auto *p = (const unsigned char *)item.data();
    const unsigned char first = (unsigned char)n.bytes[0];
    for (size_t i = 0, last = item.size() - m; i <= last; ++i) {
        if (n.lower[p[i]] != first) continue;
        size_t k = 1;
        while (k < m && n.lower[p[i + k]] == (unsigned char)n.bytes[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

bool matches(const Needle &n, std::string_view item, std::u32string &scratch) {
    if (printableAscii(item)) return n.ascii && asciiMatches(n, item);
    charactersOf(item, n.caseless, scratch);
    const std::u32string &h = scratch;
    if (n.mode == 0) return h == n.chars;
    if (n.mode == LSS_PREFIX) return h.compare(0, n.chars.size(), n.chars) == 0;
    return h.find(n.chars) != std::u32string::npos;
}

}  // namespace

MRESULT searchString(const ListBox &lb, MPARAM mp1, PCSZ text) {
    const USHORT flags = SHORT1FROMMP(mp1);
    const SHORT start = (SHORT)SHORT2FROMMP(mp1);
    const LONG n = lb.count();
    if (!text) return fail(PMERR_INVALID_PARAMETER, MRFROMLONG((ULONG)(LONG)LIT_ERROR));
    // The item searched last, from where the search goes round.
    const bool backward = flags & LSS_BACKWARD;
    LONG from;
    if (start == LIT_FIRST)
        from = backward ? 0 : n - 1;
    else if (start == LIT_CURSOR)
        from = lb.selected >= 0 ? lb.selected : (backward ? 0 : n - 1);
    else if ((USHORT)start < n)
        from = (USHORT)start;
    else
        return fail(PMERR_INVALID_PARAMETER, MRFROMLONG((ULONG)(LONG)LIT_ERROR));
    if (n == 0) return MRFROMLONG((ULONG)(LONG)LIT_NONE);
    try {
        const Needle needle = prepare(text, flags);
        std::u32string scratch;
        for (LONG k = 1; k <= n; ++k) {
            LONG i = backward ? (from - k + n) % n : (from + k) % n;
            if (matches(needle, lb.items.text((size_t)i), scratch)) return MRFROMLONG((ULONG)i);
        }
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, MRFROMLONG((ULONG)(LONG)LIT_MEMERROR));
    }
    return MRFROMLONG((ULONG)(LONG)LIT_NONE);
}

}  // namespace pm::ctl::listbox
