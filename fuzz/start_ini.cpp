// Reads arbitrary bytes as the start list "start.ini"; every start screen's
// word stays within its 199 characters.
#include "app/start_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& screen :
         ReadStartIni(std::string_view(reinterpret_cast<const char*>(data), size)))
        if (screen.find(' ') > 199)
            std::abort();
    return 0;
}
