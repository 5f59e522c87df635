// The object section of a test world saved and loaded back in place of
// every object, as loading a game does, and damage done to one saved
// record of it: for the tests of what a load refuses.
#pragma once

#include "platform/endian.h"
#include "tests/world/object_section.h"
#include "world/object_manager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// Replaces every object by those of the bytes; false when the load fails.
inline bool ReloadObjects(const std::vector<uint8_t>& bytes) {
    DeleteAllMapObjects();
    return LoadObjectSection(bytes);
}

// A bad value written over one field of a saved record: four bytes little
// endian at the offset, or only the byte there.
struct RecordDamage {
    size_t offset;
    uint32_t value;
    bool oneByte = false;
};

// The bytes with the damage done to the first record whose chunk tag is
// `tag` (its four bytes as stored); the record starts after the tag and the
// chunk's and field's sizes. Empty when no such record is there.
inline std::vector<uint8_t> DamagedRecord(const std::vector<uint8_t>& bytes, const uint8_t (&tag)[4],
                                          const RecordDamage& damage) {
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
    const size_t record = size_t(at - bytes.begin()) + 12;
    if (at == bytes.end() || record + damage.offset + 4 > bytes.size())
        return {};
    std::vector<uint8_t> bad = bytes;
    if (damage.oneByte)
        bad[record + damage.offset] = uint8_t(damage.value);
    else
        plat::StoreLE32(bad.data() + record + damage.offset, damage.value);
    return bad;
}
