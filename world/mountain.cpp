/*
 * Puts mountains on the tile map from shape grids, tests where they may stand and takes them off
 * again. A mountain keeps only its template index; the shape is looked up for each use, and one
 * walk over its non-zero cells serves stamping, the placement and water tests and the destructor.
 * Cells of value 2 claim their tile even from another footprint, cells of value 1 yield to one, so
 * overlapping mountains share tiles and a tile belongs to the id it names. Stamping needs the
 * object's id, and deleting the object is what frees its tiles.
 */
#include "world/mountain.h"

#include "data/generated/tables.h"
#include "data/mountain_shape.h"
#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "platform/endian.h"
#include "world/cell_planes.h"
#include "world/object_manager.h"
#include "world/world_cell.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <vector>

namespace {

constexpr uint32_t kTagMountain = ChunkTag("mou1");
// Older saves name the chunk "data".
constexpr uint32_t kTagMountainOld = ChunkTag("data");
constexpr uint32_t kMountainTags[] = {kTagMountain};

// The grid must hold exactly rows times columns values, 12 for 3 x 4, because the walk below reads
// every one of them.
bool ShapeUsable(const MountainShape* shape) {
    return shape && shape->rows > 0 && shape->columns > 0 &&
           shape->grid.size() == size_t(shape->rows) * size_t(shape->columns);
}

// Calls visit(tile x, tile y, cell value) for every non-zero cell.
template <typename Visit>
void ForEachShapeTile(const MountainShape& shape, int32_t x, int32_t y, Visit&& visit) {
    // The anchor cell falls on (x, y): with anchorX 2 and x 10, column 0 lands on tile 8. Tiles
    // are not clipped, so visitors test OnMap themselves, and the walk cannot be stopped, so a
    // visitor that has its answer returns early on a flag.
    for (int32_t r = 0; r < shape.rows; ++r) {
        for (int32_t c = 0; c < shape.columns; ++c) {
            const int32_t value = shape.Cell(c, r);
            if (value != 0)
                visit(int64_t(x) - shape.anchorX + c, int64_t(y) - shape.anchorY + r, value);
        }
    }
}

// The sign is tested before the casts, which would turn -1 into 4294967295.
bool OnMap(const MapGrid& map, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && map.InMap(uint32_t(x), uint32_t(y));
}

// Two opposite corners are enough, as the map is itself a rectangle. A 3 x 3 shape with its origin
// at (8, 8) ends at (10, 10) and so fails on a 10 x 10 map.
bool CornersOnMap(const MapGrid& map, const MountainShape& shape, int32_t x, int32_t y) {
    const int64_t originX = int64_t(x) - shape.anchorX;
    const int64_t originY = int64_t(y) - shape.anchorY;
    return OnMap(map, originX, originY) && OnMap(map, originX + shape.columns - 1, originY + shape.rows - 1);
}

// Whether a tile of the rectangle (on the map) is water by the wet plane.
bool AnyWetTile(const CellPlanes& planes, int64_t x0, int64_t y0, int64_t columns, int64_t rows) {
    // Each word holds 64 tiles, the lowest bit leftmost. For x0 60 and 10 columns the words are 0
    // and 1: the first mask keeps bits 60 to 63, the last bits 0 to 5. Within a single word both
    // masks apply. The rectangle must be on the map and not empty, which LiesInOpenWater checks
    // before calling.
    const size_t first = size_t(x0) / 64, last = size_t(x0 + columns - 1) / 64;
    const uint64_t firstMask = ~uint64_t(0) << (x0 % 64);
    const uint64_t lastMask = ~uint64_t(0) >> (63 - (x0 + columns - 1) % 64);
    for (int64_t y = y0; y < y0 + rows; ++y) {
        const uint64_t* row = planes.Row(CellPlanes::kWet, uint32_t(y));
        for (size_t w = first; w <= last; ++w) {
            const uint64_t mask =
                (w == first ? firstMask : ~uint64_t(0)) & (w == last ? lastMask : ~uint64_t(0));
            if (row[w] & mask)
                return true;
        }
    }
    return false;
}

} // namespace

const MountainShape* GetMountainTemplate(int32_t templateIndex) {
    const MountainsRow* row = MountainsTable::Find(templateIndex);
    return row ? &row->Shape : nullptr;
}

Mountain::~Mountain() {
    const MountainShape* shape = GetMountainTemplate(templateIndex_);
    MapBuildingCells& map = GetWorld().Map();
    if (!ShapeUsable(shape) || id_ == 0 || map.Grid().IsGoing())
        return;
    ForEachShapeTile(*shape, x_, y_, [&](int64_t tx, int64_t ty, int32_t) {
        // A tile may have gone to another mountain or a route, or never have been taken, so only
        // those still naming this id are reset. DeleteMapObject has already emptied the object's
        // slot by now, hence the comparison by id and not by object.
        if (OnMap(map.Grid(), tx, ty) &&
            map.Grid().GetCellKind(uint32_t(tx), uint32_t(ty)) == kCellFootprint &&
            map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == id_)
            map.ResetCell(uint32_t(tx), uint32_t(ty));
    });
}

// Mountain names this struct as its friend, which lets the layout reach the private fields. The
// assertion stops the build if the fields leave a gap in the 8 bytes.
struct MountainRecordFields {
    static constexpr auto kLayout = MD_RECORD_LAYOUT(Mountain, 8, MD_MOUNTAIN_FIELDS);
    static_assert(kLayout.FieldsCoverEveryByte());
};

void Mountain::Serialize() {
    // The base's data goes first; swapping the two calls would change the order of the saved data.
    Building::Serialize();
    MountainRecordFields::kLayout.TransferTagged(kMountainTags, {kTagMountain, kTagMountainOld}, *this);
}

void Mountain::Place(int32_t x, int32_t y, int32_t graphicNumber, int32_t templateIndex, int32_t, int32_t,
                     bool stamp) {
    graphicNumber_ = graphicNumber;
    templateIndex_ = templateIndex;
    const MountainShape* shape = GetMountainTemplate(templateIndex);
    if (ShapeUsable(shape)) {
        // Size counts from the anchor to the far cell: anchorX 2 and farX 5 give 4. Shape cells
        // left of or above the anchor are stamped but lie outside this rectangle.
        width_ = shape->farX - shape->anchorX + 1;
        height_ = shape->farY - shape->anchorY + 1;
    } else {
        width_ = 0;
        height_ = 0;
    }
    x_ = x;
    y_ = y;
    category_ = kCategoryBuilding;
    subtype_ = kSubtype;
    // The id must be assigned before this, since it is what the tiles will name; CreateObject does
    // so before handing the object out.
    StampMountainTemplate(GetWorld().Map(), templateIndex, id_, x, y, stamp ? 2 : 0);
}

bool Mountain::LiesInOpenWater() const {
    const MountainShape* shape = GetMountainTemplate(templateIndex_);
    const MapTerrain& map = GetWorld().Map();
    if (!ShapeUsable(shape) || !CornersOnMap(map.Grid(), *shape, x_, y_))
        return false;
    // While a load's planes stand, a shape over dry land alone (most of
    // them) is told from a few words of their rows.
    if (const CellPlanes* planes = map.Grid().Planes();
        planes && !AnyWetTile(*planes, int64_t(x_) - shape->anchorX, int64_t(y_) - shape->anchorY,
                              shape->columns, shape->rows))
        return false;
    bool inWater = false;
    ForEachShapeTile(*shape, x_, y_, [&](int64_t tx, int64_t ty, int32_t) {
        if (inWater || !OnMap(map.Grid(), tx, ty))
            return;
        const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
        // The tile's own tests come first, as IsOpenWater looks at up to sixteen more tiles and
        // leaves out the tile itself.
        inWater =
            map.IsWater(ux, uy) && map.IsNavigable(ux, uy) && IsOpenWater(map, int32_t(tx), int32_t(ty));
    });
    return inWater;
}

bool IsOpenWater(const MapTerrain& map, int32_t x, int32_t y) {
    static constexpr int32_t kAxes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // From (10, 10) this reads columns 6 to 14 of row 10 and rows 6 to 14 of column 10; diagonals
    // do not count. Steps off the map are passed over, so the map's edge never makes water less
    // open.
    for (const auto& axis : kAxes) {
        for (int32_t step = 1; step <= 4; ++step) {
            const int64_t tx = int64_t(x) + axis[0] * step;
            const int64_t ty = int64_t(y) + axis[1] * step;
            if (OnMap(map.Grid(), tx, ty) && !map.IsWater(uint32_t(tx), uint32_t(ty)))
                return false;
        }
    }
    return true;
}

bool CanPlaceMountainTemplate(World& world, int32_t templateIndex, int32_t x, int32_t y) {
    const MountainShape* shape = GetMountainTemplate(templateIndex);
    if (!shape)
        return false;
    const WorldMap& map = world.Map();
    if (!CornersOnMap(map, *shape, x, y))
        return false;
    if (shape->rows == 0)
        return true;
    bool fits = true;
    ForEachShapeTile(*shape, x, y, [&](int64_t tx, int64_t ty, int32_t value) {
        if (!fits)
            return;
        if (!OnMap(map, tx, ty)) {
            fits = false;
            return;
        }
        const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
        const uint32_t kind = map.GetCellKind(ux, uy);
        if (kind == kCellFootprint) {
            // Only another mountain may be overlapped; a different building, or an id that finds
            // none, refuses the place.
            const MapObject* other = BuildingFromId(world, map.GetBuildingAt(ux, uy));
            if (!other || other->GetSubtype() != Mountain::kSubtype) {
                fits = false;
                return;
            }
            if (value == 2) {
                const auto* mountain = dynamic_cast<const Mountain*>(other);
                if (!mountain)
                    return;
                // A core cell may not enter the other mountain's size rectangle: one at (10, 10)
                // sized 4 x 3 bars columns 10 to 13 and rows 10 to 12. Cells of value 1 may, since
                // stamping leaves those tiles to their holder.
                if (tx >= mountain->GetX() && tx < mountain->GetX() + mountain->GetWidth() &&
                    ty >= mountain->GetY() && ty < mountain->GetY() + mountain->GetHeight()) {
                    fits = false;
                    return;
                }
            }
        }
        if (kind == kCellRoute) {
            fits = false;
            return;
        }
        const TerrainRow* terrain = map.TerrainAt(ux, uy);
        if (terrain && terrain->CanBuildBuilding == 0)
            fits = false;
    });
    return fits;
}

void StampMountainTemplate(MapBuildingCells& map, int32_t templateIndex, uint32_t handle, int32_t x,
                           int32_t y, uint32_t mode, bool keepRoutes) {
    const MountainShape* shape = GetMountainTemplate(templateIndex);
    if (!ShapeUsable(shape))
        return;
    ForEachShapeTile(*shape, x, y, [&](int64_t tx, int64_t ty, int32_t value) {
        if (!OnMap(map.Grid(), tx, ty))
            return;
        const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
        // This comes before the value test, so a route stays even over a core cell.
        if (keepRoutes && map.Grid().GetCellKind(ux, uy) == kCellRoute)
            return;
        // Each cell is placed as its own 1 x 1 footprint, because the shape need not be a
        // rectangle. Stamping again leaves a mountain's existing value 1 tiles as they are.
        if (value == 2 || (value == 1 && map.Grid().GetCellKind(ux, uy) != kCellFootprint))
            map.PlaceFootprint(ux, uy, handle, 1, 1, mode);
    });
}

bool ApplyMou1Templates(bool keepRoutes) {
    return ApplyMou1Templates(CurrentWorld(), keepRoutes);
}

bool ApplyMou1Templates(World& world, bool keepRoutes) {
    std::vector<MapObject*> mountains;
    GetMapObjects(world, mountains, kSelectCategory | kSelectSubtype, kCategoryBuilding, Mountain::kSubtype,
                  0);
    bool allFound = true;
    // Mountains come in slot order, which settles overlaps: a contested value 1 tile stays with
    // the earlier one, while a later core cell is stamped over it.
    for (MapObject* object : mountains) {
        auto* mountain = dynamic_cast<Mountain*>(object);
        if (!mountain)
            continue;
        if (!ShapeUsable(GetMountainTemplate(mountain->GetTemplateIndex()))) {
            WorldWarning("mountain %u: no shape template %d, left without footprint", mountain->GetId(),
                         mountain->GetTemplateIndex());
            allFound = false;
            continue;
        }
        StampMountainTemplate(world.Map(), mountain->GetTemplateIndex(), mountain->GetId(), mountain->GetX(),
                              mountain->GetY(), 2, keepRoutes);
    }
    return allFound;
}

void RemoveMountainsInOpenWater(World& world) {
    std::vector<MapObject*> mountains;
    GetMapObjects(world, mountains, kSelectCategory | kSelectSubtype, kCategoryBuilding, Mountain::kSubtype,
                  0);
    // Ids are gathered before anything is deleted, because a destructor may delete other objects
    // and leave pointers dangling. DeleteMapObject simply returns for an id whose slot is already
    // empty.
    std::vector<ObjectHandle> doomed;
    for (MapObject* object : mountains) {
        if (const auto* mountain = dynamic_cast<Mountain*>(object); mountain && mountain->LiesInOpenWater())
            doomed.push_back(object->GetId());
    }
    for (ObjectHandle id : doomed)
        DeleteMapObject(world, id);
}
