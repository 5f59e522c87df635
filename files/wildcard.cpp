/*
 * Matches a whole name against a pattern without recursion, returning only to the latest '*' on a
 * mismatch; '*' is special under every rule set.
 */
#include "files/wildcard.h"

#include "files/host_path.h"

namespace {

bool MatchesOne(char pattern, char name, WildcardRules rules) {
    if (rules == WildcardRules::Literal)
        return pattern == name;
    return pattern == '?' || FoldCase(pattern) == FoldCase(name);
}

} // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name, WildcardRules rules) {
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::string_view::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && MatchesOne(pattern[p], name[n], rules)) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            // The star takes one more character: "*ab" on "aab" fails at index 1, then matches
            // from there.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
