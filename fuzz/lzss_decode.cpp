// Decodes arbitrary bytes as an LZSS stream into an output of a capacity
// the input chooses, and checks it against a decode with room to spare.
#include "files/lzss.h"
#include "tight_decode.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each group of 17 stream bytes gives at most 144 output bytes.
    CheckTightDecode(data, size, LzssDecode,
                     [](std::span<const uint8_t> stream) { return (stream.size() / 17 + 1) * 144; });
    return 0;
}
