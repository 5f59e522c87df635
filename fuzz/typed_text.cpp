// Decodes arbitrary bytes as the window's typed text: only characters come
// out (no surrogate, nothing above U+10FFFF, never more than the bytes),
// and a text of those characters decodes to them again.
#include "check.h"
#include "platform/utf8.h"
#include "platform/video/window.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint32_t> decoded = plat::DecodeUtf8(InputText(data, size));
    if (decoded.size() > size)
        std::abort();
    std::string text;
    for (const uint32_t c : decoded) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            std::abort();
        plat::AppendUtf8(text, c);
    }
    if (text.size() > size || plat::DecodeUtf8(text) != decoded)
        std::abort();
    return 0;
}
