#include "app/game_assembly.h"

#include "economy/town_services.h"
#include "gameloop/game.h"
#include "gameloop/world_model.h"
#include "view/installed_pictures.h"
#include "view/view_sections.h"
#include "view/view_world_hooks.h"

struct ShellGame::Parts {
    Game game;
    ViewWorldHooks hooks;
};

ShellGame::ShellGame() : parts_(std::make_unique<Parts>()) {
    Game& game = parts_->game;
    ConnectWorldModel(game, parts_->hooks);
    InstallTownsAndIndustry(game);
    InstallViewSections(game);
    // The towns count their house looks from the installed pictures.
    InstallPictureLookup(game.GetWorld());
}

ShellGame::~ShellGame() {
    UninstallViewSections(parts_->game);
    UninstallTownsAndIndustry();
}

Game& ShellGame::Get() {
    return parts_->game;
}
