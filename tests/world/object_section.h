// The world's objects saved as an object section ("obj") on a stream of
// their own, and such a stream loaded back: the objects' save and load
// without the rest of a game.
#pragma once

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> SaveObjectSection() {
    std::vector<uint8_t> bytes;
    std::string text = "test";
    uint32_t version = 1;
    SaveStreamScope scope;
    EXPECT_TRUE(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
    uint32_t tag = ChunkTag("obj");
    BeginChunk(tag);
    EXPECT_TRUE(SaveMapObjects());
    EndChunk();
    EXPECT_TRUE(CloseStream());
    return bytes;
}

// Loads the stream's first chunk, which must be an object section, over
// the objects there are; false when it is not one or is refused.
inline bool LoadObjectSection(const std::vector<uint8_t>& bytes) {
    std::string text;
    uint32_t version = 0;
    SaveStreamScope scope;
    if (!BeginSaveStream(OpenMemoryReadStream(bytes), text, version))
        return false;
    uint32_t tag = 0;
    BeginChunk(tag);
    const bool ok = tag == ChunkTag("obj") && LoadMapObjects();
    EndChunk();
    return CloseStream() && ok;
}
