#include "game/game_builder.h"

#include "ai/ai_player.h"
#include "economy/town_services.h"
#include "game/company_purchase.h"
#include "gameloop/command_handlers.h"
#include "gameloop/world_model.h"
#include "transport/route_command_handlers.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "vehicles/vehicle_services.h"
#include "view/installed_pictures.h"
#include "view/view_sections.h"

namespace {

// Games whose assembly installed hooks that the process shares; the last
// one to end empties them.
int gAssembledGames = 0;

void InstallTransport(Game& game) {
    InstallStations();
    InstallStationCommands(game);
    InstallSignals(game);
    InstallSpecialTracks();
    InstallSignalCommands(game);
    InstallRouteCommands(game);
}

// The computer companies: they read the towns and factories and build
// through the game's commands.
void InstallComputers(Game& game) {
    InstallComputerPlayers(game);
}

} // namespace

std::unique_ptr<Game> GameBuilder::Build() const {
    auto game = std::make_unique<Game>();
    Assemble(*game);
    return game;
}

void GameBuilder::Assemble(Game& game) const {
    WorldScope scope(game.GetWorld());
    auto hooks = std::make_unique<GameWorldHooks>(layer_, view_);
    game.SetMissionWorld(hooks.get());
    game.AdoptWorldHooks(std::move(hooks));
    InstallWorldModelSections(game);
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
    if (viewSections_) {
        InstallViewSections(game);
        // The purchase rule reads the start year kept with the view's state.
        game.Handlers().companyPurchase = CanBuyPlayer;
    }
    if (pictures_)
        InstallPictureLookup(game.GetWorld());

    ++gAssembledGames;
    const GameLayer layer = layer_;
    const bool viewSections = viewSections_;
    game.AtEnd([&game, layer, viewSections] {
        if (--gAssembledGames != 0)
            return;
        if (viewSections)
            UninstallViewSections(game);
        if (layer >= GameLayer::Vehicles)
            UninstallVehicles(game);
        if (layer >= GameLayer::Transport)
            UninstallTownsAndIndustry();
    });
}
