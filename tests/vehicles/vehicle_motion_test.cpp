// Vehicles of every transport mode bought and scheduled by commands run
// between two stops for a game year; selling frees what they held; trains
// meeting on a single track get past each other; a game saved mid-journey
// goes on exactly as one that ran straight through.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "platform/endian.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/region_index_check.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/aircraft_routes.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_services.h"
#include "vehicles/vehicle_trail.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The test's own vehicle types, one per mode, past the shipped rows.
constexpr int32_t kFirstType = 900;
// A bus stop of the test's own, 2 x 2 as the shipped one, whose bay is
// only the north tile of its lane.
constexpr int32_t kNorthBayStopRow = 61;
constexpr int64_t kNorthBayStopLayout = 901;
// The north-bay stop's entries, for layout `layout`, with more entries
// after its own.
std::string BayStopText(int64_t layout, const char* more = "") {
    return "STATION_DESC_BEGIN " + std::to_string(layout) +
           "\n"
           "AREA 0 1 0 1 1 0\n"
           "AREA 2 0 0 0 1 5\n"
           "AREA 3 0 0 1 1 0\n"
           "LOAD_AREA 1 0 0 0 0 5\n"
           "LOAD_POINT 1 0 0 1\n"
           "CONN_POINT 1 0 0 1\n"
           "CONN_POINT 2 0 1 4\n"
           "PART 0 0 1 1 0\n" +
           more + "STATION_DESC_END\n";
}
// The same stop with the way into its bay as a layout route from the
// lane's south tile: a bus booking the bay takes it in place of its way's
// last point.
constexpr int32_t kRoutedBayStopRow = 62;
constexpr int64_t kRoutedBayStopLayout = 902;
constexpr const char* kRoutedBayStopRoute = "ROUTE 0 2 0 1 1 0 0 0 1 0\n";

struct VehicleMotionTest : VehicleGameTest {
    VehicleMotionTest() {
        TestTypesByMode(kFirstType, 4, "Test vehicle");
        Fund();
    }

    // Two stops of the north-bay kind (or the kind given, of the layout
    // text given) at (10, 10) and (40, 10), their bays joined by a road,
    // finished for company 0.
    void BuildNorthBayStops(Station* (&stops)[2], int64_t layout = kNorthBayStopLayout,
                            int32_t kind = kNorthBayStopRow, const char* more = "") {
        ASSERT_EQ(GetStationLayouts().Read(BayStopText(layout, more), "north bay stop"), 0u);
        StationRow* row = StationTable::GetOrCreateRow(kind);
        *row = *StationTable::Find(0);
        row->LayoutIndex = int32_t(layout);
        for (uint32_t i = 0; i < 2; ++i) {
            stops[i] = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
            ASSERT_NE(stops[i], nullptr);
            stops[i]->SetUp(0, 1, kind, i == 0 ? 10 : 40, 10);
        }
        LayoutTile pa, pb;
        ASSERT_TRUE(stops[0]->GetLoadPoint(1, pa) && stops[1]->GetLoadPoint(1, pb));
        LayWay(0, pa, pb);
        Finish(0, {stops[0], stops[1]});
    }

    // The way between two points, by mode: road or track laid along a bend
    // through row 40, water cells on it, nothing for the air.
    static void LayWay(int32_t mode, LayoutTile a, LayoutTile b) {
        const std::initializer_list<std::pair<uint32_t, uint32_t>> points = {{uint32_t(a.x), uint32_t(a.y)},
                                                                             {uint32_t(a.x), 40},
                                                                             {uint32_t(b.x), 40},
                                                                             {uint32_t(b.x), uint32_t(b.y)}};
        if (mode <= 1) {
            CreateRoutePlanners();
            RouteNetwork net;
            // Track runs straight on from the platforms.
            if (mode == 1)
                net.Path(1, {{uint32_t(a.x), uint32_t(a.y)}, {uint32_t(b.x), uint32_t(b.y)}});
            else
                net.Path(0, points);
            net.Apply();
        } else if (mode == 2) {
            LayTestWaterWay(points);
        }
    }

    // Writes the stations into the map over the way and rebuilds the
    // networks.
    static void Finish(int32_t mode, std::initializer_list<Station*> stations) {
        PlaceTestStations(stations);
        if (mode <= 1)
            RebuildRoutePlannerGraph(uint32_t(mode));
        NoteWaterNetworkChanged();
    }

    // Stations of the mode with their origins at (ax, ay) and (bx, by),
    // joined by a way between their load points; false when the data has
    // none of the mode.
    static bool JoinStations(int32_t mode, Station*& a, Station*& b, int32_t ax = 10, int32_t ay = 10,
                             int32_t bx = 40, int32_t by = 10) {
        a = TestStationOf(mode, ax, ay);
        b = TestStationOf(mode, bx, by);
        if (!a || !b)
            return false;
        LayWay(mode, LoadPointOf(*a), LoadPointOf(*b));
        Finish(mode, {a, b});
        return true;
    }

    static LayoutTile LoadPointOf(const Station& station) {
        LayoutTile tile;
        station.GetLoadPoint(1, tile);
        return tile;
    }

    // A line of the mode: two stations joined by a way, a vehicle bought
    // and scheduled between them. With downPlatforms the second station
    // lies south of the first and the track runs the whole length of both
    // platforms; else it crosses them from their sides.
    Vehicle* SetUpLine(int32_t mode, Station*& a, Station*& b, bool downPlatforms = false) {
        if (downPlatforms) {
            a = TestStationOf(mode, 10, 10);
            b = TestStationOf(mode, 10, 40);
            if (!a || !b || !JoinTestStationsDownPlatforms(a, b))
                return nullptr;
        } else if (!JoinStations(mode, a, b)) {
            return nullptr;
        }
        Vehicle* vehicle = Buy(kFirstType + mode);
        return vehicle && Schedule(*vehicle, {a, b}) ? vehicle : nullptr;
    }

    // Airfields of the station kind at (10, 10), (40, 10) and, when asked,
    // (40, 40), placed on the map in that order.
    static std::vector<Station*> Airfields(int32_t kind, bool third) {
        std::vector<Station*> stops;
        for (const auto& [x, y] : {std::pair{10, 10}, std::pair{40, 10}, std::pair{40, 40}}) {
            if (y == 40 && !third)
                break;
            auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
            if (!station)
                return {};
            station->SetUp(0, 1, kind, x, y);
            stops.push_back(station);
        }
        for (Station* station : stops)
            PlaceTestStations({station});
        return stops;
    }

    // Takes the station down by company 0's command.
    void DemolishAsCompany0(ObjectHandle station) {
        DemolishStationCommand demolish(station);
        demolish.SetPlayerId(0);
        game.Post(demolish);
        game.DrainCommands();
    }

    static constexpr uint32_t kFramesPerYear = uint32_t(kTicksPerYear);
};

struct ModeCase {
    int32_t mode;
    const char* name;
};

class VehicleModeTest : public VehicleMotionTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(VehicleModeTest, ReachesEveryStopInTurnForAYearAndSellingFreesItsSlots) {
    const int32_t mode = GetParam().mode;
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* vehicle = SetUpLine(mode, a, b);
    ASSERT_NE(vehicle, nullptr) << GetParam().name;
    const ObjectHandle id = vehicle->GetId();
    // The stations served, in order, each time a service starts.
    std::vector<ObjectHandle> served;
    int32_t lastState = vehicle->GetState();
    for (uint32_t frame = 0; frame < kFramesPerYear; ++frame) {
        RunFrames(1);
        vehicle = GetVehicle(id);
        ASSERT_NE(vehicle, nullptr);
        const int32_t state = vehicle->GetState();
        if (state == kStateLoading && lastState != kStateLoading) {
            Station* under = vehicle->GetStationUnderVehicle();
            ASSERT_NE(under, nullptr) << "frame " << frame;
            served.push_back(under->GetId());
        }
        lastState = state;
    }
    ASSERT_GE(served.size(), 4u) << GetParam().name;
    for (size_t i = 1; i < served.size(); ++i)
        EXPECT_NE(served[i], served[i - 1]) << GetParam().name << " served the same stop twice at " << i;

    // Sold in the middle of a journey, it leaves no slot, queue place or
    // lane behind.
    RunFrames(30);
    SellVehicleCommand sell(id, 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(GetVehicle(id), nullptr);
    for (Station* station : {a, b}) {
        for (uint32_t n = 1; n <= 31; ++n)
            EXPECT_FALSE(station->IsLoadAreaReserved(n)) << GetParam().name << " area " << n;
        EXPECT_EQ(station->GetBusySlot(), 0u) << GetParam().name;
        EXPECT_FALSE(station->HasVehicle(id)) << GetParam().name;
    }
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            for (uint32_t lane = 0; lane < 2; ++lane)
                ASSERT_EQ(GetLaneHolder(uint32_t(mode), x, y, lane), 0u) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Modes, VehicleModeTest,
                         testing::Values(ModeCase{0, "bus"}, ModeCase{1, "train"}, ModeCase{2, "ship"},
                                         ModeCase{3, "plane"}),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return std::string(param.param.name);
                         });

// A vehicle in a state that takes no steps (a train's idle, held or
// coupled unit) stands as it is however often it is woken, and the tick
// passes over it; once its state lets it step again it goes on from the
// wake time it was given meanwhile.
TEST_F(VehicleMotionTest, AVehicleInAStateWithoutStepsStandsAndGoesOnOnceItsStateLetsIt) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* bus = SetUpLine(0, a, b);
    ASSERT_NE(bus, nullptr);
    for (int32_t state : {kStateIdle, kStateHeld, kStateCoupled}) {
        ASSERT_TRUE(RunUntil(20000, [&] { return bus->GetState() == kStateMoving; })) << state;
        bus->SetState(state);
        bus->WakeNow();
        const VehicleBlock standing = bus->Block();
        int32_t x = 0, y = 0;
        bus->GetHeadPosition(x, y);
        RunFrames(40);
        int32_t nowX = 0, nowY = 0;
        bus->GetHeadPosition(nowX, nowY);
        EXPECT_TRUE(nowX == x && nowY == y) << state;
        EXPECT_TRUE(bus->Block() == standing) << state;
        bus->SetState(kStateMoving);
        RunFrames(40);
        EXPECT_GT(bus->GetTilesTravelled(), standing.tilesTravelled) << state;
        EXPECT_GT(bus->GetWakeTime(), standing.wakeTime) << state;
    }
}

TEST_F(VehicleMotionTest, TrainsMeetingOnASingleTrackGetPastEachOtherWithinTwoSeconds) {
    // One track between two stations; one train leaves each end.
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(JoinStations(1, a, b));
    Vehicle* east = Buy(kFirstType + 1);
    Vehicle* west = Buy(kFirstType + 1);
    ASSERT_TRUE(east && west);
    ASSERT_TRUE(Schedule(*east, {a, b}));
    ASSERT_TRUE(Schedule(*west, {b, a}));
    const ObjectHandle eastId = east->GetId(), westId = west->GetId();
    // Run until they block each other.
    uint32_t frame = 0;
    for (; frame < 4000; ++frame) {
        RunFrames(1);
        if (east->GetBlockerId() == westId && west->GetBlockerId() == eastId)
            break;
    }
    ASSERT_LT(frame, 4000u) << "the trains never met";
    const uint32_t met = CurrentGameTimeMs();
    int32_t ex = 0, ey = 0, wx = 0, wy = 0;
    east->GetHeadPosition(ex, ey);
    west->GetHeadPosition(wx, wy);
    // Within two game seconds both have moved on, past each other.
    bool resolved = false;
    while (!resolved && CurrentGameTimeMs() - met <= 2000) {
        RunFrames(1);
        int32_t x = 0, y = 0, x2 = 0, y2 = 0;
        east->GetHeadPosition(x, y);
        west->GetHeadPosition(x2, y2);
        resolved = (x != ex || y != ey) && (x2 != wx || y2 != wy) && east->GetBlockerId() != westId &&
                   west->GetBlockerId() != eastId;
    }
    EXPECT_TRUE(resolved);
    // And each reaches the far end.
    bool eastArrived = false, westArrived = false;
    for (uint32_t i = 0; i < 4000 && !(eastArrived && westArrived); ++i) {
        RunFrames(1);
        eastArrived =
            eastArrived || (east->GetState() == kStateLoading && east->GetStationUnderVehicle() == b);
        westArrived =
            westArrived || (west->GetState() == kStateLoading && west->GetStationUnderVehicle() == a);
    }
    EXPECT_TRUE(eastArrived);
    EXPECT_TRUE(westArrived);
}

// Two ships bound for each other's harbour pass where they meet; once
// clear of each other each moves again (and would wait behind a ship ahead)
// until it arrives, rather than passing whatever it meets later.
TEST_F(VehicleMotionTest, ShipsThatPassedEachOtherMoveAgainOnceClear) {
    // One straight lane: a ship turning at a bend would start afresh.
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(JoinStations(2, a, b, 10, 10, 10, 50));
    ASSERT_EQ(LoadPointOf(*a).x, LoadPointOf(*b).x);
    Vehicle* east = Buy(kFirstType + 2);
    Vehicle* west = Buy(kFirstType + 2);
    ASSERT_TRUE(east && west);
    ASSERT_TRUE(Schedule(*east, {a, b}));
    ASSERT_TRUE(Schedule(*west, {b, a}));
    struct Run {
        Vehicle* ship;
        Station* goal;
        bool passed = false, movedAfter = false, arrived = false;
    } runs[] = {{east, b}, {west, a}};
    for (uint32_t i = 0; i < 8000 && !(runs[0].arrived && runs[1].arrived); ++i) {
        RunFrames(1);
        for (Run& run : runs) {
            const int32_t state = run.ship->GetState();
            run.arrived =
                run.arrived || (state == kStateLoading && run.ship->GetStationUnderVehicle() == run.goal);
            if (run.arrived)
                continue;
            run.movedAfter = run.movedAfter || (run.passed && state == kStateMoving);
            run.passed = run.passed || state == kStatePassing;
        }
    }
    for (const Run& run : runs) {
        EXPECT_TRUE(run.arrived);
        EXPECT_TRUE(run.passed);
        EXPECT_TRUE(run.movedAfter);
    }
}

// Three ships in line coming into a harbour, the first at its berth: the
// second, on the harbour's last tile, and the third, out on the water,
// wait for each other. The cycle's first member at a station is a ship:
// the deadlock resolution leaves the ships to find their own way, and the
// third does not run onto the second's tile.
TEST_F(VehicleMotionTest, ADeadlockWhoseFirstMemberAtAStationIsAShipIsLeftAlone) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* ships[3] = {SetUpLine(2, a, b), Buy(kFirstType + 2), Buy(kFirstType + 2)};
    for (Vehicle* ship : ships)
        ASSERT_TRUE(ship && Schedule(*ship, {b, a}));
    LayoutTile berth;
    ASSERT_TRUE(a->GetLoadPoint(1, berth));
    // The way in runs north to the berth: open water, then the harbour's
    // last tile.
    const int32_t x = berth.x;
    ASSERT_EQ(StationAtTile(x, berth.y + 1), a);
    ASSERT_EQ(StationAtTile(x, berth.y + 2), nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t y = berth.y + i;
        auto way = std::make_unique<WaypointList>();
        way->Add(uint32_t(x), uint32_t(y + 1));
        way->Add(uint32_t(x), uint32_t(berth.y - 1));
        ships[i]->SetRoute(std::move(way));
        ships[i]->SetRoutePosition(1);
        ships[i]->SetHead(x, y + 1);
        ships[i]->SetHead(x, y);
        ships[i]->SetOccupiedLength(1);
        ships[i]->SetState(kStateMoving);
        ships[i]->ClaimLanes();
    }
    ships[1]->SetBlocker(ships[2]->GetId());
    ships[2]->SetBlocker(ships[1]->GetId());
    ResolveDeadlocks();
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int32_t y = berth.y + i;
        int32_t hx = 0, hy = 0;
        ships[i]->GetHeadPosition(hx, hy);
        EXPECT_EQ(hy, y);
        EXPECT_TRUE(GetLaneHolder(2, x, y, 0) == ships[i]->GetId() ||
                    GetLaneHolder(2, x, y, 1) == ships[i]->GetId());
    }
}

TEST_F(VehicleMotionTest, ATrainReservesTheBlocksItEntersAndSellingReleasesThem) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(JoinStations(1, a, b));
    const LayoutTile pa = LoadPointOf(*a);
    const uint32_t y = uint32_t(pa.y);
    Signal* first = CreateSignal(uint32_t(pa.x) + 10, y, 0);
    Signal* second = CreateSignal(uint32_t(pa.x) + 20, y, 0);
    ASSERT_TRUE(first && second);
    RefreshSignalsIfDirty();
    Vehicle* train = Buy(kFirstType + 1);
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(Schedule(*train, {a, b}));
    const ObjectHandle id = train->GetId();
    auto blocked = [&](Signal* signal) {
        uint32_t mask = 0;
        for (uint32_t d = 0; d < 4; ++d)
            if (signal->directions[d].blocked || signal->directions[d].counter)
                mask |= 1u << d;
        return mask;
    };
    // Between the signals going east, the block ahead of the first is held.
    bool heldBetween = false;
    uint32_t arrivals = 0;
    int32_t lastState = train->GetState();
    for (uint32_t frame = 0; frame < 6000; ++frame) {
        RunFrames(1);
        int32_t x = 0, hy = 0;
        train->GetHeadPosition(x, hy);
        if (train->GetHeading() == 2 && uint32_t(x) > first->x && uint32_t(x) < second->x)
            heldBetween = heldBetween || (blocked(first) & 2) != 0;
        if (train->GetState() == kStateLoading && lastState != kStateLoading)
            ++arrivals;
        lastState = train->GetState();
    }
    EXPECT_TRUE(heldBetween);
    EXPECT_GE(arrivals, 4u) << "the train is held by its own blocks";
    // Sold anywhere, it holds no block any more.
    SellVehicleCommand sell(id, 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(blocked(first), 0u);
    EXPECT_EQ(blocked(second), 0u);
}

TEST_F(VehicleMotionTest, RecomputedSignalBlocksCountTheTrainsInThemAlsoAfterALoad) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(JoinStations(1, a, b));
    const LayoutTile pa = LoadPointOf(*a);
    const uint32_t y = uint32_t(pa.y);
    InstallSignals(game);
    const uint32_t firstId = CreateSignal(uint32_t(pa.x) + 10, y, 0)->id;
    const uint32_t secondId = CreateSignal(uint32_t(pa.x) + 20, y, 0)->id;
    RefreshSignalsIfDirty();
    Vehicle* train = Buy(kFirstType + 1);
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(Schedule(*train, {a, b}));
    constexpr uint32_t kEast = 1;
    auto between = [&] {
        int32_t x = 0, hy = 0;
        train->GetHeadPosition(x, hy);
        return train->GetHeading() == 2 && uint32_t(x) > GetSignal(firstId)->x + 2 &&
               uint32_t(x) < GetSignal(secondId)->x;
    };
    auto recomputed = [](uint32_t id) {
        RecomputeSignalBlocks();
        const Signal::Direction& dir = GetSignal(id)->directions[kEast];
        return std::pair<int32_t, int32_t>(dir.blocked, dir.counter);
    };
    for (uint32_t frame = 0; frame < 6000 && !between(); ++frame)
        RunFrames(1);
    ASSERT_TRUE(between());
    // The block east of the first signal holds the train; the one past the
    // second is empty.
    EXPECT_EQ(recomputed(firstId).first, 1);
    EXPECT_EQ(recomputed(secondId).first, 0);

    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game, saved));

    // Past the second signal the recount is given back: the first block is
    // free again.
    bool freed = false;
    for (uint32_t frame = 0; frame < 3000 && !freed; ++frame) {
        RunFrames(1);
        int32_t x = 0, hy = 0;
        train->GetHeadPosition(x, hy);
        if (uint32_t(x) > GetSignal(secondId)->x + 2) {
            const Signal::Direction& dir = GetSignal(firstId)->directions[kEast];
            freed = dir.blocked == 0 && dir.counter == 0;
            break;
        }
    }
    EXPECT_TRUE(freed);

    // A loaded game still sees the train in the block.
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    ASSERT_TRUE(GetSignal(firstId) && GetSignal(secondId));
    EXPECT_EQ(recomputed(firstId).first, 1);
    EXPECT_EQ(recomputed(secondId).first, 0);
}

TEST_F(VehicleMotionTest, AGameSavedMidJourneySavesAgainUnchangedAndGoesOnAsOneRunThrough) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_NE(SetUpLine(0, a, b), nullptr);
    Station* c = nullptr;
    Station* d = nullptr;
    // A second line, of trains, further down the map.
    ASSERT_TRUE(JoinStations(1, c, d, 10, 50, 40, 50));
    Vehicle* train = Buy(kFirstType + 1);
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(Schedule(*train, {c, d}));

    // Both on their way, not at a stop.
    bool underway = false;
    for (uint32_t i = 0; i < 3000 && !underway; ++i) {
        RunFrames(1);
        underway = true;
        for (Vehicle* v : AllVehicles())
            underway = underway && v->GetState() == kStateMoving && !v->GetStationUnderVehicle();
    }
    ASSERT_TRUE(underway);
    ExpectGoesOnAsUnsaved(
        game, [&] { RunFrames(1500); }, GoesOnChecks::ResavingAlike());
}

// The region index of moving objects follows a bus from region to region
// on its way, and after a load lists it where the loaded game has it.
TEST_F(VehicleMotionTest, TheRegionIndexFollowsABusAlsoAfterALoad) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* bus = SetUpLine(0, a, b);
    ASSERT_NE(bus, nullptr);
    const auto regionOf = [](const MapObject& o) { return ExpectedRegion(o.GetX(), o.GetY()); };
    const auto start = regionOf(*bus);
    bool changed = false;
    std::vector<uint8_t> saved;
    for (uint32_t i = 0; i < 60; ++i) {
        RunFrames(20);
        ASSERT_EQ(RegionIndexMismatch(), "") << "frame " << i * 20;
        changed = changed || regionOf(*bus) != start;
        if (i == 30) {
            ASSERT_TRUE(SaveGameToMemory(game, saved));
        }
    }
    EXPECT_TRUE(changed);
    ASSERT_TRUE(LoadGameFromMemory(game, saved));
    EXPECT_EQ(RegionIndexMismatch(), "");
    RunFrames(200);
    EXPECT_EQ(RegionIndexMismatch(), "");
}

TEST_F(VehicleMotionTest, FindVehicleAtReportsTheHolderOfTheLaneItLooksAt) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* self = SetUpLine(0, a, b);
    ASSERT_NE(self, nullptr);
    Vehicle* other = Buy(kFirstType);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Schedule(*other, {b, a}));
    RunFrames(4);
    ASSERT_GT(other->GetState(), kStateWaitsPlacing);
    int32_t x = 0, y = 0;
    other->GetHeadPosition(x, y);
    // Lane 0 empty, lane 1 held by the other bus: the answer is its id.
    SetLaneHolder(0, x, y, 0, 0);
    SetLaneHolder(0, x, y, 1, other->GetId());
    const uint32_t heading = other->GetHeadingAt(x, y);
    const uint32_t across = heading == 1 || heading == 4 ? 2 : 1;
    EXPECT_EQ(self->FindVehicleAt(x, y, across), other->GetId());
    // A lane of a vehicle that is gone is cleared, not reported.
    SetLaneHolder(0, x, y, 0, MakeObjectHandle(kCategoryMoving, 500));
    SetLaneHolder(0, x, y, 1, 0);
    EXPECT_EQ(self->FindVehicleAt(x, y, across), 0u);
    EXPECT_EQ(GetLaneHolder(0, x, y, 0), 0u);

    // Oncoming traffic passes by; but with both lanes held by others the
    // tile has no room left, and the lane-0 holder is the answer.
    const uint32_t oncoming = heading == 1 ? 4 : heading == 4 ? 1 : heading == 2 ? 8 : 2;
    SetLaneHolder(0, x, y, 1, other->GetId());
    EXPECT_EQ(self->FindVehicleAt(x, y, oncoming), 0u);
    SetLaneHolder(0, x, y, 0, other->GetId());
    EXPECT_EQ(self->FindVehicleAt(x, y, oncoming), other->GetId());
    // A lane of its own leaves the other lane's holder to be passed.
    SetLaneHolder(0, x, y, 0, self->GetId());
    EXPECT_EQ(self->FindVehicleAt(x, y, oncoming), 0u);
}

TEST_F(VehicleMotionTest, PassesByLetsOnlyOncomingAndCrossingTrafficBy) {
    struct Case {
        uint32_t a, b, p, q;
        bool passes;
    };
    const Case cases[] = {
        {2, 2, 8, 8, true},  // head-on along a row
        {1, 1, 4, 4, true},  // head-on along a column
        {2, 2, 2, 2, false}, // same way: the one behind waits
        {1, 1, 2, 2, false}, // across
        {1, 2, 8, 4, true},  // turning off to the right, clear of the own way
        {1, 2, 1, 4, false}, // entering the same way
        {0, 0, 2, 2, false}, // a holder without a heading
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesBy(c.a, c.b, c.p, c.q), c.passes) << c.a << " " << c.b << " " << c.p << " " << c.q;
}

TEST_F(VehicleMotionTest, CarsAdvanceFromEventToEventAndNotWhenTimeRunsBackwards) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* train = SetUpLine(1, a, b);
    ASSERT_NE(train, nullptr);
    for (uint32_t i = 0; i < 2000 && train->GetState() != kStateMoving; ++i)
        RunFrames(1);
    ASSERT_EQ(train->GetState(), kStateMoving);
    auto& cars = train->Motion();
    cars.assign(3, {});
    for (uint32_t i = 0; i < 3; ++i) {
        cars[i].length = 4;
        cars[i].mode = 0;
        cars[i].start = 1000;
        cars[i].end = 1100;
    }
    const uint32_t tileTime = train->Block().timePerTile;
    ASSERT_GT(tileTime, 0u);
    // Last update at 5000; a clock at 4000 is behind it: nothing moves.
    const auto before = cars;
    const_cast<VehicleBlock&>(train->Block()).carsAdvancedAt = 5000;
    train->AdvanceUnits(4000);
    EXPECT_EQ(cars, before);
    // A jump of an hour of game time finishes each car's squares up to it,
    // at once.
    const uint32_t now = 5000 + 3600000;
    train->AdvanceUnits(now);
    for (const auto& car : cars) {
        EXPECT_GT(car.end, now);
        EXPECT_LE(car.start, now);
        EXPECT_EQ(car.end - car.start, tileTime);
        EXPECT_EQ((car.start - 1100) % tileTime, 0u);
    }
    EXPECT_EQ(train->Block().carsAdvancedAt, now);
}

TEST_F(VehicleMotionTest, TrailLengthsStayWithinTheTrail) {
    Vehicle* v = Buy(kFirstType + 1);
    ASSERT_NE(v, nullptr);
    for (uint32_t tiles : {0u, 1u, 128u, 129u, 255u, 1000u}) {
        v->SetOccupiedLength(tiles);
        EXPECT_GE(v->GetOccupiedLength(), 1u);
        EXPECT_LE(v->GetOccupiedLength(), Vehicle::kTrail) << tiles;
    }
}

TEST_F(VehicleMotionTest, AnAircraftWithNowhereToFlyEndsItsStepBrokenAndIsScrapped) {
    Station* a = nullptr;
    Station* b = nullptr;
    Vehicle* plane = SetUpLine(3, a, b);
    ASSERT_NE(plane, nullptr);
    RunFrames(40);
    const ObjectHandle id = plane->GetId();
    int32_t x = 0, y = 0;
    plane->GetHeadPosition(x, y);
    // Both airports gone: flying on finds no stop.
    DeleteMapObject(a->GetId());
    DeleteMapObject(b->GetId());
    plane->SetState(kStateFlyToNewStation);
    plane->Step();
    EXPECT_EQ(plane->GetState(), kStateBroken);
    int32_t x2 = 0, y2 = 0;
    plane->GetHeadPosition(x2, y2);
    EXPECT_EQ(std::make_pair(x2, y2), std::make_pair(x, y)) << "the step went on after taking off";
    plane->WakeNow();
    UpdateMovingObjects(CurrentGameTimeMs());
    EXPECT_EQ(GetVehicle(id), nullptr);
}

TEST_F(VehicleMotionTest, AnAircraftBoundForAnAirportTakenDownFliesOnToTheStopAfterIt) {
    // A helicopter used to come down where its heliport had stood and wait
    // there for good; an aircraft turned away flew back to the stop it came
    // from, past the one after the lost airport.
    struct Case {
        const char* what;
        int32_t stationKind;
        int32_t vehicleKind;
        bool third;
    };
    const Case cases[] = {{"plane, two stops", 9, 14, false},
                          {"helicopter, two stops", 11, kHelicopterType, false},
                          {"plane, three stops", 9, 14, true},
                          {"helicopter, three stops", 11, kHelicopterType, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteAllMapObjects();
        const std::vector<Station*> stops = Airfields(c.stationKind, c.third);
        ASSERT_EQ(stops.size(), c.third ? 3u : 2u);
        TestVehicleType(kFirstType + 4, "Test aircraft", 3, c.vehicleKind);
        Vehicle* plane = Buy(kFirstType + 4);
        ASSERT_NE(plane, nullptr);
        ASSERT_TRUE(Schedule(*plane, stops));
        const ObjectHandle id = plane->GetId(), lost = stops[1]->GetId();
        const ObjectHandle after = stops[c.third ? 2 : 0]->GetId();
        // In the air towards the second stop, with nothing promised there yet.
        bool inFlight = false;
        for (uint32_t frame = 0; frame < kFramesPerYear && !inFlight; ++frame) {
            RunFrames(1);
            plane = GetVehicle(id);
            ASSERT_NE(plane, nullptr);
            const Station* next = plane->GetSchedule()->GetStopStation(plane->GetNextStop());
            int32_t x = 0, y = 0;
            plane->GetHeadPosition(x, y);
            inFlight = plane->GetState() == kStateMoving && next && next->GetId() == lost &&
                       plane->GetReservedSlot() == 0 && x > 20;
        }
        ASSERT_TRUE(inFlight);
        DemolishAsCompany0(lost);
        ASSERT_EQ(GetStation(lost), nullptr);
        // Its next landing is at the stop after the lost one, and never
        // where that stood.
        const Station* served = nullptr;
        for (uint32_t frame = 0; frame < kFramesPerYear && !served; ++frame) {
            RunFrames(1);
            plane = GetVehicle(id);
            ASSERT_NE(plane, nullptr);
            ASSERT_NE(plane->GetState(), kStateBlockedAtStation) << "frame " << frame;
            if (plane->GetState() == kStateLoading)
                served = plane->GetStationUnderVehicle();
        }
        ASSERT_NE(served, nullptr) << "state " << plane->GetState();
        EXPECT_EQ(served->GetId(), after);
    }
}

TEST_F(VehicleMotionTest, AnAircraftAtItsStandWhenTheNextAirportGoesLeavesTheStandFree) {
    const std::vector<Station*> stops = Airfields(9, true);
    ASSERT_EQ(stops.size(), 3u);
    Vehicle* plane = Buy(kFirstType + 3);
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(Schedule(*plane, stops));
    Station* a = stops[0];
    const ObjectHandle id = plane->GetId(), lost = stops[1]->GetId(), after = stops[2]->GetId();
    bool loading = false;
    for (uint32_t frame = 0; frame < kFramesPerYear && !loading; ++frame) {
        RunFrames(1);
        plane = GetVehicle(id);
        ASSERT_NE(plane, nullptr);
        loading = plane->GetState() == kStateLoading && plane->GetStationUnderVehicle() == a &&
                  plane->GetReservedSlot() != 0;
    }
    ASSERT_TRUE(loading);
    DemolishAsCompany0(lost);
    ASSERT_EQ(GetStation(lost), nullptr);
    // It flies on to the stop after the lost one, and its stand at a is
    // free once it is off the ground there.
    const Station* served = nullptr;
    bool checked = false;
    for (uint32_t frame = 0; frame < kFramesPerYear && !served; ++frame) {
        RunFrames(1);
        plane = GetVehicle(id);
        ASSERT_NE(plane, nullptr);
        if (!checked && plane->GetStationUnderVehicle() == nullptr) {
            checked = true;
            for (uint32_t n = 1; n <= 31; ++n)
                EXPECT_FALSE(a->IsLoadAreaReserved(n)) << "area " << n << " frame " << frame;
        }
        if (plane->GetState() == kStateLoading)
            served = plane->GetStationUnderVehicle();
    }
    EXPECT_TRUE(checked);
    ASSERT_NE(served, nullptr) << "state " << plane->GetState();
    EXPECT_EQ(served->GetId(), after);
}

TEST_F(VehicleMotionTest, AnOccupiedPlatformIsNeverTakenAndNoExitRouteLeavesAreaZero) {
    Station* a = nullptr;
    Station* b = nullptr;
    // A train crossing a platform from its side takes none: the track runs
    // down the platforms here.
    Vehicle* train = SetUpLine(1, a, b, true);
    ASSERT_NE(train, nullptr);
    // Every platform of the far station is held by others.
    for (uint32_t n = 1; n <= b->LoadAreaCount() && n <= 31; ++n)
        b->SetLoadAreaReserved(n, true);
    RunFrames(3000);
    EXPECT_FALSE(b->HasVehicle(train->GetId()));
    EXPECT_NE(train->GetStationUnderVehicle(), b);
    // A platform comes free: the train takes it and comes in.
    b->SetLoadAreaReserved(1, false);
    bool arrived = false;
    for (uint32_t i = 0; i < 2000 && !arrived; ++i) {
        RunFrames(1);
        arrived = train->GetStationUnderVehicle() == b && train->GetReservedSlot() == 1;
    }
    EXPECT_TRUE(arrived);
    for (uint32_t i = 0; i < 2000 && train->GetState() != kStateLoading; ++i)
        RunFrames(1);
    ASSERT_EQ(train->GetState(), kStateLoading);
    // Planning from a stop without a held area starts at the head itself.
    train->SetReservedSlot(0);
    ASSERT_TRUE(train->PlanRouteToNextStop(true));
    int32_t x = 0, y = 0;
    train->GetHeadPosition(x, y);
    ASSERT_NE(train->GetRoute(), nullptr);
    EXPECT_EQ(train->GetRoute()->Get(0).x, uint32_t(x));
    EXPECT_EQ(train->GetRoute()->Get(0).y, uint32_t(y));
}

// A bus that leaves its stop keeps the stop's bay while its head is still
// on the stop's ground, and gives it up on the step that takes its head off
// it. The stop's lane runs on south of its bay within the stop, as the way
// out goes.
TEST_F(VehicleMotionTest, ABusLeavingItsStopGivesUpItsBayOnceItsHeadIsOffTheStopsGround) {
    Station* stops[2] = {nullptr, nullptr};
    ASSERT_NO_FATAL_FAILURE(BuildNorthBayStops(stops));
    Vehicle* bus = Buy(kFirstType);
    ASSERT_TRUE(bus && Schedule(*bus, {stops[0], stops[1]}));
    Station* stop = nullptr;
    for (uint32_t frame = 0; frame < 20000 && !stop; ++frame) {
        RunFrames(1);
        if (bus->GetState() == kStateLoading)
            stop = bus->GetStationUnderVehicle();
    }
    ASSERT_NE(stop, nullptr);
    int32_t bayX = 0, bayY = 0;
    bus->GetHeadPosition(bayX, bayY);
    bool passedLane = false, left = false;
    for (uint32_t frame = 0; frame < 20000 && !left; ++frame) {
        RunFrames(1);
        int32_t x = 0, y = 0;
        bus->GetHeadPosition(x, y);
        const bool onGround = StationAtTile(x, y) == stop;
        passedLane = passedLane || (onGround && (x != bayX || y != bayY));
        left = !onGround;
        EXPECT_EQ(stop->HasVehicle(bus->GetId()), onGround) << "head at " << x << "," << y;
    }
    EXPECT_TRUE(passedLane) << "the head never stood on the stop's lane past its bay";
    EXPECT_TRUE(left);
}

// A bus whose step onto its goal books the bay and takes the stop's way
// into it in place of its way's last point, but finds that way held, puts
// its way back as it was, point for point; the step that goes through keeps
// the stop's way.
TEST_F(VehicleMotionTest, ABusBlockedOnTheStopsWayIntoItsBayKeepsItsWayAsItWas) {
    Station* stops[2] = {nullptr, nullptr};
    ASSERT_NO_FATAL_FAILURE(
        BuildNorthBayStops(stops, kRoutedBayStopLayout, kRoutedBayStopRow, kRoutedBayStopRoute));
    Station* b = stops[1];
    Vehicle* bus = Buy(kFirstType);
    ASSERT_TRUE(bus && Schedule(*bus, {stops[0], b}));
    RouteCursor cursor;
    auto headOn = [&] {
        return bus->StartRouteCursor(cursor) && bus->NextRouteTile(cursor) &&
               StationAtTile(cursor.x, cursor.y) == b && bus->GetStationUnderVehicle() != b;
    };
    for (uint32_t frame = 0; frame < 20000 && !headOn(); ++frame)
        RunFrames(1);
    ASSERT_TRUE(headOn());
    auto way = [&] {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint8_t>> points;
        for (uint32_t i = 0; bus->GetRoute() && i < bus->GetRoute()->Count(); ++i) {
            const Waypoint& w = bus->GetRoute()->Get(i);
            points.emplace_back(w.x, w.y, w.value, w.direction);
        }
        return points;
    };
    const auto before = way();
    const uint32_t position = bus->GetRoutePosition();
    // Another vehicle holds both lanes of the stop's tile the bus enters.
    Vehicle* other = Buy(kFirstType);
    ASSERT_NE(other, nullptr);
    other->SetState(kStateBlockedOnTrack);
    for (uint32_t lane = 0; lane < 2; ++lane)
        SetLaneHolder(0, cursor.x, cursor.y, lane, other->GetId());
    EXPECT_FALSE(bus->CanAdvanceTo(cursor.x, cursor.y, cursor.heading));
    EXPECT_EQ(bus->GetBlockerId(), other->GetId());
    EXPECT_EQ(way(), before);
    EXPECT_EQ(bus->GetRoutePosition(), position);
    EXPECT_EQ(bus->GetReservedSlot(), 0u);
    for (uint32_t lane = 0; lane < 2; ++lane)
        SetLaneHolder(0, cursor.x, cursor.y, lane, 0);
    EXPECT_TRUE(bus->CanAdvanceTo(cursor.x, cursor.y, cursor.heading));
    EXPECT_EQ(way().size(), before.size() + 1) << "the stop's way into the bay was not taken";
}

// A vehicle holds a bay or platform of its goal only while its way in goes
// through. A bus whose way into the stop is held when it comes in gives up
// the bay it took and keeps its way; once the way is clear it books one
// afresh and comes in. A train that runs on over plain track gives up a
// platform of its goal booked on a step that did not go through, so that it
// books afresh wherever its way comes in.
TEST_F(VehicleMotionTest, AVehicleHoldsNoLoadAreaOfItsGoalWhileItsWayInDoesNotGoThrough) {
    auto headOn = [](const Vehicle& vehicle, const Station& station) {
        RouteCursor cursor;
        return vehicle.StartRouteCursor(cursor) && vehicle.NextRouteTile(cursor) &&
               StationAtTile(cursor.x, cursor.y) == &station && vehicle.GetStationUnderVehicle() != &station;
    };
    auto holdsNone = [](const Vehicle& vehicle, const Station& station) {
        for (uint32_t n = 1; n <= 31; ++n)
            if (station.IsLoadAreaReserved(n))
                return false;
        return vehicle.GetReservedSlot() == 0 && !station.HasVehicle(vehicle.GetId());
    };
    {
        SCOPED_TRACE("bus");
        // A stop of the test's own whose lane runs from its south end to
        // the bay at its north end: a bus coming in from the south drives
        // a tile outside the bay first.
        Station* stops[2] = {nullptr, nullptr};
        ASSERT_NO_FATAL_FAILURE(BuildNorthBayStops(stops));
        Station* b = stops[1];
        Vehicle* bus = Buy(kFirstType);
        ASSERT_TRUE(bus && Schedule(*bus, {stops[0], b}));
        for (uint32_t frame = 0; frame < 20000 && !headOn(*bus, *b); ++frame)
            RunFrames(1);
        ASSERT_TRUE(headOn(*bus, *b));
        RouteCursor cursor;
        ASSERT_TRUE(bus->StartRouteCursor(cursor) && bus->NextRouteTile(cursor));
        // Another vehicle stands on both lanes of the stop's tile the bus
        // comes in by; the bay beyond it is free.
        Vehicle* other = Buy(kFirstType);
        ASSERT_NE(other, nullptr);
        other->SetState(kStateBlockedOnTrack);
        for (uint32_t lane = 0; lane < 2; ++lane)
            SetLaneHolder(0, cursor.x, cursor.y, lane, other->GetId());
        ASSERT_NE(bus->GetRoute(), nullptr);
        const uint32_t count = bus->GetRoute()->Count(), position = bus->GetRoutePosition();
        bus->WakeNow();
        bus->Step();
        EXPECT_EQ(bus->GetBlockerId(), other->GetId());
        EXPECT_TRUE(holdsNone(*bus, *b));
        ASSERT_NE(bus->GetRoute(), nullptr);
        EXPECT_EQ(bus->GetRoute()->Count(), count);
        EXPECT_EQ(bus->GetRoutePosition(), position);
        auto holdWayIn = [&](ObjectHandle holder) {
            for (uint32_t lane = 0; lane < 2; ++lane)
                SetLaneHolder(0, cursor.x, cursor.y, lane, holder);
        };
        // A step that books the bay and adds the way into it but is not
        // taken, then one blocked on the way in: the bay booked with that
        // way stays, and the bus's way is the same when it tries once more.
        auto way = [&] {
            std::vector<std::pair<uint32_t, uint32_t>> points;
            for (uint32_t i = 0; bus->GetRoute() && i < bus->GetRoute()->Count(); ++i)
                points.emplace_back(bus->GetRoute()->Get(i).x, bus->GetRoute()->Get(i).y);
            return points;
        };
        holdWayIn(0);
        ASSERT_TRUE(bus->CanAdvanceTo(cursor.x, cursor.y, cursor.heading));
        const uint32_t bay = bus->GetReservedSlot();
        const auto booked = way();
        holdWayIn(other->GetId());
        EXPECT_FALSE(bus->CanAdvanceTo(cursor.x, cursor.y, cursor.heading));
        EXPECT_EQ(bus->GetReservedSlot(), bay);
        EXPECT_TRUE(b->IsLoadAreaReserved(bay));
        holdWayIn(0);
        EXPECT_TRUE(bus->CanAdvanceTo(cursor.x, cursor.y, cursor.heading));
        EXPECT_EQ(way(), booked);
        other->SetState(kStateIdle);
        for (uint32_t frame = 0; frame < 4000 && bus->GetState() != kStateLoading; ++frame)
            RunFrames(1);
        EXPECT_EQ(bus->GetState(), kStateLoading);
        EXPECT_EQ(bus->GetStationUnderVehicle(), b);
        EXPECT_NE(bus->GetReservedSlot(), 0u);
    }
    {
        SCOPED_TRACE("train");
        Station* a = nullptr;
        Station* b = nullptr;
        Vehicle* train = SetUpLine(1, a, b, true);
        ASSERT_NE(train, nullptr);
        auto outOnTheLine = [&] {
            int32_t x = 0, y = 0;
            train->GetHeadPosition(x, y);
            RouteCursor cursor;
            return train->GetState() == kStateMoving && StationAtTile(x, y) == nullptr &&
                   train->StartRouteCursor(cursor) && train->NextRouteTile(cursor) &&
                   StationAtTile(cursor.x, cursor.y) == nullptr;
        };
        for (uint32_t frame = 0; frame < 20000 && !outOnTheLine(); ++frame)
            RunFrames(1);
        ASSERT_TRUE(outOnTheLine());
        // Platform 1 of the goal booked for the train, as an arrival that
        // then met a held signal leaves it.
        b->SetLoadAreaReserved(1, true);
        b->AddKey(train->GetId());
        train->SetReservedSlot(1);
        train->WakeNow();
        train->Step();
        EXPECT_TRUE(holdsNone(*train, *b));
        for (uint32_t frame = 0; frame < 20000 && train->GetState() != kStateLoading; ++frame)
            RunFrames(1);
        EXPECT_EQ(train->GetState(), kStateLoading);
        EXPECT_EQ(train->GetStationUnderVehicle(), b);
        EXPECT_NE(train->GetReservedSlot(), 0u);
    }
}

} // namespace
