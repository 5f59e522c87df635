// A road vehicle or train whose way loses a tile ahead of it never drives
// onto the gap: it takes another way to its next stop where there is one,
// else it stands before the gap, its owner told it finds no way, and drives
// on once the tile is laid again; saved while standing there, the game goes
// on as one that ran straight through. Whether the way goes on onto a tile
// takes the side the vehicle comes in by.
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "world/world_cell.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The test's own types, one per mode from this row on.
constexpr int32_t kGapType = 970;
// Long enough for either vehicle to cross the map several times.
constexpr uint32_t kLongRun = 6000;

struct GapCase {
    const char* name;
    int32_t mode;
    bool wayAround;
};

struct WayGapTest : VehicleGameTest, testing::WithParamInterface<GapCase> {
    WayGapTest() {
        for (int32_t m = 0; m < 2; ++m)
            TestVehicleType(kGapType + m, "Gap test " + std::to_string(m), m, TestVehicleKind(m));
        Fund();
    }

    using Points = std::vector<std::pair<uint32_t, uint32_t>>;

    // Lays the line's way, and the loop around the gap tile when asked.
    void LayWays(bool withLoop) const {
        RouteNetwork net;
        for (const Points* points : {&line, withLoop ? &loop : nullptr})
            if (points)
                for (size_t i = 1; i < points->size(); ++i)
                    net.Run(uint32_t(mode), (*points)[i - 1].first, (*points)[i - 1].second,
                            (*points)[i].first, (*points)[i].second);
        net.Apply();
    }

    // The way on the gap tile taken up, its neighbours' arms into it too.
    void CutGap() const {
        WorldMap& map = GetWorldMap();
        const auto [x, y] = gap;
        for (const auto& [dx, dy, arm] : {std::tuple{0, -1, 4u}, {1, 0, 8u}, {0, 1, 1u}, {-1, 0, 2u}}) {
            const uint32_t nx = x + uint32_t(dx), ny = y + uint32_t(dy);
            if (map.GetCellKind(nx, ny) != kCellRoute)
                continue;
            if (mode == 0)
                map.SetRoadDirections(nx, ny, map.GetRoadDirections(nx, ny) & ~arm);
            else
                map.SetTrackDirections(nx, ny, map.GetTrackDirections(nx, ny) & ~arm);
        }
        map.SetCellKindAt(x, y, kCellPlain);
        RebuildRoutePlannerGraph(uint32_t(mode));
    }

    void Mend() const {
        LayWays(GetParam().wayAround);
        RebuildRoutePlannerGraph(uint32_t(mode));
    }

    // The line: two stations joined by the mode's way; the gap tile lies
    // half-way along it.
    Vehicle* SetUpLine() {
        Station* a = TestStationOf(mode, 10, 10);
        Station* b = TestStationOf(mode, 40, 10);
        LayoutTile pa, pb;
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb))
            return nullptr;
        const auto ax = uint32_t(pa.x), ay = uint32_t(pa.y), bx = uint32_t(pb.x), by = uint32_t(pb.y);
        if (mode == 0) {
            // Down from the stops to row 40, the gap on that row; the loop
            // leaves it before the gap and joins it again after.
            line = {{ax, ay}, {ax, 40}, {bx, 40}, {bx, by}};
            gap = {(ax + bx) / 2, 40};
            loop = {{gap.first - 4, 40}, {gap.first - 4, 48}, {gap.first + 4, 48}, {gap.first + 4, 40}};
        } else {
            // Track runs straight on from the platforms, along their row.
            line = {{ax, ay}, {bx, by}};
            gap = {(ax + bx) / 2, ay};
        }
        CreateRoutePlanners();
        LayWays(GetParam().wayAround);
        PlaceTestStations({a, b});
        RebuildRoutePlannerGraph(uint32_t(mode));
        goal = b->GetId();
        Vehicle* vehicle = Buy(kGapType + mode);
        return vehicle && Schedule(*vehicle, {a, b}) ? vehicle : nullptr;
    }

    // Whether the vehicle holds the gap tile anywhere along its trail.
    bool OnGap(const Vehicle& vehicle) const {
        const uint32_t length = vehicle.GetOccupiedLength();
        for (uint32_t i = 0; i < length && i < vehicle.Trail().size(); ++i)
            if (uint32_t(vehicle.Trail()[i].x) == gap.first && uint32_t(vehicle.Trail()[i].y) == gap.second)
                return true;
        return false;
    }

    // Runs up to `frames` frames until the vehicle is served at the goal;
    // whether it was. The vehicle is never on the gap while that is cut.
    bool RunToGoal(Vehicle& vehicle, uint32_t frames, bool cut) {
        for (uint32_t f = 0; f < frames; ++f) {
            RunFrames(1);
            if (cut && OnGap(vehicle)) {
                ADD_FAILURE() << "on the gap at frame " << f;
                return false;
            }
            const Station* under = vehicle.GetStationUnderVehicle();
            if ((vehicle.GetState() == kStateUnloading || vehicle.GetState() == kStateLoading) && under &&
                under->GetId() == goal)
                return true;
        }
        return false;
    }

    const int32_t mode = GetParam().mode;
    Points line, loop;
    std::pair<uint32_t, uint32_t> gap;
    ObjectHandle goal = 0;
};

TEST_P(WayGapTest, AVehicleNeverDrivesOntoAMissingTileOfItsWay) {
    Vehicle* vehicle = SetUpLine();
    ASSERT_NE(vehicle, nullptr);
    // Off from the first stop, the gap still ahead.
    for (uint32_t f = 0; f < 400 && (vehicle->GetState() != kStateMoving || vehicle->StandsInStation()); ++f)
        RunFrames(1);
    ASSERT_EQ(vehicle->GetState(), kStateMoving);
    CutGap();
    if (GetParam().wayAround) {
        // It goes around the gap, no notice raised.
        EXPECT_TRUE(RunToGoal(*vehicle, kLongRun, true));
        EXPECT_FALSE(vehicle->HasNoRouteNotice());
        return;
    }
    EXPECT_FALSE(RunToGoal(*vehicle, kLongRun, true));
    // It stands on the tile before the gap, its owner told.
    int32_t x = 0, y = 0;
    vehicle->GetHeadPosition(x, y);
    EXPECT_EQ(std::abs(x - int32_t(gap.first)) + std::abs(y - int32_t(gap.second)), 1) << x << "," << y;
    EXPECT_EQ(vehicle->GetState(), kStateBlockedOnTrack);
    EXPECT_TRUE(vehicle->HasNoRouteNotice());
    // Laid again, the way is found, the notice goes and the vehicle comes
    // to its stop; a save taken while it stood goes on alike.
    const ObjectHandle id = vehicle->GetId();
    ExpectGoesOnAsUnsaved(game, [&] {
        Mend();
        Vehicle* again = GetVehicle(id);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(RunToGoal(*again, kLongRun, false));
        EXPECT_FALSE(again->HasNoRouteNotice());
    });
}

struct WayAheadTest : VehicleGameTest {
    WayAheadTest() {
        for (int32_t m = 0; m < 4; ++m)
            TestVehicleType(kGapType + m, "Gap test " + std::to_string(m), m, TestVehicleKind(m));
        Fund();
    }
};

TEST_F(WayAheadTest, TheWayGoesOnOnlyOntoATileWhoseWayReachesTheSideComeInBy) {
    // A road running north-south on (10, 10); on (12, 10) the same road
    // crossed by track running east-west; (14, 10) bare ground.
    RouteNetwork net;
    net.Run(0, 10, 9, 10, 11);
    net.Run(0, 12, 9, 12, 11);
    net.Run(1, 11, 10, 13, 10);
    net.Apply();
    struct Case {
        const char* what;
        int32_t mode;
        int32_t x, y;
        uint32_t heading;
        bool goesOn;
    };
    constexpr uint32_t kNorth = 1, kEast = 2, kSouth = 4;
    const Case cases[] = {
        {"road entered along it", 0, 10, 10, kSouth, true},
        {"road entered against it", 0, 10, 10, kNorth, true},
        {"road entered from the side", 0, 10, 10, kEast, false},
        {"crossing's road entered along it", 0, 12, 10, kSouth, true},
        {"crossing's road entered from the track's side", 0, 12, 10, kEast, false},
        {"crossing's track entered along it", 1, 12, 10, kEast, true},
        {"crossing's track entered from the road's side", 1, 12, 10, kSouth, false},
        {"road tile for a train", 1, 10, 10, kSouth, false},
        {"bare ground by road", 0, 14, 10, kEast, false},
        {"bare ground by track", 1, 14, 10, kEast, false},
        {"off the map", 0, -1, 10, kEast, false},
        {"bare ground for a ship", 2, 14, 10, kEast, true},
        {"bare ground for an aircraft", 3, 14, 10, kEast, true},
    };
    for (const Case& c : cases) {
        Vehicle* vehicle = Buy(kGapType + c.mode);
        ASSERT_NE(vehicle, nullptr) << c.what;
        EXPECT_EQ(vehicle->WayLeadsOnto(c.x, c.y, c.heading), c.goesOn) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, WayGapTest,
                         testing::Values(GapCase{"bus_without_way_around", 0, false},
                                         GapCase{"bus_with_way_around", 0, true},
                                         GapCase{"train_without_way_around", 1, false}),
                         [](const testing::TestParamInfo<GapCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
