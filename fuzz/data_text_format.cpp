// Fills arbitrary data texts as formats with values of each kind, as the
// game fills the texts a player or a translator may edit: no text reads
// past its values, and the output stays within the text, its values and
// their widths.
#include "app/text_format.h"
#include "check.h"
#include "transport/text_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

size_t Nuls(std::string_view s) {
    return size_t(std::count(s.begin(), s.end(), '\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = InputText(data, size);
    const bool plain = text.find('%') == std::string_view::npos;

    // Without values, with fewer values than conversions and with more.
    const std::string filled[] = {
        FormatDataText(text, {}),
        FormatDataText(text, {"Marrowdale"}),
        FormatDataText(text, {"1", "-2", "3.50", "x", "", "%s%n"}),
    };
    const size_t valueBytes[] = {0, 10, 14};
    for (size_t k = 0; k < 3; ++k) {
        if (filled[k].size() > size + valueBytes[k] || (plain && filled[k] != text))
            std::abort();
        // Only the text's own NULs: none of the values holds one.
        if (Nuls(filled[k]) != Nuls(text))
            std::abort();
    }

    // Each conversion pads to at most 99 characters.
    const std::string shown[] = {
        FormatDatabaseText(text, {}),
        FormatDatabaseText(text, {std::string("Anna")}),
        FormatDatabaseText(text, {int64_t(INT64_MIN)}),
        FormatDatabaseText(text, {std::string("%d"), int64_t(-7), int64_t(1850), std::string()}),
    };
    for (const std::string& s : shown)
        if (s.size() > size * 100 + 64 || (plain && s != text && !s.starts_with(text)))
            std::abort();
    return 0;
}
