/*
 * Reads the items of a text through a cursor that moves forward with each item. The number readers
 * skip white space through AtEnd, parse in place with from_chars and require a proper ending
 * before they move on. A failure is recorded in error_, which a later success doesn't reset, so
 * LastError() means something only right after a read returned false. ParseFloat and
 * AssignQuotedText hold no state and work without a scanner.
 */
#include "data/text_scanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

bool IsScanDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number must stand apart from what follows it: "12x5" is no number.
bool EndsNumber(const char* p, const char* last) {
    return p == last || TextScanner::IsSpace(*p) || *p == '"';
}

} // namespace

bool ParseFloat(const char* first, const char* last, float& out, const char** end) {
    const char* p = first;
    // from_chars takes no plus sign; stream input does, once.
    if (p < last && *p == '+') {
        ++p;
        // from_chars would accept a minus here, so "+-5" has to be refused by hand.
        if (p == last || *p == '-' || *p == '+')
            return false;
    }
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(p, last, value);
    // This code covers both ends of the range: strtof turns "1e50" into infinity, which is
    // refused, and "1e-60" into 0, which is kept. The copy supplies the terminating zero strtof
    // needs.
    if (ec == std::errc::result_out_of_range) {
        // Underflow is no error for stream input: take what strtof makes of it.
        std::string copy(p, ptr);
        value = std::strtof(copy.c_str(), nullptr);
        if (!std::isfinite(value))
            return false;
    } else if (ec != std::errc()) {
        return false;
    }
    out = value;
    *end = ptr;
    return true;
}

void AssignQuotedText(std::string& out, std::string_view raw) {
    if (raw.find('\r') == std::string_view::npos) {
        out.assign(raw);
        return;
    }
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            size_t next = raw.find_first_not_of('\r', i);
            if (next != std::string_view::npos && raw[next] == '\n') {
                // The loop's increment then lands on the line feed: "a\r\r\nb" becomes "a\nb".
                // Carriage returns with no line feed after them are kept.
                i = next - 1;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
}

template <typename T>
bool TextScanner::ReadDigits(const char* digits, T& value) {
    const char* last = text_.data() + text_.size();
    auto [ptr, ec] = std::from_chars(digits, last, value);
    // Tested before the ending, so a number that is too large reports OutOfRange whatever follows
    // it.
    if (ec == std::errc::result_out_of_range)
        return Fail(Error::OutOfRange);
    if (ec != std::errc() || !EndsNumber(ptr, last))
        return Fail(Error::BadNumber);
    pos_ = size_t(ptr - text_.data());
    return true;
}

bool TextScanner::ReadInt(int32_t& out) {
    if (AtEnd())
        return Fail(Error::End);
    const char* p = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    if (*p == '+')
        ++p;
    // A minus counts only as the very first character, which refuses "+-5"; "--5" gets through
    // here and fails in from_chars.
    if (p == last || !(IsScanDigit(*p) || (*p == '-' && p == text_.data() + pos_)))
        return Fail(Error::BadNumber);
    int32_t value = 0;
    if (!ReadDigits(p, value))
        return false;
    out = value;
    return true;
}

bool TextScanner::ReadUnsigned(uint32_t& out) {
    if (AtEnd())
        return Fail(Error::End);
    const char* p = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    // from_chars takes no minus for unsigned types, so the sign is stripped here and applied at
    // the end: "-1" gives 4294967295.
    bool negative = *p == '-';
    if (*p == '+' || negative)
        ++p;
    if (p == last || !IsScanDigit(*p))
        return Fail(Error::BadNumber);
    uint32_t value = 0;
    if (!ReadDigits(p, value))
        return false;
    out = negative ? 0u - value : value;
    return true;
}

bool TextScanner::ReadFloat(float& out) {
    if (AtEnd())
        return Fail(Error::End);
    const char* end = nullptr;
    const char* last = text_.data() + text_.size();
    // ParseFloat writes out before the ending is checked, so out counts only when the call returns
    // true. A float outside the range reports BadNumber too, not OutOfRange.
    if (!ParseFloat(text_.data() + pos_, last, out, &end) || !EndsNumber(end, last))
        return Fail(Error::BadNumber);
    pos_ = size_t(end - text_.data());
    return true;
}

bool TextScanner::ReadFlag(uint8_t& out) {
    int32_t value = 0;
    // Running out of text stays End; every other number error becomes BadFlag.
    if (!ReadInt(value))
        return error_ == Error::End ? false : Fail(Error::BadFlag);
    // ReadInt has already moved on, so after a refused 2 the position is behind it.
    if (value != 0 && value != 1)
        return Fail(Error::BadFlag);
    out = uint8_t(value);
    return true;
}

bool TextScanner::ReadQuoted(std::string_view& raw) {
    size_t open = text_.find('"', pos_);
    if (open == std::string_view::npos)
        return Fail(Error::End);
    // Look no further than the longest text the form holds.
    std::string_view rest = text_.substr(open + 1, kMaxTextLength + 1);
    // A text of 9998 characters has its closing quote at index 9998, the last of the 9999
    // characters searched.
    size_t close = rest.find('"');
    if (close == std::string_view::npos) {
        // Standing on the opening quote, Line() gives the line where the text begins.
        pos_ = open;
        return Fail(rest.size() > kMaxTextLength ? Error::TextTooLong : Error::Unterminated);
    }
    raw = rest.substr(0, close);
    pos_ = open + 1 + close + 1;
    return true;
}

std::string_view TextScanner::ErrorText() const {
    switch (error_) {
    case Error::None:
        return "no error";
    case Error::End:
        return "unexpected end of file";
    case Error::BadNumber:
        return "malformed number";
    case Error::OutOfRange:
        return "number out of range";
    case Error::BadFlag:
        return "malformed flag (0 or 1 expected)";
    case Error::TextTooLong:
        return "quoted text longer than 9998 characters";
    case Error::Unterminated:
        return "quoted text without closing quote";
    }
    return {};
}

// Counts from the start of the text on each call, so the cost grows with the position.
size_t TextScanner::Line() const {
    size_t line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
        line += text_[i] == '\n';
    return line;
}

// The words are views into line and live no longer than its characters. An empty token can end the
// loop because Token returns one only at the end of the text.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    TextScanner scanner(line);
    for (std::string_view word = scanner.Token(); !word.empty(); word = scanner.Token())
        words.push_back(word);
    return words;
}
