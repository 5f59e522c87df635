// Loads arbitrary bytes as one vehicle's own chunks, as a saved game holds
// them ("gob1", then "vec1" to "vec8" (the trail levels, then the lanes the
// vehicle held where they are not its whole trail), "sch", "dat1" and
// "dat2"): the first byte picks the vehicle's type (road, rail, water or
// air), the rest is the object's chunk stream. Whatever the bytes, the loaded vehicle keeps a
// state the game knows, its 74 cars and 128 trail points, updates without
// fault beside a road, and stores again.
#include "check.h"
#include "command_world.h"
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "section_stream.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

struct VehicleChunkSetting {
    Game game;
    VehicleChunkSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::Vehicles, fuzz_command::Shipped::Nothing);
        fuzz_command::AddVehicleTypes();
        WorldMap& map = GetWorldMap();
        for (uint32_t x = 2; x < 30; ++x)
            map.PlaceTownRoad(x, 10, x == 2 ? 2 : x == 29 ? 8 : 10);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the world stack it stands on may go first at exit.
    static VehicleChunkSetting* setting = new VehicleChunkSetting;
    WorldScope scope(setting->game.GetWorld());
    if (size < 1 || size > 65536)
        return 0;
    auto* vehicle = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
    Check(vehicle != nullptr);
    vehicle->Init(int32_t(data[0] % 4), 0, 0);
    fuzz_section::ReadStream(std::span(data + 1, size - 1), [vehicle] { vehicle->Load(); });
    Check(vehicle->GetState() >= -3 && vehicle->GetState() <= 19);
    Check(vehicle->Cars().size() == Vehicle::kCars);
    Check(vehicle->Trail().size() == Vehicle::kTrail);
    const ObjectHandle id = vehicle->GetId();
    const uint32_t start = CurrentGameTimeMs();
    for (uint32_t t = 0; t < 20000 && MovingObjectFromId(id); t += 997)
        UpdateMovingObjects(start + t);
    if (auto* still = dynamic_cast<Vehicle*>(MovingObjectFromId(id))) {
        Check(still->Cars().size() == Vehicle::kCars);
        Check(still->Trail().size() == Vehicle::kTrail);
        fuzz_section::WriteStream([still] { still->Save(); });
    }
    if (MovingObjectFromId(id))
        DeleteMapObject(id);
    return 0;
}
