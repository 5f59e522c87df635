// Trains driving over the shipped switch and crossing: each tile of a
// train's trail names the piece under it while the train stands there, the
// lanes it holds on a piece are the piece's own, and two trains meeting on
// a crossing take it one after the other.
#include "data/generated/vehicle_tables.h"
#include "gameloop/saved_game.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_search.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kPieceTrain = 911;
// A line north-south along x = kPieceLineX with the shipped switch on it
// (its straight way along the line) and a line east-west along y =
// kCrossingY that meets it on the shipped crossing.
constexpr uint32_t kPieceLineX = 20, kSwitchY = 18, kCrossingY = 30;
constexpr uint8_t kShippedSwitch = 0, kShippedCrossing = 1;

using PieceTile = std::pair<uint32_t, uint32_t>;

struct PieceLineWorld : VehicleTestGame {
    PieceLineWorld() {
        TestVehicleType(kPieceTrain, "Piece train", 1, 6);
        Fund();
        InstallSpecialTracks();
        RouteNetwork net;
        net.Path(1, {{kPieceLineX, 4}, {kPieceLineX, 50}});
        net.Path(1, {{4, kCrossingY}, {50, kCrossingY}});
        net.Apply();
        switchPiece = CreateSpecialTrack(int32_t(kPieceLineX), int32_t(kSwitchY), 0, kShippedSwitch, 1, 0);
        crossing = CreateSpecialTrack(int32_t(kPieceLineX), int32_t(kCrossingY), 0, kShippedCrossing, 1, 0);
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A moving train with its head at from, the tile behind it one step
    // back, and a way on to `to` in a straight line.
    Vehicle* TrainAlong(PieceTile from, PieceTile to) {
        Vehicle* train = Buy(kPieceTrain);
        if (!train)
            return nullptr;
        ScheduleBetween(*train, stops);
        auto route = std::make_unique<WaypointList>();
        route->Add(to.first, to.second);
        const int32_t dx = to.first > from.first ? 1 : to.first < from.first ? -1 : 0;
        const int32_t dy = to.second > from.second ? 1 : to.second < from.second ? -1 : 0;
        train->SetState(kStateMoving);
        train->SetHead(int32_t(from.first) - dx, int32_t(from.second) - dy);
        train->SetHead(int32_t(from.first), int32_t(from.second));
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        train->WakeNow();
        return train;
    }

    SpecialTrack* switchPiece = nullptr;
    SpecialTrack* crossing = nullptr;
    Station* stops[2] = {nullptr, nullptr};
};

struct TrailPieceTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }

    // Whether the train's occupied trail covers (x, y).
    static bool Covers(const Vehicle& train, uint32_t x, uint32_t y) {
        for (uint32_t i = 0; i < train.GetOccupiedLength(); ++i)
            if (train.Trail()[i].x == int32_t(x) && train.Trail()[i].y == int32_t(y))
                return true;
        return false;
    }

    // The ids the piece's lanes hold on its tiles.
    static std::vector<uint32_t> PieceLanes(const SpecialTrack& piece) {
        std::vector<uint32_t> held;
        for (int32_t y = piece.GetY(); y < piece.GetY() + piece.GetHeight(); ++y)
            for (int32_t x = piece.GetX(); x < piece.GetX() + piece.GetWidth(); ++x)
                for (uint32_t lane = 0; lane < 2; ++lane)
                    if (const uint32_t id = piece.GetCellSlot(x, y, lane, 15))
                        held.push_back(id);
        return held;
    }

    std::unique_ptr<PieceLineWorld> world = std::make_unique<PieceLineWorld>();
};

// Southwards over the switch's straight way and the crossing: every
// occupied trail tile names the piece under it (0 on plain track), the
// lanes of the train's tiles on a piece are the piece's, and once the
// train is past, neither piece names it in its lanes.
TEST_F(TrailPieceTest, ATrainsTrailNamesThePiecesUnderItAndHoldsTheirLanes) {
    ASSERT_TRUE(world->switchPiece && world->crossing);
    Vehicle* train = world->TrainAlong({kPieceLineX, 12}, {kPieceLineX, 48});
    ASSERT_NE(train, nullptr);
    const WorldMap& map = GetWorldMap();
    bool seen[2] = {false, false};
    const SpecialTrack* pieces[2] = {world->switchPiece, world->crossing};
    int32_t x = 0, y = 0;
    bool rebuilt = false;
    for (uint32_t frame = 0; frame < 120000 / 25; ++frame) {
        world->RunFrames(1);
        for (uint32_t i = 0; i < train->GetOccupiedLength(); ++i) {
            const TrailPoint p = train->Trail()[i];
            const SpecialTrackBase* under =
                p.x >= 0 && p.y >= 0 ? map.FindSpecialTrack(uint32_t(p.x), uint32_t(p.y)) : nullptr;
            ASSERT_EQ(train->TrailObjects()[i], under ? under->GetId() : 0u)
                << "trail tile " << i << " at " << p.x << "," << p.y;
            if (!under)
                continue;
            for (int k = 0; k < 2; ++k)
                seen[k] = seen[k] || under == pieces[k];
            // The train holds a lane of the piece on that tile.
            const bool held = under->GetCellSlot(p.x, p.y, 0, 15) == train->GetId() ||
                              under->GetCellSlot(p.x, p.y, 1, 15) == train->GetId();
            EXPECT_TRUE(held) << p.x << "," << p.y;
            EXPECT_TRUE(GetLaneHolder(1, p.x, p.y, 0) == train->GetId() ||
                        GetLaneHolder(1, p.x, p.y, 1) == train->GetId());
        }
        train->GetHeadPosition(x, y);
        if (x == int32_t(kPieceLineX) && y == int32_t(kCrossingY) && !rebuilt) {
            // Lanes made anew (as after loading) come from the trails: the
            // crossing names the train again, and a piece's stale id goes.
            rebuilt = true;
            world->switchPiece->SetCellSlot(int32_t(kPieceLineX), int32_t(kSwitchY), 1, 12345, 15);
            InvalidateLanes();
            EXPECT_EQ(GetLaneHolder(1, x, y, 0), train->GetId());
            EXPECT_EQ(world->crossing->GetCellSlot(x, y, 0, 15), train->GetId());
            EXPECT_EQ(world->switchPiece->GetCellSlot(int32_t(kPieceLineX), int32_t(kSwitchY), 1, 15), 0u);
        }
        if (y > int32_t(kCrossingY) + int32_t(train->GetOccupiedLength()) + 1)
            break;
    }
    EXPECT_TRUE(rebuilt);
    ASSERT_GT(y, int32_t(kCrossingY) + int32_t(train->GetOccupiedLength()) + 1) << "the train got past";
    EXPECT_TRUE(seen[0]) << "it stood on the switch";
    EXPECT_TRUE(seen[1]) << "it stood on the crossing";
    for (const SpecialTrack* piece : pieces)
        EXPECT_TRUE(PieceLanes(*piece).empty());
}

// Two trains at right angles reach the crossing about together. Whatever
// the train-conflict setting, they never stand on it at once, and both get
// across.
TEST_F(TrailPieceTest, TwoTrainsMeetingOnTheCrossingTakeItOneAfterTheOther) {
    for (const uint8_t conflicts : {0, 1}) {
        SCOPED_TRACE(conflicts ? "trains watch for each other" : "trains pass each other");
        world.reset();
        world = std::make_unique<PieceLineWorld>();
        GetUiState().TrainConflicts = conflicts;
        Vehicle* south = world->TrainAlong({kPieceLineX, kCrossingY - 5}, {kPieceLineX, 48});
        Vehicle* east = world->TrainAlong({kPieceLineX - 5, kCrossingY}, {48, kCrossingY});
        ASSERT_TRUE(south && east);
        bool bothAcross = false;
        for (uint32_t frame = 0; frame < 120000 / 25 && !bothAcross; ++frame) {
            world->RunFrames(1);
            ASSERT_FALSE(Covers(*south, kPieceLineX, kCrossingY) && Covers(*east, kPieceLineX, kCrossingY))
                << "both on the crossing at frame " << frame;
            int32_t sx = 0, sy = 0, ex = 0, ey = 0;
            south->GetHeadPosition(sx, sy);
            east->GetHeadPosition(ex, ey);
            const int32_t past = int32_t(south->GetOccupiedLength()) + 1;
            bothAcross = sy > int32_t(kCrossingY) + past && ex > int32_t(kPieceLineX) + past;
        }
        EXPECT_TRUE(bothAcross);
    }
}

// A game saved while a train stands on the crossing and the other waits
// for it goes on after loading as the unsaved one does: the trails' pieces
// and the piece lanes made anew from them hold the same trains.
TEST_F(TrailPieceTest, AGameSavedWithATrainOnTheCrossingGoesOnExactly) {
    GetUiState().TrainConflicts = 1;
    Vehicle* south = world->TrainAlong({kPieceLineX, kCrossingY - 5}, {kPieceLineX, 48});
    Vehicle* east = world->TrainAlong({kPieceLineX - 5, kCrossingY}, {48, kCrossingY});
    ASSERT_TRUE(south && east);
    uint32_t frame = 0;
    while (frame < 120000 / 25 && !Covers(*south, kPieceLineX, kCrossingY) &&
           !Covers(*east, kPieceLineX, kCrossingY)) {
        world->RunFrames(1);
        ++frame;
    }
    ASSERT_TRUE(Covers(*south, kPieceLineX, kCrossingY) || Covers(*east, kPieceLineX, kCrossingY));
    ExpectGoesOnAsUnsaved(world->game, [&] { world->RunFrames(400); });
}

} // namespace

namespace {

// Trains placed next to the shipped switch (origin (20, 18), its straight
// way down x = 20, its branch through (20, 19), (21, 19) and (21, 20)) and
// driven a tile onto it, so that their trails record it as driving does.
// Where trains watch for each other, one that stands on the switch passes
// another on it only when the two run over it in different directions;
// one coming from plain track always waits, also for a train only placed
// on the switch (placing records no piece), whose lane is the switch's.
TEST_F(TrailPieceTest, TrainsOnTheSwitchWaitOrPassByTheirDirectionsOverIt) {
    ASSERT_NE(world->switchPiece, nullptr);
    GetUiState().TrainConflicts = 1;
    Vehicle* train = world->TrainAlong({kPieceLineX, 10}, {kPieceLineX, 12});
    Vehicle* other = world->TrainAlong({kPieceLineX, 40}, {kPieceLineX, 42});
    ASSERT_TRUE(train && other);
    // Placed facing along its way, then driven one tile on when asked.
    struct Lay {
        PieceTile placed;
        uint32_t facing;
        bool stepOn;
        PieceTile head;
    };
    struct Case {
        const char* what;
        Lay own;
        Lay others; // its head stands on the tile the train moves to
        bool moves;
    };
    constexpr uint32_t kPieceNorth = 1, kPieceSouth = 4;
    const Case cases[] = {
        {"up the branch, the other going down the straight: it passes",
         {{21, 20}, kPieceNorth, true, {21, 19}},
         {{20, 18}, kPieceSouth, true, {20, 19}},
         true},
        {"up the branch, the other going up the straight: it waits",
         {{21, 20}, kPieceNorth, true, {21, 19}},
         {{20, 20}, kPieceNorth, true, {20, 19}},
         false},
        {"from plain track onto the switch: it waits",
         {{20, 21}, kPieceNorth, false, {20, 21}},
         {{20, 19}, kPieceSouth, true, {20, 20}},
         false},
        {"towards a train only placed on the switch, its trail naming none: it waits",
         {{20, 21}, kPieceNorth, false, {20, 21}},
         {{20, 20}, kPieceSouth, false, {20, 20}},
         false},
    };
    for (const Case& c : cases) {
        for (Vehicle* v : {train, other})
            v->ReleaseReservations();
        for (const auto& [v, lay] : {std::pair{other, c.others}, std::pair{train, c.own}}) {
            ASSERT_TRUE(v->PlaceOnTrack(int32_t(lay.placed.first), int32_t(lay.placed.second), lay.facing))
                << c.what;
            if (lay.stepOn)
                v->SetHead(int32_t(lay.head.first), int32_t(lay.head.second));
            v->SetRoute(nullptr);
            v->SetState(kStateMoving);
            v->ClaimLanes();
            // On the switch its lane is the switch's, whether or not its
            // trail names the switch.
            if (world->switchPiece->CoversTile(int32_t(lay.head.first), int32_t(lay.head.second)) ||
                world->switchPiece->IsSwitchTile(int32_t(lay.head.first), int32_t(lay.head.second))) {
                EXPECT_EQ(
                    world->switchPiece->GetCellSlot(int32_t(lay.head.first), int32_t(lay.head.second), 0, 15),
                    v->GetId())
                    << c.what;
            }
        }
        const PieceTile meet = c.others.head, from = c.own.head;
        const uint32_t heading = DirectionBetween(int32_t(from.first), int32_t(from.second),
                                                  int32_t(meet.first), int32_t(meet.second));
        // The trails name the switch where driving put the heads on it.
        EXPECT_EQ(train->TrailObjects()[0], c.own.stepOn ? world->switchPiece->GetId() : 0u) << c.what;
        EXPECT_EQ(other->TrailObjects()[0], c.others.stepOn ? world->switchPiece->GetId() : 0u) << c.what;
        EXPECT_EQ(train->CanAdvanceTo(int32_t(meet.first), int32_t(meet.second), heading), c.moves) << c.what;
        if (!c.moves) {
            EXPECT_EQ(train->GetBlockerId(), other->GetId()) << c.what;
        }
    }
}

} // namespace

namespace {

// A crossing laid under a standing train: the train still holds its tile
// until it leaves, and once it has left, the tile's lanes stay free when
// the crossing is taken away again.
TEST_F(TrailPieceTest, APieceLaidUnderATrainKeepsItsHoldUntilItLeaves) {
    Vehicle* train = world->TrainAlong({kPieceLineX, 10}, {kPieceLineX, 16});
    ASSERT_NE(train, nullptr);
    SpecialTrack* piece = CreateSpecialTrack(int32_t(kPieceLineX), 10, 0, kShippedCrossing, 1, 0);
    ASSERT_NE(piece, nullptr);
    const auto holds = [&](int32_t y) {
        return GetLaneHolder(1, int32_t(kPieceLineX), y, 0) == train->GetId() ||
               GetLaneHolder(1, int32_t(kPieceLineX), y, 1) == train->GetId();
    };
    EXPECT_TRUE(holds(10));
    int32_t x = 0, y = 0;
    // Past it with its length and the safety distance behind it.
    const int32_t covered = int32_t(train->GetOccupiedLength() + TrainSafetyTiles());
    for (uint32_t frame = 0; frame < 60000 / 25 && !(y > 10 + covered); ++frame) {
        world->RunFrames(1);
        train->GetHeadPosition(x, y);
    }
    ASSERT_GT(y, 10 + covered);
    EXPECT_FALSE(holds(10));
    RemoveSpecialTrack(piece);
    EXPECT_FALSE(holds(10)) << "no hold comes back from under the crossing";
}

// A train standing on the crossing when it is taken away holds the track
// put back in its place, so that no other train runs into it; a game saved
// then goes on as the unsaved one does.
TEST_F(TrailPieceTest, ATrainOnAPieceTakenAwayHoldsTheTrackPutBack) {
    Vehicle* train = world->TrainAlong({kPieceLineX, kCrossingY}, {kPieceLineX, 48});
    ASSERT_NE(train, nullptr);
    const auto holds = [&](uint32_t x, uint32_t y) {
        return GetLaneHolder(1, int32_t(x), int32_t(y), 0) == train->GetId() ||
               GetLaneHolder(1, int32_t(x), int32_t(y), 1) == train->GetId();
    };
    ASSERT_TRUE(holds(kPieceLineX, kCrossingY));
    RemoveSpecialTrack(world->crossing);
    world->crossing = nullptr;
    for (uint32_t i = 0; i < train->GetOccupiedLength(); ++i)
        EXPECT_TRUE(holds(uint32_t(train->Trail()[i].x), uint32_t(train->Trail()[i].y))) << i;
    // A train coming along the row finds it there.
    Vehicle* east = world->TrainAlong({kPieceLineX - 1, kCrossingY}, {48, kCrossingY});
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->FindVehicleAt(int32_t(kPieceLineX), int32_t(kCrossingY), 2), train->GetId());
    ExpectGoesOnAsUnsaved(world->game, [&] { world->RunFrames(400); });
}

// A train entering the crossing goes at its own time per square there,
// slowed by its curve modifier for the piece when that is above 1; a
// modifier below 1 or none leaves the way's pace.
TEST_F(TrailPieceTest, ATrainOnAPieceTakesItsCurveModifiersTime) {
    ASSERT_TRUE(world->crossing);
    // The train's line and the crossing as the shipped fast track (row 4),
    // whose limit does not hold the train back: the times below are the
    // train's own and the piece's.
    constexpr uint32_t kFastTrack = 4;
    WorldMap& map = GetWorldMap();
    for (uint32_t x = 4; x <= 50; ++x) {
        map.SetRouteType(1, x, kCrossingY, 0);
        map.SetRouteType(1, x, kCrossingY, kFastTrack);
    }
    world->crossing->SetRouteType(kFastTrack);
    VehicleRow* row = VehicleTable::FindMutable(kPieceTrain);
    ASSERT_NE(row, nullptr);
    struct Case {
        const char* what;
        float modifier; // 0: no entry for the piece
        uint32_t factor;
    };
    uint32_t base = 0;
    for (const Case& c : {Case{"no modifier", 0.0f, 1}, Case{"a modifier below 1", 0.5f, 1},
                          Case{"a modifier of 3", 3.0f, 3}}) {
        SCOPED_TRACE(c.what);
        if (c.modifier > 0.0f) {
            // One column, a row per piece type.
            row->CurveSpeedModifierTable.Resize(1, kShippedCrossing + 1);
            for (uint32_t r = 0; r <= kShippedCrossing; ++r)
                row->CurveSpeedModifierTable.SetCell(0, r, r == kShippedCrossing ? c.modifier : -1.0f);
        } else {
            row->CurveSpeedModifierTable.Resize(0, 0);
        }
        Vehicle* train = world->TrainAlong({4, kCrossingY}, {48, kCrossingY});
        ASSERT_NE(train, nullptr);
        // A consist of itself, as an assembled train is.
        train->SetUnit(0, train->GetId());
        train->UpdateConsistLimits();
        int32_t x = 0, y = 0;
        for (uint32_t frame = 0; frame < 120000 / 25 && x != int32_t(kPieceLineX); ++frame) {
            world->RunFrames(1);
            train->GetHeadPosition(x, y);
        }
        ASSERT_EQ(x, int32_t(kPieceLineX));
        const uint32_t time = train->GetTimePerTile();
        if (base == 0)
            base = time;
        EXPECT_EQ(time, PieceSquareTime(c.factor * row->TravelTimeMsPerSquare, x, y));
        EXPECT_GE(time, base);
        // Its head past the piece on a straight line, the train gathers
        // speed again.
        for (uint32_t frame = 0; frame < 120000 / 25 && x == int32_t(kPieceLineX); ++frame) {
            world->RunFrames(1);
            train->GetHeadPosition(x, y);
        }
        ASSERT_EQ(x, int32_t(kPieceLineX) + 1);
        if (c.factor > 1)
            EXPECT_LT(train->GetTimePerTile(), time);
        else
            EXPECT_LE(train->GetTimePerTile(), time);
        DeleteMapObject(train->GetId());
    }
    row->CurveSpeedModifierTable.Resize(0, 0);
}

// A train keeps off track its kind cannot run on: it waits on the tile
// before it. Station track laid without a way type (row 0) and the
// shipped bridge keep no kind off.
TEST_F(TrailPieceTest, ATrainWaitsBeforeTrackItsKindCannotUse) {
    VehicleRow* type = VehicleTable::FindMutable(kPieceTrain);
    ASSERT_NE(type, nullptr);
    const int32_t kind = type->VehicleType;
    constexpr uint32_t kFromY = 33, kTypedY = 38, kToY = 48;
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t row;
        bool enters;
    };
    // Rows of the shipped data: 2 steel track, 3 electrified, 5 monorail.
    const Case cases[] = {
        {"an electric engine on steel track", 7, 2, false},
        {"an electric engine under the overhead line", 7, 3, true},
        {"a steam engine on a monorail", 5, 5, false},
        {"a steam engine on steel track", 5, 2, true},
        {"a monorail train on station track", 9, 0, true},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first: a track row is never set back to an older one.
        for (uint32_t y = kTypedY; y <= kToY; ++y) {
            map.SetRouteType(1, kPieceLineX, y, 0);
            map.SetRouteType(1, kPieceLineX, y, c.row);
        }
        ASSERT_EQ(map.GetRouteTypeAt(1, kPieceLineX, kTypedY), c.row);
        type->VehicleType = c.kind;
        Vehicle* train = world->TrainAlong({kPieceLineX, kFromY}, {kPieceLineX, kToY});
        ASSERT_NE(train, nullptr);
        int32_t x = 0, y = 0;
        for (uint32_t frame = 0; frame < 20000 / 25; ++frame) {
            world->RunFrames(1);
            train->GetHeadPosition(x, y);
        }
        if (c.enters) {
            EXPECT_GE(y, int32_t(kTypedY));
        } else {
            EXPECT_EQ(y, int32_t(kTypedY) - 1);
            EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
        }
        DeleteMapObject(train->GetId());
    }
    // Off a crossing of electrified track onto steel track: the tile
    // ahead decides, not the piece under the head.
    ASSERT_TRUE(world->crossing);
    world->crossing->SetRouteType(3);
    for (uint32_t y = kCrossingY + 1; y <= kToY; ++y) {
        map.SetRouteType(1, kPieceLineX, y, 0);
        map.SetRouteType(1, kPieceLineX, y, 2);
    }
    type->VehicleType = 7;
    Vehicle* train = world->TrainAlong({kPieceLineX, kCrossingY - 2}, {kPieceLineX, kToY});
    ASSERT_NE(train, nullptr);
    world->RunFrames(20000 / 25);
    int32_t x = 0, y = 0;
    train->GetHeadPosition(x, y);
    EXPECT_EQ(y, int32_t(kCrossingY));
    type->VehicleType = kind;
}

// The pieces beyond the switch and the crossing carry trains along their
// own ways: each piece stands where two lines meet at (20, 20) (two lines
// side by side at x = 20 and 21 for the crossover), and a train sent by its
// own route search from one line onto the other gets there over the piece.
TEST_F(TrailPieceTest, TrainsRunAlongTheWaysOfTheOtherShippedPieces) {
    struct Case {
        const char* what;
        uint8_t type;
        bool sideBySide;
        PieceTile from, to;
    };
    const Case cases[] = {
        {"the double slip's curve", 2, false, {20, 8}, {34, 20}},
        {"the three-way switch's branch", 3, false, {8, 20}, {20, 34}},
        {"the two curves' curve", 5, false, {20, 32}, {8, 20}},
        {"the crossover to the other line", 6, true, {20, 8}, {21, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world of these lines alone.
        world.reset();
        VehicleTestGame game;
        TestVehicleType(kPieceTrain, "Piece train", 1, 6);
        VehicleTestGame::Fund();
        InstallSpecialTracks();
        RouteNetwork net;
        net.Path(1, {{20, 4}, {20, 40}});
        net.Path(1, c.sideBySide ? std::initializer_list<PieceTile>{{21, 4}, {21, 40}}
                                 : std::initializer_list<PieceTile>{{4, 20}, {40, 20}});
        net.Apply();
        SpecialTrack* piece = CreateSpecialTrack(20, 20, 0, c.type, 1, 0);
        ASSERT_NE(piece, nullptr);
        Station* stops[2] = {nullptr, nullptr};
        SetUpScheduleStations(stops, 54, 58, 54);
        Vehicle* train = game.Buy(kPieceTrain);
        ASSERT_NE(train, nullptr);
        ScheduleBetween(*train, stops);
        auto route = std::make_unique<WaypointList>();
        ASSERT_GT(SearchRouteByMode(kModeTrack, c.from.first, c.from.second, c.to.first, c.to.second,
                                    route.get(), nullptr, -1, 0, nullptr, nullptr),
                  0u);
        const int32_t dx = c.from.first == 20 || c.from.first == 21 ? 0 : 1;
        const int32_t dy = dx == 0 ? (c.to.second > c.from.second ? 1 : -1) : 0;
        train->SetState(kStateMoving);
        train->SetHead(int32_t(c.from.first) - dx, int32_t(c.from.second) - dy);
        train->SetHead(int32_t(c.from.first), int32_t(c.from.second));
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        train->WakeNow();
        bool overPiece = false, arrived = false;
        for (uint32_t frame = 0; frame < 120000 / 25 && !arrived; ++frame) {
            game.RunFrames(1);
            overPiece = overPiece || std::find(train->TrailObjects().begin(), train->TrailObjects().end(),
                                               piece->GetId()) != train->TrailObjects().end();
            int32_t x = 0, y = 0;
            train->GetHeadPosition(x, y);
            arrived = x == int32_t(c.to.first) && y == int32_t(c.to.second);
        }
        EXPECT_TRUE(overPiece);
        EXPECT_TRUE(arrived);
    }
}

} // namespace
