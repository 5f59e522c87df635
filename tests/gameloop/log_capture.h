// Collects the game log's lines while it lives, in place of the sink there
// was, which it puts back when it goes.
#pragma once

#include "gameloop/game_log.h"

#include <string>
#include <vector>

struct GameLogCapture {
    GameLogCapture() {
        previous = SetGameLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~GameLogCapture() { SetGameLogSink(previous); }
    GameLogCapture(const GameLogCapture&) = delete;
    GameLogCapture& operator=(const GameLogCapture&) = delete;

    std::vector<std::string> lines;
    GameLogSink previous;
};
