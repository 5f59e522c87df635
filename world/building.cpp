/*
 * Puts a building's rectangle of tiles on the tile map, clears it again on destruction and streams
 * its size. Place stores the position and size that the destructor, the centre and the distance
 * later read. Placing or destroying a house also sets a world flag, on which a later relink renews
 * the town links.
 */
#include "world/building.h"

#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "world/catchment.h"
#include "world/catchment_parties.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>

Building::~Building() {
    MapBuildingCells& map = GetWorld().Map();
    // Cells without a building read 0, so an id of 0 would match them in the loop below.
    if (id_ == 0 || width_ <= 0 || height_ <= 0 || map.Grid().IsGoing())
        return;
    if (GetSubtype() == kHouseSubtype)
        NoteTownHousesChanged(GetWorld());
    // Only the part on the map: a loaded size may be anything.
    int64_t x0 = std::max<int64_t>(x_, 0), y0 = std::max<int64_t>(y_, 0);
    // Summed in 64 bits so a huge loaded width cannot overflow; the end is exclusive: x 98, width
    // 4 on a 100-wide map clears 98 and 99.
    int64_t x1 = std::min<int64_t>(int64_t(x_) + width_, map.Grid().GetWidth());
    int64_t y1 = std::min<int64_t>(int64_t(y_) + height_, map.Grid().GetHeight());
    for (int64_t ty = y0; ty < y1; ++ty)
        for (int64_t tx = x0; tx < x1; ++tx)
            if (map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == id_)
                map.ResetCell(uint32_t(tx), uint32_t(ty));
}

void Building::Serialize() {
    MapObject::SerializeOwnChunk();
    if (StreamFailed())
        return;
    SerializeBuildingChunk();
}

// A building's own record ("bld1"): its size in tiles.
struct BuildingRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(Building, 8, MD_BUILDING_FIELDS);
    static_assert(kLayout.FieldsCoverEveryByte());
};

void Building::SerializeBuildingChunk() {
    static constexpr uint32_t kTags[] = {ChunkTag("bld1")};
    if (BuildingRecordFields::kLayout.LoadStoredField(kTags[0], *this))
        return;
    BuildingRecordFields::kLayout.TransferTagged(kTags, {ChunkTag("bld1"), ChunkTag("data")}, *this);
}

bool Building::Place(int32_t x, int32_t y, int32_t subtype, int32_t width, int32_t height, uint8_t force) {
    SetSubtypeForPlace(subtype);
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    // Checked before the unsigned casts below, where -1 would become 4294967295.
    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        return false;
    // Set before the map answers, so a refused house also causes a relink.
    if (subtype == kHouseSubtype)
        NoteTownHousesChanged(GetWorld());
    return GetWorld().Map().PlaceFootprint(uint32_t(x), uint32_t(y), id_, uint32_t(width), uint32_t(height),
                                           uint32_t(force) * 2);
}

TilePoint Building::GetCentre() const {
    // Halves round down: x 10, width 3 gives 11.
    return {int32_t(int64_t(x_) + width_ / 2), int32_t(int64_t(y_) + height_ / 2)};
}

float Building::DistanceTo(const Building* other) const {
    if (!other)
        return 100000000.0f;
    // Keeps the half tile that GetCentre drops: x 10, width 3 gives 11.5.
    float ax = float(x_) + float(width_) / 2.0f, ay = float(y_) + float(height_) / 2.0f;
    float bx = float(other->x_) + float(other->width_) / 2.0f,
          by = float(other->y_) + float(other->height_) / 2.0f;
    float dx = std::fabs(ax - bx), dy = std::fabs(ay - by);
    return std::sqrt(dx * dx + dy * dy);
}
