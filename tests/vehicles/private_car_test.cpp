// The towns' private cars: which types are on offer, the drive along a
// road to its end and over a road bridge, waiting behind a holder, the
// speed rules, and the saved record with the town counts.
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/vehicles/saved_mover_record.h"
#include "tests/vehicles/vehicle_setup.h"
#include "tests/world/object_section.h"
#include "tests/world/world_fixture.h"
#include "vehicles/movers.h"
#include "vehicles/private_car.h"
#include "world/bridge_span.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

class PrivateCarTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RegisterMoverClasses();
        CurrentRegion() = 1;
        VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
        constants->MinimumSpeed = 2000;
        constants->MaxAcceleration = 300;
        PrivateCarTable::Clear();
        OfferType(0);
    }
    static PrivateCarRow* OfferType(int32_t row) {
        PrivateCarRow* car = PrivateCarTable::GetOrCreateRow(row);
        car->ConnectionType = kPrivateCarConnectionType;
        car->RegionCode = 1;
        car->YearOfIntroduction = 0;
        car->YearOfDiscard = 100000;
        car->TravelTimeMsPerSquare = 400;
        return car;
    }
    // A straight east-west road on row y from x0 to x1, dead ends at both
    // ends; the east end carries a town's route byte.
    static void Road(int32_t x0, int32_t x1, int32_t y) {
        for (int32_t x = x0; x <= x1; ++x)
            Map().PlaceTownRoad(uint32_t(x), uint32_t(y), x == x0 ? 2 : x == x1 ? 8 : 10);
        Map().SetRouteByte(uint32_t(x1), uint32_t(y), 1);
    }
    static PrivateCar* Car(int32_t x, int32_t y) {
        if (AvailablePrivateCarTypes() < 0) {
            EXPECT_TRUE(BeginPrivateCarPass(CurrentWorld(), CurrentGameTimeMs() + 1000000));
        }
        return SpawnPrivateCar(1, x, y);
    }
};

TEST_F(PrivateCarTest, OnlyTownCarsOfTheRegionAndYearAreOnOffer) {
    struct Case {
        int32_t connection, region, from, to;
        bool offered;
    } cases[] = {
        {5, 1, 0, 100000, true},  {5, 3, 0, 100000, true},      {2, 1, 0, 100000, false},
        {5, 2, 0, 100000, false}, {5, 1, 90000, 100000, false}, {5, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        PrivateCarTable::Clear();
        PrivateCarRow* row = OfferType(3);
        row->ConnectionType = c.connection;
        row->RegionCode = c.region;
        row->YearOfIntroduction = c.from;
        row->YearOfDiscard = c.to;
        ClearPrivateCarTable();
        EXPECT_EQ(BeginPrivateCarPass(CurrentWorld(), 1000), c.offered)
            << c.connection << " " << c.region << " " << c.from;
        EXPECT_EQ(AvailablePrivateCarTypes(), c.offered ? 1 : 0);
    }
    // One pass per 500 ms; the set is kept until it is marked for rebuilding.
    PrivateCarTable::Clear();
    OfferType(7);
    ClearPrivateCarTable();
    EXPECT_TRUE(BeginPrivateCarPass(CurrentWorld(), 1000));
    EXPECT_FALSE(BeginPrivateCarPass(CurrentWorld(), 1499));
    OfferType(8);
    EXPECT_TRUE(BeginPrivateCarPass(CurrentWorld(), 1500));
    EXPECT_EQ(AvailablePrivateCarTypes(), 1);
    RemoveAllPrivateCars(CurrentWorld());
    EXPECT_TRUE(BeginPrivateCarPass(CurrentWorld(), 2000));
    EXPECT_EQ(AvailablePrivateCarTypes(), 2);
}

TEST_F(PrivateCarTest, ACarDrivesToTheTownsDeadEndAndLeavesTheCount) {
    Road(5, 15, 10);
    PrivateCar* car = Car(10, 10);
    ASSERT_NE(car, nullptr);
    const ObjectHandle id = car->GetId();
    EXPECT_EQ(car->GetCarType(), 0);
    EXPECT_TRUE(car->HoldsLane());
    EXPECT_EQ(PrivateCarCount(1), 1u);
    EXPECT_TRUE(car->GetDirection() == 2 || car->GetDirection() == 8);
    // West it turns back at the plain dead end; east it leaves at the town's.
    uint32_t now = CurrentGameTimeMs();
    bool turned = car->GetDirection() == 2;
    uint32_t previous = 0;
    for (int i = 0; i < 200 && MovingObjectFromId(id); ++i) {
        now = car->GetNextStep();
        UpdateMovingObjects(now);
        if (!MovingObjectFromId(id))
            break;
        turned = turned || car->GetDirection() == 2;
        const uint32_t t = car->GetTravelTime();
        if (previous != 0 && t < previous) {
            EXPECT_GE(t + 300, previous) << "accelerates by at most MaxAcceleration per tile";
        }
        EXPECT_LE(t, 2000u) << "never slower than MinimumSpeed";
        previous = t;
        EXPECT_EQ(Map().GetRouteSlotValue(uint32_t(car->GetX()), uint32_t(car->GetY()), 0, 0, 15), id);
    }
    EXPECT_TRUE(turned);
    EXPECT_EQ(MovingObjectFromId(id), nullptr);
    EXPECT_EQ(PrivateCarCount(1), 0u);
    for (uint32_t x = 5; x <= 15; ++x)
        EXPECT_EQ(Map().GetRouteSlotValue(x, 10, 0, 0, 15), 0u) << "no lane left held at " << x;
}

TEST_F(PrivateCarTest, ACarWaitsBehindAHolderWithItsBlockerSet) {
    Road(5, 15, 10);
    PrivateCar* front = Car(9, 10);
    PrivateCar* back = Car(8, 10);
    ASSERT_TRUE(front && back);
    // Both head east; the front one is held up by a car parked beyond it.
    for (PrivateCar* c : {front, back})
        ASSERT_NE(TurnedToHeading(c, 2), nullptr);
    Map().SetRouteSlotValue(10, 10, 0, back->GetId() + 1000, 0, 15); // a stale holder is cleared
    front->Step();
    EXPECT_EQ(front->GetX(), 10);
    back->Step();
    EXPECT_EQ(back->GetX(), 9);
    back->Step();
    EXPECT_EQ(back->GetX(), 9) << "the front car holds tile 10";
    EXPECT_EQ(back->GetBlockerId(), front->GetId());
    const uint32_t due = back->GetNextStep();
    back->Step();
    EXPECT_EQ(back->GetNextStep(), due + 500) << "it tries again 500 ms later";
}

// A car held before a tile the road search refuses waits with its
// directions cleared; its pose keeps the way it was to leave its own tile
// by, also when it had waited behind a holder on the tile ahead first (that
// wait looked past the tile ahead, at a bend there turning south).
TEST_F(PrivateCarTest, AHeldCarKeepsTheWayItWasToLeaveItsTileBy) {
    for (uint32_t x = 5; x <= 9; ++x)
        Map().PlaceTownRoad(x, 10, x == 5 ? 2 : 10);
    Map().PlaceTownRoad(10, 10, 12); // from the west, on south
    for (uint32_t y = 11; y <= 13; ++y)
        Map().PlaceTownRoad(10, y, y == 13 ? 1 : 5);
    PrivateCar* car = Car(9, 10);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(TurnedToHeading(car, 2), nullptr);
    PrivateCar* holder = Car(10, 10);
    ASSERT_NE(holder, nullptr);
    car->Step();
    ASSERT_EQ(car->GetBlockerId(), holder->GetId());
    DeleteMapObject(holder->GetId());
    Map().SetRouteType(2, 10, 10, 0);
    car->Step();
    ASSERT_EQ(car->GetX(), 9);
    MoverPose pose;
    ASSERT_TRUE(car->GetPose(pose));
    EXPECT_EQ(pose.direction, 0) << "held with its directions cleared";
    EXPECT_EQ(pose.heldWayOn, 2) << "east, out of its own tile";
}

TEST_F(PrivateCarTest, ACarFollowsTheCarAheadAtThatCarsPaceNotTheSlowestPace) {
    // MinimumSpeed (2000) is only the bound of the slowest pace: a car that
    // drives 400 ms a tile holds the one behind it to 400, not to 2000.
    Road(5, 15, 10);
    PrivateCar* front = Car(11, 10);
    PrivateCar* back = Car(9, 10);
    ASSERT_TRUE(front && back);
    for (PrivateCar* c : {front, back})
        ASSERT_NE(TurnedToHeading(c, 2), nullptr);
    EXPECT_EQ(front->GetSpeed(), 400u) << "a car that has not moved reports its own pace";
    back->Step();
    ASSERT_EQ(back->GetX(), 10);
    EXPECT_EQ(back->GetTravelTime(), 400u) << "the car behind keeps the front car's pace";
    front->Step();
    ASSERT_EQ(front->GetX(), 12);
    EXPECT_EQ(front->GetSpeed(), 400u);
}

TEST_F(PrivateCarTest, ACarIsSavedWithItsTownCountAndABadRecordTakesItOff) {
    Road(5, 15, 10);
    PrivateCar* car = Car(10, 10);
    ASSERT_NE(car, nullptr);
    const ObjectHandle id = car->GetId();
    UpdateMovingObjects(car->GetNextStep());
    const std::vector<uint8_t> bytes = SaveObjectSection();
    ASSERT_TRUE(ReloadObjects(bytes));
    EXPECT_EQ(PrivateCarCount(1), 1u) << "the old car left the count, the loaded one joined it";
    auto* loaded = dynamic_cast<PrivateCar*>(MovingObjectFromId(id));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(SaveObjectSection(), bytes);

    const uint8_t tag[4] = {'1', 'r', 'a', 'c'};
    const RecordDamage damages[] = {{0, 0}, {0, 101}, {12, 64}, {28, 0x80000000u}, {36, 6, true}, {48, 3}};
    for (const RecordDamage& d : damages) {
        const std::vector<uint8_t> bad = DamagedRecord(bytes, tag, d);
        ASSERT_FALSE(bad.empty()) << d.offset;
        ASSERT_TRUE(ReloadObjects(bad)) << d.offset;
        auto* c = dynamic_cast<PrivateCar*>(MovingObjectFromId(id));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->IsReadyToBeRemoved()) << d.offset;
        EXPECT_EQ(PrivateCarCount(1), 0u) << "a refused car does not count";
    }
}

// A line of road along x or y (on the row or column `across`) broken by a
// road bridge: road from 4 to 7 leads onto the bridge's ramp at 8, the deck
// runs over water from 9 to 11, the other ramp lies at 12, and road from 13
// to 17 (when laid) leads off it. The roads' outer ends are the town's
// dead ends, where a car leaves.
class PrivateCarBridgeTest : public PrivateCarTest {
protected:
    static constexpr int32_t kFirstRamp = 8, kLastRamp = 12, kRoadFrom = 4, kRoadTo = 17;
    static constexpr int32_t kBridgeRoute = 30, kRampGraphics = 32;
    // The bridge route's limit, slower than the cars' own 400 ms a tile.
    static constexpr uint32_t kDeckPace = 900;

    struct Line {
        bool alongX;
        int32_t across;
        int32_t X(int32_t i) const { return alongX ? i : across; }
        int32_t Y(int32_t i) const { return alongX ? across : i; }
        int32_t At(const PrivateCar& car) const { return alongX ? car.GetX() : car.GetY(); }
        // Towards higher and lower i.
        uint8_t Up() const { return alongX ? 2 : 4; }
        uint8_t Down() const { return alongX ? 8 : 1; }
        uint32_t Orientation() const {
            return alongX ? BridgeSpan::kOrientationAlongX : BridgeSpan::kOrientationAlongY;
        }
    };

    void SetUp() override {
        PrivateCarTest::SetUp();
        RouteBuilderRow* route = RouteBuilderTable::GetOrCreateRow(kBridgeRoute);
        route->IsBridge = 1;
        route->RouteType = 2;
        route->SpeedLimit = int32_t(kDeckPace);
        RouteBuilderTable::GetOrCreateRow(kRampGraphics);
    }
    // Lays the road from `from` to `to`, the end at `linked` leading on
    // towards the bridge.
    static void LineRoad(const Line& line, int32_t from, int32_t to, int32_t linked) {
        for (int32_t i = from; i <= to; ++i) {
            uint32_t mask = 0;
            if (i > from || i == linked)
                mask |= line.Down();
            if (i < to || i == linked)
                mask |= line.Up();
            ASSERT_TRUE(Map().PlaceTownRoad(uint32_t(line.X(i)), uint32_t(line.Y(i)), mask)) << i;
        }
        const int32_t deadEnd = linked == from ? to : from;
        Map().SetRouteByte(uint32_t(line.X(deadEnd)), uint32_t(line.Y(deadEnd)), 1);
    }
    // The bridge from kFirstRamp to kLastRamp; its first piece.
    static BridgeSpan* LineBridge(const Line& line) {
        for (int32_t i = kFirstRamp + 1; i < kLastRamp; ++i)
            SetTerrainOfCell(uint32_t(line.X(i)), uint32_t(line.Y(i)), kWater);
        BridgeSpan* first = nullptr;
        BridgeSpan* previous = nullptr;
        for (const auto [from, to, graphics] : {std::array{kFirstRamp, kFirstRamp, kRampGraphics},
                                                std::array{kFirstRamp + 1, kLastRamp - 1, kBridgeRoute},
                                                std::array{kLastRamp, kLastRamp, kRampGraphics}}) {
            BridgeSpan* span =
                CreateBridgeSpan(line.X(from), line.Y(from), line.X(to), line.Y(to), kBridgeRoute, 0);
            if (!span)
                return nullptr;
            span->SetPieceGraphics(int32_t(line.Orientation()), graphics, 0,
                                   from == kLastRamp ? line.Down() : line.Up());
            if (previous) {
                span->SetPrev(previous->GetId());
                previous->SetNext(span->GetId());
            }
            previous = span;
            first = first ? first : span;
        }
        return first;
    }
    // A car at i heading that way.
    static PrivateCar* CarHeading(const Line& line, int32_t i, uint8_t direction) {
        return TurnedToHeading(Car(line.X(i), line.Y(i)), direction);
    }
    // The car's holder of a lane of the deck at i.
    static uint32_t DeckHolder(const Line& line, int32_t i, uint32_t lane) {
        return Map().GetRouteSlotValue(uint32_t(line.X(i)), uint32_t(line.Y(i)), lane, 1, line.Orientation());
    }
    // Drives the car step by step until it is gone or has taken `steps`
    // steps; the places along the line it stood on, in order.
    static std::vector<int32_t> Drive(const Line& line, ObjectHandle id, int32_t steps,
                                      const std::function<void(const PrivateCar&)>& each = {}) {
        std::vector<int32_t> stood;
        for (int32_t k = 0; k < steps; ++k) {
            auto* car = dynamic_cast<PrivateCar*>(MovingObjectFromId(id));
            if (!car)
                break;
            if (stood.empty() || stood.back() != line.At(*car))
                stood.push_back(line.At(*car));
            if (each)
                each(*car);
            UpdateMovingObjects(car->GetNextStep());
        }
        return stood;
    }
};

// A car comes onto the bridge at one ramp, runs along the deck tile by
// tile at the pace of the bridge's route, holding the deck's lane on each
// (the bridge is in use, and a company's road vehicle behind it would
// wait), and comes down onto the road beyond the other ramp; the deck's
// lanes are free again once it is off. Along x eastwards and along y
// northwards.
TEST_F(PrivateCarBridgeTest, ACarCrossesARoadBridgeOntoTheRoadBeyond) {
    struct Case {
        Line line;
        int32_t start;
        bool up;
    };
    // Another car far away, to ask whether a road vehicle would meet it.
    Map().PlaceTownRoad(40, 40, 2);
    Map().PlaceTownRoad(41, 40, 8);
    PrivateCar* other = Car(40, 40);
    ASSERT_NE(other, nullptr);
    for (const Case& c : {Case{{true, 10}, 5, true}, Case{{false, 30}, 15, false}}) {
        SCOPED_TRACE(c.line.alongX ? "along x" : "along y");
        const Line& line = c.line;
        LineRoad(line, kRoadFrom, kFirstRamp - 1, kFirstRamp - 1);
        LineRoad(line, kLastRamp + 1, kRoadTo, kLastRamp + 1);
        BridgeSpan* bridge = LineBridge(line);
        ASSERT_NE(bridge, nullptr);
        PrivateCar* car = CarHeading(line, c.start, c.up ? line.Up() : line.Down());
        ASSERT_NE(car, nullptr);
        const ObjectHandle id = car->GetId();
        const int32_t farRoad = c.up ? kLastRamp + 1 : kFirstRamp - 1;
        bool usedWhileOn = true, metOnDeck = true;
        std::vector<int32_t> stood = Drive(line, id, 40, [&](const PrivateCar& at) {
            const int32_t i = line.At(at);
            if (i < kFirstRamp || i > kLastRamp)
                return;
            EXPECT_TRUE(DeckHolder(line, i, 0) == id || DeckHolder(line, i, 1) == id) << i;
            EXPECT_EQ(at.GetTravelTime(), kDeckPace) << "the bridge's pace at " << i;
            usedWhileOn = usedWhileOn && bridge->IsChainInUse();
            metOnDeck = metOnDeck && other->RoadCarAt(line.X(i), line.Y(i), at.GetEntryDirection(0)) == id;
        });
        ASSERT_FALSE(stood.empty());
        // Onto the far road, one tile at a time over every tile of the bridge.
        const auto reached = std::find(stood.begin(), stood.end(), farRoad);
        ASSERT_NE(reached, stood.end()) << "the car never came off the bridge";
        for (auto it = stood.begin() + 1; it != reached + 1; ++it)
            EXPECT_EQ(*it, *(it - 1) + (c.up ? 1 : -1));
        EXPECT_TRUE(usedWhileOn) << "a car on the deck holds the bridge in use";
        EXPECT_TRUE(metOnDeck) << "a road vehicle behind it meets the car on the deck";
        for (int32_t i = kFirstRamp; i <= kLastRamp; ++i)
            for (uint32_t lane = 0; lane < 2; ++lane)
                EXPECT_EQ(DeckHolder(line, i, lane), 0u) << "no lane left held on the deck at " << i;
        EXPECT_FALSE(bridge->IsChainInUse());
    }
}

// A road crossing under the deck at kFirstRamp + 2: a car on it passes
// under the bridge, holding the road's lanes there at the road's pace, the
// bridge not in use; a car on the deck passes over it without turning onto
// the road below; the two stand on that tile at once, neither waiting for
// the other, and a company's road vehicle meets each only heading its way.
// A bridge along x over a road along y, and along y over one along x whose
// tile under the deck also reaches out along the bridge (as a bridge may be
// built over it): a car beneath never turns that way, up onto the deck.
TEST_F(PrivateCarBridgeTest, ARoadUnderTheDeckKeepsItsCarsBeneath) {
    constexpr int32_t kUnder = kFirstRamp + 2;
    Map().PlaceTownRoad(40, 40, 2);
    Map().PlaceTownRoad(41, 40, 8);
    PrivateCar* other = Car(40, 40);
    ASSERT_NE(other, nullptr);
    struct Case {
        Line line;
        bool reachingOut;
    };
    for (const Case& c : {Case{{true, 10}, false}, Case{{false, 30}, true}}) {
        const Line& line = c.line;
        SCOPED_TRACE(line.alongX ? "a bridge along x" : "a bridge along y");
        // The road beneath runs across the bridge's line, crossing it at
        // kUnder, with the town's dead ends at both its ends.
        const Line road{!line.alongX, kUnder};
        const int32_t from = line.across - 6, to = line.across + 7;
        for (int32_t i = from; i <= to; ++i)
            Map().PlaceTownRoad(uint32_t(road.X(i)), uint32_t(road.Y(i)),
                                (i > from ? road.Down() : 0u) | (i < to ? road.Up() : 0u) |
                                    (c.reachingOut && i == line.across ? line.Up() : 0u));
        Map().SetRouteByte(uint32_t(road.X(from)), uint32_t(road.Y(from)), 1);
        Map().SetRouteByte(uint32_t(road.X(to)), uint32_t(road.Y(to)), 1);
        LineRoad(line, kRoadFrom, kFirstRamp - 1, kFirstRamp - 1);
        LineRoad(line, kLastRamp + 1, kRoadTo, kLastRamp + 1);
        BridgeSpan* bridge = LineBridge(line);
        ASSERT_NE(bridge, nullptr);
        ASSERT_EQ(line.X(kUnder), road.X(line.across));
        ASSERT_EQ(line.Y(kUnder), road.Y(line.across));
        const uint32_t ux = uint32_t(line.X(kUnder)), uy = uint32_t(line.Y(kUnder));

        PrivateCar* below = CarHeading(road, line.across - 4, road.Up());
        PrivateCar* above = CarHeading(line, kFirstRamp - 3, line.Up());
        ASSERT_TRUE(below && above);
        const ObjectHandle belowId = below->GetId(), aboveId = above->GetId();
        // Steps the car k times; false when it went or stopped.
        const auto step = [](PrivateCar* car, int32_t k) {
            for (int32_t n = 0; n < k; ++n) {
                const int32_t x = car->GetX(), y = car->GetY();
                car->Step();
                if (car->GetState() != PrivateCar::kDriving || (car->GetX() == x && car->GetY() == y))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(step(below, 4)) << "the car on the road beneath drove on under the bridge";
        ASSERT_EQ(below->GetX(), int32_t(ux));
        ASSERT_EQ(below->GetY(), int32_t(uy));
        EXPECT_TRUE(below->HoldsLane());
        EXPECT_EQ(Map().GetRouteSlotValue(ux, uy, 0, 0, road.Up()), belowId) << "the road's lane";
        EXPECT_EQ(DeckHolder(line, kUnder, 0), 0u) << "not the deck's";
        EXPECT_FALSE(bridge->IsChainInUse());
        EXPECT_LT(below->GetTravelTime(), kDeckPace) << "the road's pace, not the bridge's";

        ASSERT_TRUE(step(above, 5)) << "the car on the deck came over the road beneath unhindered";
        ASSERT_EQ(above->GetX(), int32_t(ux));
        ASSERT_EQ(above->GetY(), int32_t(uy));
        EXPECT_EQ(DeckHolder(line, kUnder, 0), aboveId);
        EXPECT_EQ(Map().GetRouteSlotValue(ux, uy, 0, 0, road.Up()), belowId);
        EXPECT_EQ(above->GetTravelTime(), kDeckPace);
        EXPECT_TRUE(bridge->IsChainInUse());
        EXPECT_EQ(other->RoadCarAt(int32_t(ux), int32_t(uy), road.Up()), belowId);
        EXPECT_EQ(other->RoadCarAt(int32_t(ux), int32_t(uy), line.Up()), aboveId);

        // Each goes on its own way: beneath along the road, over the deck
        // to the road beyond the far ramp.
        ASSERT_TRUE(step(below, 2));
        EXPECT_EQ(road.At(*below), line.across + 2);
        EXPECT_EQ(road.alongX ? below->GetY() : below->GetX(), kUnder) << "on the road beneath";
        EXPECT_EQ(below->GetDirection(), road.Up());
        ASSERT_TRUE(step(above, kLastRamp + 1 - kUnder));
        EXPECT_EQ(line.At(*above), kLastRamp + 1);
        EXPECT_EQ(line.alongX ? above->GetY() : above->GetX(), line.across);
        EXPECT_EQ(Map().GetRouteSlotValue(ux, uy, 0, 0, road.Up()), 0u);
        EXPECT_FALSE(bridge->IsChainInUse());
        DeleteMapObject(belowId);
        DeleteMapObject(aboveId);
    }
}

// A car does not leave the bridge where no road goes on beyond its far
// ramp: it goes there, the deck left free. Onto a bridge still being
// built it does not come at all.
TEST_F(PrivateCarBridgeTest, ACarLeavesNoBridgeWhereNoRoadGoesOn) {
    struct Case {
        const char* what;
        bool underConstruction;
        int32_t farthest; // the farthest place the car may reach
    };
    const Case cases[] = {
        {"no road beyond the far ramp", false, kLastRamp},
        {"a bridge still being built", true, kFirstRamp - 1},
    };
    int32_t across = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Line line{true, across};
        across += 10;
        LineRoad(line, kRoadFrom, kFirstRamp - 1, kFirstRamp - 1);
        BridgeSpan* bridge = LineBridge(line);
        ASSERT_NE(bridge, nullptr);
        bridge->SetChainUnderConstruction(c.underConstruction);
        PrivateCar* car = CarHeading(line, 5, line.Up());
        ASSERT_NE(car, nullptr);
        const ObjectHandle id = car->GetId();
        const std::vector<int32_t> stood = Drive(line, id, 40);
        EXPECT_EQ(MovingObjectFromId(id), nullptr) << "the car went";
        ASSERT_FALSE(stood.empty());
        EXPECT_EQ(*std::max_element(stood.begin(), stood.end()), c.farthest);
        for (int32_t i = kFirstRamp; i <= kLastRamp; ++i)
            EXPECT_EQ(DeckHolder(line, i, 0), 0u) << i;
        EXPECT_EQ(PrivateCarCount(1), 0u);
    }
}

} // namespace
