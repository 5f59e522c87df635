// The world's objects saved as an object section ("obj") on a stream of
// their own, and such a stream loaded back: the objects' save and load
// without the rest of a game.
#pragma once

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "tests/files/memory_save.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> SaveObjectSection() {
    return StoreSection([] { EXPECT_TRUE(SaveMapObjects()); }, ChunkTag("obj"));
}

// Loads the stream's first chunk, which must be an object section, over
// the objects there are; false when it is not one or is refused.
inline bool LoadObjectSection(const std::vector<uint8_t>& bytes) {
    return ReadsSection(
        bytes, [] { return LoadMapObjects().Ok(); }, ChunkTag("obj"));
}
