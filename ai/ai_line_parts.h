// What the computer company's line steps share: their limits, and the small
// look-ups the search, the construction and the vehicles each make.
#pragma once

#include "ai/ai_player.h"
#include "ai/track_conversion.h"

#include "data/generated/tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "gameloop/vehicle_commands.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/route_construction.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/station_upgrade.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/catchment.h"
#include "world/map_cell_keeper.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_warnings.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
namespace ai_line_parts {

constexpr uint32_t kFindLineAttempts = 100;
constexpr int32_t kMinTownPopulation = 6000;
constexpr int32_t kMaxTownDistance = 201;
constexpr uint32_t kMaxVehiclesPerLine = 10;
// State steps that the company waits for its posted commands to be carried
// out (stations, purchases, schedules) before it gives the line up.
constexpr uint32_t kMaxCommandWaitSteps = 200;
// Station sites tried per search: a big town has thousands of candidates.
constexpr uint32_t kMaxSiteTries = 400;
// The pathfinder options of the company's ways (spans allowed, the goal
// kept where it is).
constexpr uint32_t kComputerRouteOptions = 29;
// Tiles from the company's rail network within which a rail line is built.
constexpr int32_t kMaxRailNetworkDistance = 100;
// The vehicle class of the steam engines, which take water.
constexpr int32_t kSteamEngineClass = 5;

inline uint32_t Draw(World& world) {
    return GameRandomStream(world).Next();
}

inline int32_t Manhattan(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return std::abs(ax - bx) + std::abs(ay - by);
}

inline Factory* FactoryOf(World& world, uint32_t id) {
    return dynamic_cast<Factory*>(BuildingFromId(world, id));
}

// The station table's connection type of a transport mode (1 rail,
// otherwise road).
inline int32_t ConnectionOf(uint32_t mode) {
    return mode == 1 ? 1 : 0;
}

inline uint32_t RotationMask(const AIStationPlan& plan) {
    return 1u << (plan.direction & 3u);
}

inline int32_t StationRadiusConstant() {
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    return std::max(constants ? int32_t(constants->StationRadius) : 4, 1);
}

// The plan takes an existing station: its kind, rotation, origin and id.
inline void TakeStation(AIStationPlan& plan, const Station& station) {
    plan.x = uint32_t(station.GetOriginX());
    plan.y = uint32_t(station.GetOriginY());
    plan.direction = uint8_t(station.GetRotationIndex() & 3);
    plan.kind = uint32_t(station.GetKind());
    plan.stationId = station.GetId();
}

// The first loading area (1-based) of the plan's station whose loading
// point lies on a way; 0 when none does.
inline uint32_t LoadAreaOnRoute(const World& world, const AIStationPlan& plan) {
    const MapRouteObjects& map = world.Map();
    const uint32_t count = GetLoadAreaCountForKind(int32_t(plan.kind));
    for (uint32_t n = 1; n <= count; ++n) {
        LayoutTile tile;
        if (!GetLayoutLoadPoint(int32_t(plan.kind), n, RotationMask(plan), int32_t(plan.x), int32_t(plan.y),
                                tile) ||
            tile.x < 0 || tile.y < 0)
            continue;
        if (map.GetRouteTypeAt(1, uint32_t(tile.x), uint32_t(tile.y)) != 0 ||
            map.GetRouteTypeAt(2, uint32_t(tile.x), uint32_t(tile.y)) != 0)
            return n;
    }
    return 0;
}

// Calls visit(row, bit) for the station kind's extensions, up to the
// first -1, with the bit of the extension's type.
template <class Visit>
void ForEachExtension(const StationRow& row, Visit&& visit) {
    const ValueTable& list = row.PossibleExtentions;
    for (uint32_t r = 0; r < list.RowCount(); ++r) {
        for (uint32_t c = 0; c < list.ColumnCount(); ++c) {
            const int32_t extension = int32_t(list.CellOr(c, r, -1.0f));
            if (extension < 0)
                return;
            const StationExtentionRow* e = StationExtentionTable::Find(extension);
            if (e && e->Type >= 0 && e->Type <= 30)
                visit(extension, 1u << e->Type);
        }
    }
}

// The first station kind of the mode (1 rail, otherwise road).
inline int32_t StationKindOf(uint32_t mode) {
    const int32_t wanted = ConnectionOf(mode);
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (row && row->ConnectionType == wanted && GetLayoutForKind(kind))
            return kind;
    }
    return -1;
}

// The company's station of the plan's kind standing on the plan's site
// (a rotated station's position need not be the origin it was built at).
inline const Station* OwnStationAt(World& world, uint32_t owner, const AIStationPlan& plan) {
    LayoutRect site;
    if (!StationRect(int32_t(plan.kind), 1u << plan.direction, int32_t(plan.x), int32_t(plan.y), site))
        return nullptr;
    for (const Station* station : AllStations(world)) {
        int32_t x = 0, y = 0;
        station->GetPosition(x, y);
        if (uint32_t(station->GetOwner()) == owner && uint32_t(station->GetKind()) == plan.kind &&
            x >= site.x && x < site.x + site.w && y >= site.y && y < site.y + site.h)
            return station;
    }
    return nullptr;
}

// A station the trial prices but does not build: its way may reach only
// its loading area (track) or its entrance (road), as once it stands. A
// track leaves a loading area only at its ends, so the ground along its
// long sides is closed to the way too. The station's own tiles (its
// platform with the track one tile beyond each end) bear no bridge or
// tunnel ramp, as a built station's do not.
struct TrialFootprint {
    LayoutRect whole;
    LayoutRect open;
    LayoutRect sides[2] = {};
    LayoutRect station[2] = {};
};

inline bool Inside(const LayoutRect& r, uint32_t x, uint32_t y) {
    return int32_t(x) >= r.x && int32_t(x) < r.x + r.w && int32_t(y) >= r.y && int32_t(y) < r.y + r.h;
}

inline bool TrialFootprintBlocks(uint32_t x, uint32_t y, const void* param) {
    for (const TrialFootprint& f : *static_cast<const std::vector<TrialFootprint>*>(param))
        if ((Inside(f.whole, x, y) && !Inside(f.open, x, y)) || Inside(f.sides[0], x, y) ||
            Inside(f.sides[1], x, y))
            return true;
    return false;
}

inline bool TrialStationAt(uint32_t x, uint32_t y, const void* param) {
    for (const TrialFootprint& f : *static_cast<const std::vector<TrialFootprint>*>(param))
        if (Inside(f.station[0], x, y) || Inside(f.station[1], x, y))
            return true;
    return false;
}

} // namespace ai_line_parts
