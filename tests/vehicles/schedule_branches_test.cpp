// Trains on schedules that keep their routes: at a junction where another
// platform of the next station can be reached while their own is held they
// turn off towards it; a station that changes under a running schedule
// gives it new routes (or, demolished, leaves it) and the train goes on
// serving its stops; a game saved and loaded finds the same junctions and
// goes on alike.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An engine of one square past the shipped rows.
constexpr int32_t kBranchEngine = 930;
// Station kinds of the shipped data: two platforms of six squares, one of
// four, and four of eight.
constexpr int32_t kBranchTwoPlatforms = 4;
constexpr int32_t kBranchOnePlatform = 3;
constexpr int32_t kBranchFourPlatforms = 5;
constexpr uint32_t kBranchTrackRow = 1;

struct ScheduleBranchesTest : VehicleGameTest {
    ScheduleBranchesTest() {
        VehicleRow* r = TestVehicleType(kBranchEngine, "Branch engine", 1, TestVehicleKind(1));
        r->CanCarryProduct = 0;
        r->VehicleLayout.Resize(1, 1);
        r->VehicleLayout.SetCell(0, 0, 1);
        r->VehicleLength.Resize(1, 1);
        r->VehicleLength.SetCell(0, 0, 4);
        Fund();
    }

    // A track station of the kind with its platforms running east and west
    // from its origin at (x, y); null when the data has none.
    static Station* RailStation(int32_t kind, int32_t x, int32_t y) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->ConnectionType != 1)
            return nullptr;
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        if (station)
            station->SetUp(0, 2, kind, x, y);
        return station;
    }

    // Two stations of two platforms (rows 10 and 12), their first
    // platforms joined by a straight track along row 10. With spur set, at
    // x 35 a spur turns south off it to row 12 and runs on to the far
    // station's second platform; else a loop runs north of the straight
    // track from x 20 to x 30.
    bool SetUpTrack(bool spur) {
        a = RailStation(kBranchTwoPlatforms, 6, 10);
        b = RailStation(kBranchTwoPlatforms, 44, 10);
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb) || !b->GetLoadPoint(2, pb2) ||
            pa.y != 10 || pb.y != 10 || pb2.y != 12)
            return false;
        y = 10;
        spurY = 12;
        CreateRoutePlanners();
        RouteNetwork net;
        // From end to end of the platforms, so that no piece on them ends.
        const uint32_t west = uint32_t(a->GetOriginX()), east = uint32_t(b->GetOriginX()) + 5;
        net.Path(1, {{west, y}, {east, y}});
        if (spur)
            net.Path(1, {{35, y}, {35, spurY}, {east, spurY}});
        else
            net.Path(1, {{20, y}, {20, y - 4}, {30, y - 4}, {30, y}});
        net.Apply();
        // Timber track, on which the engine may run.
        WorldMap& map = GetWorldMap();
        for (uint32_t ty = 0; ty < map.GetHeight(); ++ty)
            for (uint32_t tx = 0; tx < map.GetWidth(); ++tx)
                if (map.GetTrackDirections(tx, ty) != 0)
                    map.SetRouteType(1, tx, ty, kBranchTrackRow);
        PlaceTestStations({a, b});
        RebuildRoutePlannerGraph(1);
        return true;
    }

    // A train bought and given a schedule that keeps its routes over the
    // stations, by command; null when that fails.
    Vehicle* RunTrain(const std::vector<Station*>& stops) {
        Vehicle* train = Buy(kBranchEngine);
        if (!train)
            return nullptr;
        VehicleSchedule form(true, 0);
        form.SetMode(1);
        for (uint32_t i = 0; i < stops.size(); ++i)
            form.InsertStationStop(i, stops[i]->GetId(), 0, 1);
        std::vector<uint8_t> flat;
        if (!form.WriteFlat(flat, kMaxPayloadSize))
            return nullptr;
        SetScheduleCommand set(train->GetId(), flat);
        game.Post(set);
        game.DrainCommands();
        VehicleSchedule* own = train->GetSchedule();
        return own && own->GetKeepsRoutes() && own->GetRoute(0) ? train : nullptr;
    }

    // Runs frames until the train stands at the station serving its stop,
    // at most `frames`; whether it came there. Notes whether its head ever
    // stood on the row of the spur or of the loop.
    bool RunUntilAt(Vehicle*& train, const Station* station, uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            RunFrames(1);
            train = AllVehicles().empty() ? nullptr : AllVehicles().front();
            if (!train)
                return false;
            const TrailPoint head = train->Trail()[0];
            tookSpur = tookSpur || (head.y == int32_t(spurY) && head.x > 35 && head.x < b->GetOriginX());
            tookLoop = tookLoop || head.y == int32_t(y) - 4;
            if (train->GetStationUnderVehicle() == station &&
                (train->GetState() == kStateUnloading || train->GetState() == kStateLoading))
                return true;
        }
        return false;
    }

    static bool Passes(const WaypointList& list, uint32_t x, uint32_t ty) {
        bool met = false;
        list.VisitTiles([&](uint32_t tx, uint32_t yy, uint8_t, uint8_t, uint32_t) {
            met = met || (tx == x && yy == ty);
        });
        return met;
    }

    void Break(uint32_t x) {
        GetWorldMap().ResetCell(x, y);
        GetWorldMap().MarkTrackNetworkChanged();
        RebuildRoutePlannerGraph(1);
    }

    Station* a = nullptr;
    Station* b = nullptr;
    LayoutTile pa, pb, pb2;
    uint32_t y = 0;
    uint32_t spurY = 0;
    bool tookSpur = false;
    bool tookLoop = false;
};

TEST_F(ScheduleBranchesTest, ATrainWhosePlatformIsHeldTurnsOffAtTheJunctionTowardsAnotherOne) {
    struct Case {
        const char* what;
        bool held;
        uint32_t platform;
        bool spur;
    };
    const Case cases[] = {
        {"its platform free: straight on to it", false, 1, false},
        {"its platform held: round by the spur to the second", true, 2, true},
    };
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        ::DeleteAllSchedules();
        tookSpur = false;
        ASSERT_TRUE(SetUpTrack(true)) << c.what;
        Vehicle* train = RunTrain({a, b});
        ASSERT_NE(train, nullptr) << c.what;
        ASSERT_TRUE(RunUntilAt(train, a, 400)) << c.what << ": placed at the first stop";
        // Another train stands at the far station's first platform.
        b->SetLoadAreaReserved(1, c.held);
        ASSERT_TRUE(RunUntilAt(train, b, 2000)) << c.what;
        EXPECT_EQ(train->GetReservedSlot(), c.platform) << c.what;
        EXPECT_EQ(tookSpur, c.spur) << c.what;
        EXPECT_EQ(train->GetSchedule()->GetStopLoadPoint(1), c.platform) << c.what;
        // The platforms end where the track ends: the train turns back.
        b->SetLoadAreaReserved(1, false);
        EXPECT_TRUE(RunUntilAt(train, a, 4000)) << c.what << ": back from the far end of its platform";
        EXPECT_TRUE(RunUntilAt(train, b, 4000)) << c.what << ": on to the far station again";
    }
}

TEST_F(ScheduleBranchesTest, JunctionTilesAreFoundAgainWhenTheWaysOrTheRouteChanged) {
    struct Case {
        const char* what;
        bool cutSpur;
        bool reverseStops;
        uint8_t mask; // at the junction, 0 when it is none
    };
    const Case cases[] = {
        {"nothing changed: on east or down the spur", false, false, 2 | 4},
        {"the spur cut off at the junction: no junction", true, false, 0},
        // Route 0 now leads back west: the spur leads away from the next
        // station.
        {"the stops the other way round: on west only", false, true, 8},
    };
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        ::DeleteAllSchedules();
        ASSERT_TRUE(SetUpTrack(true)) << c.what;
        VehicleSchedule schedule(true, 0);
        schedule.SetMode(1);
        schedule.InsertStationStop(0, a->GetId(), 0, 1);
        schedule.InsertStationStop(1, b->GetId(), 0, 1);
        ASSERT_TRUE(schedule.IsTileOnSegment(0, 35, y)) << c.what;
        if (c.cutSpur) {
            GetWorldMap().ResetCell(35, y + 1);
            GetWorldMap().SetTrackDirections(35, y, 10);
            GetWorldMap().MarkTrackNetworkChanged();
        }
        if (c.reverseStops) {
            schedule.RemoveStop(0);
            schedule.InsertStationStop(1, a->GetId(), 0, 1);
        }
        uint8_t mask = 0;
        for (const VehicleSchedule::SegmentTile& t : schedule.GetSegmentTiles(0))
            if (t.x == 35 && t.y == int32_t(y))
                mask = t.branchMask;
        EXPECT_EQ(mask, c.mask) << c.what;
        EXPECT_EQ(schedule.IsTileOnSegment(0, 35, y), c.mask != 0) << c.what;
    }
}

// The stations joined by the straight track along row 10, and a switch on
// it whose shared end faces east: its branch runs back west along row 11
// and down to row 12, on to the near station's second platform.
TEST_F(ScheduleBranchesTest, JunctionsAreFoundOnASwitchByTheWaysItOffers) {
    InstallSpecialTracks();
    ASSERT_TRUE(SetUpTrack(false));
    LayoutTile pa2;
    ASSERT_TRUE(a->GetLoadPoint(2, pa2));
    ASSERT_EQ(pa2.y, 12);
    RouteNetwork net;
    net.Path(1, {{33, 11}, {30, 11}, {30, 12}, {uint32_t(a->GetOriginX()), 12}});
    net.Apply();
    WorldMap& map = GetWorldMap();
    for (uint32_t tx = 0; tx < map.GetWidth(); ++tx)
        for (uint32_t ty = 11; ty <= 12; ++ty)
            if (map.GetTrackDirections(tx, ty) != 0)
                map.SetRouteType(1, tx, ty, kBranchTrackRow);
    // The shipped switch turned a quarter: its straight way over (33..35,
    // 10), its ways parting at (34, 10).
    ASSERT_NE(CreateSpecialTrack(33, 10, 1, 0, kBranchTrackRow, 0), nullptr);
    map.MarkTrackNetworkChanged();
    RebuildRoutePlannerGraph(1);
    struct Case {
        const char* what;
        bool westwards;
        uint8_t mask;
    };
    const Case cases[] = {
        {"from the shared end: on west or down the branch", true, 8 | 4},
        {"onto the shared end: on east only", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleSchedule schedule(true, 0);
        schedule.SetMode(1);
        schedule.InsertStationStop(0, (c.westwards ? b : a)->GetId(), 0, 1);
        schedule.InsertStationStop(1, (c.westwards ? a : b)->GetId(), 0, 1);
        uint8_t mask = 0;
        for (const VehicleSchedule::SegmentTile& t : schedule.GetSegmentTiles(0))
            if (t.x == 34 && t.y == int32_t(y))
                mask = t.branchMask;
        EXPECT_EQ(mask, c.mask);
        if (!c.westwards)
            continue;
        // Its platform held, the route turns down the branch to the other.
        a->SetLoadAreaReserved(1, true);
        ASSERT_TRUE(schedule.TakeBranch(0, 34, y));
        EXPECT_EQ(schedule.GetStopLoadPoint(1), 2u);
        ASSERT_NE(schedule.GetRoute(0), nullptr);
        EXPECT_TRUE(Passes(*schedule.GetRoute(0), 34, 11));
        a->SetLoadAreaReserved(1, false);
    }
}

TEST_F(ScheduleBranchesTest, AChangedStationGivesTheRoutesLeavingItANewStartAndTheTrainGoesOn) {
    struct Case {
        const char* what;
        bool upgrade;
    };
    const Case cases[] = {{"extended", false}, {"rebuilt larger, two squares further west", true}};
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        ::DeleteAllSchedules();
        ASSERT_TRUE(SetUpTrack(false)) << c.what;
        Vehicle* train = RunTrain({a, b});
        ASSERT_NE(train, nullptr) << c.what;
        ASSERT_TRUE(RunUntilAt(train, a, 400)) << c.what;
        VehicleSchedule& schedule = *train->GetSchedule();
        if (c.upgrade) {
            a->UpgradeTo(a->GetOriginX() - 2, a->GetOriginY(), kBranchFourPlatforms);
        } else {
            uint32_t extension = 0;
            for (uint32_t id = 1; id < 64 && extension == 0; ++id)
                if (a->CanAddExtension(id))
                    extension = id;
            ASSERT_NE(extension, 0u) << c.what;
            BuildStationExtentionCommand extend(a->GetId(), extension);
            game.Post(extend);
            game.DrainCommands();
            ASSERT_TRUE(a->HasExtension(extension)) << c.what;
        }
        // The route leaving the station starts at its load point as it is
        // now and still ends at the far one.
        LayoutTile start;
        ASSERT_TRUE(a->GetLoadPoint(schedule.GetStopLoadPoint(0), start)) << c.what;
        const WaypointList* route = schedule.GetRoute(0);
        ASSERT_NE(route, nullptr) << c.what;
        EXPECT_EQ(route->Get(0).x, uint32_t(start.x)) << c.what;
        EXPECT_EQ(route->Get(0).y, uint32_t(start.y)) << c.what;
        EXPECT_EQ(route->Get(route->Count() - 1).x, uint32_t(pb.x)) << c.what;
        EXPECT_TRUE(RunUntilAt(train, b, 2000)) << c.what;
    }
}

TEST_F(ScheduleBranchesTest, ADemolishedStationLeavesEveryScheduleAndTheTrainGoesOnToItsNextStop) {
    ASSERT_TRUE(SetUpTrack(false));
    // A third station on the straight track between the loop's ends, on
    // the train's way and in a schedule that runs no vehicle.
    Station* c = RailStation(kBranchOnePlatform, 23, 10);
    LayoutTile pc;
    ASSERT_TRUE(c && c->GetLoadPoint(1, pc) && pc.y == int32_t(y));
    PlaceTestStations({c});
    RebuildRoutePlannerGraph(1);
    Vehicle* train = RunTrain({a, c, b});
    ASSERT_NE(train, nullptr);
    VehicleSchedule* idle = CreateSchedule(true, 0);
    idle->SetMode(1);
    idle->InsertStationStop(0, c->GetId(), 0, 1);
    idle->InsertStationStop(1, a->GetId(), 0, 1);
    ASSERT_TRUE(RunUntilAt(train, a, 400));
    const ObjectHandle gone = c->GetId();
    DemolishStationCommand demolish(gone);
    game.Post(demolish);
    game.DrainCommands();
    ASSERT_EQ(GetStation(gone), nullptr);
    for (VehicleSchedule* schedule : {train->GetSchedule(), idle}) {
        for (uint32_t n = 0; n < schedule->GetStationStopCount(); ++n)
            EXPECT_NE(schedule->GetStationIdOfStop(n), gone);
    }
    EXPECT_EQ(train->GetSchedule()->GetStationStopCount(), 2u);
    EXPECT_EQ(idle->GetStationStopCount(), 1u);
    // The track under the station went with it: on round the loop.
    tookLoop = false;
    EXPECT_TRUE(RunUntilAt(train, b, 2000));
    EXPECT_TRUE(tookLoop);
}

// A station demolished while a train is bound for it, or one before the
// train's current stop: the train keeps to the stops left, heading on to
// the next from where it is (not to where the station stood), and serves
// each as that stop. A fourth station stands on the loop.
TEST_F(ScheduleBranchesTest, ATrainKeepsToItsStopsWhenAStationOfItsScheduleIsDemolished) {
    struct Case {
        const char* what;
        bool first; // the station is the schedule's first stop, else its second
        bool underway;
    };
    const Case cases[] = {
        {"bound for the station when it goes", false, true},
        {"an earlier stop goes while it stands at the next", true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DeleteAllMapObjects();
        ::DeleteAllSchedules();
        ASSERT_TRUE(SetUpTrack(false));
        Station* c = RailStation(kBranchOnePlatform, 23, 10);
        Station* d = RailStation(kBranchOnePlatform, 23, 6);
        LayoutTile pc, pd;
        ASSERT_TRUE(c && c->GetLoadPoint(1, pc) && pc.y == int32_t(y));
        ASSERT_TRUE(d && d->GetLoadPoint(1, pd) && pd.y == int32_t(y) - 4);
        PlaceTestStations({c, d});
        RebuildRoutePlannerGraph(1);
        Vehicle* train =
            RunTrain(k.first ? std::vector<Station*>{c, a, b, d} : std::vector<Station*>{a, c, b, d});
        ASSERT_NE(train, nullptr);
        ASSERT_TRUE(RunUntilAt(train, a, 2000));
        if (k.underway) {
            // Off from the platform, on the way to the station.
            for (uint32_t i = 0; i < 400 && (train->GetStationUnderVehicle() || train->Trail()[0].x < 14);
                 ++i)
                RunFrames(1);
            ASSERT_EQ(train->GetStationUnderVehicle(), nullptr);
            ASSERT_LT(train->Trail()[0].x, 20);
        }
        DemolishStationCommand demolish(c->GetId());
        game.Post(demolish);
        game.DrainCommands();
        ASSERT_EQ(train->GetSchedule()->GetStationStopCount(), 3u);
        // The next station it serves is the far one, as that stop.
        const Station* served = nullptr;
        for (uint32_t i = 0; i < 3000 && !served; ++i) {
            RunFrames(1);
            const Station* under = train->GetStationUnderVehicle();
            if (under && under != a &&
                (train->GetState() == kStateUnloading || train->GetState() == kStateLoading))
                served = under;
        }
        EXPECT_EQ(served, b);
        EXPECT_EQ(train->GetSchedule()->GetStopStation(train->GetCurrentStop()), b);
    }
}

// A train bound for the other station of its two when that station is
// demolished: left with one stop, it goes back to it rather than stand out
// on the line for good, and stands there with the owner told it has no way.
TEST_F(ScheduleBranchesTest, ATrainWhoseOtherStationGoesReturnsToItsOnlyStopAndSaysItHasNoWay) {
    ASSERT_TRUE(SetUpTrack(false));
    Vehicle* train = RunTrain({a, b});
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(RunUntilAt(train, a, 2000));
    for (uint32_t i = 0; i < 400 && (train->GetStationUnderVehicle() || train->Trail()[0].x < 14); ++i)
        RunFrames(1);
    ASSERT_EQ(train->GetStationUnderVehicle(), nullptr);
    DemolishStationCommand demolish(b->GetId());
    game.Post(demolish);
    game.DrainCommands();
    ASSERT_EQ(train->GetSchedule()->GetStationStopCount(), 1u);
    // Before, it stood where it was, 8 tiles out, without a way.
    bool served = false;
    for (uint32_t i = 0; i < 2000 && !served; ++i) {
        RunFrames(1);
        served = train->GetStationUnderVehicle() == a &&
                 (train->GetState() == kStateUnloading || train->GetState() == kStateLoading);
    }
    EXPECT_TRUE(served);
    RunFrames(600);
    EXPECT_EQ(train->GetStationUnderVehicle(), a);
    EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
    EXPECT_TRUE(train->HasNoRouteNotice());
}

TEST_F(ScheduleBranchesTest, AStationIsNotDemolishedWhileATrainStandsAtItsPlatform) {
    ASSERT_TRUE(SetUpTrack(false));
    Vehicle* train = RunTrain({a, b});
    ASSERT_NE(train, nullptr);
    // The train comes in to the far station's first platform.
    ASSERT_TRUE(RunUntilAt(train, b, 2000));
    const ObjectHandle held = b->GetId();
    EXPECT_FALSE(b->IsFree(15));
    EXPECT_NE(b->IsLoadAreaOccupied(1), 0u);
    EXPECT_EQ(b->IsLoadAreaOccupied(2), 0u);
    const int64_t money = GetPlayer(0)->GetMoney();
    DemolishStationCommand demolish(held);
    game.Post(demolish);
    game.DrainCommands();
    // Refused: the station, its platform track and the money stay, and the
    // train goes on.
    ASSERT_EQ(GetStation(held), b);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
    EXPECT_NE(GetWorldMap().GetTrackDirections(uint32_t(pb.x), uint32_t(pb.y)), 0u);
    ASSERT_TRUE(RunUntilAt(train, a, 2000));
    // Once the train has left, the station comes down.
    EXPECT_TRUE(b->IsFree(15));
    game.Post(demolish);
    game.DrainCommands();
    EXPECT_EQ(GetStation(held), nullptr);
}

TEST_F(ScheduleBranchesTest, ALoadedGameFindsTheSameJunctionsAndGoesOnAlike) {
    ASSERT_TRUE(SetUpTrack(true));
    Vehicle* train = RunTrain({a, b});
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(RunUntilAt(train, a, 400));
    b->SetLoadAreaReserved(1, true);
    const int32_t id = train->GetSchedule()->GetId();
    ASSERT_GE(id, 0);
    auto tiles = [&](uint32_t k) {
        std::vector<std::vector<int32_t>> out;
        for (const VehicleSchedule::SegmentTile& t : GetSchedule(uint32_t(id))->GetSegmentTiles(k))
            out.push_back({t.x, t.y, t.branchMask, t.direction});
        return out;
    };
    const auto before0 = tiles(0), before1 = tiles(1);
    ASSERT_EQ(before0.size(), 1u) << "the spur's junction";
    const auto sameBranchTiles = [&] {
        ASSERT_NE(GetSchedule(uint32_t(id)), nullptr);
        EXPECT_EQ(tiles(0), before0);
        EXPECT_EQ(tiles(1), before1);
    };
    ASSERT_NO_FATAL_FAILURE(ExpectGoesOnAsUnsaved(
        game, [&] { RunFrames(600); }, GoesOnChecks::AfterLoad(sameBranchTiles)));
    train = AllVehicles().front();
    EXPECT_EQ(train->GetSchedule()->GetStopLoadPoint(1), 2u) << "the turn was taken in the loaded game too";
}

} // namespace
