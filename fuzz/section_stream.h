// Saved-game sections in memory for the fuzz targets that load one: a
// stream holding one section that its serializer writes, such a stream read
// back, arbitrary bytes wrapped as a section's content, a stream's first
// section of a kind found and loaded, and the object ("obj") and players
// ("plr") sections.
#pragma once

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fuzz_section {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A save stream (the game's header) holding one chunk of `tag` that
// `serialize` writes; its failing is a finding.
inline std::vector<uint8_t> Save(uint32_t tag, const std::function<bool()>& serialize) {
    std::vector<uint8_t> bytes;
    SaveStreamScope scope;
    std::string text(kSaveHeaderText);
    uint32_t version = kSaveStreamVersion;
    Check(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
    BeginChunk(tag);
    Check(serialize());
    EndChunk();
    Check(CloseStream());
    return bytes;
}

// The stream's first chunk read by `serialize`: whether it and the stream's
// close both succeeded.
inline bool Load(std::span<const uint8_t> bytes, const std::function<bool()>& serialize) {
    SaveStreamScope scope;
    std::string text;
    uint32_t version = 0;
    Check(BeginSaveStream(OpenMemoryReadStream(bytes), text, version));
    uint32_t tag = 0;
    BeginChunk(tag);
    const bool ok = serialize();
    EndChunk();
    return CloseStream() && ok;
}

// The bytes as the content of a section of `tag`, read by `serialize`.
inline bool LoadContent(uint32_t tag, std::span<const uint8_t> content,
                        const std::function<bool()>& serialize) {
    std::vector<uint8_t> bytes;
    {
        SaveStreamScope scope;
        std::string text(kSaveHeaderText);
        uint32_t version = kSaveStreamVersion;
        Check(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
        BeginChunk(tag);
        std::vector<uint8_t> copy(content.begin(), content.end());
        TransferInChunk(copy.data(), uint32_t(copy.size()));
        EndChunk();
        Check(CloseStream());
    }
    return Load(bytes, serialize);
}

// The players saved as a players section ("plr").
inline void SavePlayersSection() {
    Save(ChunkTag("plr"), [] {
        SavePlayers();
        return true;
    });
}

// The world's objects saved as an object section ("obj").
inline std::vector<uint8_t> SaveObjects() {
    std::vector<uint8_t> bytes;
    std::string text = "fuzz";
    uint32_t version = 1;
    SaveStreamScope scope;
    if (!BeginSaveStream(OpenMemoryWriteStream(bytes), text, version))
        return {};
    uint32_t tag = ChunkTag("obj");
    BeginChunk(tag);
    SaveMapObjects();
    EndChunk();
    Check(CloseStream());
    return bytes;
}

// Reads the stream's chunks, the first `most` at most, up to the first of
// `tag`, which `load` reads. False when the stream cannot be read; `found`
// says whether such a chunk came.
inline bool LoadFirst(std::span<const uint8_t> data, uint32_t tag, int most,
                      const std::function<void()>& load, bool* found = nullptr) {
    std::string text;
    uint32_t version = 0;
    SaveStreamScope scope;
    if (!BeginSaveStream(OpenMemoryReadStream(data), text, version))
        return false;
    bool loaded = false;
    for (int i = 0; i < most && !loaded; ++i) {
        uint32_t next = 0;
        BeginChunk(next);
        if (next == tag) {
            load();
            loaded = true;
        }
        EndChunk();
        if (next == 0)
            break;
    }
    CloseStream();
    if (found)
        *found = loaded;
    return true;
}

// The first object section among the stream's first eight chunks, loaded;
// false when the stream cannot be read or holds none.
inline bool LoadObjects(std::span<const uint8_t> data) {
    bool found = false;
    return LoadFirst(
               data, ChunkTag("obj"), 8, [] { LoadMapObjects(); }, &found) &&
           found;
}

} // namespace fuzz_section
