#include "economy/new_world.h"

#include "economy/city.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "vehicles/private_car.h"
#include "world/game_clock.h"
#include "world/living_building.h"
#include "world/map_check.h"
#include "world/mountain.h"
#include "world/random_streams.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

namespace {

void SetClockYear(World& world, uint32_t year) {
    if (GameClock* clock = GetGameClock(world))
        clock->SetYear(year);
}

} // namespace

bool GenerateNewWorld(Game& game, const NewWorldOptions& options, const MapGeneratorProgress& progress,
                      MapGeneratorCounters* counters) {
    const MapGeneratorSettings& s = options.settings;
    if (s.MapWidth < 2 || s.MapHeight < 2 || s.MapWidth > kMaxMapSize || s.MapHeight > kMaxMapSize ||
        s.MapWidth % 2 || s.MapHeight % 2) {
        GameLog("map generator: a map of %u x %u tiles cannot be made", s.MapWidth, s.MapHeight);
        return false;
    }
    World& world = game.GetWorld();
    WorldScope scope(world);
    // The world depends on the seed alone: the houses' stream starts where
    // a new process starts it, and the towns and the factories' layouts draw
    // from the game's generator seeded anew.
    world.runtimeRandom.Seed(options.seed);
    world.gameRandom.Seed(options.seed);
    game.GetWorld().houseRandom.Seed(0);
    // A frozen clock at the start year's time stands in for the old world's
    // while the new one is made, so that the houses built now are stamped
    // alike whatever time the old world had run (and no real time passes on
    // it); the world gets a clock of its own when it is prepared.
    if (GetGameClock(world))
        CreateGameClock(world, 1)->SetYear(options.startYear);
    SetMapGeneratorFlag(world, false);
    // The factory lines' build commands run now, on the map as generated,
    // on this machine (a network game's players get the world made).
    game.Session().SetMakingWorld(true);
    const MapGeneratorCounters made = GenerateMap(world, s, progress);
    if (counters)
        *counters = made;
    game.DrainCommands();
    game.Session().SetMakingWorld(false);
    PrepareGeneratedWorld(world);
    SetClockYear(game.GetWorld(), options.startYear);
    SetMapGeneratorFlag(world, true);
    MapCheck::CheckCells(world);
    MapCheck(world);
    ApplyMou1Templates(world);
    PregrowCities(game.GetWorld());
    game.GetWorld().uiState.Region = s.RegionCode;
    game.GetWorld().uiState.StartYear = options.startYear;
    game.SetMapSize(game.GetWorld().Map().GetWidth(), game.GetWorld().Map().GetHeight());
    return true;
}

void StartEndlessGameYear(Game& game, uint32_t year) {
    WorldScope scope(game.GetWorld());
    SetClockYear(game.GetWorld(), year);
    game.GetWorld().uiState.StartYear = year;
    PregrowCities(game.GetWorld());
    RemoveAllPrivateCars(game.GetWorld());
}
