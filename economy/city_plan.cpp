/*
 * Plans a town as rectangular blocks on a byte grid over the town rectangle, and checks that grid
 * against the map. PlanBlocks asks FindNextBlock for a site; its search runs BlockCornerFits on
 * tiles, which tries sizes through ChooseBlockSize and leaves the result in the shared BlockSearch
 * for MarkBlock to write into the plan. Later searches read those values, so new blocks can join
 * streets planned earlier. Validate saves the plan to the backup, from which PlanBlocks takes
 * values when it fills enclosed gaps.
 */
#include "economy/city_plan.h"

#include "economy/city.h"
#include "economy/city_config.h"
#include "economy/town_grid_head.h"
#include "economy/town_predicates.h"
#include "files/chunk_transfer.h"
#include "world/directions.h"
#include "world/random_streams.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <bit>

namespace {

// The sign is tested before the casts, because -1 as uint32_t would become 4294967295.
bool PlanInMap(const MapGrid& map, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && map.InMap(uint32_t(x), uint32_t(y));
}

bool HasRoad(const MapRouteLayers& map, int32_t x, int32_t y) {
    return PlanInMap(map.Grid(), x, y) && map.HasRoad(uint32_t(x), uint32_t(y));
}

bool HasTrack(const MapRouteLayers& map, int32_t x, int32_t y) {
    return PlanInMap(map.Grid(), x, y) && map.HasTrack(uint32_t(x), uint32_t(y));
}

bool CanTakeRoute(const MapRouteLayers& map, int32_t x, int32_t y) {
    return PlanInMap(map.Grid(), x, y) && map.CanBuildRouteAt(uint32_t(x), uint32_t(y));
}

} // namespace

City* CityPlan::GetCity() const {
    return ::GetCity(int32_t(town_));
}

// Both grids are zeroed, but the planned flag and the link to the town stay as they were.
void CityPlan::Resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    plan_.assign(size_t(width) * height, 0);
    backup_.assign(size_t(width) * height, 0);
}

void CityPlan::Clear() {
    std::fill(plan_.begin(), plan_.end(), kPlanOpen);
    planned_ = 0;
}

bool CityPlan::InPlan(int32_t x, int32_t y) const {
    return x >= left_ && y >= top_ && x < left_ + int32_t(width_) && y < top_ + int32_t(height_);
}

// There is no bounds check, so callers must make sure of InPlan first. With left 10, top 20 and
// width 7, tile (12, 21) is cell 1 * 7 + 2 = 9.
uint8_t CityPlan::GetValue(int32_t x, int32_t y) const {
    return plan_[size_t(y - top_) * width_ + size_t(x - left_)];
}

void CityPlan::SetValue(int32_t x, int32_t y, uint8_t v) {
    plan_[size_t(y - top_) * width_ + size_t(x - left_)] = v;
}

// Bit d stands for kDirections[d]. Neighbours outside the map or the plan count as no road. With
// roads on bits 1 and 3, m is 10, so filter 10 gives 10 and filter 5 gives 0.
uint32_t CityPlan::RoadNeighbourMask(const MapRouteLayers& map, int32_t x, int32_t y, uint32_t filter) const {
    uint32_t m = 0;
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
        if (PlanInMap(map.Grid(), nx, ny) && InPlan(nx, ny) &&
            (HasRoad(map, nx, ny) || GetValue(nx, ny) == kPlanRoad))
            m |= 1u << d;
    }
    if (std::popcount(m) >= 3)
        return 0;
    return filter & m;
}

// True for an open cell without building, road or track from which a walk in each of the four
// directions meets a planned road before leaving the plan. Roads that exist on the map but not in
// the plan do not stop the walk.
bool CityPlan::IsEnclosedLot(World& world, uint32_t column, uint32_t row) const {
    const uint8_t v = GetCell(column, row);
    if (v != kPlanOpen && v != kPlanOpenToo)
        return false;
    const MapRouteLayers& map = world.Map();
    const int32_t x = left_ + int32_t(column), y = top_ + int32_t(row);
    if (PlanInMap(map.Grid(), x, y) && (HoldsBuilding(world, x, y) || !FootprintFree(world, x, y) ||
                                        HasRoad(map, x, y) || HasTrack(map, x, y)))
        return false;
    for (uint32_t d = 0; d < 4; ++d) {
        // Signed 64-bit counters let a step from column or row 0 reach -1 and be caught by the
        // range test.
        int64_t c = column, r = row;
        for (;;) {
            c += kDirections[d].dx;
            r += kDirections[d].dy;
            if (c < 0 || r < 0 || c >= int64_t(width_) || r >= int64_t(height_))
                return false;
            if (GetCell(uint32_t(c), uint32_t(r)) == kPlanRoad)
                break;
        }
    }
    return true;
}

int32_t CityPlan::Validate(bool repair) {
    return Validate(CurrentWorld(), repair);
}

int32_t CityPlan::Validate(World& world, bool repair) {
    const MapRouteLayers& map = world.Map();
    // The copy is taken even without repair, so a mere check also replaces the earlier backup.
    backup_ = plan_;
    bool conflicts = false;
    for (uint32_t row = 0; row < height_; ++row) {
        for (uint32_t column = 0; column < width_; ++column) {
            const int32_t x = left_ + int32_t(column), y = top_ + int32_t(row);
            if (!PlanInMap(map.Grid(), x, y))
                continue;
            const uint8_t v = GetCell(column, row);
            const bool conflict =
                (v == kPlanRoad && !CanTakeRoute(map, x, y)) ||
                (v == kPlanLot && !HoldsBuilding(world, x, y) && !FootprintFree(world, x, y));
            if (!conflict)
                continue;
            if (!repair)
                return 0;
            // Conflicts are first marked over the whole plan and opened afterwards; opening them
            // during this scan would clear cells that have not been checked yet.
            SetCell(column, row, kPlanBlocked);
            conflicts = true;
        }
    }
    if (!conflicts)
        return 1;
    for (uint32_t row = 0; row < height_; ++row) {
        for (uint32_t column = 0; column < width_; ++column) {
            if (GetCell(column, row) != kPlanBlocked)
                continue;
            // Radius 2 opens 5 by 5 tiles. FillSquare passes over blocked cells, so neighbouring
            // conflicts keep their mark until this scan reaches them, and the centre has to be
            // opened separately.
            CityPlanner::FillSquare(*this, left_ + int32_t(column), top_ + int32_t(row), 2, kPlanOpen);
            SetCell(column, row, kPlanOpen);
        }
    }
    // A repaired plan still answers 0, which tells the caller that the plan has changed.
    return 0;
}

bool CityPlan::Transfer(uint32_t townWidth, uint32_t townHeight) {
    TownGridHead head{width_, height_, town_, planned_};
    return TransferTownGridChunk(kCityPlanHeadLayout, head, "plan", [&](bool whole) {
        if (StreamMode() != kStreamLoad) {
            // The backup goes before the plan, and loading must read them in the same order.
            TransferVector(backup_);
            TransferVector(plan_);
            return true;
        }
        // The lists are read into lists kept from load to load, then
        // copied over the plan's when they fit; a list the chunk lacks
        // stands for the plan's own.
        thread_local std::vector<uint8_t> backup, plan;
        backup = backup_;
        TransferVector(backup);
        plan = plan_;
        TransferVector(plan);
        const uint32_t w = head.width, h = head.height;
        const size_t cells = size_t(w) * h;
        bool values = true;
        for (uint8_t v : plan)
            values = values && v <= kPlanLot;
        // Everything is checked before the first member is changed, so a refused chunk leaves the
        // plan's size, flag and grids untouched.
        if (!whole || w != townWidth || h != townHeight || plan.size() != cells || backup.size() != cells ||
            !values) {
            WorldWarning("towns: the plan of town %u does not fit the town's %u x %u tiles", town_, townWidth,
                         townHeight);
            return false;
        }
        width_ = w;
        height_ = h;
        planned_ = head.planned != 0 ? 1 : 0;
        backup_.assign(backup.begin(), backup.end());
        plan_.assign(plan.begin(), plan.end());
        return true;
    });
}

// Tries the four tiles diagonal to (x, y) as block corners and stops at the first that fits. The
// answer is also written into the BlockSearch behind param, so a later match overwrites an earlier
// one.
int32_t BlockCornerFits(int32_t, int32_t x, int32_t y, void* param) {
    BlockSearch& search = *static_cast<BlockSearch*>(param);
    City* city = search.town;
    if (!city)
        return 0;
    const MapRouteLayers& map = city->GetWorld().Map();
    struct Corner {
        int32_t dx, dy;
        uint32_t mask;
    };
    // The mask names the two sides to which the block grows from its corner: 1 is towards smaller
    // y, 2 larger x, 4 larger y and 8 smaller x. Corner (-1, -1) has 6 = 2 + 4, so the tile tested
    // becomes the first lot inside the ring.
    static constexpr Corner kCorners[4] = {{-1, -1, 6}, {-1, 1, 3}, {1, -1, 12}, {1, 1, 9}};
    CityPlanner planner(*city);
    for (const Corner& c : kCorners) {
        const int32_t cx = x + c.dx, cy = y + c.dy;
        if (!PlanInMap(map.Grid(), cx, cy) || !search.plan->InPlan(cx, cy) ||
            !(HasRoad(map, cx, cy) || search.plan->GetValue(cx, cy) == kPlanRoad))
            continue;
        uint32_t w = 0, h = 0;
        if (planner.ChooseBlockSize(cx, cy, search.pass, c.mask, w, h)) {
            search.x = cx;
            search.y = cy;
            search.mask = c.mask;
            search.width = w;
            search.height = h;
            return 1;
        }
    }
    return 0;
}

// Collects the sizes that fit at this corner and draws one at random; width and height are left
// alone on failure. Pass 2 adds the fixed sizes.
bool CityPlanner::ChooseBlockSize(int32_t cx, int32_t cy, uint32_t pass, uint32_t mask, uint32_t& width,
                                  uint32_t& height) {
    const BlockSizeSet& set = GetBlockSizeSet(city_.GetStyleValue(City::kBlockSet), pass == 2);
    if (set.count == 0)
        return false;
    const CityPlan& plan = city_.GetPlan();
    World& world = city_.GetWorld();
    const MapRouteLayers& map = world.Map();
    uint32_t fitting[kMaxBlockSizes] = {};
    uint32_t fits = 0;
    for (uint32_t k = 0; k < set.count && k < kMaxBlockSizes; ++k) {
        const int32_t w = int32_t(set.sizes[k].width), h = int32_t(set.sizes[k].height);
        // The corner counts as part of the block. For cx 20, cy 10, mask 12 and size 5x4, x runs
        // from 16 to 20 and y from 10 to 13.
        const int32_t x0 = (mask & 8) ? cx - (w - 1) : cx, x1 = x0 + w - 1;
        const int32_t y0 = (mask & 1) ? cy - (h - 1) : cy, y1 = y0 + h - 1;
        // Testing two opposite corners keeps the unchecked plan lookups below inside the plan.
        if (!PlanInMap(map.Grid(), x0, y0) || !PlanInMap(map.Grid(), x1, y1) || !city_.Contains(x0, y0) ||
            !city_.Contains(x1, y1))
            continue;
        bool ok = true;
        // The ring may run over existing or planned streets, which lets blocks share an edge, but
        // not over planned lots or blocked cells.
        auto ringTile = [&](int32_t x, int32_t y) {
            const uint8_t v = plan.GetValue(x, y);
            return (HasRoad(map, x, y) || CanTakeRoute(map, x, y)) &&
                   (v == kPlanOpen || v == kPlanOpenToo || v == kPlanRoad);
        };
        for (int32_t x = x0; x <= x1 && ok; ++x)
            ok = ringTile(x, y0) && ringTile(x, y1);
        for (int32_t y = y0; y <= y1 && ok; ++y)
            ok = ringTile(x0, y) && ringTile(x1, y);
        // No street may run alongside the block's edges.
        auto alongside = [&](int32_t x, int32_t y, uint32_t filter) {
            return PlanInMap(map.Grid(), x, y) && city_.Contains(x, y) &&
                   (HasRoad(map, x, y) || plan.GetValue(x, y) == kPlanRoad) &&
                   plan.RoadNeighbourMask(map, x, y, filter) != 0;
        };
        for (int32_t x = x0; x <= x1 && ok; ++x)
            ok = !alongside(x, y0 - 1, 10) && !alongside(x, y1 + 1, 10);
        for (int32_t y = y0; y <= y1 && ok; ++y)
            ok = !alongside(x0 - 1, y, 5) && !alongside(x1 + 1, y, 5);
        for (int32_t y = y0 + 1; y < y1 && ok; ++y) {
            for (int32_t x = x0 + 1; x < x1 && ok; ++x) {
                // Standing buildings may end up inside a block, but roads, tracks and cells
                // already planned may not.
                const uint8_t v = plan.GetValue(x, y);
                ok = (v == kPlanOpen || v == kPlanOpenToo) && !HasRoad(map, x, y) && !HasTrack(map, x, y) &&
                     (HoldsBuilding(world, x, y) || FootprintFree(world, x, y));
            }
        }
        if (ok)
            fitting[fits++] = k;
    }
    if (fits == 0)
        return false;
    // The draw happens only when something fits, so a change to the tests above also shifts later
    // draws from gameRandom. If sizes 0, 2 and 5 fit and Next() gives 7, r is 1 and size 2 is
    // taken.
    const uint32_t r = world.gameRandom.Next() % fits;
    width = set.sizes[fitting[r]].width;
    height = set.sizes[fitting[r]].height;
    return true;
}

// The rectangle must be derived exactly as in ChooseBlockSize, or the tiles marked are not those
// tested. A 5x4 block gets 14 road tiles around 6 lots.
void CityPlanner::MarkBlock(int32_t cx, int32_t cy, uint32_t mask, uint32_t width, uint32_t height) {
    CityPlan& plan = city_.GetPlan();
    const int32_t w = int32_t(width), h = int32_t(height);
    const int32_t x0 = (mask & 8) ? cx - (w - 1) : cx, x1 = x0 + w - 1;
    const int32_t y0 = (mask & 1) ? cy - (h - 1) : cy, y1 = y0 + h - 1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (plan.InPlan(x, y))
                plan.SetValue(x, y, x == x0 || x == x1 || y == y0 || y == y1 ? kPlanRoad : kPlanLot);
}

void CityPlanner::FillSquare(CityPlan& plan, int32_t x, int32_t y, int32_t r, uint8_t v) {
    for (int32_t j = y - r; j <= y + r; ++j)
        for (int32_t i = x - r; i <= x + r; ++i)
            if (plan.InPlan(i, j) && plan.GetValue(i, j) != kPlanBlocked)
                plan.SetValue(i, j, v);
}

bool CityPlanner::FindNextBlock(uint32_t pass, BlockSearch& found) {
    CityPlan& plan = city_.GetPlan();
    CitySiteGrid& grid = city_.GetShapeBaseGrid();
    found = BlockSearch{};
    found.town = &city_;
    found.plan = &plan;
    found.pass = pass;
    // BlockCornerFits stands last because it draws random numbers and writes its result into
    // found.
    const Predicate list[] = {{DiagonalRoadNear, &found},
                              {FootprintTestPredicate, &city_.GetWorld()},
                              {PlanIsOpen, &plan},
                              {BlockCornerFits, &found}};
    int32_t x = 0, y = 0;
    uint32_t count = 0;
    const int32_t p = grid.FindSite(0, list, x, y, count, false, true);
    if (p == CitySiteGrid::kNothing || count == 0)
        return false;
    // With a single match, found already holds its block; with several it holds just one of them,
    // so a random tile is drawn and the predicates run again to fill it.
    if (count == 1)
        return true;
    const std::span<const CitySiteGrid::Tile> bucket = grid.GetLayer(0).Bucket(size_t(p));
    if (bucket.empty())
        return false;
    // The draw is reduced to the count and then to the bucket's size: 19 with count 5 and 3 tiles
    // gives 4, then index 1.
    const CitySiteGrid::Tile tile = bucket[city_.GetWorld().gameRandom.Next() % count % bucket.size()];
    CountParam first{p, 0, 1};
    const Predicate again[] = {{DiagonalRoadNear, &found},
                               {FootprintTestPredicate, &city_.GetWorld()},
                               {PlanIsOpen, &plan},
                               {BlockCornerFits, &found},
                               {CountToTarget, &first}};
    return RunPredicateList(p, int32_t(tile.x), int32_t(tile.y), again) != 0;
}

// Without loop, a call lays at most one block and returns 0, and the next call starts again from
// pass 1. The gaps are filled and the planned flag set once neither pass finds a block.
int32_t CityPlanner::PlanBlocks(bool loop) {
    BlockSearch block;
    for (uint32_t pass = 1; pass <= 2; ++pass) {
        if (pass == 2)
            city_.GetShapeBaseGrid().ClearBuilt(0);
        while (FindNextBlock(pass, block)) {
            MarkBlock(block.x, block.y, block.mask, block.width, block.height);
            if (!loop)
                return 0;
        }
    }
    CityPlan& plan = city_.GetPlan();
    for (uint32_t row = 0; row < plan.GetHeight(); ++row) {
        for (uint32_t column = 0; column < plan.GetWidth(); ++column) {
            if (!plan.IsEnclosedLot(city_.GetWorld(), column, row))
                continue;
            // A non-zero backup value is put back as it was; otherwise the gap becomes a lot.
            const uint8_t backup = plan.GetBackupCell(column, row);
            plan.SetCell(column, row, backup != 0 ? backup : kPlanLot);
        }
    }
    plan.SetPlanned(true);
    return 1;
}
