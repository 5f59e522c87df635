// Loads arbitrary bytes as a saved game's object section ("obj") with the
// special-track class installed and a switch and a crossing shape defined.
// Whatever the bytes, every piece loaded answers its queries over and
// around its footprint, saves and loads again to the same bytes, and gives
// back its tiles when removed.
#include "check.h"
#include "data/generated/route_tables.h"
#include "section_stream.h"
#include "special_track_rows.h"
#include "transport/special_track.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void DefineShapes() {
    static bool defined = false;
    if (defined)
        return;
    defined = true;
    fuzz_track::DefineSwitchAndCrossing();
}

void ExercisePieces() {
    for (SpecialTrack* piece : BuildingsOf<SpecialTrack>(kSpecialTrackSubtype)) {
        Check(piece->GetRotation() < 4);
        std::string text;
        piece->GetInfoText(text);
        for (int32_t dy = -1; dy <= 7; ++dy) {
            for (int32_t dx = -1; dx <= 7; ++dx) {
                const int32_t x = piece->GetX() + dx, y = piece->GetY() + dy;
                piece->GetNodeId(x, y);
                piece->SetNodeId(x, y, 1);
                piece->GetCellSlot(x, y, 1, 0);
                piece->GetPathIndexAt(x, y);
                piece->GetUsableDirections(x, y);
                piece->CapturedWord(x, y);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DefineShapes();
    World world;
    WorldScope scope(world);
    CreateGameClock(1);
    world.Map().SetMapSizeNoReset(64, 64);
    InstallSpecialTracks();
    if (!fuzz_section::LoadObjects(std::span(data, size)))
        return 0;
    ExercisePieces();
    const std::vector<uint8_t> first = fuzz_section::SaveObjects();
    DeleteAllMapObjects();
    Check(fuzz_section::LoadObjects(first));
    Check(fuzz_section::SaveObjects() == first);
    for (SpecialTrack* piece : BuildingsOf<SpecialTrack>(kSpecialTrackSubtype))
        RemoveSpecialTrack(piece);
    DeleteAllMapObjects();
    return 0;
}
