// The route layers of the tile map's cells, read and set by tile in the
// map's own rows.
#include "world/map_route_layers.h"

#include "data/generated/terrain_tables.h"

// Expands to a whole function body: it declares cell, uses the caller's x and y by name, and
// returns. The expression may dereference cell because it is evaluated only when the lookup
// succeeds; otherwise the given fallback is returned.
#define MD_CELL_GET(expr, none)                                                                              \
    const WorldCell* cell = Grid().FindCell(x, y);                                                           \
    return cell ? (expr) : (none)
// A bare if whose body is the given statement, so a write outside the map is dropped without
// notice. The setters below report nothing back.
#define MD_CELL_SET(stmt)                                                                                    \
    if (WorldCell* cell = Grid().FindCell(x, y))                                                             \
    stmt

// The leading :: picks the free function that works on a cell. Without it the member of the same
// name would hide that function, and the arguments would not fit.
uint32_t MapRouteLayers::GetRouteSubKind(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteSubKind(Grid().Rows(), *cell), 0u);
}

// Hands the change marks to the cell function instead of the bare rows; the type, flag and
// saved-value setters do the same.
void MapRouteLayers::SetRouteDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t mask) {
    MD_CELL_SET(::SetRouteDirections(Marks(), *cell, layer, mask));
}

void MapRouteLayers::SetRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t row) {
    MD_CELL_SET(::SetRouteType(Marks(), *cell, layer, row));
}

uint32_t MapRouteLayers::GetLayerTag(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetLayerTag(Grid().Rows(), *cell, layer), 0u);
}

// Works on the grid's rows alone, with no change marks passed, as do the waterway, signal, edge
// height and route byte setters.
void MapRouteLayers::SetLayerTag(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetLayerTag(Grid().Rows(), *cell, layer, v));
}

bool MapRouteLayers::GetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteFlagA(Grid().Rows(), *cell, layer), false);
}

void MapRouteLayers::SetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y, bool b) {
    MD_CELL_SET(::SetRouteFlagA(Marks(), *cell, layer, b));
}

bool MapRouteLayers::GetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteFlagB(Grid().Rows(), *cell, layer), false);
}

void MapRouteLayers::SetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y, bool b) {
    MD_CELL_SET(::SetRouteFlagB(Marks(), *cell, layer, b));
}

// Signed, unlike the other getters here, while its setter takes an unsigned value.
int32_t MapRouteLayers::GetSavedDirections(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetSavedDirections(Grid().Rows(), *cell, layer), 0);
}

void MapRouteLayers::SetSavedDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetSavedDirections(Marks(), *cell, layer, v));
}

uint32_t MapRouteLayers::GetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetSavedRouteType(Grid().Rows(), *cell, layer), 0u);
}

void MapRouteLayers::SetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetSavedRouteType(Marks(), *cell, layer, v));
}

uint32_t MapRouteLayers::GetWaterwayValue(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetWaterwayValue(Grid().Rows(), *cell), 0u);
}

void MapRouteLayers::SetWaterwayValue(uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetWaterwayValue(Grid().Rows(), *cell, v));
}

uint32_t MapRouteLayers::GetRouteSignal(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteSignal(Grid().Rows(), *cell), 0u);
}

void MapRouteLayers::SetRouteSignal(uint32_t x, uint32_t y, uint32_t id) {
    MD_CELL_SET(::SetRouteSignal(Grid().Rows(), *cell, id));
}

uint32_t MapRouteLayers::GetEdgeHeightMatchMask(uint32_t x, uint32_t y, int32_t h) const {
    MD_CELL_GET(::GetEdgeHeightMatchMask(Grid().Rows(), *cell, h), 0u);
}

// The track code passes an owner slot as h and one direction bit as mask. GetTrackOwner reads an
// edge back as four signed bits, so a stored 15 comes out as -1, nobody.
void MapRouteLayers::SetEdgeHeights(uint32_t x, uint32_t y, int32_t h, uint32_t mask) {
    MD_CELL_SET(::SetEdgeHeights(Grid().Rows(), *cell, h, mask));
}

uint32_t MapRouteLayers::GetRouteByte(uint32_t x, uint32_t y) const {
    MD_CELL_GET(::GetRouteByte(Grid().Rows(), *cell), 0u);
}

void MapRouteLayers::SetRouteByte(uint32_t x, uint32_t y, uint32_t v) {
    MD_CELL_SET(::SetRouteByte(Grid().Rows(), *cell, v));
}

// Slot 0 is where AttachSpanToRect puts a span whose IsBridge column reads 1.
uint32_t MapRouteLayers::GetLayer1Object(uint32_t x, uint32_t y) const {
    MD_CELL_GET(GetSlotObject(Grid().Rows(), *cell, 0), 0u);
}

// Slot 1 takes the spans that AttachSpanToRect does not put in slot 0.
uint32_t MapRouteLayers::GetLayer2Object(uint32_t x, uint32_t y) const {
    MD_CELL_GET(GetSlotObject(Grid().Rows(), *cell, 1), 0u);
}

#undef MD_CELL_GET
#undef MD_CELL_SET

// Both low bits of the sub kind must be set: 3 passes, while 1, 2 and 8 leave 1, 2 and 0 after the
// mask. The kind is checked first, so that other cells are not asked for a sub kind.
bool MapRouteLayers::IsTrackRoadCrossing(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell && cell->Kind() == kCellRoute && (::GetRouteSubKind(Grid().Rows(), *cell) & 3) == 3;
}

bool MapRouteLayers::CanBuildRouteAt(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    // A footprint refuses the route whatever the terrain below it would allow.
    if (!cell || cell->Kind() == kCellFootprint)
        return false;
    // A terrain index without a table row counts as ground that takes no route.
    const TerrainRow* row = TerrainTable::Find(int32_t(cell->TerrainIndex()));
    return row && row->CanBuildRoute;
}
