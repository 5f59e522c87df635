// Executes arbitrary building commands on a small map with a short track:
// each record of the input is a type byte (picking ids 1, 20, 21, 22, 23,
// 33, 35, 36, 42 or 43), a player byte and the payload bytes, read as a
// received message would be. Whatever they hold, no command crashes, none
// gives a company money, and every building stands on cells that name it.
#include "check.h"
#include "command_world.h"
#include "data/database.h"
#include "game/game_builder.h"
#include "game_data.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "world/cell_rows.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BuildingSetting {
    Game game;
    BuildingSetting() {
        fuzz_command::StartGameThrough(game, GameLayer::WorldModel, fuzz_command::Shipped::Database);
    }
};

constexpr uint16_t kBuildingTypes[] = {1, 20, 21, 22, 23, 33, 35, 36, 42, 43};
constexpr size_t kBuildingPayloadBytes[] = {20};
constexpr uint32_t kSide = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BuildingSetting* setting = new BuildingSetting;
    DeleteAllMapObjects();
    ResetHeadquarters();
    WorldMap& map = fuzz_command::EmptyMap(kSide);
    // A straight track down column 8, where water towers may stand.
    fuzz_command::LayTrack(map, 8, 4, 20, 1);
    int64_t money[kCompanySlotCount] = {};
    for (uint8_t slot = 0; slot < kCompanySlotCount; ++slot)
        if (Player* player = GetPlayer(slot))
            money[slot] = player->GetMoney();
    fuzz_command::ExecuteRecords(setting->game, data, size, {kBuildingTypes, kBuildingPayloadBytes});
    for (uint8_t slot = 0; slot < kCompanySlotCount; ++slot)
        if (Player* player = GetPlayer(slot))
            Check(player->GetMoney() <= money[slot]);
    std::vector<MapObject*> buildings;
    GetMapObjects(buildings, kSelectCategory, kCategoryBuilding, 0, 0);
    for (MapObject* building : buildings) {
        Check(building->GetX() >= 0 && building->GetY() >= 0);
        Check(map.GetBuildingAt(uint32_t(building->GetX()), uint32_t(building->GetY())) == building->GetId());
    }
    DeleteAllMapObjects();
    ResetHeadquarters();
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            Check(map.GetBuildingAt(x, y) == 0);
    return 0;
}
