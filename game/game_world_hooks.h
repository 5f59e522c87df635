// The world hooks of an assembled game: each step of the loop, the reset,
// a new game and a load runs the parts of every layer the game was built
// with, lowest layer first unless a layer must clear its part before the
// ones below it are emptied. The order is the game's: changing it changes
// every game's course.
#pragma once

#include "gameloop/mission_goals.h"
#include "gameloop/world_hooks.h"

#include <cstdint>
#include <string>

class World;

// The layers of the simulation, lowest first; a game is built through one
// of them and has every layer below it.
enum class GameLayer : uint8_t {
    // The map, objects, players, events and the world's clock.
    WorldModel,
    // Ways, signals, stations, route planners and the construction workers.
    Transport,
    // Vehicles and schedules.
    Vehicles,
    // Towns, factories and private cars: the whole simulation.
    Towns,
};

class GameWorldHooks : public WorldHooks, public MissionWorld {
public:
    // The hooks of the game whose world is given; presentation: the view's
    // per-frame updates and lists (a shown game).
    GameWorldHooks(World& world, GameLayer layer, bool presentation = false)
        : world_(world), layer_(layer), presentation_(presentation) {}

    GameLayer Layer() const { return layer_; }

    std::unique_ptr<LoopClock> CreateClock() override;
    bool HasPlayer(uint8_t slot) const override;
    bool GetMapSize(uint32_t& width, uint32_t& height) const override;
    void ResetWorld() override;
    LoadResult NewGameInit(uint32_t mapWidth, uint32_t mapHeight) override;
    void AfterLoad() override;
    void RebuildDerivedState() override;
    void EndSpecialEvents() override;
    void DeleteAllSchedules() override;
    void RebuildPresentationLists() override;
    void UpdateCities(uint32_t t) override;
    uint32_t GetTownCursor() const override;
    bool SetTownCursor(uint32_t cursor) override;
    void RefreshSignalsIfDirty() override;
    void StepConstruction(uint32_t t) override;
    void SetSignalsDirty() override;
    void UpdateMovingObjects(uint32_t t) override;
    void ResolveDeadlocks() override;
    void UpdatePrivateCars(uint32_t t) override;
    void BroadcastPeriodChange() override;
    void BroadcastMonthChange() override;
    void UpdateSpecialEvents() override;
    void UpdateSpecialEventsDaily() override;
    void UpdatePlayersMonthly() override;
    void BroadcastTimeUpdate(uint32_t t) override;
    void UpdatePlayers() override;
    void YearlyUpdates() override;
    void UpdateEffects(uint32_t t) override;
    void UpdateGimmicks(uint32_t t) override;
    void UpdateSurf() override;

    uint32_t CurrentYear() const override;
    std::optional<int64_t> LocalMoney() const override;
    std::optional<int64_t> LocalStatistic(uint32_t row, uint32_t column) const override;
    std::optional<bool> AllKind6FactoriesServed() const override;
    std::optional<bool> TownConnected(uint32_t town) const override;

    // The news kind that tells of a vehicle type offered from this year on.
    static constexpr uint32_t kNewVehicleNews = 11;

private:
    bool Has(GameLayer layer) const { return layer_ >= layer; }
    // At a year's start: news of every vehicle type of the region first
    // offered in the new year.
    void AnnounceNewVehicleTypes();
    // Reads the station layouts and the town plan rules a game runs on
    // (those asked for); refused, naming the file, when one cannot be read
    // or is damaged.
    LoadResult LoadLayoutsAndTownRules(bool layouts, bool townRules);

    World& world_;
    GameLayer layer_;
    bool presentation_;
};
