/*
 * Fills a text's conversions by walking it once, without printf. FormatDatabaseText copies
 * ordinary characters, lets ReadConversion parse what follows a '%' into a Conversion, and passes
 * the next value through Pad. When something does not fit, the result built so far is dropped and
 * Plain starts again from the whole text and all values.
 */
#include "app/text_format.h"

#include <vector>

namespace {

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
    char kind = 0;
};

// Reads the conversion after a '%' at text[i]; i ends on its last
// character. False when the conversion is not one this formatter fills.
bool ReadConversion(std::string_view text, size_t& i, Conversion& c) {
    ++i;
    // Leading zeros are taken here as flags and never reach the width: "%05d" is zeroPad with
    // width 5. With both flags set, Pad lets leftAlign win.
    for (; i < text.size() && (text[i] == '-' || text[i] == '0'); ++i)
        (text[i] == '-' ? c.leftAlign : c.zeroPad) = true;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // A third digit refuses the conversion, which keeps the padding at 99 characters or less.
        if (++digits > 2)
            return false;
        c.width = c.width * 10 + (text[i] - '0');
    }
    // The marks carry no meaning here, as each number is an int64_t. "ll" is tested before the
    // single 'l', or its second 'l' would be taken for the kind.
    if (text.substr(i, 3) == "I64")
        i += 3;
    else if (text.substr(i, 2) == "ll")
        i += 2;
    else if (i < text.size() && (text[i] == 'l' || text[i] == 'h'))
        ++i;
    // The text ended inside the conversion, as in "50%".
    if (i >= text.size())
        return false;
    c.kind = text[i];
    return c.kind == 's' || c.kind == 'd' || c.kind == 'i' || c.kind == 'u';
}

std::string ToText(const TextArg& arg) {
    if (const std::string* s = std::get_if<std::string>(&arg))
        return *s;
    return std::to_string(std::get<int64_t>(arg));
}

void Pad(std::string& out, const std::string& value, const Conversion& c, bool number) {
    const size_t width = size_t(c.width);
    if (value.size() >= width) {
        out += value;
    } else if (c.leftAlign) {
        out += value;
        out.append(width - value.size(), ' ');
    } else if (c.zeroPad && number) {
        // Zeros go between the sign and the digits.
        const bool negative = !value.empty() && value[0] == '-';
        // For -5 with width 4 this writes '-', then two zeros, then "5": "-005".
        if (negative)
            out += '-';
        out.append(width - value.size(), '0');
        out.append(value, negative ? 1 : 0, std::string::npos);
    } else {
        out.append(width - value.size(), ' ');
        out += value;
    }
}

std::string Plain(std::string_view text, std::initializer_list<TextArg> args) {
    std::string out;
    for (char ch : text)
        if (ch != '%')
            out += ch;
    // Blanks left at the end would double the one put before the first value: "Cost %d %" with 7
    // becomes "Cost d 7".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    for (const TextArg& arg : args) {
        if (!out.empty())
            out += ' ';
        out += ToText(arg);
    }
    return out;
}

} // namespace

std::string FormatDatabaseText(std::string_view text, std::initializer_list<TextArg> args) {
    std::vector<const TextArg*> values;
    for (const TextArg& arg : args)
        values.push_back(&arg);
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Conversion c;
        // Values left over at the end of the text are ignored; only a missing one leads to Plain.
        if (!ReadConversion(text, i, c) || used == values.size())
            return Plain(text, args);
        const TextArg& arg = *values[used++];
        if (c.kind == 's') {
            Pad(out, ToText(arg), c, false);
            continue;
        }
        const int64_t* number = std::get_if<int64_t>(&arg);
        if (!number)
            return Plain(text, args);
        Pad(out, std::to_string(*number), c, true);
    }
    return out;
}
