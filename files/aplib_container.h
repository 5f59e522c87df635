// The header of the "AP32" container that packed archives store their
// entries in: the tag, the header's size, and the packed and the plain
// bytes' sizes and CRC-32 values.
#pragma once

#include "files/aplib.h"
#include "files/record_layout.h"

#include <cstdint>

// The header's fields; a new header carries the tag and its own size.
#define MD_APLIB_CONTAINER_HEADER_FIELDS(F)                                                                  \
    F(uint32_t, tag, 0, kAplibContainerTag)                                                                  \
    F(uint32_t, headerSize, 4, uint32_t(kAplibContainerHeaderSize))                                          \
    F(uint32_t, packedSize, 8)                                                                               \
    F(uint32_t, packedCrc, 12)                                                                               \
    F(uint32_t, unpackedSize, 16)                                                                            \
    F(uint32_t, unpackedCrc, 20)

struct AplibContainerHeader {
    MD_APLIB_CONTAINER_HEADER_FIELDS(MD_RECORD_MEMBER)
};

inline constexpr auto kAplibContainerHeaderLayout = MD_RECORD_LAYOUT(
    AplibContainerHeader, uint32_t(kAplibContainerHeaderSize), MD_APLIB_CONTAINER_HEADER_FIELDS);
static_assert(kAplibContainerHeaderLayout.FieldsCoverEveryByte());
