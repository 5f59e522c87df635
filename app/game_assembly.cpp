/*
 * Builds the shell's game and forwards its loaded hook to the shell's, looked up at each call, so
 * it may be set later.
 */
#include "app/game_assembly.h"

#include "app/shell_hooks.h"
#include "game/game_builder.h"
#include "gameloop/game.h"

ShellGame::ShellGame() : game_(GameBuilder().WithView().WithPictures().Build()) {
    game_->SetLoadedHook([game = game_.get()] {
        if (const auto& loaded = ProgramShellHooks().gameLoaded)
            loaded(*game);
    });
}

// Defaulted here because deleting the Game needs its full type, which the header only declares.
ShellGame::~ShellGame() = default;

Game& ShellGame::Get() {
    return *game_;
}
