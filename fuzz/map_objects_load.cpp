// Loads arbitrary bytes as a saved game's object section ("obj"). Whatever
// the bytes, every object sits in the slot its id names, keeps the category
// and subtype of its class, and can be found, listed and deleted.
#include "check.h"
#include "files/chunk_stream.h"
#include "fresh_world.h"
#include "section_stream.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_sections.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

void ExerciseObjects() {
    for (int32_t category = 0; category < kObjectCategoryCount; ++category) {
        std::vector<MapObject*> objects;
        GetMapObjects(objects, 0, category, 0, 0);
        for (MapObject* object : objects) {
            Check(object->GetCategory() == category);
            Check(IsKnownObjectKind(category, object->GetSubtype()) || category == 0 || category == 3);
            Check(MapObjectFromId(object->GetId()) == object);
            Check(object->GetId() >> 19 == uint32_t(category));
        }
    }
    MapObject* fresh = CreateMapObject(1, 0);
    Check(fresh && MapObjectFromId(fresh->GetId()) == fresh);
    UpdateBuildingsMonth();
    DeleteAllMapObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FreshWorld(64);
    bool found = false;
    const bool read = fuzz_section::LoadFirst(
        std::span(data, size), ChunkTag("obj"), 8,
        [] {
            const LoadResult ok = LoadMapObjects();
            Check(ok || !ok.Reason().empty());
        },
        &found);
    if (read && found)
        ExerciseObjects();
    DeleteAllMapObjects();
    return 0;
}
