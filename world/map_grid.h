// The tile map's grid: its size, the cells in row-major order, the row pools
// behind them and the cell planes a load made. The map's other parts (change
// marks, terrain, route layers, route objects, crossings, decorations,
// building cells, route tiles) are sibling base classes of WorldMap beside
// the grid, each offering only its own methods and Grid(), the grid it
// stands on; a reader that needs one part takes that part's class. The
// change marks, crossings and decorations keep members of their own, the
// other parts work on the grid's cells. A part exists only as a base of
// WorldMap (MD_MAP_PART: it is not made, copied or destroyed alone), so it
// reaches the grid and the few parts it uses through private accessors that
// world_map.h defines as casts to the map: no pointers, no virtual calls, and
// its inline reads compile as on the whole map.
#pragma once

#include "world/cell_planes.h"
#include "world/cell_rows.h"
#include "world/world_cell.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A part of the map, made, copied and destroyed only as a base of WorldMap,
// whose accessors cast to the map: a part alone, or a copy sliced off the
// map, does not compile.
#define MD_MAP_PART(Part)                                                                                    \
protected:                                                                                                   \
    Part() = default;                                                                                        \
    Part(const Part&) = default;                                                                             \
    Part(Part&&) = default;                                                                                  \
    Part& operator=(const Part&) = default;                                                                  \
    Part& operator=(Part&&) = default;                                                                       \
    ~Part() = default

inline constexpr uint32_t kMaxMapSize = 2048;

class MapGrid {
public:
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    bool InMap(uint32_t x, uint32_t y) const { return x < width_ && y < height_; }
    // The revision a saved game carries: kept as loaded (0 in a new map);
    // the map view counts its drawn passes itself.
    uint32_t GetRevision() const { return revision_; }

    // The per-kind row pools behind the cells.
    CellRows& Rows() { return rows_; }
    const CellRows& Rows() const { return rows_; }

    std::vector<WorldCell>& GetGrid() { return cells_; }
    const std::vector<WorldCell>& GetGrid() const { return cells_; }

    // The cell of a tile inside the map; no bounds test.
    WorldCell* CellAt(uint32_t x, uint32_t y) { return &cells_[size_t(y) * width_ + x]; }
    const WorldCell* CellAt(uint32_t x, uint32_t y) const { return &cells_[size_t(y) * width_ + x]; }
    // The cell of a tile, null outside the map.
    WorldCell* FindCell(uint32_t x, uint32_t y) { return InMap(x, y) ? CellAt(x, y) : nullptr; }
    const WorldCell* FindCell(uint32_t x, uint32_t y) const {
        return InMap(x, y) ? &cells_[size_t(y) * width_ + x] : nullptr;
    }

    // Per-tile reads and edits: 0 or nothing outside the map.
    uint32_t GetCellKind(uint32_t x, uint32_t y) const;
    void SetCellKindAt(uint32_t x, uint32_t y, uint32_t kind);
    uint32_t GetCellLowBits(uint32_t x, uint32_t y) const;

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

    // Set while the world that holds the map goes: the objects going with it
    // leave their cells alone (nobody reads them again).
    void MarkGoing() { going_ = true; }
    bool IsGoing() const { return going_; }

    // Helpers of the parts over the grid.
    bool RectInMap(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;
    // Cuts a rectangle of tiles, its corners included, to the map; it comes
    // out empty (x0 > x1 or y0 > y1) where it lies off the map.
    void ClampToMap(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) const {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, int64_t(width_) - 1);
        y1 = std::min<int64_t>(y1, int64_t(height_) - 1);
    }
    // Puts the corners of a rectangle given by any two opposite ones in
    // order: (x0, y0) the top-left, (x1, y1) the bottom-right.
    static void OrderCorners(uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1) {
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
    }
    // Tells the minimap that the tiles of the rectangle changed.
    static void InvalidateMiniMap(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The index (y * width + x) of a cell of the grid, or -1 for a cell
    // elsewhere.
    int64_t IndexOfCell(const WorldCell& cell) const {
        if (cells_.empty() || &cell < cells_.data() || &cell >= cells_.data() + cells_.size())
            return -1;
        return int64_t(&cell - cells_.data());
    }

protected:
    friend class MapCellKeeper;

    void UpdatePlaneCell(const WorldCell& cell);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool going_ = false;
    uint32_t revision_ = 0;
    std::vector<WorldCell> cells_;
    std::unique_ptr<CellPlanes> planes_;
    CellRows rows_;
};
