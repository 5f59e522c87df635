// Loads arbitrary bytes as a saved game's map view section ("WoP"). Whatever
// the bytes, the water records give usable values where they are drawn and
// the state stores again as its three chunks.
#include "check.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "section_stream.h"
#include "view/map_view_state.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MapViewState state;
    if (!fuzz_section::LoadFirst(std::span(data, size), ChunkTag("WoP"), 16, [&state] { state.Serialize(); }))
        return 0;
    for (const WaterAnimation& w : state.water) {
        const WaterAnimation s = w.Sanitised();
        Check(s.periodA != 0 && s.periodB != 0);
        for (float f : {s.shiftAU, s.shiftAV, s.shiftBU, s.shiftBV, s.waveAStepX, s.waveAStepY, s.waveBStepX,
                        s.waveBStepY, s.amplitudeX, s.amplitudeY, s.turnsA, s.turnsB})
            Check(std::isfinite(f));
    }
    fuzz_section::WriteStream([&state] { Check(state.Serialize()); });
    return 0;
}
