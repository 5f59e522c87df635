// Loads arbitrary bytes as a whole saved game into a running game that has
// towns and factories installed, so that the towns' section and the
// factories among the objects are read: once as they are and once with the
// checksum made to fit. A load either succeeds, with every town's centre
// on the map, or leaves the running game exactly as it was.
#include "check.h"
#include "economy/city.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "running_game.h"
#include "world/world_map.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

void LoadInto(std::span<const uint8_t> bytes) {
    Game game;
    GameBuilder().Assemble(game);
    StartGame(game, 77);
    NewGameInit(game, 16, 16);
    std::vector<uint8_t> before;
    Check(SaveGameToMemory(game, before));
    if (LoadGameFromMemory(game, bytes)) {
        const WorldMap& map = GetWorldMap();
        for (int32_t i = 1; i <= GetCityCount(); ++i)
            if (const City* city = GetCity(i))
                Check(city->GetCentreX() >= 0 && uint32_t(city->GetCentreX()) < map.GetWidth() &&
                      city->GetCentreY() >= 0 && uint32_t(city->GetCentreY()) < map.GetHeight());
        // A loaded game runs on.
        for (int frame = 0; frame < 40; ++frame) {
            game.AdvanceFrame(25);
            game.Step();
        }
    } else {
        std::vector<uint8_t> after;
        Check(SaveGameToMemory(game, after));
        Check(after == before);
    }
    DeleteAllCities();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_game::LoadAsIsAndFitted(data, size, [](const std::vector<uint8_t>& bytes) { LoadInto(bytes); });
    return 0;
}
