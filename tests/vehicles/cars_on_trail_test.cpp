// Where a train's cars stand on its trail: each car's trail tile and the
// share of the way from the tile behind it, from the lengths of the cars
// before it, when the train is laid on the track; and the animation each
// car of a scrapped train shows there.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_trail.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

namespace {

constexpr int32_t kSpreadTrain = 940;
constexpr int32_t kSpreadBus = 941;
constexpr int32_t kSpreadTwoPart = 942;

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
            m.length = length;
            m.mode = kCarWaits;
            m.progress = std::bit_cast<uint32_t>(0.125f);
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
            EXPECT_EQ(int32_t(cars[k].x), at.x) << "car " << k;
            EXPECT_EQ(int32_t(cars[k].y), at.y) << "car " << k;
            EXPECT_EQ(std::bit_cast<float>(cars[k].progress), c.fractions[k]) << "car " << k;
            EXPECT_EQ(cars[k].start, wake) << "car " << k;
            EXPECT_EQ(cars[k].end, wake) << "car " << k;
            // Where a car runs is the placing's business.
            EXPECT_EQ(cars[k].mode, uint32_t(kCarWaits)) << "car " << k;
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
    EXPECT_EQ(int32_t(train->MotionRecords()[2].x), train->Trail()[1].x);
    EXPECT_EQ(std::bit_cast<float>(train->MotionRecords()[2].progress), 0.25f);
}

// The same train measured in four or eight units a square stands alike:
// the tiles it holds, the square each car follows on and which cars fit a
// platform all count in the database's unit, as the spreading does.
TEST_F(CarsOnTrailTest, EveryRuleCountsCarsInTheDatabasesUnit) {
    struct Case {
        int32_t divisor;
        std::vector<uint32_t> lengths;
    };
    std::vector<uint32_t> reference;
    for (const Case& c : {Case{4, {4, 4, 4, 2, 2}}, Case{8, {8, 8, 8, 4, 4}}, Case{0, {4, 4, 4, 2, 2}}}) {
        SCOPED_TRACE(c.divisor);
        SetDivisor(c.divisor);
        Vehicle* train = WithCars(kSpreadTrain, c.lengths);
        ASSERT_NE(train, nullptr);
        EXPECT_EQ(train->GetTrainTiles(), 4u);
        std::vector<PlatformCar> cars;
        for (const uint32_t length : c.lengths) {
            PlatformCar car;
            car.length = int32_t(length);
            cars.push_back(car);
        }
        EXPECT_EQ(TrailPosition(cars, 2), 2u);
        EXPECT_EQ(TrailPosition(cars, 4), 3u);
        // Which cars fit platforms of three and four squares: as in four
        // units a square.
        std::vector<uint32_t> modes;
        for (const uint32_t squares : {3u, 4u}) {
            SetPlatformCarModes(cars, squares);
            for (const PlatformCar& car : cars)
                modes.push_back(car.mode);
        }
        if (reference.empty())
            reference = modes;
        EXPECT_EQ(modes, reference);
        EXPECT_EQ(modes[3], uint32_t(kCarWaits));
        EXPECT_EQ(modes[5 + 3], uint32_t(kCarFollowsTrail));
        train->SpreadCarsOnTrail();
        EXPECT_EQ(int32_t(train->MotionRecords()[2].x), train->Trail()[2].x);
        DeleteMapObject(train->GetId());
    }
}

TEST_F(CarsOnTrailTest, ATrainLaidOnTheTrackSpreadsItsCarsBehindTheHead) {
    SetDivisor(4);
    // Track of a route type that trains run on, from x 5 to 40 on row 30.
    const int32_t trackRow = FirstTrackRouteRow();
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
        EXPECT_EQ(int32_t(cars[k].x), 30 - int32_t(c.tiles[k])) << "car " << k;
        EXPECT_EQ(int32_t(cars[k].y), 30) << "car " << k;
        EXPECT_EQ(std::bit_cast<float>(cars[k].progress), c.fractions[k]) << "car " << k;
        EXPECT_EQ(cars[k].mode, uint32_t(kCarFollowsTrail)) << "car " << k;
    }
}

TEST_F(CarsOnTrailTest, ATrainLaidAtItsPlatformSpreadsItsCarsAndTheirSharesDecideWhichMove) {
    SetDivisor(4);
    Fund();
    Station* a = TestStationOf(1, 10, 10, 5);
    Station* b = TestStationOf(1, 40, 10, 5);
    ASSERT_TRUE(a && b);
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    JoinTestStations(1, a, b, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
    Vehicle* train = Buy(kSpreadTrain);
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(Schedule(*train, {a, b}));
    LayoutRect rect;
    ASSERT_TRUE(a->GetLoadAreaRect(1, rect));
    ASSERT_GE(rect.h, 3);
    // Cars of four, six, six and four behind a head heading south with
    // three squares of the platform behind it (12 quarters).
    std::vector<Vehicle::MotionRecord> cars;
    for (const uint32_t length : {4u, 6u, 6u, 4u}) {
        Vehicle::MotionRecord m{};
        m.length = length;
        m.progress = std::bit_cast<uint32_t>(1.0f);
        cars.push_back(m);
    }
    train->SetMotionRecords(cars);
    const int32_t x = rect.x, top = rect.y;
    train->PlaceAtPlatform(x, top + 2, 4);
    // The second car is the first that does not fit, a long one with a
    // long one behind it: that one stands only a quarter into its square,
    // so the second stands and the third moves alone.
    const uint32_t modes[] = {kCarFollowsTrail, kCarFollowsTrail, kCarMovesAlone, kCarWaits};
    const float fractions[] = {1.0f, 0.75f, 0.25f, 1.0f};
    const int32_t ys[] = {top + 2, top + 1, top, top};
    const auto& placed = train->MotionRecords();
    ASSERT_EQ(placed.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(placed[k].mode, modes[k]) << "car " << k;
        EXPECT_EQ(std::bit_cast<float>(placed[k].progress), fractions[k]) << "car " << k;
        EXPECT_EQ(int32_t(placed[k].x), x) << "car " << k;
        EXPECT_EQ(int32_t(placed[k].y), ys[k]) << "car " << k;
    }
}

TEST_F(CarsOnTrailTest, ATrainRebuiltFromItsScheduleSpreadsItsNewCars) {
    SetDivisor(4);
    // A unit of two parts, of four and six.
    VehicleRow* row = TestVehicleType(kSpreadTwoPart, "Spread two-part unit", 1, 6);
    row->CanCarryProduct = 0;
    row->VehicleLayout.Resize(2, 1);
    row->VehicleLayout.SetCell(0, 0, 1.0f);
    row->VehicleLayout.SetCell(1, 0, 2.0f);
    row->VehicleLength.Resize(2, 1);
    row->VehicleLength.SetCell(0, 0, 4.0f);
    row->VehicleLength.SetCell(1, 0, 6.0f);
    Vehicle* train = WithCars(kSpreadTwoPart, {});
    ASSERT_NE(train, nullptr);
    VehicleSchedule form(false, 0);
    form.SetMode(1);
    form.InsertStationStop(0, 1000, 0, 1);
    std::array<uint32_t, VehicleSchedule::kSettingsWords> block{};
    block[0] = train->GetId();
    form.SetSettingsBlock(block);
    train->SetSchedule(&form);
    ASSERT_NE(train->GetSchedule(), nullptr);
    train->RebuildConsistFromSchedule();
    const auto& cars = train->MotionRecords();
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(cars[0].progress), 1.0f);
    EXPECT_EQ(int32_t(cars[0].x), train->Trail()[0].x);
    // The six behind the four: its middle three quarters of the way from
    // trail point 2 to trail point 1.
    EXPECT_EQ(std::bit_cast<float>(cars[1].progress), 0.75f);
    EXPECT_EQ(int32_t(cars[1].x), train->Trail()[1].x);
    EXPECT_EQ(int32_t(cars[1].y), train->Trail()[1].y);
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
    const std::vector<TrailPoint> trail = train->Trail().ToVector();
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
