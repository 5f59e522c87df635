// Depacks arbitrary bytes as a bare aPLib-format stream into an output of a
// capacity the input chooses, and checks it against a depack with more room.
#include "files/aplib.h"
#include "tight_decode.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckTightDecode(data, size, AplibDepack, [](std::span<const uint8_t>) { return size_t(1) << 18; });
    return 0;
}
