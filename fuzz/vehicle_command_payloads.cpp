// Executes arbitrary vehicle and schedule commands: each record of the
// input is a type byte (picking ids 4, 5, 6, 29, 38 or 39), a player byte, a length
// byte and that many payload bytes, read as a received message would be.
// Whatever they hold, no command crashes, every vehicle keeps its 74 cars
// and 128 trail points and a schedule that is listed, and the world's
// vehicles and schedules save and load to the same bytes.
#include "check.h"
#include "command_world.h"
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "section_stream.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct VehicleSetting {
    Game game;
    VehicleSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::Vehicles, fuzz_command::Shipped::Nothing);
        fuzz_command::AddVehicleTypes();
    }
};

std::vector<uint8_t> SaveAll() {
    return fuzz_section::Save({{ChunkTag("sch"), [] { return SaveSchedules(); }},
                               {ChunkTag("obj"), [] { return SaveMapObjects(); }}});
}

void LoadAll(const std::vector<uint8_t>& bytes) {
    Check(fuzz_section::Load(bytes, {{ChunkTag("sch"), [] { return LoadSchedules(); }},
                                     {ChunkTag("obj"), [] { return bool(LoadMapObjects()); }}}));
}

constexpr uint16_t kVehicleTypes[] = {4, 5, 6, 29, 38, 39};

bool AllowPurchase(uint32_t, uint32_t, int64_t& price) {
    price = 1000;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VehicleSetting* setting = new VehicleSetting;
    DeleteAllMapObjects();
    DeleteAllSchedules();
    // Companies bought or replaced by the last input come back.
    DeleteAllPlayers();
    CreatePlayers();
    CreateAIPlayer(-1, 0);
    setting->game.Handlers().companyPurchase = AllowPurchase;
    if (Player* player = GetPlayer(0))
        player->Pay(1000000, -1, 0);
    // No payload sizes: each record gives its own in a length byte.
    fuzz_command::ExecuteRecords(setting->game, data, size, {kVehicleTypes, {}, 8}, [] {
        setting->game.AdvanceFrame(250);
        UpdateMovingObjects(CurrentGameTimeMs());
    });
    for (Vehicle* vehicle : AllVehicles()) {
        Check(vehicle->Cars().size() == Vehicle::kCars);
        Check(vehicle->Trail().size() == Vehicle::kTrail);
        if (VehicleSchedule* schedule = vehicle->GetSchedule())
            Check(schedule->GetId() >= 0 && GetSchedule(uint32_t(schedule->GetId())) == schedule);
    }
    const std::vector<uint8_t> first = SaveAll();
    DeleteAllMapObjects();
    DeleteAllSchedules();
    LoadAll(first);
    Check(SaveAll() == first);
    return 0;
}
