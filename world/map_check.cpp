#include "world/map_check.h"

#include "data/generated/terrain_tables.h"
#include "files/host_path.h"
#include "platform/message.h"
#include "world/cell_rows.h"
#include "world/island_template.h"
#include "world/object_manager.h"
#include "world/world_map.h"
#include "world/world_services.h"
#include "world/world_warnings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// How far up and left SetTerrainAt paints a point: half the terrain block.
// The check reads the painted cells of a block's points from the same
// offset.
constexpr uint32_t kTerrainPaintOffset = 2;
// What a terrain row without IsWater 0 or 1 (or no row at all) counts as:
// neither, so it never makes a block fail.
constexpr uint32_t kNoWaterValue = 2;

MovingObjectQuery& Query() {
    return CurrentWorld().movingObjectQuery;
}

// What each terrain counts as in a block (a cell's terrain index has ten
// bits), looked up in the table once for a whole check: water (IsWater 1),
// land (IsWater 0) or neither.
class TerrainWater {
public:
    static constexpr uint8_t kWater = 1, kLand = 2;
    TerrainWater() {
        for (uint32_t t = 0; t < kTerrains; ++t) {
            const TerrainRow* row = TerrainTable::Find(int32_t(t));
            const uint32_t value = row ? uint32_t(row->IsWater) : kNoWaterValue;
            values_[t] = value == 1 ? kWater : value == 0 ? kLand : 0;
        }
    }
    uint8_t Of(const WorldCell& cell) const { return values_[cell.TerrainIndex() % kTerrains]; }

private:
    static constexpr uint32_t kTerrains = 1024;
    uint8_t values_[kTerrains];
};

// A block fails when its first point is water and another is land, or its
// first is land and another water; terrain that is neither never fails it.
// Without branches: blocks along a coast come mixed.
bool BlockPasses(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t others = b | c | d;
    const uint8_t opposite = uint8_t(((a & TerrainWater::kWater) << 1) | ((a & TerrainWater::kLand) >> 1));
    return (others & opposite) == 0;
}

// Whether any block of the check fails, told by the cell planes of the
// grid before the check paints anything, 32 blocks a word.
bool AnyBlockFails(const CellPlanes& planes) {
    const uint32_t width = planes.width, height = planes.height;
    const auto back = [](uint32_t v, uint32_t by) { return v >= by ? v - by : 0; };
    // The blocks from x = 2 read tiles x - 2 (even: the first point) and
    // x - 1 (odd) of two rows; the block at x = 0 reads tile 0 of both.
    // The first points lie at even bits, up to width - 4.
    constexpr uint64_t kEven = 0x5555555555555555u;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const uint32_t top = back(y, kTerrainPaintOffset), under = back(y, kTerrainPaintOffset - 1);
        const uint64_t* topWater = planes.Row(CellPlanes::kWater, top);
        const uint64_t* topLand = planes.Row(CellPlanes::kLand, top);
        const uint64_t* underWater = planes.Row(CellPlanes::kWater, under);
        const uint64_t* underLand = planes.Row(CellPlanes::kLand, under);
        if (width >= 2 && (((topWater[0] & underLand[0]) | (topLand[0] & underWater[0])) & 1) != 0)
            return true;
        if (width < 4)
            continue;
        const uint32_t lastFirst = width - 4;
        for (size_t w = 0; w <= lastFirst / 64; ++w) {
            const uint64_t land = (topLand[w] >> 1) | underLand[w] | (underLand[w] >> 1);
            const uint64_t water = (topWater[w] >> 1) | underWater[w] | (underWater[w] >> 1);
            uint64_t fails = ((topWater[w] & land) | (topLand[w] & water)) & kEven;
            if (w == lastFirst / 64 && lastFirst % 64 != 63)
                fails &= (uint64_t(2) << (lastFirst % 64)) - 1;
            if (fails != 0)
                return true;
        }
    }
    return false;
}

void InvalidateTile(World& world, uint32_t x, uint32_t y) {
    if (world.services.invalidateMiniMapRect)
        world.services.invalidateMiniMapRect(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}

} // namespace

bool MapCheck::CheckTerrainBlocks() {
    return CheckTerrainBlocks(CurrentWorld());
}

bool MapCheck::CheckTerrainBlocks(World& world) {
    MapTerrain& map = world.Map();
    const uint32_t width = map.Grid().GetWidth(), height = map.Grid().GetHeight();
    if (map.Grid().GetGrid().size() < size_t(width) * height)
        return true;
    // After a load the cell planes tell at once whether any block fails;
    // the first to fail is the first to paint, so the walk then runs as
    // ever.
    if (const CellPlanes* planes = map.Grid().Planes(); planes && !AnyBlockFails(*planes))
        return true;
    const TerrainWater water;
    bool allPassed = true;
    // A block's points are read from half a block up and left (clamped to
    // the map), where earlier blocks may already have painted.
    const auto back = [](uint32_t v, uint32_t by) { return v >= by ? v - by : 0; };
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const WorldCell* top = map.Grid().CellAt(0, back(y, kTerrainPaintOffset));
        const WorldCell* under = map.Grid().CellAt(0, back(y, kTerrainPaintOffset - 1));
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            const uint32_t left = back(x, kTerrainPaintOffset), right = back(x, kTerrainPaintOffset - 1);
            if (BlockPasses(water.Of(top[left]), water.Of(top[right]), water.Of(under[left]),
                            water.Of(under[right])))
                continue;
            const uint32_t terrain = under[right].TerrainIndex();
            map.SetTerrainAt(x, y, terrain);
            map.SetTerrainAt(x, y + 1, terrain);
            map.SetTerrainAt(x + 1, y, terrain);
            map.SetTerrainAt(x + 1, y + 1, terrain);
            allPassed = false;
        }
    }
    return allPassed;
}

bool MapCheck::CheckCells() {
    return CheckCells(CurrentWorld());
}

bool MapCheck::CheckCells(World& world) {
    MapGrid& map = world.Map();
    bool allPassed = true;
    for (uint32_t y = 0; y < map.GetHeight(); ++y) {
        for (uint32_t x = 0; x < map.GetWidth(); ++x) {
            WorldCell& cell = *map.CellAt(x, y);
            if (cell.Kind() != kCellDecoration || (cell.word1 & decoration_bits::kOriginBit))
                continue;
            uint32_t dx = (cell.word1 >> decoration_bits::kColumnShift) & 7;
            uint32_t dy = cell.word1 >> decoration_bits::kRowShift;
            if (dx <= x && dy <= y) {
                const WorldCell* origin = map.FindCell(x - dx, y - dy);
                if (origin && origin->Kind() == kCellDecoration &&
                    (origin->word1 & decoration_bits::kOriginBit))
                    continue;
            }
            ChangeKind(cell, kCellPlain);
            InvalidateTile(world, x, y);
            allPassed = false;
        }
    }
    return allPassed;
}

void SetMovingObjectQuery(MovingObjectQuery query) {
    Query() = std::move(query);
}

uint32_t ClearStaleRouteReservations(World& world) {
    WorldScope scope(world);
    return ClearStaleRouteReservations();
}

uint32_t ClearStaleRouteReservations() {
    World& world = CurrentWorld();
    const MovingObjectQuery& query = Query();
    if (!query)
        return 0;
    MapRouteObjects& map = world.Map();
    uint32_t cleared = 0;
    for (uint32_t y = 0; y < map.Grid().GetHeight(); ++y) {
        for (uint32_t x = 0; x < map.Grid().GetWidth(); ++x) {
            uint32_t handle = map.GetRouteSlotValue(x, y, 0, 0, 15);
            if (handle == 0)
                continue;
            const MapObject* object = MovingObjectFromId(handle);
            int32_t mode = 0, tx = 0, ty = 0;
            if (!object || !query(*object, mode, tx, ty))
                continue;
            if (mode == 1 && tx != int32_t(x) && ty != int32_t(y)) {
                map.SetRouteSlotValue(x, y, 0, 0, 0, 15);
                ++cleared;
            }
        }
    }
    return cleared;
}

void ClearRouteFlags() {
    for (WorldCell& cell : GetWorldMap().GetGrid()) {
        if (cell.Kind() != kCellRoute)
            continue;
        for (uint32_t layer : {2u, 1u}) {
            if (GetRouteFlagB(cell, layer))
                SetRouteFlagB(cell, layer, false);
            if (GetRouteFlagA(cell, layer))
                SetRouteFlagA(cell, layer, false);
        }
    }
}

uint32_t TestIslandFiles(World& world) {
    // Each file loads into that world, replacing its map.
    WorldScope scope(world);
    return TestIslandFiles();
}

uint32_t TestIslandFiles() {
    uint32_t failures = 0;
    std::string folder;
    for (const std::string& name : ListIslandFiles(folder)) {
        if (!LoadIsland(JoinHostPath(folder, name), nullptr) || !MapCheck()) {
            WorldWarning("Fehler in Insel-Datei: %s", name.c_str());
            ++failures;
        }
    }
    plat::ShowMessage("Testfunktion fertig", "Test abgeschlossen");
    return failures;
}
