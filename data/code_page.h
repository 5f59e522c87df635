// The interface's code page, 1252: its bytes as Unicode characters and back.
// Texts, typed names and fonts all use it; it is Latin-1 but for 0x80 to
// 0x9F.
#pragma once

#include <cstdint>
#include <optional>

namespace code_page_detail {
// The characters of 0x80 to 0x9F; the five bytes the code page leaves
// unused stand for the control characters of their numbers, so that every
// byte has a character and back.
inline constexpr char16_t kHighCharacters[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace code_page_detail

// The character of a byte.
constexpr char16_t CodePageCharacter(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? code_page_detail::kHighCharacters[byte - 0x80] : char16_t(byte);
}

// The byte of a character; none when the code page lacks it.
constexpr std::optional<uint8_t> CodePageByte(uint32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return uint8_t(character);
    for (uint8_t i = 0; i < 32; ++i)
        if (code_page_detail::kHighCharacters[i] == character)
            return uint8_t(0x80 + i);
    return std::nullopt;
}
