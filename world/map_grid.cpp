// The tile map's grid: per-tile kind reads and the planes kept up to date.
#include "world/map_grid.h"

#include "world/world_services.h"

// Single-tile access goes through FindCell, so a tile off the map reads as 0 and an edit there
// does nothing; the cell planes are used only while they match the grid.
uint32_t MapGrid::GetCellKind(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    return cell ? cell->Kind() : 0;
}

void MapGrid::SetCellKindAt(uint32_t x, uint32_t y, uint32_t kind) {
    if (WorldCell* cell = FindCell(x, y))
        ChangeKind(*cell, kind);
}

uint32_t MapGrid::GetCellLowBits(uint32_t x, uint32_t y) const {
    const WorldCell* cell = FindCell(x, y);
    return cell ? cell->word1 & 7 : 0;
}

bool MapGrid::RectInMap(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    // Subtracting after x < width_ can't wrap, whereas x + w could.
    return x < width_ && y < height_ && w >= 1 && h >= 1 && w <= width_ - x && h <= height_ - y;
}

void MapGrid::InvalidateMiniMap(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (Services().invalidateMiniMapRect)
        Services().invalidateMiniMapRect(left, top, right, bottom);
}

std::unique_ptr<CellPlanes> MapGrid::TakePlanes() {
    // The grid gives up its planes even when they are stale; those are destroyed and null is
    // returned.
    std::unique_ptr<CellPlanes> planes = std::move(planes_);
    if (planes && (planes->grid != cells_.data() || planes->width != width_ || planes->height != height_))
        planes.reset();
    return planes;
}

void MapGrid::UpdatePlaneCell(const WorldCell& cell) {
    const int64_t index = IndexOfCell(cell);
    // Stale planes are left untouched, since the index might not fit their size.
    if (!Planes() || index < 0)
        return;
    planes_->Set(size_t(index), CellPlanes::Of(cell));
}
