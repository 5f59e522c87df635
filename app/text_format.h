// Database texts filled with values. The texts come from data files that a
// player or a translator may edit, so they are never handed to printf: each
// conversion is checked against the value it takes, and a text that does
// not fit its values is shown plainly with the values after it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using TextArg = std::variant<std::string, int64_t>;

// Fills the text's conversions in order: "%s" takes any value, "%d", "%i"
// and "%u" (with the flags '-' and '0', a width up to 99 and the length
// marks "l", "ll", "h", "I64") take a number; "%%" is a percent sign. A
// text with any other conversion, a number conversion meeting a string, or
// more conversions than values is not used as a format: its text without
// the percent signs and the values follow one another, apart by blanks.
std::string FormatDatabaseText(std::string_view text, std::initializer_list<TextArg> args);
