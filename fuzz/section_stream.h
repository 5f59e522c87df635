// Saved-game sections in memory for the fuzz targets that load one: a
// stream that a function writes or reads, a stream holding the sections
// that their serializers write, such a stream read back, arbitrary bytes
// wrapped as a section's content, a stream's first section of a kind found
// and loaded, and the object ("obj") and players ("plr") sections.
#pragma once

#include "check.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace fuzz_section {

// A save stream (the game's header) that `write` fills; its opening or
// closing failing is a finding.
inline std::vector<uint8_t> WriteStream(const std::function<void()>& write) {
    std::vector<uint8_t> bytes;
    SaveStreamScope scope;
    std::string text(kSaveHeaderText);
    uint32_t version = kSaveStreamVersion;
    Check(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
    write();
    Check(CloseStream());
    return bytes;
}

// The stream in `bytes` read by `read` when its header reads: whether it
// did (the stream's close is not asked).
inline bool ReadStream(std::span<const uint8_t> bytes, const std::function<void()>& read) {
    SaveStreamScope scope;
    std::string text;
    uint32_t version = 0;
    if (!BeginSaveStream(OpenMemoryReadStream(bytes), text, version))
        return false;
    read();
    CloseStream();
    return true;
}

// One chunk of `tag` that `serialize` writes, whose failing is a finding.
struct Chunk {
    uint32_t tag;
    std::function<bool()> serialize;
};

// A save stream holding the chunks in their order.
inline std::vector<uint8_t> Save(std::initializer_list<Chunk> chunks) {
    return WriteStream([&] {
        for (const Chunk& chunk : chunks) {
            uint32_t tag = chunk.tag;
            BeginChunk(tag);
            Check(chunk.serialize());
            EndChunk();
        }
    });
}

// A save stream holding one chunk of `tag` that `serialize` writes.
inline std::vector<uint8_t> Save(uint32_t tag, const std::function<bool()>& serialize) {
    return Save({{tag, serialize}});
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

// The stream's chunks read in order, each by its `serialize` when it has
// its tag: whether all were and the stream's close succeeded.
inline bool Load(std::span<const uint8_t> bytes, std::initializer_list<Chunk> chunks) {
    SaveStreamScope scope;
    std::string text;
    uint32_t version = 0;
    Check(BeginSaveStream(OpenMemoryReadStream(bytes), text, version));
    bool ok = true;
    for (const Chunk& chunk : chunks) {
        uint32_t tag = 0;
        BeginChunk(tag);
        ok = ok && tag == chunk.tag && chunk.serialize();
        EndChunk();
    }
    return CloseStream() && ok;
}

// The bytes as the content of a section of `tag`, read by `serialize`.
inline bool LoadContent(uint32_t tag, std::span<const uint8_t> content,
                        const std::function<bool()>& serialize) {
    const std::vector<uint8_t> bytes = WriteStream([&] {
        BeginChunk(tag);
        std::vector<uint8_t> copy(content.begin(), content.end());
        TransferInChunk(copy.data(), uint32_t(copy.size()));
        EndChunk();
    });
    return Load(bytes, serialize);
}

// One kind of section: its tag and the function that serialises it both
// ways.
struct Section {
    uint32_t tag;
    std::function<bool()> serialize;

    std::vector<uint8_t> Save() const { return fuzz_section::Save(tag, serialize); }
    bool Load(std::span<const uint8_t> bytes) const { return fuzz_section::Load(bytes, serialize); }
    // The bytes as the section's content: whether they loaded; a refused
    // load must leave the section as it saved before.
    bool LoadContentOrKeep(std::span<const uint8_t> content) const {
        const std::vector<uint8_t> before = Save();
        if (LoadContent(tag, content, serialize))
            return true;
        Check(Save() == before);
        return false;
    }
};

// The players saved as a players section ("plr").
inline void SavePlayersSection() {
    Save(ChunkTag("plr"), [] {
        SavePlayers();
        return true;
    });
}

// The world's objects saved as an object section ("obj").
inline std::vector<uint8_t> SaveObjects() {
    return WriteStream([] {
        uint32_t tag = ChunkTag("obj");
        BeginChunk(tag);
        SaveMapObjects();
        EndChunk();
    });
}

// Reads the stream's chunks, the first `most` at most, up to the first of
// `tag`, which `load` reads. False when the stream cannot be read; `found`
// says whether such a chunk came.
inline bool LoadFirst(std::span<const uint8_t> data, uint32_t tag, int most,
                      const std::function<void()>& load, bool* found = nullptr) {
    bool loaded = false;
    const bool read = ReadStream(data, [&] {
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
    });
    if (!read)
        return false;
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
