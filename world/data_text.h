// Texts from the game data as the world's tooltips use them: "\n" escapes
// made line breaks, and formats filled without trusting their conversions.
#pragma once

#include "data/text_tables.h"

#include <cstdint>
#include <string>

// Row `row` of a window's text table (a table with GetUIText) with its line
// breaks; empty when the row is missing or has no text.
template <class Table>
std::string ScreenText(int32_t row) {
    std::string text;
    if (!Table::GetUIText(row, &text) || text == kMissingInterfaceText)
        return {};
    return WithLineBreaks(text);
}
// The first conversion of a format ("%s", "%d", ...) takes the value; any
// further one is dropped and "%%" is a percent sign, so a text from the
// data can never read past its argument.
std::string FillFormat(const std::string& format, const std::string& value);
