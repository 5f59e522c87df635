// The one place the shell makes a game: the game with the world model, the
// towns and industry, the map view's sections and the picture lookup
// connected, undone again when it ends.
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
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
