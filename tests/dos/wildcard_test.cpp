// The wildcard matcher on cases that files cannot show: empty names, runs
// of stars, and patterns that would take exponential time if matched by
// plain recursion.
#include "dos/find.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

TEST(Wildcard, MatchesWholeNames) {
    const MatchCase cases[] = {
        {"", "", true},
        {"*", "", true},
        {"**", "", true},
        {"?", "", false},
        {"", "a", false},
        {"a?", "a", false},
        {"a*", "a", true},
        {"*a*", "bab", true},
        {"a**b", "ab", true},
        {"*?", "", false},
        {"*?", "x", true},
        {"?*?", "x", false},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"a*c", "abcbc", true},
        {"a*c", "abcbd", false},
        {"A*", "abc", false},
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), false},
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a') + "b", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pm::dos::matchesWildcard(c.pattern, c.name), c.matches)
            << "'" << c.pattern << "' on '" << c.name << "'";
}

}  // namespace
