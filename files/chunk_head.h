// The eight bytes that open every chunk of a saved file: its tag and its
// size, these eight bytes included, as one record.
#pragma once

#include "files/record_layout.h"

#include <cstdint>
#include <span>

struct ChunkHead {
    uint32_t tag = 0;
    uint32_t size = 0;
};

inline constexpr RecordLayout kChunkHeadLayout{
    8,
    RecordField("tag", 0, &ChunkHead::tag),
    RecordField("size", 4, &ChunkHead::size),
};
static_assert(kChunkHeadLayout.FieldsCoverEveryByte());

// The head at the start of bytes; zeros when fewer than eight bytes remain.
inline ChunkHead LoadChunkHead(std::span<const uint8_t> bytes) {
    ChunkHead head;
    kChunkHeadLayout.Load(bytes, head);
    return head;
}
