// Saved-game sections in memory for the fuzz targets that load one: a
// stream holding one section that its serializer writes, such a stream read
// back, arbitrary bytes wrapped as a section's content, and the object
// section ("obj") saved and found again.
#pragma once

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "world/object_manager.h"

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

// The first object section among the stream's first eight chunks, loaded;
// false when the stream cannot be read or holds none.
inline bool LoadObjects(std::span<const uint8_t> data) {
    std::string text;
    uint32_t version = 0;
    SaveStreamScope scope;
    if (!BeginSaveStream(OpenMemoryReadStream(data), text, version))
        return false;
    bool loaded = false;
    for (int i = 0; i < 8 && !loaded; ++i) {
        uint32_t tag = 0;
        BeginChunk(tag);
        if (tag == ChunkTag("obj")) {
            LoadMapObjects();
            loaded = true;
        }
        EndChunk();
        if (tag == 0)
            break;
    }
    CloseStream();
    return loaded;
}

} // namespace fuzz_section
