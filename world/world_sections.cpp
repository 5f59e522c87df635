/*
 * Writes the world as tagged chunks and rebuilds it by dispatching on each tag read. A load clears
 * the world first, so old state does not mix with the sections, and stops at tag 0, a refused
 * section or a stream failure. The clock and the special events use the same Serialize call in
 * both directions.
 */
#include "world/world_sections.h"

#include "files/chunk_stream.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/special_events.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_refusal.h"

void ResetWorldState(World& world) {
    DeleteAllMapObjects(world);
    ResetHeadquarters(world);
    DeleteAllPlayers(world);
    SpecialEvents::EndAll();
    ResetCellRows();
    world.Map().ResetState();
}

bool SaveWorldSections(World& world) {
    uint32_t tag = ChunkTag("time");
    BeginChunk(tag);
    // Without a clock the chunk is still written, only empty.
    if (GameClock* clock = GetGameClock(world))
        clock->Serialize();
    EndChunk();

    tag = ChunkTag("gmap");
    BeginChunk(tag);
    bool ok = world.Map().SaveWorldMap();
    EndChunk();

    tag = ChunkTag("obj");
    BeginChunk(tag);
    // Called before ok is tested, so the objects are written even when the map failed.
    ok = SaveMapObjects(world) && ok;
    EndChunk();

    tag = ChunkTag("plr");
    BeginChunk(tag);
    SavePlayers(world);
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

LoadResult LoadWorldSections(World& world) {
    ResetWorldState(world);
    LoadResult result;
    for (;;) {
        uint32_t tag = 0;
        // Fills in tag from the stream; an unknown tag matches no branch and leaves result as it
        // was.
        BeginChunk(tag);
        if (tag == ChunkTag("time")) {
            if (GameClock* clock = GetGameClock(world))
                result = clock->Serialize();
        } else if (tag == ChunkTag("gmap")) {
            result = world.Map().LoadWorldMap();
        } else if (tag == ChunkTag("obj")) {
            result = LoadMapObjects(world, false);
            ValidateBridgeChains();
        } else if (tag == ChunkTag("plr")) {
            result = LoadPlayers(world);
        } else if (tag == ChunkTag("SPE")) {
            // The monthly step that follows a load belongs to the game loop.
            SpecialEvents::EndAll();
            SpecialEvents::Serialize();
            SpecialEvents::ApplyAllRunning();
        }
        EndChunk();
        // Stopping at the first refusal keeps a later section from overwriting result.
        if (tag == 0 || !result || StreamFailed())
            break;
    }
    // A stream failure replaces whatever result a section returned.
    if (StreamFailed())
        return RefuseWorldFile("the world sections are damaged: " + StreamError());
    return result;
}
