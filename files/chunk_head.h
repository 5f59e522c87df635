// The eight bytes that open every chunk of a saved file: its tag and its
// size, these eight bytes included, as one record.
#pragma once

#include "files/record_layout.h"

#include <cstdint>
#include <span>

// A chunk's head: its tag and the size of what follows.
#define MD_CHUNK_HEAD_FIELDS(F)                                                                              \
    F(uint32_t, tag, 0)                                                                                      \
    F(uint32_t, size, 4)

struct ChunkHead {
    MD_CHUNK_HEAD_FIELDS(MD_RECORD_MEMBER)
};

inline constexpr auto kChunkHeadLayout = MD_RECORD_LAYOUT(ChunkHead, 8, MD_CHUNK_HEAD_FIELDS);
static_assert(kChunkHeadLayout.FieldsCoverEveryByte());

// The head at the start of bytes; zeros when fewer than eight bytes remain.
inline ChunkHead LoadChunkHead(std::span<const uint8_t> bytes) {
    ChunkHead head;
    kChunkHeadLayout.Load(bytes, head);
    return head;
}
