// The header of the "AP32" container that packed archives store their
// entries in: the tag, the header's size, and the packed and the plain
// bytes' sizes and CRC-32 values.
#pragma once

#include "files/aplib.h"
#include "files/record_layout.h"

#include <cstdint>

struct AplibContainerHeader {
    uint32_t tag = kAplibContainerTag;
    uint32_t headerSize = uint32_t(kAplibContainerHeaderSize);
    uint32_t packedSize = 0;
    uint32_t packedCrc = 0;
    uint32_t unpackedSize = 0;
    uint32_t unpackedCrc = 0;
};

inline constexpr RecordLayout kAplibContainerHeaderLayout{
    uint32_t(kAplibContainerHeaderSize),
    RecordField("tag", 0, &AplibContainerHeader::tag),
    RecordField("headerSize", 4, &AplibContainerHeader::headerSize),
    RecordField("packedSize", 8, &AplibContainerHeader::packedSize),
    RecordField("packedCrc", 12, &AplibContainerHeader::packedCrc),
    RecordField("unpackedSize", 16, &AplibContainerHeader::unpackedSize),
    RecordField("unpackedCrc", 20, &AplibContainerHeader::unpackedCrc),
};
static_assert(kAplibContainerHeaderLayout.FieldsCoverEveryByte());
