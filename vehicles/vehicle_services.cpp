#include "vehicles/vehicle_services.h"

#include "files/chunk_stream.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "vehicles/building_walker.h"
#include "vehicles/movers.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_accessors.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_commands.h"
#include "world/object_manager.h"
#include "world/world_services.h"

#include <algorithm>

namespace {

int32_t ModeOfVehicle(ObjectHandle id) {
    const Vehicle* vehicle = GetVehicle(id);
    return vehicle ? vehicle->GetConnectionType() : -1;
}

int64_t KindOfVehicle(ObjectHandle id) {
    const Vehicle* vehicle = GetVehicle(id);
    return vehicle ? int64_t(uint32_t(vehicle->GetTypeIndex())) << 32 | 0 : -1;
}

// The trains standing on a tile at a lane level (0 on the ground, 1 in a
// track tunnel), for the signal blocks: the holders of the tile's rail
// lanes that still stand there, each once. A train stands in the block of
// its head, as the blocks it reserves and releases on the way have it: its
// cars behind are not seen. A train just placed, its trail on one tile, has
// no heading yet and is in every block of its tile.
void RailVehiclesAtLevel(uint32_t x, uint32_t y, uint32_t level, std::vector<SignalVehicle>& out) {
    constexpr uint32_t kRailConnection = 1;
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const ObjectHandle holder = GetLaneHolder(kRailConnection, int32_t(x), int32_t(y), lane, level);
        const MovingObject* object = holder ? GetMovingObject(holder) : nullptr;
        if (!object || object->GetConnectionType() != int32_t(kRailConnection) || object->IsDeadForLanes())
            continue;
        const Vehicle* train = GetVehicle(holder);
        if (train) {
            const TrailRing<TrailPoint>& trail = train->Trail();
            if (trail.empty() || trail[0].x != int32_t(x) || trail[0].y != int32_t(y))
                continue;
        }
        const uint32_t heading = object->GetHeadingAt(int32_t(x), int32_t(y));
        if ((heading == 0 && !train) || (!out.empty() && out.back().id == holder))
            continue;
        out.push_back({holder, heading});
    }
}

void RailVehiclesOnTile(uint32_t x, uint32_t y, std::vector<SignalVehicle>& out) {
    RailVehiclesAtLevel(x, y, 0, out);
}

void RailVehiclesInTunnel(uint32_t x, uint32_t y, std::vector<SignalVehicle>& out) {
    RailVehiclesAtLevel(x, y, 1, out);
}

// The vehicles of a mode that stand on a ground tile, for the stations'
// occupancy tests: the holders of the tile's lanes whose trail still holds
// the tile, each once.
void VehiclesOnStationTile(uint32_t mode, int32_t x, int32_t y, std::vector<StationOccupant>& out) {
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const ObjectHandle holder = GetLaneHolder(mode, x, y, lane);
        const Vehicle* vehicle = holder ? GetVehicle(holder) : nullptr;
        if (!vehicle || vehicle->GetConnectionType() != int32_t(mode) || vehicle->IsDeadForLanes() ||
            (!out.empty() && out.back().id == holder))
            continue;
        const TrailRing<TrailPoint>& trail = vehicle->Trail();
        const size_t length = std::min<size_t>(vehicle->GetOccupiedLength(), trail.size());
        bool stands = false;
        for (size_t i = 0; i < length && !stands; ++i)
            stands = trail[i].x == x && trail[i].y == y;
        if (!stands)
            continue;
        const VehicleSchedule* schedule = vehicle->GetSchedule();
        const Station* next = schedule ? schedule->GetStopStation(vehicle->GetNextStop()) : nullptr;
        out.push_back({holder, vehicle->GetReservedSlot(), next ? next->GetId() : 0, vehicle->GetState()});
    }
}

// Whether a vehicle of the way's kind (1 track, 2 road) holds a lane of
// the tile at the level, for the demolitions of ways and spans. On the
// ground of the road, a vehicle on a bridge's deck over the tile counts.
bool VehicleHoldsTile(uint32_t way, uint32_t x, uint32_t y, uint32_t level) {
    const uint32_t mode = way == 1 ? uint32_t(kModeTrack) : uint32_t(kModeRoad);
    for (const uint32_t at : {level, mode == kModeRoad && level == 0 ? kLaneLevelDeck : level})
        for (uint32_t lane = 0; lane < 2; ++lane) {
            const ObjectHandle holder = GetLaneHolder(mode, int32_t(x), int32_t(y), lane, at);
            const MovingObject* object = holder ? GetMovingObject(holder) : nullptr;
            if (object && !object->IsDeadForLanes())
                return true;
        }
    return false;
}

} // namespace

// The signal registry is per world and a load starts a fresh one. The
// load-point costs and the junction tiles the schedules keep go stale when
// a way graph is built anew.
void LinkVehiclesToWorld(World& world) {
    WorldSignals(world).railVehiclesOnTile = RailVehiclesOnTile;
    WorldSignals(world).railVehiclesInTunnel = RailVehiclesInTunnel;
    world.services.vehicleOnTile = VehicleHoldsTile;
    WorldRoutePlanners(world).clearCachedTrackRoutes = ClearLoadPointCostCache;
    WorldRoutePlanners(world).graphRebuilt = NoteRouteGraphRebuilt;
    // The lanes of a removed piece's tiles were the piece's own: they are
    // made anew from where the vehicles stand, as after a load.
    WorldSpecialTracks(world).pieceRemoved = [&world] { InvalidateLanes(world); };
}

void InstallVehicles(Game& game) {
    World& world = game.GetWorld();
    WorldScope scope(world);
    RegisterMapObjectClass(world, kCategoryMoving, kVehicleSubtype,
                           [](int32_t) { return std::make_unique<Vehicle>(); });
    RegisterMoverClasses(world);
    ScheduleVehicleHooks hooks;
    hooks.mode = ModeOfVehicle;
    hooks.kind = KindOfVehicle;
    SetScheduleVehicleHooks(world, hooks);
    InstallVehicleCommands(game);
    LinkVehiclesToWorld(world);
    // A changed station: the routes that leave it start anew; a demolished
    // one leaves every vehicle's stops and every schedule.
    StationChangeHooks stations;
    stations.changed = RerouteSchedulesFromStation;
    stations.removing = [&world](ObjectHandle station) {
        RemoveStopFromVehicles(station);
        RemoveStationFromAllSchedules(world, station);
    };
    SetStationChangeHooks(world, std::move(stations));
    SetStationOccupantsHook(world, VehiclesOnStationTile);
    SetBreakdownNewsHook([&game](int32_t x, int32_t y, int32_t type) {
        game.Hooks().AddNewsAt(kNewsVehicleBrokeDown, x, y, type);
    });
    game.SetSectionSerializer(SaveSection::Schedules, [&world] {
        return StreamMode() == kStreamLoad ? LoadSchedules(world) : SaveSchedules(world);
    });
}
