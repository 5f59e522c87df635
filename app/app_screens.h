// The two screens of the application stack: AppScreen, whose Enter is the
// program's start-up and whose Leave its shutdown, and the game screen above
// it, whose Step runs one frame of the running game.
#pragma once

#include "ui/screen_stack.h"

class GameShell;

class AppScreen final : public Screen {
public:
    explicit AppScreen(GameShell& shell);
    // Start-up: false when another instance runs or a step failed (the
    // shell then ends the program with its exit code). Entered again once
    // the game screen above it has closed, it asks the program to end.
    bool Enter() override;
    // Shutdown; safe to run twice.
    bool Leave() override;

private:
    GameShell& shell_;
    bool started_ = false;
};

class GameScreen final : public Screen {
public:
    explicit GameScreen(GameShell& shell);
    // Opens the in-game screens over the game.
    bool Enter() override;
    // Closes them.
    bool Leave() override;
    // One frame.
    bool Step() override;

private:
    GameShell& shell_;
};
