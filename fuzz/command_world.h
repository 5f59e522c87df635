// The small worlds of the targets that execute arbitrary game commands: a
// game started through one layer, an empty square map with a straight
// track where a target wants one, the input cut into command records and
// executed as received messages are, and the construction steps queued.
#pragma once

#include "check.h"
#include "data/generated/vehicle_tables.h"
#include "game/game_builder.h"
#include "game_data.h"
#include "gameloop/game.h"
#include "gameloop/game_command.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "transport/route_construction.h"
#include "transport/station_layout.h"
#include "world/cell_rows.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace fuzz_command {

// Which of the shipped data a game needs before it is assembled.
enum class Shipped { Nothing, Database, DatabaseAndLayouts };

// Starts `game` through `layer` on the fake clock with the game's log quiet.
inline void StartGameThrough(Game& game, GameLayer layer, Shipped shipped) {
    plat::Clock::UseFake(0);
    fuzz_data::QuietGameLog();
    if (shipped != Shipped::Nothing)
        fuzz_data::LoadDatabase();
    if (shipped == Shipped::DatabaseAndLayouts)
        fuzz_data::LoadStationLayouts();
    GameBuilder().Through(layer).Assemble(game);
    StartGame(game, 1);
}

// Vehicle types 0 to 3 of each connection type (road, rail, water, air),
// cheap, the aircraft without a travel time.
inline void AddVehicleTypes() {
    for (int32_t type = 0; type < 4; ++type) {
        VehicleRow* row = VehicleTable::GetOrCreateRow(type);
        row->ConnectionType = type;
        row->PurchasePrice = 100;
        row->TravelTimeMsPerSquare = type == 3 ? 0 : 300;
    }
}

// The world's map made an empty `side` by `side` square with no cell rows;
// `terrain`, when given, is every cell's terrain.
inline WorldMap& EmptyMap(uint32_t side, uint32_t terrain = 0) {
    ResetCellRows();
    WorldMap& map = GetWorldMap();
    map.ResetState();
    map.SetMapSizeNoReset(side, side);
    for (WorldCell& cell : map.GetGrid())
        cell = WorldCell{};
    if (terrain != 0)
        for (WorldCell& cell : map.GetGrid())
            cell.SetTerrainIndex(terrain);
    return map;
}

// A straight north-south track of `routeType` down column x from y0 to
// before y1.
inline void LayTrack(WorldMap& map, uint32_t x, uint32_t y0, uint32_t y1, uint32_t routeType) {
    for (uint32_t y = y0; y < y1; ++y) {
        map.SetRouteKindAndClear(x, y, 1);
        map.SetRouteType(1, x, y, routeType);
        map.SetTrackDirections(x, y, 5);
    }
}

// How a target's input is cut into records: a type byte picking one of
// `types`, a player byte, and the payload: `payloadBytes[pick]` bytes (one
// entry serves every type), or, where `payloadBytes` is empty, as many as a
// length byte after the player byte says. The input's end cuts the last.
struct RecordFormat {
    std::span<const uint16_t> types;
    std::span<const size_t> payloadBytes;
    // The player byte is taken modulo this; 0 takes it whole.
    uint8_t players = 0;
};

// Executes each record whose payload its command reads, as the player it
// names, calling `afterEach` after every record.
inline void ExecuteRecords(Game& game, const uint8_t* data, size_t size, const RecordFormat& format,
                           const std::function<void()>& afterEach = {}) {
    const bool lengthByte = format.payloadBytes.empty();
    const size_t header = lengthByte ? 3 : 2;
    for (size_t pos = 0; pos + header <= size;) {
        const size_t pick = data[pos] % format.types.size();
        const uint8_t player = format.players ? uint8_t(data[pos + 1] % format.players) : data[pos + 1];
        const size_t wanted = lengthByte                        ? data[pos + 2]
                              : format.payloadBytes.size() == 1 ? format.payloadBytes[0]
                                                                : format.payloadBytes[pick];
        pos += header;
        const size_t n = std::min(wanted, size - pos);
        std::unique_ptr<GameCommand> command = CreateGameCommand(format.types[pick]);
        Check(command != nullptr);
        if (command->ReadPayload(data + pos, uint32_t(n))) {
            command->SetPlayerId(player);
            command->Execute(game);
        }
        pos += n;
        if (afterEach)
            afterEach();
    }
}

// The construction steps the queue still holds, over every player's rows.
inline uint64_t QueuedSteps() {
    uint64_t queued = 0;
    for (const auto& rows : GetConstructionQueue().players)
        for (const ConstructionRowRecord& record : rows)
            for (size_t j = 0; j < record.jobs.size(); ++j)
                queued += record.jobs[j].size() - (j == 0 ? record.index : 0);
    return queued;
}

} // namespace fuzz_command
