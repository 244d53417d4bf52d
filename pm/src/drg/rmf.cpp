// DrgVerifyRMF and the grammar of mechanism-and-format strings:
//
//     list    := term { "," term }
//     term    := "<" name "," name ">"  |  group "x" group
//     group   := "(" name { "," name } ")"
//     name    := one or more characters other than blanks and <>(),
//
// with blanks allowed between any two of these. The parser only ever looks
// at characters inside the view, so any bytes are safe.
#include "drg/rmf.h"

#include <vector>

#include "core/error.h"
#include "drg/strhandle.h"
#include "pm/drg.h"

namespace pm::drg {

namespace {

// Reads the string once from left to right with the cursor i_ and tests pairs against the wanted
// mechanism and format as they are met. run() calls term() for each list element; term() passes
// its pairs to offer(), which keeps the first one and raises found_. A match does not stop the
// parse, so a malformed tail still makes the whole string invalid. Nothing rewinds the cursor, so
// a Parser serves one run(), and the viewed texts must outlive it.
class Parser {
public:
    Parser(std::string_view text, std::string_view mech, std::string_view fmt) : s_(text), mech_(mech), fmt_(fmt) {}

    std::optional<bool> run() {
        do {
            if (!term()) return std::nullopt;
        } while (accept(','));
        blanks();
        if (i_ != s_.size()) return std::nullopt;
        return found_;
    }

    // The first pair that run() met.
    const std::optional<std::pair<std::string, std::string>> &first() const { return first_; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isPunctuation(char c) { return c == '<' || c == '>' || c == '(' || c == ')' || c == ','; }

    void blanks() {
        while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
    }

    // Blanks stay consumed even when c is not there, but the other character does not, so term()
    // can try '<' first and then '('.
    bool accept(char c) {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // 'x' is an ordinary character here; it is a product sign only where term() asks for it, after
    // a closing parenthesis.
    bool name(std::string_view &out) {
        blanks();
        size_t start = i_;
        while (i_ < s_.size() && !isBlank(s_[i_]) && !isPunctuation(s_[i_])) ++i_;
        out = s_.substr(start, i_ - start);
        return !out.empty();
    }

    bool group(std::vector<std::string_view> &names) {
        if (!accept('(')) return false;
        do {
            std::string_view n;
            if (!name(n)) return false;
            names.push_back(n);
        } while (accept(','));
        return accept(')');
    }

    void offer(std::string_view m, std::string_view f) {
        if (!first_) first_.emplace(std::string(m), std::string(f));
        if ((mech_.empty() || m == mech_) && (fmt_.empty() || f == fmt_)) found_ = true;
    }

    bool term() {
        if (accept('<')) {
            std::string_view m, f;
            if (!name(m) || !accept(',') || !name(f) || !accept('>')) return false;
            offer(m, f);
            return true;
        }
        std::vector<std::string_view> mechs, fmts;
        if (!group(mechs) || !accept('x') || !group(fmts)) return false;
        // "(a,b)x(c,d)" is offered as a,c then a,d then b,c then b,d; rmfFirstPair() depends on
        // the mechanism being the outer loop.
        for (std::string_view m : mechs)
            for (std::string_view f : fmts) offer(m, f);
        return true;
    }

    std::string_view s_, mech_, fmt_;
    size_t i_ = 0;
    bool found_ = false;
    std::optional<std::pair<std::string, std::string>> first_;
};

}  // namespace

std::optional<bool> rmfOffers(std::string_view rmf, std::string_view mech, std::string_view fmt) {
    return Parser(rmf, mech, fmt).run();
}

std::optional<std::pair<std::string, std::string>> rmfFirstPair(std::string_view rmf) {
    Parser p(rmf, "", "");
    // This tests whether there is a result, not its value: nullopt means malformed. With both
    // wanted names empty, a well-formed string yields true.
    if (!p.run()) return std::nullopt;
    return p.first();
}

}  // namespace pm::drg

using namespace pm;

extern "C" BOOL DrgVerifyRMF(PDRAGITEM pditem, PCSZ pszMech, PCSZ pszFmt) {
    if (!pditem) return fail(PMERR_INVALID_PARAMETER, FALSE);
    // The shared pointer keeps the string alive through the parse, even if another thread deletes
    // the handle meanwhile.
    std::shared_ptr<const std::string> rmf = drg::stringOf(pditem->hstrRMF);
    if (!rmf) return FALSE;
    std::optional<bool> offered = drg::rmfOffers(*rmf, pszMech ? pszMech : "", pszFmt ? pszFmt : "");
    if (!offered) return fail(PMERR_INVALID_PARAMETER, FALSE);
    // FALSE for a well-formed string without the pair sets no error, unlike the failures above.
    return *offered ? TRUE : FALSE;
}
