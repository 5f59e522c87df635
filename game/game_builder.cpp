#include "game/game_builder.h"

#include "ai/ai_player.h"
#include "economy/area_clearing.h"
#include "economy/factory_events.h"
#include "economy/town_services.h"
#include "game/company_purchase.h"
#include "game/construction_undo.h"
#include "game/decoration_sizes.h"
#include "gameloop/building_commands.h"
#include "gameloop/command_handlers.h"
#include "gameloop/world_model.h"
#include "transport/route_command_handlers.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/station_upgrade.h"
#include "vehicles/vehicle_services.h"
#include "view/installed_pictures.h"
#include "view/view_sections.h"

#include <algorithm>

namespace {

void InstallTransport(Game& game) {
    InstallStations(game.GetWorld());
    InstallStationCommands(game);
    InstallStationUpgradeCommands(game);
    InstallSignals(game);
    InstallSpecialTracks();
    InstallSignalCommands(game);
    InstallRouteCommands(game);
}

// The world asks the game's session whether it is a network game and when
// its last date step ran (a calendar set to another year starts there).
void InstallSessionHooks(Game& game) {
    WorldServices& services = game.GetWorld().services;
    services.isNetworkGame = [&game] { return game.Session().IsNetworkGame(); };
    services.dateStepTime = [&game] { return game.Session().DateStepTime(); };
    // A network game's clock saves the host's speed.
    services.networkSpeed = [&game] { return game.Session().Carrier().SpeedFactor(); };
}

// The catchment previews measure a factory and a storage hall about to be
// placed as their build commands will place them.
void InstallBuildingPreviewSizes(Game& game) {
    WorldServices& services = game.GetWorld().services;
    // a: the size step, b: the side (orientation).
    services.factoryPreviewSize = [](int32_t factoryType, int32_t a, int32_t b) {
        uint32_t width = 1, height = 1;
        if (!BuildFactoryCommand::Footprint(factoryType, b, a, width, height))
            width = height = 1;
        return TileRect{0, 0, int32_t(width), int32_t(height)};
    };
    services.hallPreviewSize = [](int32_t hallType) {
        uint32_t width = 1, height = 1;
        BuildStorageHallCommand::Footprint(uint32_t(std::max(hallType, 0)), width, height);
        return TileRect{0, 0, int32_t(width), int32_t(height)};
    };
}

// The landscape decorations cover the squares of the shipped table, in a
// drawn game as in one that is never drawn.
void InstallDecorationSizes(Game& game) {
    game.GetWorld().services.decorationSize = ShippedDecorationSize;
}

// The building commands build on the towns' land: houses in the way are
// cleared and paid for.
void InstallBuildingLand(Game& game) {
    WorldServices& services = game.GetWorld().services;
    services.isAreaFree = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
        return IsAreaFree(x, y, w, h, cost);
    };
    services.clearArea = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost, bool& removed) {
        const bool before = TownBuildingDemolished();
        TownBuildingDemolished() = false;
        const bool cleared = ClearArea(x, y, w, h, 0, cost);
        removed = TownBuildingDemolished();
        TownBuildingDemolished() = before || removed;
        return cleared;
    };
}

// A station's catchment is measured from the area its layout covers.
void InstallStationArea(Game& game) {
    game.GetWorld().services.stationLayoutArea = [](int32_t kind, uint32_t directionMask, int32_t x,
                                                    int32_t y) {
        return StationPlacementArea(kind, directionMask, x, y);
    };
}

// The factory events are reset with the special events and take their
// monthly step first in the special events' monthly update.
void InstallFactoryEventHooks(Game& game) {
    World& world = game.GetWorld();
    SpecialEvents::Hooks& hooks = world.specialEventHooks;
    hooks.resetFactoryEvents = [&world] { ResetFactoryEvents(world); };
    hooks.factoryEventsDaily = [&world] { UpdateFactoryEvents(world); };
}

// The computer companies: they read the towns and factories, build through
// the game's commands and convert their lines' track as the player's
// construction does.
void InstallComputers(Game& game) {
    InstallComputerPlayers(game);
    InstallComputerTrackConversion(game);
}

} // namespace

std::unique_ptr<Game> GameBuilder::Build() const {
    auto game = std::make_unique<Game>();
    Assemble(*game);
    return game;
}

void GameBuilder::Assemble(Game& game) const {
    WorldScope scope(game.GetWorld());
    auto hooks = std::make_unique<GameWorldHooks>(game.GetWorld(), layer_, view_);
    game.SetMissionWorld(hooks.get());
    game.AdoptWorldHooks(std::move(hooks));
    InstallWorldModelSections(game);
    InstallSessionHooks(game);
    InstallBuildingPreviewSizes(game);
    InstallDecorationSizes(game);
    if (layer_ >= GameLayer::Transport)
        InstallStationArea(game);
    if (layer_ >= GameLayer::Towns) {
        InstallFactoryEventHooks(game);
        InstallBuildingLand(game);
    }
    switch (layer_) {
    case GameLayer::WorldModel:
        break;
    case GameLayer::Transport:
        InstallTransport(game);
        break;
    case GameLayer::Vehicles:
        InstallTransport(game);
        InstallVehicles(game);
        break;
    case GameLayer::Towns:
        // The towns' installation brings the transport network and the
        // vehicles with it, their stations built on town land.
        InstallTownsAndIndustry(game);
        InstallComputers(game);
        break;
    }
    // The purchase rule reads the start year among the world's rules.
    game.Handlers().companyPurchase = CanBuyPlayer;
    if (viewSections_)
        InstallViewSections(game);
    if (pictures_)
        InstallPictureLookup(game.GetWorld());
    // Commands are tried on a game assembled as this one but not shown:
    // what a command does never depends on the presentation.
    GameBuilder scratch = *this;
    scratch.view_ = false;
    game.SetScratchMaker([scratch] { return scratch.Build(); });
}
