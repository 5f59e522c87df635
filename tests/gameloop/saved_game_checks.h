// A game's saved bytes, the hash of a save that the determinism checks
// compare, the check that a damaged save is refused whole, and the mending
// of a changed save's checksum.
#pragma once

#include "files/crc32.h"
#include "gameloop/game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// Sets a save's checksum to what its bytes after the header give, so that a
// test's change to those bytes is read rather than refused as damaged.
inline void FixChecksum(std::vector<uint8_t>& bytes) {
    const size_t head = plat::LoadLE32(bytes.data() + 4);
    plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
}
