/*
 * Runs MatchesWildcard over a table of patterns and names, each pair under both the Literal and
 * the CaseBlind rules.
 */
#include "files/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, StarsQuestionMarksAndCaseFollowTheRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool literal;
        bool caseBlind;
    };
    // Literal takes "?" as itself and respects case, so "g?me" misses "game"; CaseBlind lets it
    // match one character. A star may match nothing under both.
    const Case cases[] = {
        {"*.sav", "game.sav", true, true},
        {"*.sav", "game.SAV", false, true},
        {"g?me", "game", false, true},
        {"g?me", "g?me", true, true},
        {"a*b*c", "axxbyyc", true, true},
        {"a*b*c", "axxbyy", false, false},
        {"*", "", true, true},
        {"", "x", false, false},
        {"last*", "last_1850.sav", true, true},
        {"*x", "xxxxy", false, false}, // the star takes back what it gave
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name, WildcardRules::Literal), c.literal)
            << c.pattern << " ~ " << c.name;
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name, WildcardRules::CaseBlind), c.caseBlind)
            << c.pattern << " ~ " << c.name;
    }
}

} // namespace
