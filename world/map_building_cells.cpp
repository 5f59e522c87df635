// The buildings on the tile map's cells and the placing of footprints.
#include "world/map_building_cells.h"

#include "data/generated/terrain_tables.h"
#include "world/object_manager.h"
#include "world/span_piece.h"

// Reads and writes the building id a tile carries, judges whether an area can take a building, and
// places or clears footprints. Single-tile lookups go through FindCell, so a tile outside the map
// reads as 0 or false and a write there is dropped. Placing checks the bounds first, then usually
// the area test, and only then touches cells, so a refusal changes nothing. Placing and resetting
// both switch the cell's kind through ChangeKind and finish by invalidating the mini map.
uint32_t MapBuildingCells::GetCellBuilding(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? ::GetCellBuilding(*cell) : 0;
}

void MapBuildingCells::SetCellBuilding(uint32_t x, uint32_t y, uint32_t id) {
    if (WorldCell* cell = Grid().FindCell(x, y)) {
        Marks().NoteStationCell(*cell);
        ::SetCellBuilding(*cell, id);
    }
}

uint32_t MapBuildingCells::GetBuildingAt(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? GetFootprintBuilding(*cell) : 0;
}

bool MapBuildingCells::IsSiteFlagClear(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell && (cell->word0 & (1u << 14)) == 0;
}

bool MapBuildingCells::IsAreaBuildable(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags) const {
    const MapGrid& grid = Grid();
    if (!grid.RectInMap(x, y, w, h))
        return false;
    if (!(flags & 8)) {
        // With y at 0, y - 1 wraps to the largest uint32_t. The loop compares with != so that it
        // still runs: for y = 0, h = 2 the rows are the wrapped one, 0, 1 and 2. A < test would
        // skip the whole ring.
        for (uint32_t ry = y - 1; ry != y + h + 1; ++ry) {
            bool edgeRow = ry == y - 1 || ry == y + h;
            for (uint32_t rx = x - 1; rx != x + w + 1; ++rx) {
                // Inner rows test only the two columns beside the area: 2 x 3 tiles at (5, 5) test
                // x 4 and 7 on rows 5 to 7, but x 4 to 7 on rows 4 and 8.
                if (!edgeRow && rx != x - 1 && rx != x + w)
                    continue;
                if (Terrain().IsWater(rx, ry))
                    return false;
            }
        }
    }
    for (uint32_t ty = y; ty < y + h; ++ty) {
        for (uint32_t tx = x; tx < x + w; ++tx) {
            const WorldCell& cell = *grid.CellAt(tx, ty);
            uint32_t kind = cell.Kind();
            if ((kind == kCellFootprint && !(flags & 1)) || (kind == kCellRoute && !(flags & 2)))
                return false;
            if (GetSlotObject(cell, 0) != 0 && !(flags & 4))
                return false;
            // An object of another class casts to null and does not block. A tunnel does, and no
            // flag lifts that.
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

bool MapBuildingCells::PlaceFootprint(uint32_t x, uint32_t y, uint32_t buildingId, uint32_t w, uint32_t h,
                                      uint32_t mode) {
    MapGrid& grid = Grid();
    if (!grid.RectInMap(x, y, w, h))
        return false;
    if (mode == 1)
        return IsAreaBuildable(x, y, w, h, 0);
    // Mode 2 skips this test but not the bounds check above, which the unchecked cell access below
    // relies on.
    if (mode != 2 && !IsAreaBuildable(x, y, w, h, 0))
        return false;
    for (uint32_t ty = y; ty < y + h; ++ty) {
        for (uint32_t tx = x; tx < x + w; ++tx) {
            // The kind is read afresh for each tile, since an earlier removal may already have
            // changed it.
            if (grid.CellAt(tx, ty)->Kind() == kCellDecoration)
                Decorations().RemoveDecorationAt(tx, ty);
            WorldCell& cell = *grid.CellAt(tx, ty);
            ChangeKind(cell, kCellFootprint);
            SetFootprintBuilding(cell, buildingId);
        }
    }
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h));
    return true;
}

void MapBuildingCells::ResetCell(uint32_t x, uint32_t y) {
    WorldCell* cell = Grid().FindCell(x, y);
    if (!cell)
        return;
    ChangeKind(*cell, kCellPlain);
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}
