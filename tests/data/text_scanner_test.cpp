// The words of a layout or configuration line.
#include "data/text_scanner.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

TEST(SplitWordsTest, WordsStandBetweenRunsOfWhiteSpace) {
    struct Case {
        std::string_view line;
        std::vector<std::string_view> words;
    };
    // White space at either end or in runs yields no empty words. A carriage return separates too,
    // so "a\r" gives "a", and quotes do not hold words together.
    const Case cases[] = {
        {"", {}},
        {" \t\r\v\f ", {}},
        {"BEGIN", {"BEGIN"}},
        {"  12\t-3  x", {"12", "-3", "x"}},
        {"a\r", {"a"}},
        {"\"two words\"", {"\"two", "words\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitWords(c.line), c.words) << '"' << c.line << '"';
}

} // namespace
