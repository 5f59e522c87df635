#include "world/world_sections.h"

#include "files/chunk_stream.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/special_events.h"
#include "world/world_map.h"
#include "world/world_refusal.h"

void ResetWorldState() {
    DeleteAllMapObjects();
    ResetHeadquarters();
    DeleteAllPlayers();
    SpecialEvents::EndAll();
    ResetCellRows();
    GetWorldMap().ResetState();
}

bool SaveWorldSections() {
    uint32_t tag = ChunkTag("time");
    BeginChunk(tag);
    if (GameClock* clock = GetGameClock())
        clock->Serialize();
    EndChunk();

    tag = ChunkTag("gmap");
    BeginChunk(tag);
    bool ok = GetWorldMap().SaveWorldMap();
    EndChunk();

    tag = ChunkTag("obj");
    BeginChunk(tag);
    ok = SaveMapObjects() && ok;
    EndChunk();

    tag = ChunkTag("plr");
    BeginChunk(tag);
    SavePlayers();
    EndChunk();

    tag = ChunkTag("SPE");
    BeginChunk(tag);
    SpecialEvents::Serialize();
    EndChunk();

    tag = 0;
    BeginChunk(tag);
    EndChunk();
    return ok && !StreamFailed();
}

LoadResult LoadWorldSections() {
    ResetWorldState();
    LoadResult result;
    for (;;) {
        uint32_t tag = 0;
        BeginChunk(tag);
        if (tag == ChunkTag("time")) {
            if (GameClock* clock = GetGameClock())
                result = clock->Serialize();
        } else if (tag == ChunkTag("gmap")) {
            result = GetWorldMap().LoadWorldMap();
        } else if (tag == ChunkTag("obj")) {
            result = LoadMapObjects(false);
            ValidateBridgeChains();
        } else if (tag == ChunkTag("plr")) {
            result = LoadPlayers();
        } else if (tag == ChunkTag("SPE")) {
            // The monthly step that follows a load belongs to the game loop.
            SpecialEvents::EndAll();
            SpecialEvents::Serialize();
            SpecialEvents::ApplyAllRunning();
        }
        EndChunk();
        if (tag == 0 || !result || StreamFailed())
            break;
    }
    if (StreamFailed())
        return RefuseWorldFile("the world sections are damaged: " + StreamError());
    return result;
}
