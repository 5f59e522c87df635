/*
 * Reads ini text into a flat list of section, key and value entries, then answers lookups from
 * that list. Until Parse has run, lookups find nothing, and each new call drops the earlier
 * content. Duplicates are stored as they come; Get scans from the front, so the first one counts.
 * Names keep their written case and are folded only for comparing, ASCII letters alone.
 */
#include "app/ini_file.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void IniFile::Parse(std::string_view text) {
    entries_.clear();
    // Keys before the first section line are stored under an empty section name.
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // Without a closing bracket the line is dropped and the previous section stays in
            // force.
            if (close != std::string_view::npos)
                section = std::string(Trim(line.substr(1, close - 1)));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        if (key.empty())
            continue;
        // Blanks were trimmed before this, so those inside the quotes survive. The size check
        // keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        entries_.push_back({section, std::string(key), std::string(value.substr(0, kMaxValue))});
    }
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    for (const Entry& e : entries_)
        if (SameName(e.section, section) && SameName(e.key, key))
            return e.value;
    return std::nullopt;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Entry& e : entries_) {
        std::string folded = e.section;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        // The folded name decides what was seen, so [Video] and [VIDEO] give one name, in the
        // first spelling.
        if (seen.insert(std::move(folded)).second)
            names.push_back(e.section);
    }
    return names;
}

int32_t LeadingNumber(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Holding the value at 2147483648 keeps a long run of digits from overflowing 64 bits. The
        // extra one above the largest int32_t lets -2147483648 come through, while 99999999999
        // ends as 2147483647 in the clamp below.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(std::numeric_limits<int32_t>::max()) + 1);
    }
    value = negative ? -value : value;
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
    const std::optional<std::string> value = Get(section, key);
    return value ? LeadingNumber(*value) : fallback;
}
