#include "gameloop/world_model.h"

#include "files/chunk_stream.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "world/bridge_span.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/living_building.h"
#include "world/map_check.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/special_events.h"
#include "world/world_map.h"
#include "world/world_sections.h"

namespace {

// The loop's view of one world's clock.
class WorldClock final : public LoopClock {
public:
    explicit WorldClock(World& world) : world_(world) {}
    uint32_t GetTime() const override { return Clock() ? Clock()->GetTime() : 0; }
    uint64_t GetTickCount() const override { return Clock() ? Clock()->GetTicks() : 0; }
    void AdvanceTick() override {
        if (Clock())
            Clock()->Tick();
    }
    float GetSpeed() const override { return Clock() ? Clock()->GetSpeed() : 0.0f; }
    void SetSpeed(float speed) override {
        if (Clock())
            Clock()->SetSpeed(speed);
    }
    LoadResult Serialize() override {
        if (!Clock())
            return LoadResult::Refused({});
        if (LoadResult result = Clock()->Serialize(); !result) {
            GameLog("saved game: %s", result.Reason().c_str());
            return result;
        }
        return StreamFailed() ? LoadResult::Refused({}) : LoadResult();
    }

private:
    GameClock* Clock() const { return world_.clock.get(); }

    World& world_;
};

} // namespace

std::unique_ptr<LoopClock> CreateWorldModelClock(World& world) {
    // The clock of the game's world, made when it starts or loads; a network
    // game's runs on its session's ticks.
    const WorldServices& services = world.services;
    CreateGameClock(world, services.isNetworkGame && services.isNetworkGame() ? 2 : 0);
    return std::make_unique<WorldClock>(world);
}

bool WorldModelHasPlayer(World& world, uint8_t slot) {
    return GetPlayer(world, slot) != nullptr;
}

void WorldModelMapSize(const World& world, uint32_t& width, uint32_t& height) {
    width = world.Map().GetWidth();
    height = world.Map().GetHeight();
}

void ResetWorldModel(World& world) {
    // Everything is emptied first; the players are created last, so that
    // the reset leaves the local company and the neutral player in place.
    SpecialEvents::EndAll();
    ResetWorldState(world);
    CreatePlayers(world);
}

void InitWorldModel(World& world, uint32_t mapWidth, uint32_t mapHeight) {
    SpecialEvents::Reset();
    DeleteAllMapObjects(world);
    world.Map().SetMapSize(mapWidth, mapHeight);
    DeleteAllPlayers(world);
    CreatePlayers(world);
    SpecialEvents::Update();
    // The towns' house variants, from the installed pictures.
    CountLivingBuildingVariants(world);
}

void RepairLoadedWorldModel(World& world) {
    // The house variant counts are not saved: a loaded game counts them
    // from the installed pictures as a new game does, so that its new houses
    // take their looks as in the game that saved it.
    CountLivingBuildingVariants(world);
    // Terrain blocks that mix water and land are repaired on every load.
    MapCheck(world);
    // Mountains standing in open water go; the others get their shape
    // stamped again, but for the routes built over it since.
    RemoveMountainsInOpenWater(world);
    ApplyMou1Templates(world, true);
}

void RebuildWorldModelLinks(World& world) {
    // Which stations serve which buildings and towns is derived, not saved.
    RunAllCatchmentPasses(world);
}

void EndWorldModelEvents() {
    SpecialEvents::EndAll();
}

void UpdateWorldModelPeriod(World& world) {
    UpdateBuildingsPeriod(world);
}

void UpdateWorldModelMonth(World& world) {
    UpdateBuildingsMonth(world);
}

void UpdateWorldModelEvents() {
    SpecialEvents::Update();
}

void UpdateWorldModelEventsDaily() {
    SpecialEvents::UpdateDaily();
}

void UpdateWorldModelPlayersMonthly(World& world) {
    NotifyPlayersNewMonth(world);
}

void UpdateWorldModelTime(World& world, uint32_t t) {
    UpdateBuildings(world, t);
}

void UpdateWorldModelPlayers(World& world) {
    ::UpdatePlayers(world);
}

void UpdateWorldModelYear(World& world) {
    UpdateBuildingsYear(world);
    NotifyPlayersNewYear(world);
}

uint32_t WorldModelYear(World& world) {
    GameClock* clock = GetGameClock(world);
    return clock ? clock->GetCurrentYear() : kFirstYear;
}

std::optional<int64_t> WorldModelLocalMoney(World& world) {
    Player* player = GetCurrentPlayer(world);
    if (!player)
        return std::nullopt;
    return player->GetMoney();
}

std::optional<int64_t> WorldModelLocalStatistic(World& world, uint32_t row, uint32_t column) {
    Player* player = GetCurrentPlayer(world);
    if (!player || !player->GetStatistics())
        return std::nullopt;
    return player->GetStatistics()->GetValue(row, column);
}

void InstallWorldModelSections(Game& game) {
    // A started special event is news for the human player.
    game.GetWorld().specialEventHooks.announce = [&game](uint32_t row) {
        game.Hooks().AddNewsAt(0, -1, -1, int32_t(row));
    };
    // Decorations that a construction took away come back through the
    // session, so that every machine places them again.
    game.GetWorld().services.postPlaceDecoration = [&game](uint32_t x, uint32_t y, uint32_t number,
                                                           uint32_t frame) {
        game.Post(PlaceSpriteCellsCommand(x, y, number, frame));
    };
    game.SetSectionSerializer(SaveSection::WorldMap, [&game]() -> LoadResult {
        WorldMap& map = game.GetWorld().Map();
        if (StreamLoading())
            return map.LoadWorldMap();
        // Route flags A and B are not kept in a game's save.
        return map.SaveWorldMap(true) ? LoadResult() : LoadResult::Refused(StreamError());
    });
    game.SetSectionSerializer(SaveSection::Objects, [&game]() -> LoadResult {
        World& world = game.GetWorld();
        if (!StreamLoading())
            return SaveMapObjects(world) ? LoadResult() : LoadResult::Refused(StreamError());
        if (LoadResult result = LoadMapObjects(world); !result)
            return result;
        // Links of bridge pieces come from the file: cut those that loop or
        // lead nowhere before anything walks a chain.
        ValidateBridgeChains(world);
        return {};
    });
    game.SetSectionSerializer(SaveSection::Players, [&game]() -> LoadResult {
        World& world = game.GetWorld();
        if (StreamLoading())
            return LoadPlayers(world);
        SavePlayers(world);
        return StreamFailed() ? LoadResult::Refused(StreamError()) : LoadResult();
    });
    game.SetSectionSerializer(SaveSection::SpecialEvents, [] {
        if (StreamLoading())
            SpecialEvents::Load();
        else
            SpecialEvents::Serialize();
        return !StreamFailed();
    });
}
