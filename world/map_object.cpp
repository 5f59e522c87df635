#include "world/map_object.h"

#include "files/chunk_stream.h"
#include "platform/endian.h"
#include "world/object_manager.h"

#include <array>

void MapObject::SerializeOwnChunk() {
    static constexpr uint32_t kTags[] = {ChunkTag("gob1")};
    const auto load = [this](const uint8_t* bytes) {
        x_ = int32_t(plat::LoadLE32(bytes + 12));
        y_ = int32_t(plat::LoadLE32(bytes + 16));
        typeIndex_ = int32_t(plat::LoadLE32(bytes + 20));
        owner_ = int32_t(plat::LoadLE32(bytes + 24));
        highlighted_ = plat::LoadLE32(bytes + 28);
        if (highlighted_ != 0 && category_ == kCategoryBuilding && id_ != 0)
            NoteBuildingHighlighted(id_);
    };
    // Most loaded objects hold their chunk as it was stored: read in place.
    if (StreamMode() == kStreamLoad)
        if (const uint8_t* bytes = TakeStoredField(kTags[0], 32)) {
            load(bytes);
            return;
        }
    TransferTagList(kTags, [this, &load](uint32_t tag) {
        if (tag != ChunkTag("gob1") && tag != ChunkTag("data"))
            return;
        // Id, category and subtype are written for readers of the file; the
        // loaded object keeps the identity of its class and slot.
        std::array<int32_t, 8> fields = {int32_t(id_), category_,  subtype_, x_,
                                         y_,           typeIndex_, owner_,   int32_t(highlighted_)};
        uint8_t bytes[32];
        for (size_t i = 0; i < fields.size(); ++i)
            plat::StoreLE32(bytes + 4 * i, uint32_t(fields[i]));
        TransferSized(bytes, sizeof bytes);
        if (StreamMode() == kStreamLoad)
            load(bytes);
    });
}

void MapObject::SetHighlight(uint32_t value) {
    if (value != 0 && highlighted_ == 0 && category_ == kCategoryBuilding && id_ != 0)
        NoteBuildingHighlighted(id_);
    highlighted_ = value;
}
