// The mechanism-and-format strings of drag items.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>

namespace pm::drg {

// Whether rmf offers mechanism mech with format fmt (an empty view: any),
// or nullopt when rmf is malformed. rmf is a list, separated by commas, of
// "<mech,fmt>" pairs and "(m1,m2,...)x(f1,f2,...)" products (every
// mechanism with every format); blanks (spaces, tabs) around names and
// punctuation do not count, and names are compared exactly.
std::optional<bool> rmfOffers(std::string_view rmf, std::string_view mech, std::string_view fmt);

// The first mechanism and format rmf offers ("(a,b)x(c,d)" offers <a,c>
// first), or nullopt when rmf is malformed.
std::optional<std::pair<std::string, std::string>> rmfFirstPair(std::string_view rmf);

}  // namespace pm::drg
