// The junctions of a schedule's stored routes where a vehicle may turn off
// towards another load point of the next station, and the repair of the
// routes that leave a station after it changed.
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/schedule_search.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kMaxPoints = 64;
// The tile directions in turning order: north, east, south, west.
// The straight directions of the world's table, in turning order.
int32_t DirectionIndex(uint8_t bit) {
    for (int32_t i = 0; i < 4; ++i)
        if (DirectionMask(uint32_t(i)) == bit)
            return i;
    return -1;
}

uint8_t OppositeBit(uint8_t bit) {
    const int32_t d = DirectionIndex(bit);
    return d < 0 ? 0 : uint8_t(OppositeDirectionMask(uint32_t(d)));
}

uint32_t PointCount(const Station& station, uint32_t mode) {
    return mode == kModeTrack ? std::min(station.LoadAreaCount(), kMaxPoints) : 1;
}

bool BranchReachable(uint32_t cost) {
    return cost > 0 && cost <= VehicleSchedule::kReachableCost;
}

} // namespace

uint32_t VehicleSchedule::DirectionCount(uint32_t mode) {
    return mode == kModeAir ? 0 : 4;
}

uint32_t VehicleSchedule::BranchCost(uint32_t k, uint32_t x, uint32_t y, uint8_t exit, uint32_t point,
                                     WaypointList* into) const {
    const uint32_t count = GetStationStopCount();
    const Station* from = GetStationOfStop(k);
    const Station* to = count ? GetStationOfStop((k + 1) % count) : nullptr;
    const int32_t d = DirectionIndex(exit);
    LayoutTile goal;
    if (!from || !to || d < 0 || !to->GetLoadPoint(point, goal))
        return 0;
    // From the tile beyond the exit; a track search may not turn back into
    // the junction there (a road search is left to find its own way).
    const int64_t nx = int64_t(x) + kDirections[d].dx, ny = int64_t(y) + kDirections[d].dy;
    if (nx < 0 || ny < 0)
        return 0;
    const uint32_t mode = ScheduleSearchMode(*this, *from);
    const uint32_t junction[2] = {x, y};
    if (into)
        into->Add(x, y);
    return ScheduleSearch(*this, mode, k, uint32_t(nx), uint32_t(ny), uint32_t(goal.x), uint32_t(goal.y),
                          into, mode == kModeTrack ? OppositeBit(exit) : 0, junction);
}

bool VehicleSchedule::IsBranchTile(uint32_t k, uint32_t x, uint32_t y, uint8_t incoming, uint8_t& mask) {
    mask = 0;
    const uint32_t count = GetStationStopCount();
    const Station* from = GetStationOfStop(k);
    if (!keepsRoutes_ || count < 2 || !from)
        return false;
    const uint32_t mode = ScheduleSearchMode(*this, *from);
    if (DirectionCount(mode) == 0)
        return false;
    // The straight exits of the mode's way on the tile.
    const WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y) || (mode != kModeRoad && mode != kModeTrack))
        return false;
    // A switch answers for its own tiles, as the route graph reads them.
    const bool piece = mode == kModeTrack && map.IsSpecialTrackAt(x, y);
    const uint32_t ways = (piece                ? RouteTileUsable(x, y, kRouteModeTrack)
                           : mode == kModeTrack ? map.GetTrackDirections(x, y)
                                                : map.GetRoadDirections(x, y)) &
                          15;
    if (std::popcount(ways) < 3)
        return false;
    const uint32_t next = (k + 1) % count;
    const Station* to = GetStationOfStop(next);
    if (!to)
        return false;
    const uint8_t back = incoming ? OppositeBit(incoming) : 0;
    for (uint32_t i = 0; i < DirectionCount(mode); ++i) {
        const uint8_t exit = uint8_t(DirectionMask(i));
        if ((ways & exit) == 0 || exit == back)
            continue;
        // Off a switch only the ways it lets a train take from where it came.
        if (piece && RouteStepPenalty(x, y, incoming, exit, kRouteModeTrack) != 0)
            continue;
        for (uint32_t j = 1; j <= PointCount(*to, mode); ++j) {
            if (RateLoadPoint(next, j, vehicle_) == 0)
                continue;
            const uint32_t cost = BranchCost(k, x, y, exit, j, nullptr);
            if (cost > 0 && cost <= kReachableCost) {
                mask = uint8_t(mask | exit);
                break;
            }
        }
    }
    return mask != 0;
}

VehicleSchedule::SegmentBasis VehicleSchedule::CurrentSegmentBasis(uint32_t k) const {
    SegmentBasis basis;
    const uint32_t count = GetStationStopCount();
    basis.mode = mode_;
    basis.vehicle = vehicle_;
    if (count == 0)
        return basis;
    basis.from = GetStationIdOfStop(k);
    basis.to = GetStationIdOfStop((k + 1) % count);
    basis.after = GetStationIdOfStop((k + 2) % count);
    const Station* from = GetStationOfStop(k);
    basis.searchMode = from ? ScheduleSearchMode(*this, *from) : mode_;
    basis.generation = RouteGraphGeneration(basis.searchMode);
    return basis;
}

bool VehicleSchedule::SegmentTilesCurrent(uint32_t k) const {
    if (k >= segmentBasis_.size() || k >= segmentTiles_.size() || k >= routes_.size() || !routes_[k] ||
        segmentTiles_.size() != GetStationStopCount())
        return false;
    const SegmentBasis& kept = segmentBasis_[k];
    if (!kept.built)
        return false;
    const SegmentBasis now = CurrentSegmentBasis(k);
    // A way changed since the graph was last built: the next search builds
    // it anew, and what was found before may no longer hold.
    if (now.mode != kept.mode || now.searchMode != kept.searchMode || now.generation != kept.generation ||
        now.vehicle != kept.vehicle || now.from != kept.from || now.to != kept.to ||
        now.after != kept.after || HasNetworkChanged(now.searchMode))
        return false;
    const WaypointList& route = *routes_[k];
    if (route.Count() != kept.points.size())
        return false;
    for (uint32_t i = 0; i < route.Count(); ++i)
        if (route.Get(i).x != kept.points[i].first || route.Get(i).y != kept.points[i].second)
            return false;
    return true;
}

void VehicleSchedule::BuildSegmentTilesOf(uint32_t k) {
    const uint32_t count = GetStationStopCount();
    if (segmentTiles_.size() != count || segmentBasis_.size() != count) {
        BuildSegmentTiles();
        return;
    }
    if (k >= count)
        return;
    segmentTiles_[k].clear();
    const WaypointList* route = k < routes_.size() ? routes_[k].get() : nullptr;
    if (DirectionCount(mode_) != 0 && route && route->Count() >= 2) {
        // The tiles are gathered first: testing them searches, and searches
        // must not run inside the route's own walk.
        struct Step {
            uint32_t x, y;
            uint8_t arrival, leaving;
        };
        std::vector<Step> steps;
        route->VisitTiles([&](uint32_t x, uint32_t y, uint8_t arrival, uint8_t leaving, uint32_t) {
            if (DirectionIndex(leaving) >= 0)
                steps.push_back({x, y, arrival, leaving});
        });
        for (const Step& s : steps) {
            uint8_t mask = 0;
            if (IsBranchTile(k, s.x, s.y, s.arrival, mask))
                segmentTiles_[k].push_back({int32_t(s.x), int32_t(s.y), mask, s.leaving});
        }
    }
    // Taken after the searches: a graph they built first counts as seen.
    SegmentBasis& basis = segmentBasis_[k];
    basis = CurrentSegmentBasis(k);
    basis.built = true;
    basis.points.clear();
    for (uint32_t i = 0; route && i < route->Count(); ++i)
        basis.points.emplace_back(route->Get(i).x, route->Get(i).y);
}

void VehicleSchedule::BuildSegmentTiles() {
    if (!keepsRoutes_ || mode_ == kModeWater)
        return;
    const uint32_t count = GetStationStopCount();
    segmentTiles_.assign(count, {});
    segmentBasis_.assign(count, {});
    for (uint32_t k = 0; k < count; ++k)
        BuildSegmentTilesOf(k);
}

const std::vector<VehicleSchedule::SegmentTile>& VehicleSchedule::GetSegmentTiles(uint32_t k) {
    static const std::vector<SegmentTile> kNone;
    if (!keepsRoutes_ || mode_ == kModeWater || k >= GetStationStopCount())
        return kNone;
    if (!SegmentTilesCurrent(k))
        BuildSegmentTilesOf(k);
    return k < segmentTiles_.size() ? segmentTiles_[k] : kNone;
}

bool VehicleSchedule::IsTileOnSegment(uint32_t k, uint32_t x, uint32_t y) {
    if (!keepsRoutes_ || mode_ == kModeWater)
        return false;
    const std::vector<SegmentTile>& tiles = GetSegmentTiles(k);
    return std::any_of(tiles.begin(), tiles.end(),
                       [&](const SegmentTile& t) { return t.x == int32_t(x) && t.y == int32_t(y); });
}

bool VehicleSchedule::TakeBranch(uint32_t k, uint32_t x, uint32_t y) {
    const std::vector<SegmentTile>& tiles = GetSegmentTiles(k);
    auto at = std::find_if(tiles.begin(), tiles.end(),
                           [&](const SegmentTile& t) { return t.x == int32_t(x) && t.y == int32_t(y); });
    const uint32_t count = GetStationStopCount();
    const Station* from = GetStationOfStop(k);
    if (at == tiles.end() || count < 2 || !from || k >= routes_.size())
        return false;
    const SegmentTile tile = *at;
    const uint32_t mode = ScheduleSearchMode(*this, *from);
    const uint32_t directions = DirectionCount(mode);
    const int32_t own = DirectionIndex(tile.direction);
    if (directions == 0 || own < 0)
        return false;
    // The next allowed exit after the route's own, turning clockwise.
    uint8_t exit = 0;
    for (uint32_t i = 1; i <= directions && exit == 0; ++i) {
        const uint8_t bit = uint8_t(DirectionMask((uint32_t(own) + i) % directions));
        if (tile.branchMask & bit)
            exit = bit;
    }
    const uint32_t next = (k + 1) % count;
    const Station* to = GetStationOfStop(next);
    const int32_t stop = StationStopIndex(next);
    if (exit == 0 || !to || stop < 0)
        return false;
    uint32_t best = 0, bestCost = 0;
    for (uint32_t j = 1; j <= PointCount(*to, mode); ++j) {
        const uint32_t cost = BranchCost(k, x, y, exit, j, nullptr);
        if (BranchReachable(cost) && (best == 0 || cost < bestCost)) {
            best = j;
            bestCost = cost;
        }
    }
    if (best == 0 || best == GetStopLoadPoint(uint32_t(stop)))
        return false;
    SetStopLoadPoint(uint32_t(stop), best);
    routes_[k] = std::make_unique<WaypointList>();
    if (!ComputeSegment(k, next, *routes_[k], 0)) {
        // RebuildRoutes finds the junction tiles of every route anew.
        RebuildRoutes(vehicle_);
        return false;
    }
    BuildSegmentTilesOf(k);
    return true;
}

void VehicleSchedule::RerouteFromStation(ObjectHandle station) {
    if (!keepsRoutes_ || vehicle_ == 0)
        return;
    const uint32_t count = GetStationStopCount();
    for (uint32_t k = 0; k < count && k < routes_.size(); ++k) {
        if (GetStationIdOfStop(k) != station)
            continue;
        WaypointList& old = *routes_[k];
        const uint32_t next = (k + 1) % count;
        if (old.Count() < 2) {
            // No start to keep: the change may have opened the way (a
            // platform the track now reaches), which is then taken whole.
            old.Clear();
            for (const uint32_t n : {k, next}) {
                const int32_t at = StationStopIndex(n);
                if (at >= 0 && GetStopLoadPoint(uint32_t(at)) == 0)
                    ChooseLoadPoint(n, vehicle_);
            }
            if (count > 1 && !ComputeSegment(k, next, old, 0))
                old.Clear();
            continue;
        }
        // The new way leaves the station as the old one did.
        const uint8_t first = DirectionBetween(old.Get(0).x, old.Get(0).y, old.Get(1).x, old.Get(1).y);
        WaypointList fresh;
        if (!ComputeSegment(k, next, fresh, uint8_t(first ^ 15)) || fresh.Count() < 2)
            continue;
        if (fresh.Count() == 2) {
            old.Clear();
            continue;
        }
        // The new start up to where it meets the old route, then the rest
        // of the old route from that point on. A rest broken further along
        // would hold the train up only when it departs: the new way, which
        // runs to the next stop whole, is taken instead.
        const Station* from = GetStationOfStop(k);
        const uint32_t mode = from ? ScheduleSearchMode(*this, *from) : mode_;
        bool joined = false;
        for (uint32_t i = 2; i < fresh.Count() && !joined; ++i) {
            const Waypoint& w = fresh.Get(i);
            for (uint32_t j = 0; j < old.Count(); ++j) {
                if (old.Get(j).x != w.x || old.Get(j).y != w.y)
                    continue;
                WaypointList spliced;
                for (uint32_t f = 0; f <= i; ++f)
                    spliced.Add(fresh.Get(f).x, fresh.Get(f).y);
                for (uint32_t o = j + 1; o < old.Count(); ++o)
                    spliced.Add(old.Get(o).x, old.Get(o).y);
                old = ScheduleRouteHolds(spliced, mode) ? spliced : fresh;
                joined = true;
                break;
            }
        }
        if (!joined)
            old.Clear();
    }
}
