// Buses on a road bridge's deck and on a road that passes beneath it: a
// vehicle heading along the bridge runs on the deck and holds the deck's
// lanes, one heading across runs on the road below and holds the ground's,
// so neither holds up the other, with or without a trailer behind it; a
// game saved with one above and one below goes on after loading as the
// unsaved one does. A bus on the deck holds the bridge in use and passes
// over a closed crossing or a junction beneath it as over plain road. The
// towns' cars meet the buses of their own level only.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr int32_t kDeckBus = 951;
// A road north-south along x = kDeckLineX, carried by a bridge over its
// tiles kDeckTop to kDeckBottom, and a road east-west along y =
// kDeckCrossY that passes beneath the bridge.
constexpr int32_t kDeckLineX = 20, kDeckTop = 21, kDeckBottom = 32, kDeckCrossY = 26;

using DeckTile = std::pair<int32_t, int32_t>;

// The first shipped road bridge row, -1 for none.
int32_t ShippedRoadBridgeRow() {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == 1 && r->RouteType == 2 && r->ConstructionCost > 0)
            return row;
    }
    return -1;
}

struct DeckCrossWorld : VehicleTestGame {
    DeckCrossWorld() {
        TestVehicleType(kDeckBus, "Deck bus", 0, 1);
        Fund();
        RouteNetwork net;
        // The pieces before the ramps run on onto the bridge.
        PathAroundASpan(net, 0, kDeckLineX, kDeckTop, kDeckBottom, true);
        net.Path(0, {{4, uint32_t(kDeckCrossY)}, {50, uint32_t(kDeckCrossY)}});
        net.Apply();
        const int32_t row = ShippedRoadBridgeRow();
        built = row >= 0 && BuildBridge(kDeckLineX, kDeckTop, kDeckLineX, kDeckBottom, row, 0) != 0;
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A moving bus covering `tiles` tiles (two for one with a trailer), its
    // head at from, the tile behind it one step back, on its way to `to` in
    // a straight line, where it stops.
    Vehicle* BusAlong(DeckTile from, DeckTile to, uint32_t tiles) {
        Vehicle* bus = Buy(kDeckBus);
        if (!bus)
            return nullptr;
        const auto [dx, dy] = StepToward(from, to);
        std::vector<DeckTile> trail;
        for (int32_t back = int32_t(tiles); back >= 0; --back)
            trail.push_back({from.first - back * dx, from.second - back * dy});
        SendOffTestVehicle(*bus, stops, trail, WayTo(uint32_t(to.first), uint32_t(to.second)), tiles);
        return bus;
    }

    static PrivateCar* TownCarHeading(DeckTile at, uint8_t direction) {
        return TownCarOnTile(at.first, at.second, direction);
    }

    // Runs frames until the bus's head stands on the tile; false when it
    // does not get there within two game minutes.
    bool RunUntilHeadAt(const Vehicle& bus, DeckTile at) {
        for (uint32_t frame = 0; frame < 120000 / 25; ++frame) {
            if (bus.Trail()[0].x == at.first && bus.Trail()[0].y == at.second)
                return true;
            RunFrames(1);
        }
        return false;
    }

    bool built = false;
    Station* stops[2] = {nullptr, nullptr};
};

struct DeckLanesTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void SetUp() override { ASSERT_TRUE(world->built); }

    // Whether the vehicle holds a lane of the tile at the lane level.
    static bool Holds(const Vehicle& v, DeckTile p, uint32_t level) {
        return GetLaneHolder(0, p.first, p.second, 0, level) == v.GetId() ||
               GetLaneHolder(0, p.first, p.second, 1, level) == v.GetId();
    }

    std::unique_ptr<DeckCrossWorld> world = std::make_unique<DeckCrossWorld>();
};

// A bus standing on the deck over the crossing does not hold up one that
// passes beneath, nor the reverse; with a trailer each holds its tiles at
// its own level just the same.
TEST_F(DeckLanesTest, BusesOnTheDeckAndBeneathItDoNotBlockEachOther) {
    struct Case {
        const char* what;
        bool standsOnDeck;
        uint32_t tiles;
    };
    for (const Case& c : {
             Case{"a bus beneath a bus standing on the deck", true, 1},
             Case{"a bus over a bus standing beneath the deck", false, 1},
             Case{"with trailers, beneath one on the deck", true, 2},
             Case{"with trailers, over one beneath the deck", false, 2},
         }) {
        SCOPED_TRACE(c.what);
        // One world at a time: the old one goes first.
        world.reset();
        world = std::make_unique<DeckCrossWorld>();
        ASSERT_TRUE(world->built);
        const DeckTile crossing{kDeckLineX, kDeckCrossY};
        const DeckTile along[2] = {{kDeckLineX, 14}, {kDeckLineX, 40}};
        const DeckTile across[2] = {{10, kDeckCrossY}, {40, kDeckCrossY}};
        const DeckTile* stand = c.standsOnDeck ? along : across;
        const DeckTile* pass = c.standsOnDeck ? across : along;
        Vehicle* stander = world->BusAlong(stand[0], crossing, c.tiles);
        ASSERT_NE(stander, nullptr);
        ASSERT_TRUE(world->RunUntilHeadAt(*stander, crossing));
        world->RunFrames(40);
        const uint32_t level = c.standsOnDeck ? kLaneLevelDeck : 0;
        ASSERT_EQ(stander->GetOccupiedLength(), c.tiles);
        for (uint32_t i = 0; i < c.tiles; ++i) {
            const DeckTile p{stander->Trail()[i].x, stander->Trail()[i].y};
            EXPECT_TRUE(DeckLanesTest::Holds(*stander, p, level)) << p.first << "," << p.second;
            EXPECT_FALSE(DeckLanesTest::Holds(*stander, p, kLaneLevelDeck - level))
                << p.first << "," << p.second;
        }
        // A bus on the deck holds the bridge in use: it cannot be pulled
        // down under it.
        BridgeSpan* bridge = GetBridgeSpan(GetWorldMap().GetLayer1Object(kDeckLineX, kDeckCrossY));
        ASSERT_NE(bridge, nullptr);
        if (c.standsOnDeck) {
            EXPECT_TRUE(bridge->IsChainInUse());
        }
        Vehicle* passer = world->BusAlong(pass[0], pass[1], c.tiles);
        ASSERT_NE(passer, nullptr);
        EXPECT_TRUE(world->RunUntilHeadAt(*passer, pass[1]));
        EXPECT_EQ(stander->Trail()[0].x, crossing.first);
        EXPECT_EQ(stander->Trail()[0].y, crossing.second);
        // Gone past, the passer holds nothing at the crossing.
        EXPECT_FALSE(DeckLanesTest::Holds(*passer, crossing, 0));
        EXPECT_FALSE(DeckLanesTest::Holds(*passer, crossing, kLaneLevelDeck));
        // Sold, the stander lets go of its lanes.
        stander->ReleaseReservations();
        EXPECT_FALSE(DeckLanesTest::Holds(*stander, crossing, level));
    }
}

// A level crossing on the road beneath the deck is not the deck's: closed,
// it holds up a bus on the road beneath, on the tile before it, and not
// one on the deck over it.
TEST_F(DeckLanesTest, AClosedCrossingBeneathTheDeckHoldsUpOnlyTheRoadBeneath) {
    struct Case {
        const char* what;
        DeckTile from, to;
        bool passes;
    };
    for (const Case& c : {
             Case{"a bus on the deck", {kDeckLineX, 14}, {kDeckLineX, 40}, true},
             Case{"a bus beneath", {10, kDeckCrossY}, {40, kDeckCrossY}, false},
         }) {
        SCOPED_TRACE(c.what);
        world.reset();
        world = std::make_unique<DeckCrossWorld>();
        ASSERT_TRUE(world->built);
        WorldMap& map = GetWorldMap();
        map.SetRouteKind(uint32_t(kDeckLineX), uint32_t(kDeckCrossY), 3);
        ASSERT_TRUE(map.IsTrackRoadCrossing(uint32_t(kDeckLineX), uint32_t(kDeckCrossY)));
        ASSERT_TRUE(
            map.RegisterCrossing(uint32_t(kDeckLineX), uint32_t(kDeckCrossY), CurrentGameTimeMs() + 600000));
        Vehicle* bus = world->BusAlong(c.from, c.to, 1);
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(world->RunUntilHeadAt(*bus, c.to), c.passes);
        if (!c.passes) {
            EXPECT_EQ(bus->Trail()[0].x, kDeckLineX - 1);
            EXPECT_EQ(bus->Trail()[0].y, kDeckCrossY);
        }
    }
}

// A junction of the roads beneath the deck is not the deck's: a bus on
// the deck drives up behind one standing there, over the junction, where
// on the junction itself it would wait before it for the way out.
TEST_F(DeckLanesTest, ABusOnTheDeckQueuesOverAJunctionBeneath) {
    GetWorldMap().SetTileNodeId(uint32_t(kDeckLineX), uint32_t(kDeckCrossY), 1);
    const DeckTile ahead{kDeckLineX, kDeckCrossY + 1};
    Vehicle* front = world->BusAlong({kDeckLineX, 16}, ahead, 1);
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(world->RunUntilHeadAt(*front, ahead));
    Vehicle* back = world->BusAlong({kDeckLineX, 14}, {kDeckLineX, 40}, 1);
    ASSERT_NE(back, nullptr);
    world->RunFrames(400);
    EXPECT_EQ(back->Trail()[0].x, kDeckLineX);
    EXPECT_EQ(back->Trail()[0].y, kDeckCrossY);
    EXPECT_EQ(back->GetBlockerId(), front->GetId());
}

// A town's car meets a bus only on its own level: beneath the deck it
// drives past a bus standing on the deck over it, on the deck over a bus
// standing beneath it, and on the deck it waits behind a bus standing
// there ahead of it.
TEST_F(DeckLanesTest, TownCarsMeetOnlyTheBusesOfTheirLevel) {
    struct Case {
        const char* what;
        bool busOnDeck;
        bool carOnDeck;
        bool passes;
    };
    for (const Case& c : {
             Case{"a car beneath a bus on the deck", true, false, true},
             Case{"a car on the deck over a bus beneath", false, true, true},
             Case{"a car on the deck behind a bus there", true, true, false},
         }) {
        SCOPED_TRACE(c.what);
        world.reset();
        world = std::make_unique<DeckCrossWorld>();
        ASSERT_TRUE(world->built);
        const DeckTile crossing{kDeckLineX, kDeckCrossY};
        Vehicle* bus = c.busOnDeck ? world->BusAlong({kDeckLineX, 14}, crossing, 1)
                                   : world->BusAlong({10, kDeckCrossY}, crossing, 1);
        ASSERT_NE(bus, nullptr);
        ASSERT_TRUE(world->RunUntilHeadAt(*bus, crossing));
        world->RunFrames(40);
        // Its way to the crossing and on past it: east along the road
        // beneath, or south up the ramp onto the deck.
        const DeckTile start = c.carOnDeck ? DeckTile{kDeckLineX, kDeckTop - 3} : DeckTile{16, kDeckCrossY};
        PrivateCar* car = DeckCrossWorld::TownCarHeading(start, c.carOnDeck ? 4 : 2);
        ASSERT_NE(car, nullptr);
        const ObjectHandle id = car->GetId();
        // How far along its way the car got, in tiles past the crossing.
        int32_t farthest = -100;
        for (uint32_t frame = 0; frame < 800; ++frame) {
            world->RunFrames(1);
            const auto* at = dynamic_cast<const PrivateCar*>(GetMovingObject(id));
            if (!at)
                break;
            farthest =
                std::max(farthest, c.carOnDeck ? at->GetY() - crossing.second : at->GetX() - crossing.first);
        }
        if (c.passes) {
            EXPECT_GE(farthest, 2) << "the car drove on past the crossing";
        } else {
            EXPECT_EQ(farthest, -1) << "the car waits on the tile before the bus";
            const auto* at = dynamic_cast<const PrivateCar*>(GetMovingObject(id));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(at->GetBlockerId(), bus->GetId());
        }
        EXPECT_EQ(bus->Trail()[0].x, crossing.first);
        EXPECT_EQ(bus->Trail()[0].y, crossing.second);
    }
}

// A game saved while a bus stands on the deck over the crossing and
// another runs beneath it goes on after loading as the unsaved one does:
// the lanes made anew after the load are the deck's and the ground's as
// before.
TEST_F(DeckLanesTest, AGameSavedWithBusesAboveAndBelowGoesOnExactly) {
    const DeckTile crossing{kDeckLineX, kDeckCrossY};
    Vehicle* above = world->BusAlong({kDeckLineX, 14}, crossing, 2);
    ASSERT_NE(above, nullptr);
    ASSERT_TRUE(world->RunUntilHeadAt(*above, crossing));
    Vehicle* below = world->BusAlong({12, kDeckCrossY}, {40, kDeckCrossY}, 2);
    ASSERT_NE(below, nullptr);
    const ObjectHandle id = below->GetId();
    world->RunFrames(20);
    ExpectGoesOnAsUnsaved(world->game, [&] { world->RunFrames(400); });
    // The one below got past the one above in the loaded game too.
    const Vehicle* loaded = GetVehicle(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Trail()[0].x, 40);
}

} // namespace
