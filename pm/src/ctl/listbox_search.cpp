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

#include <cmath>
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

// The characters of bytes as they show (a tab as itself), folded or not,
// and where each starts (starts, when given, ends with bytes.size()).
void charactersOf(std::string_view bytes, bool caseless, std::u32string &out, std::vector<size_t> *starts = nullptr) {
    out.clear();
    if (starts) starts->clear();
    for (size_t i = 0; i < bytes.size();) {
        pm::text::Character c = pm::text::characterAt(bytes, i);
        if (starts) starts->push_back(i);
        i += c.length();
        char32_t cp = c.isTab() ? U'\t' : c.shown();
        out.push_back(caseless ? fold(cp) : cp);
    }
    if (starts) starts->push_back(bytes.size());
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

constexpr size_t kNone = std::string_view::npos;

// Where in item the text is, in bytes; kNone when it is not.
size_t asciiFind(const Needle &n, std::string_view item) {
    const size_t m = n.bytes.size();
    if (n.mode != LSS_SUBSTRING) {
        if (n.mode == 0 ? item.size() != m : item.size() < m) return kNone;
        for (size_t i = 0; i < m; ++i)
            if (n.lower[(unsigned char)item[i]] != (unsigned char)n.bytes[i]) return kNone;
        return 0;
    }
    if (m == 0) return 0;
    if (item.size() < m) return kNone;
    const auto *p = (const unsigned char *)item.data();
    const unsigned char first = (unsigned char)n.bytes[0];
    for (size_t i = 0, last = item.size() - m; i <= last; ++i) {
        if (n.lower[p[i]] != first) continue;
        size_t k = 1;
        while (k < m && n.lower[p[i + k]] == (unsigned char)n.bytes[k]) ++k;
        if (k == m) return i;
    }
    return kNone;
}

// A match: where it starts in the item and where it ends, in bytes.
struct Match {
    size_t from = kNone, to = kNone;
    explicit operator bool() const { return from != kNone; }
};

struct Scratch {
    std::u32string chars;
    std::vector<size_t> starts;
};

Match find(const Needle &n, std::string_view item, Scratch &scratch) {
    if (printableAscii(item)) {
        size_t at = n.ascii ? asciiFind(n, item) : kNone;
        return at == kNone ? Match{} : Match{at, at + n.bytes.size()};
    }
    charactersOf(item, n.caseless, scratch.chars, &scratch.starts);
    const std::u32string &h = scratch.chars;
    size_t at = kNone;
    if (n.mode == 0)
        at = h == n.chars ? 0 : kNone;
    else if (n.mode == LSS_PREFIX)
        at = h.compare(0, n.chars.size(), n.chars) == 0 ? 0 : kNone;
    else
        at = h.find(n.chars);
    if (at == kNone) return {};
    return {scratch.starts[at], scratch.starts[at + n.chars.size()]};
}

// Scrolls sideways the least needed to show bytes [from, to) of item
// index, or as much of them from their start as the view is wide.
void showSideways(ListBox &lb, LONG index, Match m, Damage &damage) {
    if (!lb.horzShown) return;
    const std::string_view item = lb.items.text((size_t)index);
    const long x0 = (long)text::width(item.substr(0, m.from), lb.font);
    const long x1 = (long)std::ceil(text::width(item.substr(0, m.to), lb.font)) + 2 * kPad;
    const long at = lb.horz.position(), width = lb.content.width;
    long to = at;
    if (x1 > at + width) to = x1 - width;
    if (x0 < to) to = x0;
    if (to != at && lb.horz.scrollTo(to)) damage.all = true;
}

}  // namespace

MRESULT searchString(ListBox &lb, MPARAM mp1, PCSZ text) {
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
        Scratch scratch;
        for (LONG k = 1; k <= n; ++k) {
            LONG i = backward ? (from - k + n) % n : (from + k) % n;
            Match m = find(needle, lb.items.text((size_t)i), scratch);
            if (!m) continue;
            if (flags & LSS_SELECT) {
                Damage damage;
                bool changed = setSelection(lb, i, damage);
                showSideways(lb, i, m, damage);
                invalidate(lb, damage);
                if (changed) notify(lb, LN_SELECT);
            }
            return MRFROMLONG((ULONG)i);
        }
    } catch (const std::bad_alloc &) {
        return fail(PMERR_RESOURCE_LIMIT, MRFROMLONG((ULONG)(LONG)LIT_MEMERROR));
    }
    return MRFROMLONG((ULONG)(LONG)LIT_NONE);
}

}  // namespace pm::ctl::listbox
