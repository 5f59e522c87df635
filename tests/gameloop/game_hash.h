// The hash of a saved game that the determinism checks compare: of saved
// bytes, or of a game as it would be saved now.
#pragma once

#include "gameloop/game.h"
#include "gameloop/saved_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline uint32_t SavedGameHash(std::span<const uint8_t> bytes) {
    uint32_t hash = 0;
    std::string reason;
    EXPECT_TRUE(HashSavedGame(bytes, hash, reason)) << reason;
    return hash;
}

inline uint32_t GameHash(Game& game) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(SaveGameToMemory(game, bytes));
    return SavedGameHash(bytes);
}
