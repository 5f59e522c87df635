// The world's tile map: its size, the grid of cells in row-major order, the
// network change flags, and every bounds-checked read and edit of a tile,
// together with the decorations, the change logs, the marked rectangle and
// the list of level crossings that hang off the grid.
#pragma once

#include "data/load_result.h"

#include "data/generated/terrain_tables.h"
#include "world/cell_planes.h"
#include "world/cell_rows.h"
#include "world/directions.h"
#include "world/world_cell.h"

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr uint32_t kMaxMapSize = 2048;
// The road type a cell takes when it becomes a road cell (the towns' roads').
inline constexpr uint32_t kTownRoadType = 8;

struct CrossingEntry {
    uint32_t key = 0; // (y << 16) + x
    uint32_t time = 0;
};

struct DecorationRecord {
    uint32_t x = 0, y = 0, number = 0, frame = 0;
};

// Collects the decorations removed while it is open; deleting it places
// them again through game commands.
class MapChangeLog {
public:
    const std::vector<DecorationRecord>& Records() const { return records_; }

private:
    friend class WorldMap;
    std::vector<DecorationRecord> records_;
};

class SpecialTrackBase;
struct TerrainRow;

class WorldMap {
public:
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    bool InMap(uint32_t x, uint32_t y) const { return x < width_ && y < height_; }
    // The revision a saved game carries: kept as loaded (0 in a new map);
    // the map view counts its drawn passes itself.
    uint32_t GetRevision() const { return revision_; }

    // A mark without tiles says that anything may have changed; the route
    // graphs then rebuild over the whole map. A mark "at the noted tiles"
    // says that every change went through the cell setters, which note the
    // tiles they change, so that the graphs update only there.
    bool RoadNetworkChanged() const { return flags_[0] != 0; }
    void MarkRoadNetworkChanged() {
        flags_[0] = 1;
        networkTiles_[0].whole = true;
    }
    void MarkRoadNetworkChangedAtNotedTiles() { flags_[0] = 1; }
    void ClearRoadNetworkChanged() { flags_[0] = 0; }
    bool TrackNetworkChanged() const { return flags_[1] != 0; }
    void MarkTrackNetworkChanged();
    void MarkTrackNetworkChangedAtNotedTiles();
    void ClearTrackNetworkChanged() { flags_[1] = 0; }
    // The tiles whose route cells changed since the mode's (0 road, 1
    // track) route graph last read them, as map indexes (y * width + x), in
    // the order noted, repeats included; whole when the change is not known
    // tile by tile (a tile-less mark, a new or loaded map, too many tiles).
    // Clearing a flag keeps them (a preview takes its mark back, not the
    // changes it noted); the graph forgets them once it has read them.
    struct NetworkTiles {
        std::vector<uint32_t> tiles;
        bool whole = false;
    };
    const NetworkTiles& NetworkChangedTiles(uint32_t mode) const { return networkTiles_[mode & 1]; }
    void ForgetNetworkChangedTiles(uint32_t mode) { networkTiles_[mode & 1] = {}; }
    // Notes a route cell's change for both modes; a cell outside the grid
    // is ignored.
    void NoteNetworkCell(const WorldCell& cell);
    // Notes, without marking the network changed, that the next update of
    // the mode's graph must read the whole map (a tunnel, bridge or special
    // track changed).
    void NoteNetworkChangedOutsideCells(uint32_t mode) { networkTiles_[mode & 1].whole = true; }
    bool WaterNetworkChanged() const { return flags_[2] != 0; }
    void ClearWaterNetworkChanged() { flags_[2] = 0; }

    // The per-kind row pools behind the cells.
    CellRows& Rows() { return rows_; }
    const CellRows& Rows() const { return rows_; }

    std::vector<WorldCell>& GetGrid() { return cells_; }
    const std::vector<WorldCell>& GetGrid() const { return cells_; }

    // The cell planes a load made: null when there are none or they no
    // longer describe the grid. Setting a cell's kind (ChangeKind) or
    // terrain (SetTerrainAt) keeps them up to date; sizing the grid drops
    // them.
    const CellPlanes* Planes() const {
        return planes_ && planes_->grid == cells_.data() && planes_->width == width_ &&
                       planes_->height == height_
                   ? planes_.get()
                   : nullptr;
    }
    void SetPlanes(std::unique_ptr<CellPlanes> planes) { planes_ = std::move(planes); }
    // Takes them away (null when Planes() is): for their last user.
    std::unique_ptr<CellPlanes> TakePlanes();
    // Brings a cell's bits up to date after its kind or terrain changed; a
    // cell outside the grid is ignored.
    void NotePlaneCell(const WorldCell& cell) {
        if (planes_)
            UpdatePlaneCell(cell);
    }

    // Where a tile's building changed (a footprint placed, cleared or given
    // another building), in blocks of 16 x 16 tiles: the town links of the
    // stations around are derived from the buildings there. Until the first
    // clearing after the grid was sized, every block counts as changed.
    void NoteFootprintCell(const WorldCell& cell);
    // Whether a tile of the inclusive rectangle, clipped to the map, lies in
    // a block changed since the last clearing.
    bool FootprintChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearFootprintChanges();
    // The same blocks, kept apart, for what tells which station a tile
    // belongs to: a tile's building, kind, way or ground changed. The links
    // of the stations to their neighbours, factories and halls are walked
    // again only around them. Cleared on their own.
    void NoteStationCell(const WorldCell& cell);
    bool StationCellsChangedIn(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearStationCellChanges();

    // Gives the grid's storage to the next grid of the same size that this
    // thread makes, and empties the map: a load builds a world of the size
    // of the one it replaces, whose pages then need not be mapped and
    // cleared by the kernel again. One grid is kept aside at most.
    void RecycleGrid();
    // Set while the world that holds the map goes: the objects going with it
    // leave their cells alone (nobody reads them again).
    void MarkGoing() { going_ = true; }
    bool IsGoing() const { return going_; }

    // Sizes the map when w and h are even and at most 2048 (else the size
    // stays), then paints terrain 1 everywhere. Always true.
    bool SetMapSize(uint32_t w, uint32_t h);
    // Sizes the map without painting; an odd or oversized request changes
    // nothing. True when the size was taken.
    bool SetMapSizeNoReset(uint32_t w, uint32_t h);
    // Clears flags, revision, crossings, change logs and the marked
    // rectangle; the grid keeps its size and cells.
    void ResetState();

    // The cell of a tile inside the map; no bounds test.
    WorldCell* CellAt(uint32_t x, uint32_t y) { return &cells_[size_t(y) * width_ + x]; }
    // The cell of a tile, null outside the map.
    WorldCell* FindCell(uint32_t x, uint32_t y) { return InMap(x, y) ? CellAt(x, y) : nullptr; }
    const WorldCell* FindCell(uint32_t x, uint32_t y) const {
        return InMap(x, y) ? &cells_[size_t(y) * width_ + x] : nullptr;
    }

    // Per-tile reads and edits: 0 or nothing outside the map.
    uint32_t GetCellKind(uint32_t x, uint32_t y) const;
    void SetCellKindAt(uint32_t x, uint32_t y, uint32_t kind);
    uint32_t GetTerrainIndex(uint32_t x, uint32_t y) const;
    uint32_t GetCellLowBits(uint32_t x, uint32_t y) const;
    uint32_t GetWaterColourIndex(uint32_t x, uint32_t y) const;
    uint32_t GetDecorationNumber(uint32_t x, uint32_t y) const;
    bool IsCellMarked(uint32_t x, uint32_t y) const;
    uint32_t GetRouteSubKind(uint32_t x, uint32_t y) const;
    uint32_t GetCellBuilding(uint32_t x, uint32_t y) const;
    void SetCellBuilding(uint32_t x, uint32_t y, uint32_t id);
    uint32_t GetRoadDirections(uint32_t x, uint32_t y) const { return GetRouteDirections(2, x, y); }
    void SetRoadDirections(uint32_t x, uint32_t y, uint32_t mask) { SetRouteDirections(2, x, y, mask); }
    uint32_t GetTrackDirections(uint32_t x, uint32_t y) const { return GetRouteDirections(1, x, y); }
    void SetTrackDirections(uint32_t x, uint32_t y, uint32_t mask) { SetRouteDirections(1, x, y, mask); }
    inline uint32_t GetRouteDirections(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t mask);
    void SetRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t row);
    uint32_t GetLayerTag(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetLayerTag(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    bool GetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y, bool b);
    bool GetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y, bool b);
    int32_t GetSavedDirections(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetSavedDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetWaterwayValue(uint32_t x, uint32_t y) const;
    void SetWaterwayValue(uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetRouteSignal(uint32_t x, uint32_t y) const;
    void SetRouteSignal(uint32_t x, uint32_t y, uint32_t id);
    uint32_t GetEdgeHeightMatchMask(uint32_t x, uint32_t y, int32_t h) const;
    void SetEdgeHeights(uint32_t x, uint32_t y, int32_t h, uint32_t mask);
    uint32_t GetRouteByte(uint32_t x, uint32_t y) const;
    void SetRouteByte(uint32_t x, uint32_t y, uint32_t v);
    bool HasRoad(uint32_t x, uint32_t y) const { return GetRoadDirections(x, y) != 0; }
    bool HasTrack(uint32_t x, uint32_t y) const { return GetTrackDirections(x, y) != 0; }
    uint32_t GetLayer1Object(uint32_t x, uint32_t y) const;
    uint32_t GetLayer2Object(uint32_t x, uint32_t y) const;
    uint32_t GetBuildingAt(uint32_t x, uint32_t y) const;
    // Word 0 bit 14, the site flag: kept as loaded, set by no operation of
    // the map; a town's site search takes only tiles where it is clear.
    bool IsSiteFlagClear(uint32_t x, uint32_t y) const;
    int32_t GetTerrainType(uint32_t x, uint32_t y) const;
    int32_t GetTerrainMixtureType(uint32_t x, uint32_t y) const;
    bool IsWater(uint32_t x, uint32_t y) const {
        const TerrainRow* row = TerrainAt(x, y);
        return row && row->IsWater;
    }
    bool IsNavigable(uint32_t x, uint32_t y) const {
        const TerrainRow* row = TerrainAt(x, y);
        return row && row->IsNavigable;
    }
    bool CanBuildRouteAt(uint32_t x, uint32_t y) const;

    // Special tracks keep their route data in the object. The reads keep
    // no state, so that a search may run them beside other readers.
    // The special track standing on the tile, or null.
    SpecialTrackBase* FindSpecialTrack(uint32_t x, uint32_t y) const;
    bool IsSpecialTrackAt(uint32_t x, uint32_t y) const { return FindSpecialTrack(x, y) != nullptr; }
    uint32_t GetRouteTypeAt(uint32_t layer, uint32_t x, uint32_t y) const;
    uint32_t GetTileNodeId(uint32_t x, uint32_t y) const;
    void SetTileNodeId(uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t source, uint32_t mask) const;
    void SetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t v, uint32_t source, uint32_t mask);
    // The player slot owning the way of one direction mask, -1 for nobody.
    // A bridge or ramp piece or a special track on the cell answers with its
    // own edge height instead (SpanPiece / SpecialTrackBase::GetEdgeHeight).
    inline int32_t GetTrackOwner(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const;
    // Whether every track direction of the tile is the player's or nobody's
    // (a negative reading).
    bool IsTrackOwnedBy(uint32_t x, uint32_t y, int32_t player, bool ignoreSpecialTrack) const;
    // Whether one of the four straight neighbours holds a curve piece.
    bool IsNextToCurvePiece(uint32_t x, uint32_t y) const;
    bool IsTrackRoadCrossing(uint32_t x, uint32_t y) const;
    bool TouchesTunnelEntrance(uint32_t x, uint32_t y) const;

    // Terrain painting, on the terrain-block grid.
    void SetTerrainAt(uint32_t x, uint32_t y, uint32_t t);
    void SetWaterColourAt(uint32_t x, uint32_t y, uint32_t c);
    void ResetTerrain();

    // Area tests and footprints. Flags of IsAreaBuildable: 1 footprints
    // allowed, 2 routes allowed, 4 a bridge overhead allowed, 8 no water
    // ring test.
    bool IsAreaBuildable(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags) const;
    uint32_t CountWaterTiles(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
    bool IsStraightSpanInsideMap(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
    bool CanPlaceRouteTile(uint32_t x, uint32_t y, uint32_t straight) const;
    // Mode 1 tests only, mode 2 places untested, any other places when the
    // area is free.
    bool PlaceFootprint(uint32_t x, uint32_t y, uint32_t buildingId, uint32_t w, uint32_t h, uint32_t mode);
    void ResetCell(uint32_t x, uint32_t y);

    // Decorations: n x n squares (n 1-7) of one graphic (number 0-127,
    // frame 0-126). A square that leaves the map, an occupied tile or a
    // graphic beyond the fields places nothing.
    bool PlaceDecoration(uint32_t x, uint32_t y, uint32_t number, uint32_t frame);
    bool IsDecorationFree(uint32_t x, uint32_t y) const;
    // The origin cell of the decoration at (x, y), moving x and y to it.
    WorldCell* FindDecorationOrigin(uint32_t& x, uint32_t& y);
    void RemoveDecorationAt(uint32_t x, uint32_t y);
    MapChangeLog* CreateMapChangeLog();
    void DeleteMapChangeLog(MapChangeLog* log);
    void SetMarkedRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The marked rectangle as last set (all zeros before the first).
    void GetMarkedRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
        left = marked_.left, top = marked_.top, right = marked_.right, bottom = marked_.bottom;
    }

    // Route tiles.
    void SetRouteKind(uint32_t x, uint32_t y, uint32_t sub);
    void SetRouteKindAndClear(uint32_t x, uint32_t y, uint32_t sub);
    bool PlaceTownRoad(uint32_t x, uint32_t y, uint32_t directions);
    void UpdateRoadConnections(uint32_t x, uint32_t y);
    void UpdateTrackConnections(uint32_t x, uint32_t y);
    void AttachSpanToRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId);
    bool DetachSpanFromRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId);

    // Level crossings, sorted by (y << 16) + x.
    bool RegisterCrossing(uint32_t x, uint32_t y, uint32_t time);
    bool RebuildCrossingList(uint32_t time);
    bool LookupCrossing(uint32_t x, uint32_t y, uint32_t& time) const;
    std::vector<CrossingEntry>& CrossingList() { return crossings_; }

    // The "gmap" chunks. Saving reads only; a game's save stores route
    // flags A and B clear (clearRouteFlags). Loading refuses, with the
    // reason, a header, grid or pool that does not hold together.
    bool SaveWorldMap(bool clearRouteFlags = false) const;
    LoadResult LoadWorldMap();

    const TerrainRow* TerrainAt(uint32_t x, uint32_t y) const {
        return InMap(x, y) ? TerrainTable::Find(int32_t(cells_[size_t(y) * width_ + x].TerrainIndex()))
                           : nullptr;
    }

private:
    friend class MapCellKeeper;
    // GetTrackOwner where a piece or a special track may answer.
    int32_t GetTrackOwnerOfObjects(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const;

    // Sizes the grid; its cells are cleared, or left as the storage holds
    // them for a caller that writes them all.
    void ResizeGrid(uint32_t w, uint32_t h, bool clear = true);
    bool RectInMap(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;
    void InvalidateMiniMap(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetWaterColourOfCell(uint32_t x, uint32_t y, uint32_t c);
    void UpdatePlaneCell(const WorldCell& cell);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool going_ = false;
    uint32_t revision_ = 0;
    uint8_t flags_[4] = {0, 0, 0, 0};
    NetworkTiles networkTiles_[2];
    std::vector<WorldCell> cells_;
    std::unique_ptr<CellPlanes> planes_;
    CellRows rows_;
    std::vector<std::unique_ptr<MapChangeLog>> changeLogs_;
    struct {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool set = false;
    } marked_;
    std::vector<CrossingEntry> crossings_;
    // Whether a block of the byte's bits changed in it since its clearing.
    bool BlocksChangedIn(uint8_t bit, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const;
    void ClearBlockChanges(uint8_t bit);
    void NoteBlockCell(const WorldCell& cell, uint8_t bits);

    // The changed blocks, a byte each: bit 0 NoteFootprintCell's, bit 1
    // NoteStationCell's (a footprint sets both). Empty: every block changed.
    std::vector<uint8_t> footprintBlocks_;
};

// The cell reads that searches and the view run most, inline over the
// map's own arrays.

uint32_t WorldMap::GetRouteDirections(uint32_t layer, uint32_t x, uint32_t y) const {
    if (!InMap(x, y))
        return 0;
    const WorldCell& cell = cells_[size_t(y) * width_ + x];
    if (cell.Kind() != kCellRoute || cell.RowBits() >= rows_.route.Size())
        return 0;
    const uint32_t bits = rows_.route[cell.RowBits()].bits;
    if (layer == 1)
        return (bits >> 18) & 15;
    return layer == 2 || layer == 8 ? (bits >> 14) & 15 : 0;
}

int32_t WorldMap::GetTrackOwner(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const {
    if (!InMap(x, y))
        return -1;
    const WorldCell& cell = cells_[size_t(y) * width_ + x];
    const uint32_t kind = cell.Kind();
    if (kind == kCellRoute) {
        if (cell.RowBits() >= rows_.route.Size())
            return -1;
        const RouteCell& row = rows_.route[cell.RowBits()];
        // Without an attached piece the route row answers alone.
        if (row.slot[0] == 0 && row.slot[1] == 0) {
            const uint32_t sub = row.bits & 15;
            const int edge = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : mask == 8 ? 3 : -1;
            if (sub < 1 || sub > 3 || edge < 0)
                return -1;
            const int32_t v = (row.edgeHeights >> (4 * edge)) & 15;
            return v >= 8 ? v - 16 : v;
        }
    } else if (kind == kCellDecoration || kind >= kCellKindCount || cell.RowBits() == 0) {
        // Nowhere to hold a piece, or no row that holds one.
        return -1;
    }
    return GetTrackOwnerOfObjects(x, y, mask, ignoreSpecialTrack);
}

// The current world's tile map (GetWorldMap) comes with the world.
#include "world/world.h"

// Decoration commands posted while no session listens, oldest first.
std::vector<DecorationRecord> TakePostedDecorations();
