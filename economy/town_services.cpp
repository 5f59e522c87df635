/*
 * Fills the function slots through which the rest of the game reaches towns and factories, and
 * answers whether towns are connected. InstallTownsAndIndustry is the entry point; afterwards
 * control arrives from outside, when a slot, a command handler or a save section is called. The
 * installed functions hold references to the game and its world, not copies, and keep no town
 * pointer: each looks its town up by index when called. A town that does not exist thus yields a
 * null, zero, false or refusal, or nothing happens.
 */
#include "economy/town_services.h"

#include "economy/area_clearing.h"
#include "economy/city.h"
#include "economy/city_config.h"
#include "economy/factory.h"
#include "economy/factory_cargo.h"
#include "economy/factory_events.h"
#include "files/chunk_stream.h"
#include "gameloop/building_commands.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/mission_goals.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "transport/route_command_handlers.h"
#include "transport/route_search.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/private_car.h"
#include "vehicles/vehicle_services.h"
#include "world/catchment.h"
#include "world/living_building.h"
#include "world/map_generator_services.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/static_object_services.h"
#include "world/world_services.h"

#include <memory>

bool TownConnected(uint32_t town) {
    return TownConnected(CurrentWorld(), town);
}

bool TownConnected(World& world, uint32_t town) {
    if (town != kAllTowns) {
        // The range is tested while the number is still unsigned, so the cast cannot turn a huge
        // value negative. A town that does not exist counts as not connected.
        City* city = town >= 1 && town <= uint32_t(kMaxCities) ? GetCity(world, int32_t(town)) : nullptr;
        return city && city->ServiceFlags()[0] == 1;
    }
    // Town indices start at 1, and unused ones are skipped. With no towns at all the result is
    // true.
    for (int32_t i = 1; i <= kMaxCities; ++i)
        if (City* city = GetCity(world, i); city && city->ServiceFlags()[0] != 1)
            return false;
    return true;
}

namespace {

void InstallGeneratorHooks(Game& game) {
    World& world = game.GetWorld();
    MapGeneratorServices& g = world.generatorServices;
    g.resetWorld = [&game, &world] {
        DeleteAllCities(world);
        ResetWorld(game);
        // The reset leaves no companies; a new world starts with the local
        // one and the neutral one that owns towns and factories.
        CreatePlayers(world);
    };
    g.removeAllTowns = [&world] { DeleteAllCities(world, true); };
    // Returns 0 for failure, which cannot be mistaken for a town because indices start at 1. The
    // plan is set up before the index is handed out.
    g.createTown = [&world](int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
        City* city = CreateCity(world, x, y, width, height, style);
        if (!city)
            return 0;
        city->InitPlan(false);
        return city->GetIndex();
    };
    // False means either that the town does not exist or that its update returned 0; the caller
    // cannot tell the two apart.
    g.growTown = [&world](int32_t town) {
        City* city = GetCity(world, town);
        return city && city->Update(0, true) != 0;
    };
    // The generator grows a town step by step until its own census reaches
    // the size wanted.
    g.townPopulation = [&world](int32_t town) {
        const City* city = GetCity(world, town);
        return city ? city->GetCensusPopulation() : 0u;
    };
    g.setTownName = [&world](int32_t town, const std::string& name) {
        if (City* city = GetCity(world, town))
            city->SetName(name);
    };
    g.removeTown = [&world](int32_t town) {
        if (City* city = GetCity(world, town)) {
            // Demolish needs the City object, so it has to run before DeleteCity; the pointer must
            // not be used afterwards.
            city->Demolish();
            DeleteCity(world, town);
        }
    };
    g.renameAllFactories = [&world] { RenameAllFactories(world); };
    g.deleteFactories = [&world] { DeleteFactoriesButTownCentres(world); };
    g.factoryPlacingTest = [&world](int32_t x, int32_t y, int32_t placingType) {
        return FactoryPlacingTest(world, x, y, placingType);
    };
    g.factoryFarEnoughFromTown = [&world](int32_t x, int32_t y, int32_t factoryType) {
        return FactoryFarEnoughFromTown(world, x, y, factoryType);
    };
    g.factoryOfTypeWithin = [&world](int32_t x, int32_t y, int32_t factoryType, int32_t distance) {
        return FactoryOfTypeWithin(world, x, y, factoryType, distance);
    };
    // Tests for the neutral player, the same slot postBuildFactory puts into its command, so the
    // check and the build are made for one player.
    g.canPlaceFactory = [&world](const FactoryRequest& request) {
        return BuildFactoryCommand::CanPlace(world, request, kNeutralPlayerSlot);
    };
    g.postBuildFactory = [&game](const FactoryRequest& request) {
        BuildFactoryCommand command(uint32_t(request.x), uint32_t(request.y), uint32_t(request.type),
                                    uint32_t(request.size), uint32_t(request.orientation));
        command.SetPlayerId(kNeutralPlayerSlot);
        game.Post(command);
    };
    // Only maps a step to its routine; the order of the steps is up to the caller, and a step
    // without a case passes silently.
    g.prepareStep = [&game, &world](GeneratedWorldStep step) {
        switch (step) {
        case GeneratedWorldStep::DeleteAllSchedules:
            game.Hooks().DeleteAllSchedules();
            break;
        case GeneratedWorldStep::ClearMissionGoals:
            game.Goals().Clear();
            break;
        case GeneratedWorldStep::ClearPrivateCars:
            ClearPrivateCarTable(world);
            break;
        case GeneratedWorldStep::UpdateProductsInUse:
            UpdateProductsInUse(world);
            break;
        case GeneratedWorldStep::LinkStationsAndBuildings:
            RunAllCatchmentPasses(world);
            break;
        case GeneratedWorldStep::MarkOpenWaterTiles:
            MarkOpenWaterTiles(world);
            break;
        case GeneratedWorldStep::CreateRoutePlanners:
            CreateRoutePlanners();
            break;
        case GeneratedWorldStep::InitGimmickTileLists:
            game.Hooks().RebuildPresentationLists();
            break;
        case GeneratedWorldStep::RebuildRoutePlannerGraphs:
            RebuildRoutePlannerGraph(kRouteModeRoad);
            RebuildRoutePlannerGraph(kRouteModeTrack);
            break;
        default:
            // The vehicles, the transport network and the interface do not
            // exist yet; their steps have nothing to do.
            break;
        }
    };
}

// Comparing the unsigned target with kMaxCities first keeps the cast to a signed index in range.
// An unknown town is refused with a message and nothing changes.
CommandOutcome ExecuteRenameTown(World& world, const RenameTownCommand& command) {
    City* city = command.target <= uint32_t(kMaxCities) ? GetCity(world, int32_t(command.target)) : nullptr;
    if (!city)
        return CommandOutcome::Refused("there is no town %u", command.target);
    city->SetName(command.name);
    return CommandOutcome::Accepted();
}

} // namespace

void InstallTownsAndIndustry(Game& game) {
    World& world = game.GetWorld();
    // Stays open to the end of the function and so also covers the install calls below that are
    // given neither the world nor the game.
    WorldScope scope(world);
    RegisterMapObjectClass(world, kCategoryBuilding, kFactorySubtype,
                           [](int32_t) { return std::make_unique<Factory>(); });

    WorldServices& services = world.services;
    services.cityCount = [&world] { return GetCityCount(world); };
    // On false, x and y are left as the caller set them.
    services.cityCentre = [&world](int32_t index, int32_t& x, int32_t& y) {
        const City* city = GetCity(world, index);
        if (!city)
            return false;
        x = city->GetCentreX();
        y = city->GetCentreY();
        return true;
    };
    services.townFactoryOfHouse = [&world](const MapObject& house) -> uint32_t {
        // The pointer form of dynamic_cast gives null for an object that is no LivingBuilding, so
        // such an object ends in 0, as does a house whose town cannot be found.
        const auto* living = dynamic_cast<const LivingBuilding*>(&house);
        const City* city = living ? GetCity(world, living->GetTown()) : nullptr;
        return city ? city->GetCentreFactoryId() : 0u;
    };
    StaticObjectServices& statics = world.staticServices;
    // Hands out a pointer into the town's own table, so the caller can change the count in place;
    // it is valid no longer than the town. Types from 256 up get null, as does a missing town.
    statics.specialBuildingCount = [&world](uint32_t town, uint32_t type) -> uint8_t* {
        City* city = town <= uint32_t(kMaxCities) ? GetCity(world, int32_t(town)) : nullptr;
        return city && type < 256 ? city->SpecialBuildingCounts() + type : nullptr;
    };
    // Null can mean that there is no such town or that the town has no linked object.
    statics.townLinkedObject = [&world](uint32_t town) -> MapObject* {
        const City* city = town <= uint32_t(kMaxCities) ? GetCity(world, int32_t(town)) : nullptr;
        return city ? city->LinkedObject() : nullptr;
    };

    InstallGeneratorHooks(game);
    InstallStationsOnTownLand(game);
    InstallSignals(game);
    InstallFactoryStationHooks(world);
    InstallFactoryCargoHooks();
    game.SetSectionSerializer(SaveSection::Factories, [&world] { return SerializeFactoryEvents(world); });
    // game.Hooks() is asked anew for each news item, so the hook in force at that moment receives
    // it.
    SetFactoryNewsHook(
        world, [&game](uint32_t kind, int32_t x, int32_t y, int32_t value, const NewsDetails& details) {
            game.Hooks().AddNewsAt(kind, x, y, value, details);
        });
    InstallVehicles(game);
    InstallSpecialTracks();
    InstallSignalCommands(game);
    InstallRouteCommands(game);
    game.Handlers().rename.town = ExecuteRenameTown;
    // The stream mode is read when the section runs, not at installation, so one function serves
    // both directions. Any mode other than loading saves.
    game.SetSectionSerializer(SaveSection::Towns, [&world] {
        return StreamMode() == kStreamLoad ? LoadCities(world) : SaveCities(world);
    });
}
