// Executes arbitrary station commands: each record of the input is a type
// byte (picking ids 2, 3, 24, 25, 26, 27 or 11, the rename), a player byte
// and the payload bytes, read as a received message would be. Whatever they
// hold, no command crashes, a refused build changes nothing, every station
// keeps a name that its field can hold, and once every station is removed
// no map cell names one.
#include "check.h"
#include "command_world.h"
#include "data/database.h"
#include "game/game_builder.h"
#include "game_data.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "platform/clock.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct StationSetting {
    Game game;
    StationSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::Transport, fuzz_command::Shipped::DatabaseAndLayouts);
    }
};

constexpr uint16_t kStationTypes[] = {2, 3, 24, 25, 26, 27, RenameStationCommand::kTypeId};
constexpr size_t kStationPayloadBytes[] = {24};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StationSetting* setting = new StationSetting;
    DeleteAllMapObjects();
    fuzz_command::EmptyMap(64);
    fuzz_command::ExecuteRecords(setting->game, data, size, {kStationTypes, kStationPayloadBytes});
    for (Station* station : AllStations()) {
        Check(station->GetName().size() < Station::kNameBytes && NameFault(station->GetName()) == nullptr);
        RemoveStation(station->GetId(), false);
    }
    Check(AllStations().empty());
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            Check(GetStation(GetWorldMap().GetCellBuilding(x, y)) == nullptr);
    return 0;
}
