// The one place that assembles a game: it makes the game and its world,
// gives it the world hooks of the layers it is built with, and installs
// each subsystem's hooks, command handlers and saved-game sections in their
// order. The program, the tool, the tests, the benchmarks and the fuzz
// targets all assemble their games here.
//
//     std::unique_ptr<Game> game = GameBuilder().WithView().WithPictures().Build();
#pragma once

#include "game/game_world_hooks.h"
#include "gameloop/game.h"

#include <memory>

class GameBuilder {
public:
    // The whole simulation, headless, without the installed pictures.
    GameBuilder() = default;

    // Builds the simulation only up to a layer (a test of a lower layer).
    GameBuilder& Through(GameLayer layer) {
        layer_ = layer;
        return *this;
    }
    // Reads whether a sprite's picture is installed from the installation
    // folder (InstallPath()): the towns count their house looks, the
    // stations find their decoration frames and bridges the lengths of
    // their pieces so, as in the running game.
    GameBuilder& WithPictures() {
        pictures_ = true;
        return *this;
    }
    // The view's saved-game sections (the map view, the interface state and
    // the minimap) and the database columns the view follows.
    GameBuilder& WithViewSections() {
        viewSections_ = true;
        return *this;
    }
    // A shown game: the view's sections, and the presentation's per-frame
    // updates and lists. Headless tools skip it.
    GameBuilder& WithView() {
        view_ = true;
        return WithViewSections();
    }

    // A new game, assembled.
    std::unique_ptr<Game> Build() const;
    // Assembles a game made elsewhere (a member of a fixture), once, before
    // it starts. Everything the assembly installs belongs to the game's
    // world and goes with it.
    void Assemble(Game& game) const;

private:
    GameLayer layer_ = GameLayer::Towns;
    bool pictures_ = false;
    bool viewSections_ = false;
    bool view_ = false;
};
