// Reads arbitrary bytes as the start configuration "MD.ini" against two
// display devices; the mode list stays bounded.
#include "app/start_config.h"
#include "check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<StartDisplayDevice> devices(2);
    devices[0].name = "Primary";
    devices[1].name = "Second";
    const StartSettings s = ReadIniConfig(InputText(data, size), devices);
    if (s.modes.size() > size_t(kMaxIniModes) || (!s.modes.empty() && !s.deviceChosen))
        std::abort();
    for (const DisplayModeRecord& m : s.modes)
        if (m.valid != 1)
            std::abort();
    return 0;
}
