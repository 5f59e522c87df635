// Set-up shared by the vehicle tests and the world tick benchmark, free of
// the test framework: test type rows, stations of a mode, water ways, and
// vehicles bought and scheduled through the game's commands.
#pragma once

#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/waypoint_list.h"
#include "vehicles/private_car.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The tiles a train keeps behind its occupied ones: the data's safety
// distance, 0 when none is set.
inline uint32_t TrainSafetyTiles() {
    const VehicleConstantsRow* row = VehicleConstantsTable::Find(0);
    return row ? uint32_t(std::max<int32_t>(row->SafetyDistanceBetweenTrains, 0)) : 0;
}

// Pins the car length unit to four a square while it lives, for tests
// whose cars are measured in quarter squares whatever the database says.
struct QuarterSquareCars {
    QuarterSquareCars() : kept(*VehicleConstantsTable::GetOrCreateRow(0)) {
        VehicleConstantsTable::GetOrCreateRow(0)->VehicleFieldDivisor = 4;
    }
    ~QuarterSquareCars() {
        VehicleConstantsTable::GetOrCreateRow(0)->VehicleFieldDivisor = kept.VehicleFieldDivisor;
    }
    QuarterSquareCars(const QuarterSquareCars&) = delete;
    QuarterSquareCars& operator=(const QuarterSquareCars&) = delete;
    VehicleConstantsRow kept;
};

// The vehicle kind of a plain test type of the mode: a steam engine on
// track, a plane in the air, a car on the road and on water.
constexpr int32_t TestVehicleKind(int32_t mode) {
    return mode == 1 ? 6 : mode == 3 ? 14 : 1;
}

// A type row for a test: its name, mode and vehicle kind (a negative kind
// keeps the row's own), bought for 100 and 200 ms a square. The caller
// sets whatever else the test needs.
inline VehicleRow* TestVehicleType(int32_t row, const std::string& name, int32_t mode, int32_t kind) {
    VehicleRow* r = VehicleTable::GetOrCreateRow(row);
    r->Name = name;
    r->ConnectionType = mode;
    if (kind >= 0)
        r->VehicleType = kind;
    r->PurchasePrice = 100;
    r->TravelTimeMsPerSquare = 200;
    return r;
}

// A line of the mode north-south along column x from row 4 to row 50,
// broken over the rows top to bottom where a span is to stand; with runOn
// the pieces before the break run on into it, so that a span built there
// joins them.
inline void PathAroundASpan(RouteNetwork& net, uint32_t mode, uint32_t x, uint32_t top, uint32_t bottom,
                            bool runOn) {
    net.Path(mode, {{x, 4}, {x, top - 1}});
    net.Path(mode, {{x, bottom + 1}, {x, 50}});
    if (runOn) {
        net.Mask(mode, x, top - 1) |= DirectionMask(2);
        net.Mask(mode, x, bottom + 1) |= DirectionMask(0);
    }
}

// Plain test types of the first `modes` modes, mode m in row firstRow + m,
// named by the name and the mode.
inline void TestTypesByMode(int32_t firstRow, int32_t modes, const std::string& name) {
    for (int32_t mode = 0; mode < modes; ++mode)
        TestVehicleType(firstRow + mode, name + " " + std::to_string(mode), mode, TestVehicleKind(mode));
}

// The first route type that lays track; -1 for none.
inline int32_t FirstTrackRouteRow() {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row); r && r->RouteType == 1)
            return row;
    return -1;
}

// Writes the network into the map, its track of the first route type that
// lays track (one that trains can run on); false when the data has none.
inline bool LayTestTrack(RouteNetwork& net) {
    const int32_t trackRow = FirstTrackRouteRow();
    if (trackRow < 0)
        return false;
    net.Apply();
    WorldMap& map = GetWorldMap();
    for (uint32_t y = 0; y < map.GetHeight(); ++y)
        for (uint32_t x = 0; x < map.GetWidth(); ++x)
            if (net.Mask(1, x, y) != 0)
                map.SetRouteType(1, x, y, uint32_t(trackRow));
    return true;
}

// A vehicle of the type for the owner, made directly (not bought); null
// when none can be made.
inline Vehicle* NewTestVehicle(int32_t type, int32_t owner) {
    auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
    if (v)
        v->Init(type, owner, 0);
    return v;
}

// The first station kind of the mode that has `loadPoints` load points (and
// a first load area at least minAreaLength tiles long, when asked), set up
// with its origin at (x, y); null when the data has none.
inline Station* TestStationOf(int32_t mode, int32_t x, int32_t y, int32_t minAreaLength = 0,
                              uint32_t loadPoints = 1) {
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->ConnectionType != mode)
            continue;
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        station->SetUp(0, 1, kind, x, y);
        LayoutTile tile;
        LayoutRect rect;
        if (station->GetLoadPoint(loadPoints, tile) &&
            (minAreaLength <= 0 || (station->GetLoadAreaRect(1, rect) && rect.h >= minAreaLength)))
            return station;
        DeleteMapObject(station->GetId());
    }
    return nullptr;
}

// The town's car set up afresh on its tile until it heads that way (a
// direction mask); null when it is null or a hundred tries do not turn it.
inline PrivateCar* TurnedToHeading(PrivateCar* car, uint8_t direction) {
    for (int32_t tries = 0; car && car->GetDirection() != direction && tries < 100; ++tries) {
        car->ReleaseReservations();
        car->Init(1, car->GetX(), car->GetY());
        car->Reserve();
    }
    return car && car->GetDirection() == direction ? car : nullptr;
}

// A town's car on the ground at (x, y), heading that way (a direction
// mask); null when none can be made. The one type on offer drives 400 ms a
// tile.
inline PrivateCar* TownCarOnTile(int32_t x, int32_t y, uint8_t direction) {
    CurrentRegion() = 1;
    PrivateCarTable::Clear();
    PrivateCarRow* row = PrivateCarTable::GetOrCreateRow(0);
    row->ConnectionType = kPrivateCarConnectionType;
    row->RegionCode = 1;
    row->YearOfIntroduction = 0;
    row->YearOfDiscard = 100000;
    row->TravelTimeMsPerSquare = 400;
    if (AvailablePrivateCarTypes() < 0 && !BeginPrivateCarPass(CurrentWorld(), CurrentGameTimeMs() + 1000000))
        return nullptr;
    return TurnedToHeading(SpawnPrivateCar(1, x, y), direction);
}

// Writes the stations into the map over the ways laid under them.
inline void PlaceTestStations(std::initializer_list<Station*> stations) {
    for (Station* station : stations) {
        UpdateMapTiles(*station);
        station->PlaceFootprint(false);
    }
}

// Two stations of kind 0 set up at (x0, y) and (x1, y), off any way, that
// give the trains of a test driven by hand a schedule to hold.
inline void SetUpScheduleStations(Station* (&stops)[2], int32_t x0, int32_t x1, int32_t y) {
    for (int32_t i = 0; i < 2; ++i) {
        stops[i] = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        stops[i]->SetUp(0, 1, 0, i == 0 ? x0 : x1, y);
    }
}

// Gives the vehicle a schedule of one stop at each of the two stations.
inline void ScheduleBetween(Vehicle& vehicle, Station* const (&stops)[2]) {
    VehicleSchedule form(false, 0);
    form.InsertStationStop(0, stops[0]->GetId(), 0, 1);
    form.InsertStationStop(1, stops[1]->GetId(), 0, 1);
    vehicle.SetSchedule(&form);
}

// A way of one waypoint.
inline std::unique_ptr<WaypointList> WayTo(uint32_t x, uint32_t y) {
    auto way = std::make_unique<WaypointList>();
    way->Add(x, y);
    return way;
}

using TestTile = std::pair<int32_t, int32_t>;

// Sends a vehicle driven by hand off: a schedule between the two stations,
// its head stepped over the trail's tiles (the last is the head), moving
// along the way with its lanes claimed, due to step at once. A vehicle
// given how many tiles it occupies takes them before its way.
inline void SendOffTestVehicle(Vehicle& vehicle, Station* const (&stops)[2],
                               const std::vector<TestTile>& trail, std::unique_ptr<WaypointList> way,
                               uint32_t occupiedTiles = 0) {
    ScheduleBetween(vehicle, stops);
    vehicle.SetState(kStateMoving);
    for (const TestTile& tile : trail)
        vehicle.SetHead(tile.first, tile.second);
    if (occupiedTiles > 0)
        vehicle.SetOccupiedLength(occupiedTiles);
    vehicle.SetRoute(std::move(way));
    vehicle.SetRoutePosition(0);
    vehicle.ClaimLanes();
    vehicle.WakeNow();
}

// The step from one tile towards another in a straight line.
inline TestTile StepToward(TestTile from, TestTile to) {
    return {to.first > from.first   ? 1
            : to.first < from.first ? -1
                                    : 0,
            to.second > from.second   ? 1
            : to.second < from.second ? -1
                                      : 0};
}

// Lays one road (mode 0) or track (mode 1) through the corner points, then
// places the two stations on it and builds the mode's route graph.
inline void JoinTestStations(uint32_t mode, Station* a, Station* b,
                             std::initializer_list<std::pair<uint32_t, uint32_t>> points) {
    CreateRoutePlanners();
    RouteNetwork net;
    net.Path(mode, points);
    net.Apply();
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(mode);
}

// Track of the first route type that lays track down the first platforms
// of two stations, b south of a, from the tile before a's platform to the
// tile past b's; then the stations are placed and the track graph built.
inline bool JoinTestStationsDownPlatforms(Station* a, Station* b) {
    LayoutRect ra, rb;
    const int32_t trackRow = FirstTrackRouteRow();
    if (!a->GetLoadAreaRect(1, ra) || !b->GetLoadAreaRect(1, rb) || ra.x != rb.x || trackRow < 0)
        return false;
    CreateRoutePlanners();
    RouteNetwork net;
    net.Path(1, {{uint32_t(ra.x), uint32_t(ra.y - 1)}, {uint32_t(rb.x), uint32_t(rb.y + rb.h)}});
    net.Apply();
    for (int32_t y = ra.y - 1; y <= rb.y + rb.h; ++y)
        GetWorldMap().SetRouteType(1, uint32_t(ra.x), uint32_t(y), uint32_t(trackRow));
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(1);
    return true;
}

// Two road stops at (10, 20) and (40, 20) joined by a road that leaves
// their load points southwards and runs along y 30; their load points are
// given back. False when a stop cannot be made.
inline bool JoinTestRoadStops(Station*& a, Station*& b, LayoutTile& pa, LayoutTile& pb) {
    a = TestStationOf(0, 10, 20);
    b = TestStationOf(0, 40, 20);
    if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb))
        return false;
    JoinTestStations(0, a, b,
                     {{uint32_t(pa.x), uint32_t(pa.y)},
                      {uint32_t(pa.x), 30},
                      {uint32_t(pb.x), 30},
                      {uint32_t(pb.x), uint32_t(pb.y)}});
    return true;
}

// Water cells along the straight legs between the points.
inline void LayTestWaterWay(std::initializer_list<std::pair<uint32_t, uint32_t>> points) {
    const std::pair<uint32_t, uint32_t>* previous = nullptr;
    for (const auto& p : points) {
        if (previous)
            for (uint32_t y = std::min(previous->second, p.second); y <= std::max(previous->second, p.second);
                 ++y)
                for (uint32_t x = std::min(previous->first, p.first); x <= std::max(previous->first, p.first);
                     ++x)
                    GetWorldMap().SetRouteKind(x, y, 4);
        previous = &p;
    }
}

// Buys a vehicle of the type for player 0 by command; null when none came.
inline Vehicle* BuyTestVehicle(Game& game, int32_t type) {
    const size_t before = AllVehicles().size();
    BuyVehicleCommand buy(uint32_t(type), 0, 1, 0);
    game.Post(buy);
    game.DrainCommands();
    return AllVehicles().size() == before + 1 ? AllVehicles().back() : nullptr;
}

// Schedules the vehicle over the stations by command, stop i carrying the
// products of products[i] where given; whether it has a schedule then.
inline bool ScheduleTestVehicle(Game& game, Vehicle& vehicle, const std::vector<Station*>& stops,
                                const std::vector<std::vector<int32_t>>& products = {}) {
    VehicleSchedule form(false, 0);
    for (uint32_t i = 0; i < stops.size(); ++i)
        form.InsertStationStop(i, stops[i]->GetId(), 0, 1);
    for (uint32_t i = 0; i < products.size() && i < stops.size(); ++i) {
        std::array<int32_t, StopRecord::kProductSlots> values;
        values.fill(-1);
        std::copy(products[i].begin(), products[i].end(), values.begin());
        form.SetProducts(i, uint32_t(products[i].size()), values);
    }
    std::vector<uint8_t> flat;
    if (!form.WriteFlat(flat, kMaxPayloadSize))
        return false;
    SetScheduleCommand set(vehicle.GetId(), flat);
    game.Post(set);
    game.DrainCommands();
    return vehicle.GetSchedule() != nullptr;
}
