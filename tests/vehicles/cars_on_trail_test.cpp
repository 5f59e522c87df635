// Where a train's cars stand on its trail: each car's trail tile and the
// share of the way from the tile behind it, from the lengths of the cars
// before it, when the train is laid on the track; and the animation each
// car of a scrapped train shows there.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_trail.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

constexpr int32_t kSpreadTrain = 940;
constexpr int32_t kSpreadBus = 941;

struct SpreadCase {
    const char* what;
    int32_t divisor;
    std::vector<uint32_t> lengths;
    // Per car: the trail index of its tile and its fraction.
    std::vector<uint32_t> tiles;
    std::vector<float> fractions;
};

// Lengths in the divisor's units; a car's fraction is the share of the way
// from trail point tile + 1 to trail point tile at which its middle stands.
const SpreadCase kSpreadCases[] = {
    {"cars of four, two, eight and six",
     4,
     {4, 4, 2, 8, 6},
     {0, 1, 1, 3, 4},
     {1.0f, 1.0f, 0.25f, 1.0f, 0.25f}},
    {"a long first car stands half way back", 4, {8, 4}, {0, 2}, {0.5f, 1.0f}},
    {"a short first car stands on the head's tile", 4, {2, 2, 4}, {0, 0, 1}, {1.0f, 0.5f, 0.75f}},
    {"eight units a tile", 8, {8, 16}, {0, 1}, {1.0f, 0.5f}},
    {"a length past any train's stays on the trail",
     4,
     {4, 0xFFFFFFFFu, 4},
     {0, 64, 127},
     {1.0f, 0.5f, 1.0f}},
};

struct CarsOnTrailTest : VehicleGameTest {
    CarsOnTrailTest() {
        TestVehicleType(kSpreadTrain, "Spread train", 1, 6);
        TestVehicleType(kSpreadBus, "Spread bus", 0, 1);
        VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
        oldDivisor = constants->VehicleFieldDivisor;
    }
    ~CarsOnTrailTest() override {
        VehicleConstantsTable::GetOrCreateRow(0)->VehicleFieldDivisor = oldDivisor;
        ScrapAnimationOf().start = nullptr;
    }

    static void SetDivisor(int32_t divisor) {
        VehicleConstantsTable::GetOrCreateRow(0)->VehicleFieldDivisor = divisor;
    }

    // A vehicle of the type with cars of the lengths, its trail laid by
    // hand: point i at (i % 50, 5 + i / 50), so that every point differs.
    static Vehicle* WithCars(int32_t type, const std::vector<uint32_t>& lengths) {
        Vehicle* v = NewTestVehicle(type, 0);
        if (!v)
            return nullptr;
        for (int32_t i = int32_t(Vehicle::kTrail) - 1; i >= 0; --i)
            v->SetHead(i % 50, 5 + i / 50);
        std::vector<Vehicle::MotionRecord> cars;
        for (const uint32_t length : lengths) {
            Vehicle::MotionRecord m{};
            m[kCarLength] = length;
            m[kCarMode] = kCarWaits;
            m[kCarProgress] = std::bit_cast<uint32_t>(0.125f);
            cars.push_back(m);
        }
        v->SetMotionRecords(cars);
        return v;
    }

    int32_t oldDivisor = 4;
};

TEST_F(CarsOnTrailTest, EachCarTakesTheTileAndShareOfItsMiddleFromTheCarsBeforeIt) {
    for (const SpreadCase& c : kSpreadCases) {
        SCOPED_TRACE(c.what);
        SetDivisor(c.divisor);
        Vehicle* train = WithCars(kSpreadTrain, c.lengths);
        ASSERT_NE(train, nullptr);
        train->ScheduleStep(700);
        const uint32_t wake = train->GetWakeTime();
        ASSERT_NE(wake, 0u);
        train->SpreadCarsOnTrail();
        const auto& cars = train->MotionRecords();
        ASSERT_EQ(cars.size(), c.tiles.size());
        for (size_t k = 0; k < cars.size(); ++k) {
            const TrailPoint& at = train->Trail()[c.tiles[k]];
            EXPECT_EQ(int32_t(cars[k][kCarX]), at.x) << "car " << k;
            EXPECT_EQ(int32_t(cars[k][kCarY]), at.y) << "car " << k;
            EXPECT_EQ(std::bit_cast<float>(cars[k][kCarProgress]), c.fractions[k]) << "car " << k;
            EXPECT_EQ(cars[k][kCarStart], wake) << "car " << k;
            EXPECT_EQ(cars[k][kCarEnd], wake) << "car " << k;
            // Where a car runs is the placing's business.
            EXPECT_EQ(cars[k][kCarMode], uint32_t(kCarWaits)) << "car " << k;
        }
        DeleteMapObject(train->GetId());
    }
}

TEST_F(CarsOnTrailTest, OnlyTrainsAreSpreadAndAnUnsetDivisorCountsFour) {
    Vehicle* bus = WithCars(kSpreadBus, {4, 4});
    ASSERT_NE(bus, nullptr);
    const auto before = bus->MotionRecords();
    bus->SpreadCarsOnTrail();
    EXPECT_EQ(bus->MotionRecords(), before);

    // No usable divisor in the database: four units a tile.
    SetDivisor(0);
    Vehicle* train = WithCars(kSpreadTrain, {4, 4, 2});
    ASSERT_NE(train, nullptr);
    train->SpreadCarsOnTrail();
    EXPECT_EQ(int32_t(train->MotionRecords()[2][kCarX]), train->Trail()[1].x);
    EXPECT_EQ(std::bit_cast<float>(train->MotionRecords()[2][kCarProgress]), 0.25f);
}

TEST_F(CarsOnTrailTest, ATrainLaidOnTheTrackSpreadsItsCarsBehindTheHead) {
    SetDivisor(4);
    // Track of a route type that trains run on, from x 5 to 40 on row 30.
    int32_t trackRow = -1;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount() && trackRow < 0; ++row)
        if (const RouteBuilderRow* r = RouteBuilderTable::Find(row); r && r->RouteType == 1)
            trackRow = row;
    ASSERT_GE(trackRow, 0);
    RouteNetwork net;
    net.Path(1, {{5, 30}, {40, 30}});
    net.Apply();
    for (uint32_t x = 5; x <= 40; ++x)
        GetWorldMap().SetRouteType(1, x, 30, uint32_t(trackRow));
    Vehicle* train = WithCars(kSpreadTrain, {4, 4, 2, 8, 6});
    ASSERT_NE(train, nullptr);
    train->SetOccupiedLength(train->GetTrainTiles());
    ASSERT_TRUE(train->PlaceOnTrack(30, 30, 2));
    const SpreadCase& c = kSpreadCases[0];
    const auto& cars = train->MotionRecords();
    ASSERT_EQ(cars.size(), c.tiles.size());
    for (size_t k = 0; k < cars.size(); ++k) {
        // Facing east, the trail runs west from the head.
        EXPECT_EQ(int32_t(cars[k][kCarX]), 30 - int32_t(c.tiles[k])) << "car " << k;
        EXPECT_EQ(int32_t(cars[k][kCarY]), 30) << "car " << k;
        EXPECT_EQ(std::bit_cast<float>(cars[k][kCarProgress]), c.fractions[k]) << "car " << k;
        EXPECT_EQ(cars[k][kCarMode], uint32_t(kCarFollowsTrail)) << "car " << k;
    }
}

struct ScrapCall {
    int32_t x, y;
    uint32_t delay;
};

TEST_F(CarsOnTrailTest, AScrappedTrainShowsOneAnimationPerCarWhereItStands) {
    SetDivisor(4);
    const SpreadCase& c = kSpreadCases[0];
    Vehicle* train = WithCars(kSpreadTrain, c.lengths);
    ASSERT_NE(train, nullptr);
    const std::vector<TrailPoint> trail = train->Trail();
    // Headless: nothing to show, the scrap goes on.
    train->Scrap();
    EXPECT_EQ(train->GetState(), kStateReadyToBeRemoved);

    std::vector<ScrapCall> calls;
    ScrapAnimationOf().start = [&calls](int32_t x, int32_t y, uint32_t delay) {
        calls.push_back({x, y, delay});
    };
    Vehicle* shown = WithCars(kSpreadTrain, c.lengths);
    ASSERT_NE(shown, nullptr);
    shown->Scrap();
    ASSERT_EQ(calls.size(), c.tiles.size());
    // Each at the tile under its car's middle, 10 ms after the one before.
    for (size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k].x, trail[c.tiles[k]].x) << "car " << k;
        EXPECT_EQ(calls[k].y, trail[c.tiles[k]].y) << "car " << k;
        EXPECT_EQ(calls[k].delay, 10 * k) << "car " << k;
    }
}

} // namespace
