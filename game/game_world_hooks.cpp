#include "game/game_world_hooks.h"

#include "data/generated/vehicle_tables.h"
#include "economy/city.h"
#include "economy/city_config.h"
#include "economy/factory.h"
#include "economy/factory_events.h"
#include "economy/private_car_spawn.h"
#include "economy/town_services.h"
#include "gameloop/new_game.h"
#include "gameloop/world_model.h"
#include "transport/build_route_planner.h"
#include "transport/route_construction.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/building_walker.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle_services.h"
#include "view/interface_state.h"
#include "view/view_world_hooks.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

std::unique_ptr<LoopClock> GameWorldHooks::CreateClock() {
    return CreateWorldModelClock(world_);
}

bool GameWorldHooks::HasPlayer(uint8_t slot) const {
    return WorldModelHasPlayer(world_, slot);
}

bool GameWorldHooks::GetMapSize(uint32_t& width, uint32_t& height) const {
    WorldModelMapSize(world_, width, height);
    return true;
}

void GameWorldHooks::ResetWorld() {
    // Each part goes before what it hangs on: the events and the towns, the
    // objects on the map (the vehicles with them), the schedules and private
    // cars that ran them, the route graphs, then the companies and the map's
    // own lists (the world model creates the players again), the signals last.
    World& world = world_;
    EndWorldModelEvents();
    if (Has(GameLayer::Towns)) {
        DeleteAllCities(world);
        ResetFactoryEvents(world);
    }
    if (Has(GameLayer::Vehicles))
        LinkVehiclesToWorld(world);
    DeleteAllMapObjects(world);
    if (Has(GameLayer::Towns))
        ClearPrivateCarTable(world);
    if (Has(GameLayer::Vehicles)) {
        ::DeleteAllSchedules(world);
        InvalidateLanes(world);
    }
    if (Has(GameLayer::Transport)) {
        GetConstructionQueue(world).Clear();
        GetBuildRoutePlanner(world).plannedType = 0;
        DeleteRoutePlanners();
    }
    ResetWorldModel(world);
    if (Has(GameLayer::Transport))
        DeleteAllSignals(world);
    if (presentation_)
        ResetPresentation(world);
}

LoadResult GameWorldHooks::LoadLayoutsAndTownRules(bool layouts, bool townRules) {
    // Both are read even when the first is refused: each has its own
    // table, and the refusal names the first file that failed.
    LoadResult read;
    if (layouts) {
        if (const LoadResult loaded = LoadStationConfig(); !loaded)
            read = loaded.Under(std::string(kStationConfigPath) +
                                ": the station layouts cannot be read or are damaged: ");
    }
    if (townRules) {
        if (const LoadResult loaded = LoadCityConfig(); !loaded && read)
            read = loaded.Under(InstallPath() + "/" + ConfigFolderName() +
                                "/city_config.txt: the town plan rules cannot be read or are damaged: ");
    }
    return read;
}

LoadResult GameWorldHooks::NewGameInit(uint32_t mapWidth, uint32_t mapHeight) {
    World& world = world_;
    if (Has(GameLayer::Towns)) {
        DeleteAllCities(world);
        ResetFactoryEvents(world);
    }
    if (Has(GameLayer::Vehicles))
        ::DeleteAllSchedules(world);
    if (Has(GameLayer::Transport)) {
        DeleteAllSignals(world);
        GetConstructionQueue(world).Clear();
    }
    InitWorldModel(world, mapWidth, mapHeight);
    if (Has(GameLayer::Transport))
        CreateRoutePlanners();
    LoadResult read;
    if (Has(GameLayer::Towns)) {
        ClearPrivateCarTable(world);
        read = LoadLayoutsAndTownRules(true, true);
    }
    if (presentation_)
        StartPresentation(world);
    return read;
}

void GameWorldHooks::AfterLoad() {
    RepairLoadedWorldModel(world_);
    RebuildDerivedState();
    if (Has(GameLayer::Transport))
        JoinRoadStationsToRoads();
    // The cell planes the load made serve the walks above only.
    World& world = world_;
    world.Map().SetPlanes(nullptr);
    if (Has(GameLayer::Vehicles)) {
        LinkVehiclesToWorld(world);
        RebuildDamagedRoutes(world);
        RestartBuildingWalkers(world);
    }
    if (presentation_) {
        StartPresentation(world);
        RestoreLoadedView(world);
        ResumeLoadedMusic(world);
        RefreshVehicleGroupsAndControlBar(world);
        RequestMiniMapFromState();
    }
}

void GameWorldHooks::RebuildDerivedState() {
    // The town centres' links ask every town's population.
    if (Has(GameLayer::Towns))
        CountAllTownInhabitants(world_);
    RebuildWorldModelLinks(world_);
    if (Has(GameLayer::Transport)) {
        // The graphs are built from the loaded map by their first query; the
        // blocks are recomputed at the next refresh.
        CreateRoutePlanners();
        MarkSignalsDirty(world_);
    }
    if (Has(GameLayer::Towns)) {
        // A loaded game's stations need their layouts, its towns their plan
        // rules, and its water routes the open water marked again. The
        // layouts and rules are read here only when no game of this process
        // read them: the readers log why they cannot be, and a game that
        // runs on them refused to start on them already (StartGame).
        LoadLayoutsAndTownRules(GetStationLayouts().Size() == 0, !CityConfigLoaded());
        MarkOpenWaterTiles(world_);
        UpdateProductsInUse(world_);
    }
}

void GameWorldHooks::EndSpecialEvents() {
    EndWorldModelEvents();
}

void GameWorldHooks::DeleteAllSchedules() {
    if (Has(GameLayer::Vehicles))
        ::DeleteAllSchedules(world_);
}

void GameWorldHooks::RebuildPresentationLists() {
    if (presentation_)
        RebuildPresentationTileLists(world_);
}

void GameWorldHooks::UpdateCities(uint32_t t) {
    if (Has(GameLayer::Towns))
        ::UpdateCities(world_, t);
}

uint32_t GameWorldHooks::GetTownCursor() const {
    return Has(GameLayer::Towns) ? GetCityCursor(world_) : 0;
}

bool GameWorldHooks::SetTownCursor(uint32_t cursor) {
    return Has(GameLayer::Towns) ? SetCityCursor(world_, cursor) : true;
}

void GameWorldHooks::RefreshSignalsIfDirty() {
    if (Has(GameLayer::Transport))
        ::RefreshSignalsIfDirty();
}

void GameWorldHooks::StepConstruction(uint32_t t) {
    if (Has(GameLayer::Transport))
        StepRouteConstruction(t);
}

void GameWorldHooks::SetSignalsDirty() {
    if (Has(GameLayer::Transport))
        MarkSignalsDirty(world_);
}

void GameWorldHooks::UpdateMovingObjects(uint32_t t) {
    if (Has(GameLayer::Vehicles))
        ::UpdateMovingObjects(world_, t);
}

void GameWorldHooks::ResolveDeadlocks() {
    if (Has(GameLayer::Vehicles))
        ::ResolveDeadlocks(world_);
}

void GameWorldHooks::UpdatePrivateCars(uint32_t t) {
    if (Has(GameLayer::Towns))
        SpawnPrivateCars(world_, t);
}

void GameWorldHooks::BroadcastPeriodChange() {
    UpdateWorldModelPeriod(world_);
}

void GameWorldHooks::BroadcastMonthChange() {
    UpdateWorldModelMonth(world_);
}

void GameWorldHooks::UpdateSpecialEvents() {
    UpdateWorldModelEvents();
}

void GameWorldHooks::UpdateSpecialEventsDaily() {
    // The factory events take their daily step within the special events'.
    UpdateWorldModelEventsDaily();
}

void GameWorldHooks::UpdatePlayersMonthly() {
    UpdateWorldModelPlayersMonthly(world_);
}

void GameWorldHooks::BroadcastTimeUpdate(uint32_t t) {
    UpdateWorldModelTime(world_, t);
}

void GameWorldHooks::UpdatePlayers() {
    UpdateWorldModelPlayers(world_);
}

void GameWorldHooks::YearlyUpdates() {
    UpdateWorldModelYear(world_);
    if (Has(GameLayer::Vehicles))
        AnnounceNewVehicleTypes();
    // The vehicle groups on offer change with the year.
    if (presentation_)
        UpdateVehicleGroupFlags(world_, InterfaceStateOf(world_).vehicleGroups.data());
    // Attraction sites that got no material in time are removed.
    if (Has(GameLayer::Towns))
        CheckAttractionTimeouts(world_);
    // The schedules' income of the year just ended becomes last year's,
    // after the companies have judged their lines by it.
    if (Has(GameLayer::Vehicles))
        RollIncomePeriod(world_);
}

void GameWorldHooks::AnnounceNewVehicleTypes() {
    // The year just begun; the first year's vehicles are no news.
    const uint32_t year = WorldModelYear(world_);
    if (year == kFirstYear)
        return;
    const auto& rows = VehicleTable::Rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        const VehicleRow* type = rows[row].get();
        if (type && (uint32_t(type->RegionCode) & world_.uiState.Region) != 0 &&
            type->YearOfIntroduction == int32_t(year))
            AddNewsAt(kNewVehicleNews, -1, -1, int32_t(row));
    }
}

void GameWorldHooks::UpdateEffects(uint32_t) {
    if (presentation_)
        UpdatePresentationEffects(world_);
}

void GameWorldHooks::UpdateGimmicks(uint32_t t) {
    if (presentation_)
        UpdatePresentationGimmicks(world_, t);
}

void GameWorldHooks::UpdateSurf() {
    if (presentation_)
        UpdatePresentationSurf(world_);
}

uint32_t GameWorldHooks::CurrentYear() const {
    return WorldModelYear(world_);
}

std::optional<int64_t> GameWorldHooks::LocalMoney() const {
    return WorldModelLocalMoney(world_);
}

std::optional<int64_t> GameWorldHooks::LocalStatistic(uint32_t row, uint32_t column) const {
    return WorldModelLocalStatistic(world_, row, column);
}

std::optional<bool> GameWorldHooks::AllKind6FactoriesServed() const {
    if (!Has(GameLayer::Towns))
        return std::nullopt;
    // Every attraction of the local company is served by a station.
    return AllAttractionsServed(world_, 0);
}

std::optional<bool> GameWorldHooks::TownConnected(uint32_t town) const {
    if (!Has(GameLayer::Towns))
        return std::nullopt;
    return ::TownConnected(world_, town);
}
