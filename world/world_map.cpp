/*
 * Works on the tile grid, a row-major vector of cells, and keeps the records of what changed in
 * it. Changes are noted three ways: logs of network tiles, bits per block of 16 by 16 tiles, and
 * planes that mirror the cells; a resize drops the planes and makes the other two count everything
 * as changed. The accessors by coordinates find the cell and pass it to free functions, answering
 * zero, false or nothing done where there is no cell. On a special track some of them ask the
 * track object instead. The rest paints terrain and water and decides where routes and buildings
 * may go.
 */
#include "world/world_map.h"

#include "data/generated/terrain_tables.h"
#include "world/object_manager.h"
#include "world/span_piece.h"
#include "world/special_track.h"
#include "world/world_services.h"

#include <algorithm>
#include <mutex>

// Here the noted tiles are not enough, so the second log is set to cover the whole map; the first
// log is left as it is.
void WorldMap::MarkTrackNetworkChanged() {
    networkTiles_[1].whole = true;
    MarkTrackNetworkChangedAtNotedTiles();
}

// Raises the flag and tells the signal blocks without widening the log, so the caller must have
// noted the changed tiles through NoteNetworkCell beforehand. The hook may be unset.
void WorldMap::MarkTrackNetworkChangedAtNotedTiles() {
    flags_[1] = 1;
    if (Services().markSignalBlocksDirty)
        Services().markSignalBlocksDirty();
}

void WorldMap::NoteNetworkCell(const WorldCell& cell) {
    // Past this many tiles a rebuild over the whole map is as quick.
    constexpr size_t kMaxNotedTiles = 1u << 16;
    // The index is derived from the cell's address, so a cell that lies outside this grid, a local
    // copy for instance, is ignored.
    if (cells_.empty() || &cell < cells_.data() || &cell >= cells_.data() + cells_.size())
        return;
    const uint32_t index = uint32_t(&cell - cells_.data());
    for (NetworkTiles& log : networkTiles_) {
        // A log that already covers the whole map gains nothing from single tiles.
        if (log.whole)
            continue;
        if (log.tiles.size() >= kMaxNotedTiles) {
            log.whole = true;
            log.tiles.clear();
            continue;
        }
        // Only a repeat of the last entry is dropped: noting 5, 5, 9, 5 stores 5, 9, 5. Readers of
        // the log have to cope with duplicates.
        if (log.tiles.empty() || log.tiles.back() != index)
            log.tiles.push_back(index);
    }
}

namespace {
constexpr uint32_t kFootprintBlockShift = 4;
// Rounds up, so that a partly filled last block gets an entry: 100 tiles give (100 + 15) >> 4 = 7
// blocks, the last one covering 4 tiles.
uint32_t FootprintBlocksAcross(uint32_t tiles) {
    return (tiles + (1u << kFootprintBlockShift) - 1) >> kFootprintBlockShift;
}
} // namespace

namespace {
constexpr uint8_t kFootprintBit = 1, kStationCellBit = 2;
} // namespace

void WorldMap::NoteBlockCell(const WorldCell& cell, uint8_t bits) {
    // An empty block list means that everything counts as changed, so there is nothing to note.
    if (footprintBlocks_.empty() || &cell < cells_.data() || &cell >= cells_.data() + cells_.size())
        return;
    const size_t index = size_t(&cell - cells_.data());
    const uint32_t x = uint32_t(index % width_), y = uint32_t(index / width_);
    // On a map 100 tiles wide, tile (37, 20) lies in block column 2 of row 1, which is entry 1 * 7
    // + 2 = 9.
    footprintBlocks_[size_t(y >> kFootprintBlockShift) * FootprintBlocksAcross(width_) +
                     (x >> kFootprintBlockShift)] |= bits;
}

void WorldMap::NoteFootprintCell(const WorldCell& cell) {
    // A footprint change also counts as a change of station cells, whereas NoteStationCell leaves
    // the footprint bit alone.
    NoteBlockCell(cell, kFootprintBit | kStationCellBit);
}

void WorldMap::NoteStationCell(const WorldCell& cell) {
    NoteBlockCell(cell, kStationCellBit);
}

// The corners are inclusive and may lie off the map. The answer is coarse: a change anywhere in a
// block that the rectangle touches gives true, even when the changed tile is outside the
// rectangle.
bool WorldMap::BlocksChangedIn(uint8_t bit, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    if (footprintBlocks_.empty())
        return true;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, int64_t(width_) - 1);
    y1 = std::min<int64_t>(y1, int64_t(height_) - 1);
    // Nothing of the rectangle is left on the map.
    if (x0 > x1 || y0 > y1)
        return false;
    const uint32_t across = FootprintBlocksAcross(width_);
    for (uint32_t by = uint32_t(y0) >> kFootprintBlockShift; by <= uint32_t(y1) >> kFootprintBlockShift; ++by)
        for (uint32_t bx = uint32_t(x0) >> kFootprintBlockShift; bx <= uint32_t(x1) >> kFootprintBlockShift;
             ++bx)
            if (footprintBlocks_[size_t(by) * across + bx] & bit)
                return true;
    return false;
}

void WorldMap::ClearBlockChanges(uint8_t bit) {
    // Until the first clearing every block counts as changed for both.
    if (footprintBlocks_.empty()) {
        // Creates the list with the other bit still set, since its reader has not cleared it yet:
        // clearing footprint changes first leaves 2 in the blocks, clearing station changes first
        // leaves 1.
        footprintBlocks_.assign(size_t(FootprintBlocksAcross(width_)) * FootprintBlocksAcross(height_),
                                uint8_t((kFootprintBit | kStationCellBit) & ~bit));
        return;
    }
    for (uint8_t& block : footprintBlocks_)
        block &= uint8_t(~bit);
}

bool WorldMap::FootprintChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    return BlocksChangedIn(kFootprintBit, x0, y0, x1, y1);
}

void WorldMap::ClearFootprintChanges() {
    ClearBlockChanges(kFootprintBit);
}

bool WorldMap::StationCellsChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    return BlocksChangedIn(kStationCellBit, x0, y0, x1, y1);
}

void WorldMap::ClearStationCellChanges() {
    ClearBlockChanges(kStationCellBit);
}

void WorldMap::InvalidateMiniMap(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (Services().invalidateMiniMapRect)
        Services().invalidateMiniMapRect(left, top, right, bottom);
}

namespace {

// The storage of a grid given up by RecycleGrid or a resize, kept for the
// next grid of its size. Never destroyed: worlds may go at exit.
struct SpareGrid {
    std::mutex mutex;
    std::vector<WorldCell> cells;
};

SpareGrid& Spare() {
    static SpareGrid* spare = new SpareGrid;
    return *spare;
}

} // namespace

void WorldMap::RecycleGrid() {
    // An empty grid must not push out a useful spare.
    if (!cells_.empty()) {
        SpareGrid& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        // The swap leaves the former spare in cells_, to be freed below after the lock is
        // released.
        spare.cells.swap(cells_);
    }
    // The spare that was there before goes.
    std::vector<WorldCell>().swap(cells_);
    // Size, planes and block bits describe the grid that was just given up, so they go with it.
    width_ = height_ = 0;
    planes_.reset();
    footprintBlocks_.clear();
}

// Hands the planes over to the caller; planes_ is empty afterwards in either case. Planes built
// for other storage or another size are discarded and null is returned.
std::unique_ptr<CellPlanes> WorldMap::TakePlanes() {
    std::unique_ptr<CellPlanes> planes = std::move(planes_);
    if (planes && (planes->grid != cells_.data() || planes->width != width_ || planes->height != height_))
        planes.reset();
    return planes;
}

// Keeps the mirrored entry of one cell in step after the cell was written. Without planes, or for
// a cell outside the grid, nothing happens.
void WorldMap::UpdatePlaneCell(const WorldCell& cell) {
    if (!Planes() || &cell < cells_.data() || &cell >= cells_.data() + cells_.size())
        return;
    planes_->Set(size_t(&cell - cells_.data()), CellPlanes::Of(cell));
}

void WorldMap::ResizeGrid(uint32_t w, uint32_t h, bool clear) {
    planes_.reset();
    if (w != width_ || h != height_) {
        // This must come before the lock below: RecycleGrid takes the same mutex, which cannot be
        // locked twice by one thread.
        RecycleGrid();
        SpareGrid& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        // The spare is matched by cell count, not by shape, so a 128 by 256 grid can serve a map
        // of 256 by 128.
        if (spare.cells.size() == size_t(w) * h)
            cells_.swap(spare.cells);
        width_ = w;
        height_ = h;
    }
    // Without clear, cells keep whatever the previous grid or the spare held, and just those added
    // by the resize start fresh. A caller that passes false has to overwrite them all.
    if (clear)
        cells_.assign(size_t(w) * h, WorldCell{});
    else
        cells_.resize(size_t(w) * h);
    // Tile indexes noted earlier were computed with the old width, so both the list and the block
    // bits start over as "everything changed".
    for (NetworkTiles& log : networkTiles_)
        log = {{}, true};
    footprintBlocks_.clear();
}

bool WorldMap::SetMapSize(uint32_t w, uint32_t h) {
    // Sizes have to be even and within kMaxMapSize; otherwise the present grid stays. The terrain
    // is reset and true returned in both cases, unlike SetMapSizeNoReset, which refuses such a
    // size before touching anything.
    if (w <= kMaxMapSize && h <= kMaxMapSize && w % 2 == 0 && h % 2 == 0)
        ResizeGrid(w, h);
    ResetTerrain();
    return true;
}

bool WorldMap::SetMapSizeNoReset(uint32_t w, uint32_t h) {
    if (w > kMaxMapSize || h > kMaxMapSize || w % 2 != 0 || h % 2 != 0)
        return false;
    ResizeGrid(w, h);
    return true;
}

// Resets the bookkeeping around the grid, but not the cells, the size or the planes. Afterwards
// the logs and blocks count the whole map as changed.
void WorldMap::ResetState() {
    revision_ = 0;
    std::fill(std::begin(flags_), std::end(flags_), uint8_t(0));
    for (NetworkTiles& log : networkTiles_)
        log = {{}, true};
    changeLogs_.clear();
    marked_ = {};
    crossings_.clear();
    footprintBlocks_.clear();
}

uint32_t WorldMap::GetCellKind(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    // Outside the map the answer equals kCellPlain, so a caller that must tell the two apart has
    // to check the position itself.
    return cell ? cell->Kind() : 0;
}

void WorldMap::SetCellKindAt(uint32_t x, uint32_t y, uint32_t kind) {
    if (WorldCell* cell = FindCell(x, y))
        ChangeKind(*cell, kind);
}

uint32_t WorldMap::GetTerrainIndex(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    return cell ? cell->TerrainIndex() : 0;
}

uint32_t WorldMap::GetCellLowBits(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    return cell ? cell->word1 & 7 : 0;
}

uint32_t WorldMap::GetWaterColourIndex(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    return cell ? cell->WaterColour() : 0;
}

uint32_t WorldMap::GetDecorationNumber(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    // The graphic field starts at bit 9 with 8 bits of frame, so the number starts at bit 17:
    // number 3 with frame 4 is stored as 0x305, and the shift and mask give 3 back. The kind is
    // not checked; on other cells these bits belong to the row index.
    return cell ? (cell->word1 >> 17) & 127 : 0;
}

bool WorldMap::IsCellMarked(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    // Bit 24 is a mark on decorations alone. On another kind of cell it is part of the row index,
    // so the caller should know the kind.
    return cell && (cell->word1 & decoration_bits::kMarkBit);
}

// Bodies of the accessors below: they rely on parameters named x and y, and the expression may use
// cell. The getter returns its second argument where there is no cell.
#define MD_CELL_GET(expr, none)                                                                              \
    const WorldCell* cell = FindCell(x, y);                                                                  \
    return cell ? (expr) : (none)
// Does nothing where there is no cell.
#define MD_CELL_SET(stmt)                                                                                    \
    if (WorldCell* cell = FindCell(x, y))                                                                    \
    stmt

uint32_t WorldMap::GetRouteSubKind(uint32_t x, uint32_t y) const {
    // The leading :: selects the free function that works on a cell; without it the name would
    // find the method of the same name first.
    MD_CELL_GET(::GetRouteSubKind(*cell), 0u);
}
uint32_t WorldMap::GetCellBuilding(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetCellBuilding(*cell), 0u);
}
void WorldMap::SetCellBuilding(uint32_t x, uint32_t y, uint32_t id) {
    MD_CELL_SET({
        NoteStationCell(*cell);
        ::SetCellBuilding(*cell, id);
    });
}
void WorldMap::SetRouteDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t mask) {
    MD_CELL_SET(::SetRouteDirections(*cell, layer, mask));
}
void WorldMap::SetRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t row) {
    MD_CELL_SET(::SetRouteType(*cell, layer, row));
}
uint32_t WorldMap::GetLayerTag(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetLayerTag(*cell, layer), 0u);
}
void WorldMap::SetLayerTag(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetLayerTag(*cell, layer, v));
}
bool WorldMap::GetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteFlagA(*cell, layer), false);
}
void WorldMap::SetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y, bool b) {
    MD_CELL_SET(::SetRouteFlagA(*cell, layer, b));
}
bool WorldMap::GetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteFlagB(*cell, layer), false);
}
void WorldMap::SetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y, bool b) {
    MD_CELL_SET(::SetRouteFlagB(*cell, layer, b));
}
int32_t WorldMap::GetSavedDirections(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetSavedDirections(*cell, layer), 0);
}
void WorldMap::SetSavedDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetSavedDirections(*cell, layer, v));
}
uint32_t WorldMap::GetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetSavedRouteType(*cell, layer), 0u);
}
void WorldMap::SetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetSavedRouteType(*cell, layer, v));
}
uint32_t WorldMap::GetWaterwayValue(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetWaterwayValue(*cell), 0u);
}
void WorldMap::SetWaterwayValue(uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetWaterwayValue(*cell, v));
}
uint32_t WorldMap::GetRouteSignal(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteSignal(*cell), 0u);
}
void WorldMap::SetRouteSignal(uint32_t x, uint32_t y, uint32_t id) {
    MD_CELL_SET(::SetRouteSignal(*cell, id));
}
uint32_t WorldMap::GetEdgeHeightMatchMask(uint32_t x, uint32_t y, int32_t h) const {
    MD_CELL_GET(::GetEdgeHeightMatchMask(*cell, h), 0u);
}
void WorldMap::SetEdgeHeights(uint32_t x, uint32_t y, int32_t h, uint32_t mask) {
    MD_CELL_SET(::SetEdgeHeights(*cell, h, mask));
}
uint32_t WorldMap::GetRouteByte(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteByte(*cell), 0u);
}
void WorldMap::SetRouteByte(uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetRouteByte(*cell, v));
}
uint32_t WorldMap::GetLayer1Object(uint32_t x, uint32_t y) const {
    // Layers are counted from 1 here and object slots from 0, so layer 1 is slot 0 and layer 2 is
    // slot 1.
    MD_CELL_GET(GetSlotObject(*cell, 0), 0u);
}
uint32_t WorldMap::GetLayer2Object(uint32_t x, uint32_t y) const {
    MD_CELL_GET(GetSlotObject(*cell, 1), 0u);
}
uint32_t WorldMap::GetBuildingAt(uint32_t x, uint32_t y) const {
    MD_CELL_GET(GetFootprintBuilding(*cell), 0u);
}
bool WorldMap::IsSiteFlagClear(uint32_t x, uint32_t y) const {
    // False means either that the flag is set or that the tile is off the map.
    MD_CELL_GET((cell->word0 & (1u << 14)) == 0, false);
}

#undef MD_CELL_GET
#undef MD_CELL_SET

int32_t WorldMap::GetTerrainType(uint32_t x, uint32_t y) const {
    const TerrainRow* row = TerrainAt(x, y);
    return row ? row->TerrainType : 0;
}
int32_t WorldMap::GetTerrainMixtureType(uint32_t x, uint32_t y) const {
    const TerrainRow* row = TerrainAt(x, y);
    return row ? row->TerrainMixtureTyp : 0;
}
bool WorldMap::CanBuildRouteAt(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    // A footprint refuses a route whatever its terrain allows; a terrain index without a table row
    // refuses as well.
    if (!cell || cell->Kind() == kCellFootprint)
        return false;
    const TerrainRow* row = TerrainTable::Find(int32_t(cell->TerrainIndex()));
    return row && row->CanBuildRoute;
}

// Finds the special track whose footprint covers a tile, or null. The accessors below call it
// first, because such a tile keeps its route data in the track object and not in the cell.
SpecialTrackBase* WorldMap::FindSpecialTrack(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    if (!cell || cell->Kind() != kCellFootprint)
        return nullptr;
    MapObject* object = MapObjectFromId(GetFootprintBuilding(*cell));
    // The subtype is compared first as a cheap way out; the cast then confirms the class.
    if (!object || object->GetSubtype() != kSpecialTrackSubtype)
        return nullptr;
    return dynamic_cast<SpecialTrackBase*>(object);
}

uint32_t WorldMap::GetRouteTypeAt(uint32_t layer, uint32_t x, uint32_t y) const {
    if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
        return layer == 1 ? uint32_t(track->GetRouteType()) : 0;
    const WorldCell* cell = FindCell(x, y);
    return cell ? ::GetRouteType(*cell, layer) : 0;
}

uint32_t WorldMap::GetTileNodeId(uint32_t x, uint32_t y) const {
    if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
        return track->GetNodeId(int32_t(x), int32_t(y));
    const WorldCell* cell = FindCell(x, y);
    return cell ? ::GetTileNodeId(*cell) : 0;
}

void WorldMap::SetTileNodeId(uint32_t x, uint32_t y, uint32_t v) {
    if (SpecialTrackBase* track = FindSpecialTrack(x, y))
        track->SetNodeId(int32_t(x), int32_t(y), v);
    else if (WorldCell* cell = FindCell(x, y))
        ::SetTileNodeId(*cell, v);
}

uint32_t WorldMap::GetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t source,
                                     uint32_t mask) const {
    // Only source 0 is redirected to a special track; with another source the cell is read even
    // under one. SetRouteSlotValue follows the same rule, so a value is read from where it was
    // written.
    if (source == 0)
        if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
            return track->GetCellSlot(int32_t(x), int32_t(y), i, mask);
    const WorldCell* cell = FindCell(x, y);
    return cell ? ::GetRouteSlotValue(*cell, i, source, mask) : 0;
}

void WorldMap::SetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t v, uint32_t source,
                                 uint32_t mask) {
    SpecialTrackBase* track = source == 0 ? FindSpecialTrack(x, y) : nullptr;
    if (track)
        track->SetCellSlot(int32_t(x), int32_t(y), i, v, mask);
    else if (WorldCell* cell = FindCell(x, y))
        ::SetRouteSlotValue(*cell, i, v, source, mask);
}

// True unless one of the tile's track directions belongs to somebody else. A negative owner is no
// objection, and a tile without track passes. With track mask 5, owners are asked for directions 1
// and 4.
bool WorldMap::IsTrackOwnedBy(uint32_t x, uint32_t y, int32_t player, bool ignoreSpecialTrack) const {
    const uint32_t track = GetTrackDirections(x, y);
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        if ((track & d) == 0)
            continue;
        const int32_t owner = GetTrackOwner(x, y, d, ignoreSpecialTrack);
        if (owner >= 0 && owner != player)
            return false;
    }
    return true;
}

int32_t WorldMap::GetTrackOwnerOfObjects(uint32_t x, uint32_t y, uint32_t mask,
                                         bool ignoreSpecialTrack) const {
    const WorldCell* cell = FindCell(x, y);
    // -1 tells the caller that there is no tile, which IsTrackOwnedBy's test for negative owners
    // would let pass.
    if (!cell)
        return -1;
    // A special track answers for its own tiles unless the caller wants the cell's own value.
    if (!ignoreSpecialTrack)
        if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
            return track->GetEdgeHeight(mask);
    return ::GetEdgeHeight(*cell, mask);
}

bool WorldMap::IsNextToCurvePiece(uint32_t x, uint32_t y) const {
    constexpr int32_t kCurvePiece = 7; // a row of the special track table
    for (uint32_t d = 0; d < 4; ++d) {
        // The sums are unsigned: a step of -1 from 0 wraps to 4294967295, which lies outside the
        // map, so no special track is found there.
        uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        const SpecialTrackBase* track = FindSpecialTrack(nx, ny);
        if (track && track->GetType() == kCurvePiece)
            return true;
    }
    return false;
}

bool WorldMap::IsTrackRoadCrossing(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    // Both low bits of the sub kind must be set; higher bits are ignored, so 3 and 7 pass while 1
    // and 2 do not.
    return cell && cell->Kind() == kCellRoute && (::GetRouteSubKind(*cell) & 3) == 3;
}

// Looks at the four neighbours of a route tile, not at the tile itself, and asks each tunnel piece
// about the neighbour's own position. Tiles that are not routes give false.
bool WorldMap::TouchesTunnelEntrance(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute)
        return false;
    for (uint32_t d = 0; d < 4; ++d) {
        uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        const WorldCell* neighbour = FindCell(nx, ny);
        if (!neighbour)
            continue;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            // An empty slot or another class of object makes the cast yield null, which the next
            // test skips.
            auto* piece = dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(*neighbour, slot)));
            if (piece && piece->IsTunnel() && piece->IsTunnelEntranceAt(int32_t(nx), int32_t(ny)))
                return true;
        }
    }
    return false;
}

void WorldMap::SetTerrainAt(uint32_t x, uint32_t y, uint32_t t) {
    if (!InMap(x, y))
        return;
    // The painted cell lies two tiles up and left of the given one, held at 0 near the origin:
    // (50, 50) paints (48, 48), while (0, 0), (1, 1) and (2, 2) all paint (0, 0).
    uint32_t a = x >= 2 ? x - 2 : 0, b = y >= 2 ? y - 2 : 0;
    t &= 0x3FF;
    // Planes and station blocks are told with each write, or their readers would keep showing the
    // old terrain.
    const auto paint = [&](uint32_t px, uint32_t py) {
        WorldCell* cell = CellAt(px, py);
        cell->SetTerrainIndex(t);
        NotePlaneCell(*cell);
        NoteStationCell(*cell);
    };
    // The offset alone would never reach the last two columns and rows, so positions there paint
    // extra cells. On a 100 by 100 map (99, 50) paints (99, 48) and (97, 48), and (99, 99) paints
    // (99, 97), (99, 99), (97, 99) and (97, 97). Even sizes keep width_ - 2 from wrapping, since a
    // map with tiles is at least 2 wide.
    if (x >= width_ - 2) {
        paint(x, b);
        if (y >= height_ - 2) {
            paint(x, y);
            paint(a, y);
        }
    } else if (y >= height_ - 2) {
        paint(a, y);
    }
    paint(a, b);
}

// A decoration gives way to water, so it is removed before a colour is set; colour 0 leaves it
// standing. The position must be on the map, which SetWaterColourAt has checked.
void WorldMap::SetWaterColourOfCell(uint32_t x, uint32_t y, uint32_t c) {
    if (c != 0 && CellAt(x, y)->Kind() == kCellDecoration)
        RemoveDecorationAt(x, y);
    CellAt(x, y)->SetWaterColour(c);
}

void WorldMap::SetWaterColourAt(uint32_t x, uint32_t y, uint32_t c) {
    if (!InMap(x, y))
        return;
    // Uses the same offset and edge cases as SetTerrainAt, so that water and terrain set at one
    // position land on the same cells. Change both together.
    uint32_t a = x >= 2 ? x - 2 : 0, b = y >= 2 ? y - 2 : 0;
    c &= 63;
    if (x >= width_ - 2) {
        SetWaterColourOfCell(x, b, c);
        if (y >= height_ - 2) {
            SetWaterColourOfCell(x, y, c);
            SetWaterColourOfCell(a, y, c);
        }
    } else if (y >= height_ - 2) {
        SetWaterColourOfCell(a, y, c);
    }
    SetWaterColourOfCell(a, b, c);
}

void WorldMap::ResetTerrain() {
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x)
            SetTerrainAt(x, y, 1);
}

bool WorldMap::RectInMap(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    // Compares w with width_ - x because x + w could wrap: 10 + 4294967295 gives 9 and would pass.
    // The test x < width_ comes first so that the subtraction cannot wrap either.
    return x < width_ && y < height_ && w >= 1 && h >= 1 && w <= width_ - x && h <= height_ - y;
}

// Tests a rectangle for a building. The flags relax it: 1 allows footprints, 2 routes, 4 an object
// in slot 0, and 8 skips the search for water around the rectangle. With 0 all tests apply.
bool WorldMap::IsAreaBuildable(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags) const {
    if (!RectInMap(x, y, w, h))
        return false;
    if (!(flags & 8)) {
        // Walks the ring one tile wide around the rectangle. The loops end on != because y - 1
        // wraps at 0: for y = 0 and h = 2, ry runs 4294967295, 0, 1, 2, whereas a < test would
        // stop before the first row.
        for (uint32_t ry = y - 1; ry != y + h + 1; ++ry) {
            bool edgeRow = ry == y - 1 || ry == y + h;
            for (uint32_t rx = x - 1; rx != x + w + 1; ++rx) {
                // Inner tiles are skipped; they are judged by the terrain table below.
                if (!edgeRow && rx != x - 1 && rx != x + w)
                    continue;
                if (IsWater(rx, ry))
                    return false;
            }
        }
    }
    for (uint32_t ty = y; ty < y + h; ++ty) {
        for (uint32_t tx = x; tx < x + w; ++tx) {
            const WorldCell& cell = cells_[size_t(ty) * width_ + tx];
            uint32_t kind = cell.Kind();
            if ((kind == kCellFootprint && !(flags & 1)) || (kind == kCellRoute && !(flags & 2)))
                return false;
            if (GetSlotObject(cell, 0) != 0 && !(flags & 4))
                return false;
            // No flag lifts this: a tunnel in slot 1 always keeps a building off.
            auto* tunnel = dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(cell, 1)));
            if (tunnel && tunnel->IsTunnel())
                return false;
            const TerrainRow* row = TerrainTable::Find(int32_t(cell.TerrainIndex()));
            if (!row || !row->CanBuildBuilding)
                return false;
        }
    }
    return true;
}

uint32_t WorldMap::CountWaterTiles(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // The corners may come in either order and are inclusive. For an empty map the clamp gives 0
    // and the loop's own size test then stops it, so the count is 0.
    x1 = std::min(x1, width_ ? width_ - 1 : 0);
    y1 = std::min(y1, height_ ? height_ - 1 : 0);
    uint32_t count = 0;
    for (uint32_t y = y0; y <= y1 && y < height_; ++y)
        for (uint32_t x = x0; x <= x1 && x < width_; ++x)
            count += IsWater(x, y) ? 1 : 0;
    return count;
}

bool WorldMap::IsStraightSpanInsideMap(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    if (!InMap(x0, y0) || !InMap(x1, y1))
        return false;
    if (x0 != x1 && y0 != y1)
        return false;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // A span along x must keep one tile clear of both map edges in its own direction: on a width
    // of 100, 1 to 98 passes and 0 to 5 does not. It may run along the top or bottom row. A span
    // of a single tile passes anywhere on the map.
    if (x0 != x1)
        return x0 > 0 && x1 < width_ - 1;
    if (y0 != y1)
        return y0 > 0 && y1 < height_ - 1;
    return true;
}

bool WorldMap::CanPlaceRouteTile(uint32_t x, uint32_t y, uint32_t straight) const {
    const WorldCell* cell = FindCell(x, y);
    if (!cell)
        return false;
    const TerrainRow* terrain = TerrainTable::Find(int32_t(cell->TerrainIndex()));
    bool canBuild = terrain && terrain->CanBuildRoute;
    uint32_t road = ::GetRouteDirections(*cell, 2);
    // Without a road, the tile must be free of tunnels and footprints, and the terrain alone
    // decides the rest; the direction asked for plays no part.
    if (road == 0) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            auto* piece = dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(*cell, slot)));
            if (piece && piece->IsTunnel())
                return false;
        }
        if (cell->Kind() == kCellFootprint)
            return false;
        return canBuild;
    }
    // An existing road can be crossed only where it is one of the two straight masks, and only by
    // the other one: road 5 requires straight to be 5 ^ 15 = 10, and road 10 requires 5. Curves,
    // ends and junctions are refused.
    if (road != 5 && road != 10)
        return false;
    if (straight != (road ^ 15))
        return false;
    return canBuild;
}

bool WorldMap::PlaceFootprint(uint32_t x, uint32_t y, uint32_t buildingId, uint32_t w, uint32_t h,
                              uint32_t mode) {
    if (!RectInMap(x, y, w, h))
        return false;
    // Mode 1 tests and places nothing. Mode 2 places without testing the ground, though the
    // rectangle must still fit the map. Other modes test first and then place.
    if (mode == 1)
        return IsAreaBuildable(x, y, w, h, 0);
    if (mode != 2 && !IsAreaBuildable(x, y, w, h, 0))
        return false;
    for (uint32_t ty = y; ty < y + h; ++ty) {
        for (uint32_t tx = x; tx < x + w; ++tx) {
            // The decoration is removed while the cell still has its kind, since changing the kind
            // gives the bits that describe it another meaning.
            if (CellAt(tx, ty)->Kind() == kCellDecoration)
                RemoveDecorationAt(tx, ty);
            WorldCell& cell = *CellAt(tx, ty);
            ChangeKind(cell, kCellFootprint);
            SetFootprintBuilding(cell, buildingId);
        }
    }
    // The right and bottom edges are exclusive: x = 10 and w = 3 pass 10 and 13.
    InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h));
    return true;
}

void WorldMap::ResetCell(uint32_t x, uint32_t y) {
    WorldCell* cell = FindCell(x, y);
    if (!cell)
        return;
    // Clears this one tile only; a building that covers several needs a call per tile.
    ChangeKind(*cell, kCellPlain);
    InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}
