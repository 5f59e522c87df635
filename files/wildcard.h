// Wildcard patterns of file names: "*" stands for any run of characters,
// matched greedily with one point to return to after the last "*".
#pragma once

#include <string_view>

enum class WildcardRules {
    // Every other character stands for itself ("?" among them), in its case.
    Literal,
    // "?" stands for any one character, and letters match in either case.
    CaseBlind,
};

bool MatchesWildcard(std::string_view pattern, std::string_view name, WildcardRules rules);
