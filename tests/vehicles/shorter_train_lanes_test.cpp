// A train that gets shorter (made up anew from its schedule, a unit
// uncoupled, handed over to another unit) gives up the lanes of the tiles
// it no longer covers: another train can run onto them, and a game saved
// after the change goes on after loading as the unsaved one does.
#include "data/generated/vehicle_tables.h"
#include "gameloop/saved_game.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_loading.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kShortEngine = 931, kLongEngine = 932;
// A track line north-south along x = kShortLineX.
constexpr int32_t kShortLineX = 20, kShortLineTop = 4, kShortLineBottom = 60;
// The train's head, heading south, with its trail run along the line.
constexpr int32_t kShortHeadY = 44;

struct ShorterTrainWorld : VehicleTestGame {
    const QuarterSquareCars quarterSquares;
    ShorterTrainWorld() {
        for (const auto& [row, quarters] : {std::pair{kShortEngine, 4}, std::pair{kLongEngine, 16}}) {
            VehicleRow* r = TestVehicleType(row, "Short engine", 1, 6);
            r->CanCarryProduct = 0;
            r->VehicleLayout.Resize(1, 1);
            r->VehicleLayout.SetCell(0, 0, 1.0f);
            r->VehicleLength.Resize(1, 1);
            r->VehicleLength.SetCell(0, 0, float(quarters));
        }
        Fund();
        RouteNetwork net;
        net.Path(1, {{uint32_t(kShortLineX), uint32_t(kShortLineTop)},
                     {uint32_t(kShortLineX), uint32_t(kShortLineBottom)}});
        net.Apply();
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A train of the engine with `second` coupled behind it (none for 0),
    // carrying `products` waggons at its first stop, standing blocked with
    // its head at (kShortLineX, headY) and its lanes held.
    Vehicle* Train(int32_t engine, int32_t second, uint32_t products, int32_t headY = kShortHeadY) {
        Vehicle* train = NewTestVehicle(engine, 0);
        Vehicle* unit = second ? NewTestVehicle(second, 0) : nullptr;
        if (!train || (second && !unit))
            return nullptr;
        VehicleSchedule form(false, 0);
        form.SetMode(1);
        form.InsertStationStop(0, stops[0]->GetId(), 0, 1);
        form.InsertStationStop(1, stops[1]->GetId(), 0, 1);
        for (uint32_t i = 0; i < products; ++i)
            form.AddProduct(0, kPassengerCargo);
        std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
        block[0] = train->GetId();
        block[1] = unit ? unit->GetId() : 0;
        form.SetSettingsBlock(block);
        train->SetSchedule(&form);
        if (!train->GetSchedule())
            return nullptr;
        for (int32_t y = kShortLineTop; y <= headY; ++y)
            train->SetHead(kShortLineX, y);
        train->SetHeading(4);
        train->SetState(kStateBlockedOnTrack);
        train->RebuildConsistFromSchedule();
        train->ClaimLanes();
        return train;
    }

    // Whether a lane of the tile holds the id.
    static bool Holds(ObjectHandle id, TrailPoint p) {
        return GetLaneHolder(1, p.x, p.y, 0) == id || GetLaneHolder(1, p.x, p.y, 1) == id;
    }

    Station* stops[2] = {};
};

struct ShorterTrainLanesTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    std::unique_ptr<ShorterTrainWorld> world = std::make_unique<ShorterTrainWorld>();
};

// The ways a standing train gets shorter: after each, no tile behind its new
// cover holds its id (nor that of the unit it was handed to), and every tile
// of the new cover is held by the train that runs on.
TEST_F(ShorterTrainLanesTest, AShorterTrainHoldsOnlyTheTilesItStillCovers) {
    struct Case {
        const char* what;
        int32_t second;
        // Shortens the train; answers the vehicle that runs on.
        std::function<Vehicle*(Vehicle&)> shorten;
    };
    const Case cases[] = {
        {"made up anew with fewer waggons", 0,
         [](Vehicle& v) {
             v.GetSchedule()->RemoveProduct(0, kPassengerCargo);
             v.GetSchedule()->RemoveProduct(0, kPassengerCargo);
             v.RebuildConsistFromSchedule();
             return &v;
         }},
        {"motion records built for fewer waggons", 0,
         [](Vehicle& v) {
             v.GetSchedule()->RemoveProduct(0, kPassengerCargo);
             v.GetSchedule()->RemoveProduct(0, kPassengerCargo);
             v.BuildMotionRecords();
             return &v;
         }},
        {"a long unit uncoupled", kLongEngine,
         [](Vehicle& v) {
             std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
             block[0] = v.GetId();
             v.GetSchedule()->SetSettingsBlock(block);
             v.CoupleUnits(false);
             return &v;
         }},
        {"handed over to a short unit", kShortEngine,
         [](Vehicle& v) {
             const ObjectHandle lead = v.GetUnit(1);
             std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
             block[0] = lead;
             v.GetSchedule()->SetSettingsBlock(block);
             v.CoupleUnits(true);
             return GetVehicle(lead);
         }},
    };
    for (const Case& c : cases) {
        world = nullptr;
        world = std::make_unique<ShorterTrainWorld>();
        Vehicle* train = world->Train(kLongEngine, c.second, 3);
        ASSERT_NE(train, nullptr) << c.what;
        const ObjectHandle unit = train->GetUnit(1);
        const std::vector<TrailPoint> before(train->Trail().begin(), train->Trail().end());
        const uint32_t coveredBefore = train->GetOccupiedLength() + TrainSafetyTiles();
        for (uint32_t i = 0; i < coveredBefore; ++i)
            ASSERT_TRUE(ShorterTrainWorld::Holds(train->GetId(), before[i])) << c.what << ": tile " << i;
        Vehicle* runner = c.shorten(*train);
        ASSERT_NE(runner, nullptr) << c.what;
        const uint32_t covered = runner->GetOccupiedLength() + TrainSafetyTiles();
        ASSERT_LT(covered, coveredBefore) << c.what;
        for (uint32_t i = 0; i < covered; ++i)
            EXPECT_TRUE(ShorterTrainWorld::Holds(runner->GetId(), runner->Trail()[i]))
                << c.what << ": tile " << i;
        for (uint32_t i = covered; i < coveredBefore; ++i) {
            EXPECT_FALSE(ShorterTrainWorld::Holds(train->GetId(), before[i])) << c.what << ": tile " << i;
            if (unit) {
                EXPECT_FALSE(ShorterTrainWorld::Holds(unit, before[i])) << c.what << ": tile " << i;
            }
        }
    }
}

// A second train runs up behind one that got shorter: it goes on to the
// tiles given up, and a game saved after the change goes on after loading
// as the unsaved one does (a loaded game's lanes are those of the tiles
// covered).
TEST_F(ShorterTrainLanesTest, ATrainBehindRunsOntoTheTilesGivenUpAlsoAfterLoading) {
    GetUiState().TrainConflicts = 1;
    Vehicle* front = world->Train(kLongEngine, 0, 3);
    ASSERT_NE(front, nullptr);
    const uint32_t coveredBefore = front->GetOccupiedLength() + TrainSafetyTiles();
    const int32_t oldTail = kShortHeadY - int32_t(coveredBefore) + 1;
    front->GetSchedule()->RemoveProduct(0, kPassengerCargo);
    front->GetSchedule()->RemoveProduct(0, kPassengerCargo);
    front->RebuildConsistFromSchedule();
    const uint32_t covered = front->GetOccupiedLength() + TrainSafetyTiles();
    ASSERT_LT(covered, coveredBefore);
    const int32_t newTail = kShortHeadY - int32_t(covered) + 1;

    // The second train, one tile long, heads south for the front train's
    // head from the top of the line.
    Vehicle* behind = NewTestVehicle(kShortEngine, 0);
    ASSERT_NE(behind, nullptr);
    ScheduleBetween(*behind, world->stops);
    auto route = std::make_unique<WaypointList>();
    route->Add(uint32_t(kShortLineX), uint32_t(kShortHeadY));
    behind->SetState(kStateMoving);
    behind->SetHead(kShortLineX, kShortLineTop);
    behind->SetHead(kShortLineX, kShortLineTop + 1);
    behind->SetHeading(4);
    behind->SetRoute(std::move(route));
    behind->SetRoutePosition(0);
    behind->ClaimLanes();
    behind->WakeNow();

    // It stops short of the front train's cover, past where the old tail
    // was.
    const auto shortOfCover = [&] {
        EXPECT_GE(behind->Trail()[0].y, oldTail);
        EXPECT_LT(behind->Trail()[0].y, newTail);
    };
    ExpectGoesOnAsUnsaved(
        world->game, [&] { world->RunFrames(1600); }, GoesOnChecks::AfterFirstRun(shortOfCover));
}

} // namespace
