// Saving into memory and loading from it through the chunk calls, behind
// the game's header chunk: the frame of the tests that check what one part
// of a save writes and reads.
#pragma once

#include "files/chunk_stream.h"
#include "files/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Makes a stream into the bytes current and writes the game's header chunk.
inline bool BeginMemorySave(std::vector<uint8_t>& bytes) {
    std::string text(kSaveHeaderText);
    uint32_t version = kSaveStreamVersion;
    return BeginSaveStream(OpenMemoryWriteStream(bytes), text, version);
}

// Makes a stream over saved bytes current and reads their header chunk.
inline bool BeginMemoryLoad(std::span<const uint8_t> bytes) {
    std::string text;
    uint32_t version = 0;
    return BeginSaveStream(OpenMemoryReadStream(bytes), text, version);
}

// The bytes of what body writes, in a stream of its own.
inline std::vector<uint8_t> StoreInMemory(const std::function<void()>& body) {
    std::vector<uint8_t> bytes;
    SaveStreamScope scope;
    EXPECT_TRUE(BeginMemorySave(bytes));
    body();
    EXPECT_TRUE(CloseStream()) << StreamError();
    return bytes;
}

// The same, body writing into one section chunk of the tag.
inline std::vector<uint8_t> StoreSection(const std::function<void()>& body, uint32_t tag = ChunkTag("test")) {
    return StoreInMemory([&] {
        uint32_t section = tag;
        BeginChunk(section);
        body();
        EndChunk();
    });
}

// Loads saved bytes with body, in a stream of its own: false when they do
// not begin a stream, else whether the stream closes clean.
inline bool LoadFromMemory(std::span<const uint8_t> bytes, const std::function<void()>& body) {
    SaveStreamScope scope;
    if (!BeginMemoryLoad(bytes))
        return false;
    body();
    return CloseStream();
}

// The same, body reading inside the first chunk (a section of StoreSection).
inline bool LoadSection(std::span<const uint8_t> bytes, const std::function<void()>& body) {
    return LoadFromMemory(bytes, [&] {
        uint32_t tag = 0;
        BeginChunk(tag);
        body();
        EndChunk();
    });
}

// Whether read takes the first chunk with success: the chunk is a section of
// the tag (of any, for 0), read answers true and the stream closes clean.
inline bool ReadsSection(std::span<const uint8_t> bytes, const std::function<bool()>& read,
                         uint32_t tag = 0) {
    bool ok = false;
    const bool closed = LoadFromMemory(bytes, [&] {
        uint32_t found = 0;
        BeginChunk(found);
        ok = (tag == 0 || found == tag) && read();
        EndChunk();
    });
    return closed && ok;
}
