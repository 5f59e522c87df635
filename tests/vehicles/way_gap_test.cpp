// A road vehicle or train whose way loses a tile ahead of it never drives
// onto the gap: it takes another way to its next stop where there is one,
// else it stands before the gap, its owner told it finds no way, and drives
// on once the tile is laid again; saved while standing there, the game goes
// on as one that ran straight through. A train sees the gap from the last
// switch before it and turns off there onto the other line, also when the
// missing piece is one being rebuilt. Whether the way goes on onto a tile
// takes the side the vehicle comes in by.
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/build_route_planner.h"
#include "transport/route_construction.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "world/world_cell.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The train's other line leaves its line this many tiles before the gap
// and joins it again as many tiles after it.
constexpr uint32_t kSwitchBeforeGap = 6;
constexpr uint32_t kTimber = 1, kSteel = 2;

struct GapCase {
    const char* name;
    int32_t mode;
    bool wayAround;
    // The gap's piece is not taken up but being rebuilt (timber track
    // upgraded): a queued build's piece that its workers have not laid yet.
    bool rebuilt = false;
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
        // The track is timber track: past a junction the route search
        // takes only track of a row the train may run on.
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; mode == 1 && y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y) && map.GetRouteTypeAt(1, x, y) == 0)
                    map.SetRouteType(1, x, y, kTimber);
    }

    // The way on the gap tile taken up, its neighbours' arms into it too;
    // or, when the case says so, rebuilt by a queued build as steel track:
    // the tile written as the build writes it, its change reaching the
    // route graph only once the build is done.
    void CutGap() const {
        WorldMap& map = GetWorldMap();
        const auto [x, y] = gap;
        if (GetParam().rebuilt) {
            TileEditRecord piece = ReadTileEdit(x, y, 1);
            piece.trackRow = kSteel;
            const bool changed = map.TrackNetworkChanged();
            WriteTileBack(piece, 1, kSteel, true, 0);
            ASSERT_TRUE(map.GetRouteFlagA(1, x, y));
            if (!changed)
                map.ClearTrackNetworkChanged();
            return;
        }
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

    // Laid again; a piece being rebuilt is finished as its worker finishes
    // it, and the build's change reaches the network.
    void Mend() const {
        if (GetParam().rebuilt) {
            WorldMap& map = GetWorldMap();
            map.SetRouteFlagA(1, gap.first, gap.second, false);
            map.MarkTrackNetworkChangedAtNotedTiles();
            return;
        }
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
            // Track runs straight on from the platforms, along their row;
            // the other line parts from it on a switch some tiles before the
            // gap and joins it again as far after it.
            line = {{ax, ay}, {bx, by}};
            gap = {(ax + bx) / 2, ay};
            const uint32_t west = gap.first - kSwitchBeforeGap, east = gap.first + kSwitchBeforeGap;
            loop = {{west, ay}, {west, ay + 6}, {east, ay + 6}, {east, ay}};
            if (GetParam().wayAround)
                for (uint32_t x = west + 1; x < gap.first; ++x)
                    approach.emplace_back(x, ay);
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
    // A train whose line has another beside it never runs up to the gap
    // past the switch where that line parts.
    bool RunToGoal(Vehicle& vehicle, uint32_t frames, bool cut) {
        for (uint32_t f = 0; f < frames; ++f) {
            RunFrames(1);
            if (cut && OnGap(vehicle)) {
                ADD_FAILURE() << "on the gap at frame " << f;
                return false;
            }
            int32_t x = 0, y = 0;
            vehicle.GetHeadPosition(x, y);
            if (cut && std::find(approach.begin(), approach.end(), std::pair{uint32_t(x), uint32_t(y)}) !=
                           approach.end()) {
                ADD_FAILURE() << "ran on towards the gap past the switch, to " << x << "," << y
                              << " at frame " << f;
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
    // A train's line from the switch before the gap up to the gap.
    Points approach;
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
    int32_t x = 0, y = 0;
    vehicle->GetHeadPosition(x, y);
    if (!approach.empty()) {
        ASSERT_LT(x, int32_t(approach.front().first) - 1) << "the train is still before the switch";
    }
    CutGap();
    const ObjectHandle id = vehicle->GetId();
    if (GetParam().wayAround) {
        // It goes around the gap, no notice raised; a game saved on the way
        // goes on alike.
        ExpectGoesOnAsUnsaved(game, [&] {
            Vehicle* again = GetVehicle(id);
            ASSERT_NE(again, nullptr);
            EXPECT_TRUE(RunToGoal(*again, kLongRun, true));
            EXPECT_FALSE(again->HasNoRouteNotice());
        });
        return;
    }
    EXPECT_FALSE(RunToGoal(*vehicle, kLongRun, true));
    // It stands on the tile before the gap, its owner told.
    vehicle->GetHeadPosition(x, y);
    EXPECT_EQ(std::abs(x - int32_t(gap.first)) + std::abs(y - int32_t(gap.second)), 1) << x << "," << y;
    EXPECT_EQ(vehicle->GetState(), kStateBlockedOnTrack);
    EXPECT_TRUE(vehicle->HasNoRouteNotice());
    // Laid again, the way is found, the notice goes and the vehicle comes
    // to its stop; a save taken while it stood goes on alike.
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
                                         GapCase{"train_without_way_around", 1, false},
                                         GapCase{"train_without_way_around_piece_rebuilt", 1, false, true},
                                         GapCase{"train_with_other_line", 1, true},
                                         GapCase{"train_with_other_line_piece_rebuilt", 1, true, true}),
                         [](const testing::TestParamInfo<GapCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
