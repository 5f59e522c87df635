// Executes arbitrary route commands on a small map with a pond and a town
// road: each record of the input is a type byte (picking ids 7, 8, 31 or
// 34), a player byte and the payload bytes, read as a received message
// would be. Whatever they hold, no command crashes, the queue's pending
// counts match its steps, the workers finish, and demolishing every
// company's way afterwards runs through.
#include "check.h"
#include "command_world.h"
#include "data/database.h"
#include "game/game_builder.h"
#include "game_data.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "transport/route_command_handlers.h"
#include "transport/route_construction.h"
#include "transport/route_demolition.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct RouteSetting {
    Game game;
    RouteSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::Transport, fuzz_command::Shipped::Database);
        TerrainTable::GetOrCreateRow(1)->CanBuildRoute = 1;
        TerrainRow* water = TerrainTable::GetOrCreateRow(2);
        water->IsWater = 1;
        water->CanBuildRoute = 0;
    }
};

constexpr uint16_t kRouteTypes[] = {7, 8, 31, 34};
constexpr size_t kRoutePayloadBytes[] = {20, 16, 12, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RouteSetting* setting = new RouteSetting;
    DeleteAllMapObjects();
    GetConstructionQueue().Clear();
    WorldMap& map = fuzz_command::EmptyMap(24, 1);
    for (uint32_t y = 2; y < 12; ++y)
        map.CellAt(8, y)->SetTerrainIndex(2);
    for (uint32_t y = 0; y < 24; ++y)
        map.PlaceTownRoad(16, y, y == 0 ? 4 : y == 23 ? 1 : 5);
    fuzz_command::ExecuteRecords(setting->game, data, size, {kRouteTypes, kRoutePayloadBytes, 5});
    ConstructionQueue& queue = GetConstructionQueue();
    uint64_t pending = 0;
    for (const auto& [id, build] : queue.pending)
        pending += build.steps;
    Check(pending == fuzz_command::QueuedSteps());
    // Rounds far apart: each finishes whatever its worker has queued.
    for (uint32_t t = 1; t < 20 && !queue.pending.empty(); ++t)
        StepRouteConstruction(t * 100000000u);
    Check(queue.pending.empty());
    // Demolishing every company's way runs on whatever the commands left.
    for (uint32_t player = 0; player < 5; ++player)
        for (uint32_t mode = 1; mode <= 2; ++mode)
            DemolishRouteRect(0, 0, 23, 23, mode, player, false);
    for (const WorldCell& cell : map.GetGrid())
        Check(cell.Kind() < kCellKindCount);
    return 0;
}
