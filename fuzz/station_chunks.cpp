// Loads arbitrary bytes as a saved game's object section ("obj") with the
// station class installed, on the shipped station layouts. Whatever the
// bytes, every station loaded keeps a name that fits its field and a
// rotation that is a direction, answers its lookups and texts, and saves
// and loads again to the same bytes.
#include "check.h"
#include "data/database.h"
#include "game_data.h"
#include "section_stream.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void LoadGameData() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    fuzz_data::LoadDatabase();
    fuzz_data::LoadStationLayouts();
}

void ExerciseStations() {
    for (Station* station : AllStations()) {
        Check(station->GetName().size() < Station::kNameBytes);
        const uint32_t r = station->GetRotation();
        Check(r == 1 || r == 2 || r == 4 || r == 8);
        std::string text;
        station->GetInfoText(text);
        station->GetLinkedStationNames(text);
        station->CountFreeLoadAreasBesidesBusy(true);
        station->IsFree(15);
        station->GetConnectionMaskAt(station->GetOriginX(), station->GetOriginY());
        station->GetWayMaskAt(station->GetOriginX(), station->GetOriginY());
        station->CanAddExtension(4);
        station->GetRunningCost();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadGameData();
    World world;
    WorldScope scope(world);
    CreateGameClock(1);
    world.Map().SetMapSizeNoReset(64, 64);
    InstallStations();
    if (!fuzz_section::LoadObjects(std::span(data, size)))
        return 0;
    ExerciseStations();
    const std::vector<uint8_t> first = fuzz_section::SaveObjects();
    DeleteAllMapObjects();
    Check(fuzz_section::LoadObjects(first));
    Check(fuzz_section::SaveObjects() == first);
    DeleteAllMapObjects();
    return 0;
}
