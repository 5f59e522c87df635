// Loads arbitrary bytes as the signals' section of a saved game ("sig1",
// "sig2" and the end chunk) into a world with a small track network. A
// refused section leaves the signals as they were; an accepted one holds
// only signals on the map with ids that match their slots, its blocks can
// be recomputed and reserved, and it saves and loads back to the same bytes.
#include "check.h"
#include "section_stream.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "world/game_clock.h"
#include "world/world.h"
#include "world/world_map.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

const fuzz_section::Section kSignals{ChunkTag("SIGL"), SerializeSignals};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    WorldScope worldScope(world);
    CreateGameClock(0);
    WorldMap& map = GetWorldMap();
    map.SetMapSize(16, 16);
    for (uint32_t x = 1; x < 15; ++x) {
        map.SetRouteKind(x, 5, 1);
        map.SetTrackDirections(x, 5, x == 1 ? 2 : x == 14 ? 8 : 10);
    }
    CreateSignal(3, 5, 0);
    if (!kSignals.LoadContentOrKeep(std::span(data, size)))
        return 0;
    Check(SignalSlotCount() <= kMaxMapSize * kMaxMapSize);
    for (uint32_t id = 1; id <= SignalSlotCount(); ++id) {
        if (const Signal* signal = GetSignal(id)) {
            Check(signal->id == id);
            Check(map.InMap(signal->x, signal->y));
            Check(signal->preview <= 1);
        }
    }
    if (SignalSlotCount() <= 4096) {
        RefreshSignalsIfDirty();
        for (uint32_t id = 1; id <= SignalSlotCount(); ++id) {
            if (Signal* signal = GetSignal(id)) {
                signal->Reserve(2);
                signal->Release(2);
                signal->LeaveBlock(8);
                for (const auto& direction : signal->directions)
                    Check(direction.counter >= 0);
            }
        }
        const std::vector<uint8_t> saved = kSignals.Save();
        DeleteAllSignals();
        Check(kSignals.Load(saved));
        Check(kSignals.Save() == saved);
    }
    return 0;
}
