/*
 * Keeps what every map object shares: its birth in the bound world, its own "gob1" chunk and its
 * highlight mark. One fixed 32-byte record serves both directions of the stream, with a short path
 * that loads it in place and a tag-driven path for the rest. Both paths end in the same copy-back
 * step, which leaves id, category and subtype as the object already has them. The id therefore has
 * to be assigned before a load, or a highlighted building is not noted with its world.
 */
#include "world/map_object.h"

#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "world/object_manager.h"
#include "world/world.h"

MapObject::MapObject() : world_(BoundWorld()) {}

MapObject::MapObject(int32_t category, int32_t subtype)
    : category_(category), subtype_(subtype), world_(BoundWorld()) {}

// GetWorld calls this when world_ is null and dereferences the pointer right after, so it must not
// return.
void MapObject::NoWorld() {
    world_detail::NoWorldBound();
}

namespace {

// An object's own record ("gob1"): its id, category and subtype for readers
// of the file, then what a load takes back.
#define MD_MAP_OBJECT_RECORD_FIELDS(F)                                                                       \
    F(ObjectHandle, id, 0)                                                                                   \
    F(int32_t, category, 4)                                                                                  \
    F(int32_t, subtype, 8)                                                                                   \
    F(int32_t, x, 12)                                                                                        \
    F(int32_t, y, 16)                                                                                        \
    F(int32_t, typeIndex, 20)                                                                                \
    F(int32_t, owner, 24)                                                                                    \
    F(uint32_t, highlighted, 28)

// Members and layout both grow out of the one field list, eight fields of four bytes. A new field
// needs its offset there and a larger size than 32 below.
struct MapObjectRecord {
    MD_MAP_OBJECT_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kMapObjectRecordLayout = MD_RECORD_LAYOUT(MapObjectRecord, 32, MD_MAP_OBJECT_RECORD_FIELDS);
static_assert(kMapObjectRecordLayout.FieldsCoverEveryByte());
constexpr uint32_t kMapObjectIdAt = kMapObjectRecordLayout.OffsetOf("id");
static_assert(kMapObjectIdAt + sizeof(ObjectHandle) <= kMapObjectRecordLayout.Size());
constexpr uint32_t kMapObjectChunkTag = ChunkTag("gob1");

} // namespace

void MapObject::SerializeOwnChunk() {
    static constexpr uint32_t kTags[] = {kMapObjectChunkTag};
    const auto load = [this](const MapObjectRecord& record) {
        x_ = record.x;
        y_ = record.y;
        typeIndex_ = record.typeIndex;
        owner_ = record.owner;
        highlighted_ = record.highlighted;
        // The mark is set here without SetHighlight, so the building has to be noted here too.
        if (highlighted_ != 0 && category_ == kCategoryBuilding && id_ != 0)
            NoteBuildingHighlighted(GetWorld(), id_);
    };
    // Most loaded objects hold their chunk as it was stored: read in place.
    if (MapObjectRecord record; kMapObjectRecordLayout.LoadStoredField(kTags[0], record)) {
        load(record);
        return;
    }
    TransferTagList(kTags, [this, &load](uint32_t tag) {
        // "data" is accepted beside "gob1" and goes through the same record; other tags are left
        // untouched.
        if (tag != kMapObjectChunkTag && tag != ChunkTag("data"))
            return;
        // Id, category and subtype are written for readers of the file; the
        // loaded object keeps the identity of its class and slot.
        MapObjectRecord record{id_, category_, subtype_, x_, y_, typeIndex_, owner_, highlighted_};
        kMapObjectRecordLayout.TransferSized(record);
        // Only a load copies back. On a save the members are the source, and the copy would note a
        // marked building again.
        if (StreamMode() == kStreamLoad)
            load(record);
    });
}

// The tag is compared first, because the word at the id's offset means an id only inside a "gob1"
// chunk.
std::optional<ObjectHandle> MapObject::PeekStoredId() {
    if (PeekChunkTag() != kMapObjectChunkTag)
        return std::nullopt;
    return PeekStoredFieldWord(kMapObjectIdAt);
}

void MapObject::SetHighlight(uint32_t value) {
    // Tested before the new value is stored, since it needs the old one: 0 to 1 notes the
    // building, 1 to 2 does not.
    if (value != 0 && highlighted_ == 0 && category_ == kCategoryBuilding && id_ != 0)
        NoteBuildingHighlighted(GetWorld(), id_);
    highlighted_ = value;
}
