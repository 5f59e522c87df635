// PrepareGeneratedWorld: the fixed re-initialisation of the game's parts
// after the generator has built a world. The world model's own steps run
// here; the others go, in their place in the order, to the layers above.
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter_registry.h"
#include "world/map_generator.h"
#include "world/map_generator_services.h"
#include "world/special_events.h"
#include "world/world.h"
#include "world/world_services.h"

namespace {

void Step(World& world, GeneratedWorldStep step) {
    if (const auto& hook = world.generatorServices.prepareStep)
        hook(step);
}

} // namespace

void PrepareGeneratedWorld(World& world) {
    using S = GeneratedWorldStep;
    Step(world, S::ClearVehicleIndex);
    Step(world, S::ClearNews);
    ResetUiState(world);
    Step(world, S::DeleteAllSchedules);
    SpecialEvents::Reset();
    Step(world, S::ClearMissionGoals);
    const bool network = world.services.isNetworkGame && world.services.isNetworkGame();
    CreateGameClock(world, network ? 2 : 0);
    Step(world, S::ClearPrivateCars);
    Step(world, S::ClearSignals);
    Step(world, S::CreateRoutePlanners);
    Step(world, S::MarkOpenWaterTiles);
    Step(world, S::RebuildRoutePlannerGraphs);
    Step(world, S::InitGimmickTileLists);
    SpecialEvents::Update();
    Step(world, S::CreateBuildRoutePlanner);
    ResetHeadquarters(world);
    Step(world, S::LinkStationsAndBuildings);
    Step(world, S::UpdateProductsInUse);
}
