// Reads arbitrary bytes as the start list "start.ini"; every start screen's
// word stays within its 199 characters.
#include "app/start_config.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& screen : ReadStartIni(InputText(data, size)))
        if (screen.find(' ') > 199)
            std::abort();
    return 0;
}
