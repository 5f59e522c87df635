// The game the shell runs: the whole simulation with the view and the
// installed pictures, as the game builder assembles it.
#pragma once

#include <memory>

class Game;

class ShellGame {
public:
    ShellGame();
    ~ShellGame();
    ShellGame(const ShellGame&) = delete;
    ShellGame& operator=(const ShellGame&) = delete;

    Game& Get();

private:
    std::unique_ptr<Game> game_;
};
