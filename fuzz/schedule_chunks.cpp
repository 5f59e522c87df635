// Loads arbitrary bytes as a saved game's schedule section ("sch"). Whatever
// the bytes, a load that succeeds leaves schedules whose ids are their
// slots, that answer their lookups and flat form, and that save and load
// again to the same bytes.
#include "check.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "section_stream.h"
#include "vehicles/schedule_list.h"
#include "world/game_clock.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> SaveScheduleSection() {
    return fuzz_section::Save(ChunkTag("sch"), [] { return SaveSchedules(); });
}

// Only a first chunk of schedules loads.
bool LoadSection(std::span<const uint8_t> data) {
    bool loaded = false;
    fuzz_section::LoadFirst(data, ChunkTag("sch"), 1, [&loaded] { loaded = LoadSchedules(); });
    return loaded;
}

void Exercise() {
    for (uint32_t i = 0; i < GetScheduleCount(); ++i) {
        VehicleSchedule* s = GetSchedule(i);
        if (!s)
            continue;
        Check(s->GetId() == int32_t(i));
        Check(s->GetMode() < 4);
        const uint32_t stations = s->GetStationStopCount();
        for (uint32_t n = 0; n <= stations; ++n) {
            s->GetProductCount(n);
            s->GetProduct(n, 3);
            s->GetStationOfStop(n);
        }
        std::vector<uint8_t> flat;
        if (s->GetName().size() <= 1024 && s->WriteFlat(flat, 1u << 20)) {
            VehicleSchedule copy(false, 0);
            Check(copy.ReadFlat(flat));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    WorldScope scope(world);
    CreateGameClock(1);
    if (!LoadSection(std::span(data, size)))
        return 0;
    Exercise();
    const std::vector<uint8_t> first = SaveScheduleSection();
    DeleteAllSchedules();
    Check(LoadSection(first));
    Check(SaveScheduleSection() == first);
    DeleteAllSchedules();
    return 0;
}
