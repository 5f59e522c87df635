// A game's saved bytes, the hash of a save that the determinism checks
// compare, and the check that a damaged save is refused whole.
#pragma once

#include "gameloop/game.h"
#include "gameloop/saved_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline std::vector<uint8_t> SavedGameBytes(Game& game) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(SaveGameToMemory(game, bytes));
    return bytes;
}

inline uint32_t SavedGameHash(std::span<const uint8_t> bytes) {
    uint32_t hash = 0;
    std::string reason;
    EXPECT_TRUE(HashSavedGame(bytes, hash, reason)) << reason;
    return hash;
}

inline uint32_t GameHash(Game& game) {
    return SavedGameHash(SavedGameBytes(game));
}

// Loading the bytes into the running game is refused, with a reason that
// names what, and leaves the game as it was; the refusal.
inline LoadResult ExpectLoadRefused(Game& running, std::span<const uint8_t> bytes, const std::string& what) {
    const std::vector<uint8_t> before = SavedGameBytes(running);
    LoadResult loaded = LoadGameFromMemory(running, bytes);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(SavedGameBytes(running), before);
    EXPECT_NE(loaded.Reason().find(what), std::string::npos) << loaded.Reason();
    return loaded;
}
