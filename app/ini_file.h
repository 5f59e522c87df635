// A reader of ini files ("[SECTION]" lines and "Key=Value" lines): section
// and key names match in any letter case, the first match wins, ";" starts
// a comment line, blanks around names and values are trimmed, one pair of
// quotes around a value is dropped, and values are cut to a length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    // The longest value kept; longer ones are cut.
    static constexpr size_t kMaxValue = 1023;

    // Replaces the content with the text's; lines that are neither a
    // section nor a key are skipped.
    void Parse(std::string_view text);
    // The value, or none when the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // The leading decimal number of the value (an optional sign, then
    // digits; 0 without any), clamped to 32 bits; `fallback` only when the
    // key is missing.
    int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;
    // The names of the sections that hold a key, each once (as first
    // written), in the order of the file.
    std::vector<std::string> SectionNames() const;

private:
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries_;
};

// The leading decimal number of a text as GetInt reads it.
int32_t LeadingNumber(std::string_view text);
