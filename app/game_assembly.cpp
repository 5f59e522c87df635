#include "app/game_assembly.h"

#include "game/game_builder.h"
#include "gameloop/game.h"

ShellGame::ShellGame() : game_(GameBuilder().WithView().WithPictures().Build()) {}

ShellGame::~ShellGame() = default;

Game& ShellGame::Get() {
    return *game_;
}
