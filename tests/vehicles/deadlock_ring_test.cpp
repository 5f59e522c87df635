// Trains running both ways round a ring of single track meet head on and
// block each other; the world loop's deadlock resolution gets every such
// pair moving again within two game seconds, though never one broken down.
// A train scrapped on the ring leaves its signal block and its lanes.
#include "data/generated/ai_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_services.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kTrain = 901;
// The ring's corners: (kLeft, kTop) to (kRight, kBottom).
constexpr uint32_t kLeft = 8, kTop = 8, kRight = 40, kBottom = 24;
constexpr uint32_t kFrameMs = 25;

// A small map with a single-track ring and two stations for schedules.
struct RingWorld : VehicleTestGame {
    RingWorld() {
        TestVehicleType(kTrain, "Ring train", 1, 6);
        Fund();
        // The single track round the ring.
        RouteNetwork net;
        net.Path(1, {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}, {kLeft, kTop}});
        net.Apply();
        // Two stations away from the ring give the trains a schedule; the
        // trains are put on the ring with a way of many laps round it.
        SetUpScheduleStations(stops, 50, 56, 50);
    }

    // A train bought by command, standing at (x, y) on the top side and
    // heading round the ring clockwise (east first) or the other way.
    Vehicle* TrainAt(uint32_t x, bool clockwise) {
        Vehicle* train = Buy(kTrain);
        if (!train)
            return nullptr;
        auto route = std::make_unique<WaypointList>();
        const std::pair<uint32_t, uint32_t> corners[4] = {
            {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}, {kLeft, kTop}};
        for (uint32_t lap = 0; lap < 40; ++lap)
            for (uint32_t i = 0; i < 4; ++i) {
                const auto& c = corners[clockwise ? i : 3 - i];
                route->Add(c.first, c.second);
            }
        SendOffTestVehicle(*train, stops,
                           {{int32_t(clockwise ? x - 1 : x + 1), int32_t(kTop)}, {int32_t(x), int32_t(kTop)}},
                           std::move(route));
        return train;
    }

    void RunFrame() {
        game.AdvanceFrame(kFrameMs);
        game.Step();
    }

    Station* stops[2] = {nullptr, nullptr};
};

struct DeadlockRingTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }

    // Steps a pair standing head on once each: whether each then waits for
    // the other.
    static bool MeetHeadOn(Vehicle& east, Vehicle& west) {
        for (Vehicle* train : {&east, &west}) {
            train->WakeNow();
            train->Step();
        }
        return east.GetBlockerId() == west.GetId() && west.GetBlockerId() == east.GetId();
    }

    std::unique_ptr<RingWorld> world = std::make_unique<RingWorld>();
};

// Two trains each way, spread along the top side, run for a minute of game
// time; every blocked pair must move on within two seconds. The mirror image
// puts the same trains, in the same buying order, on the other side of the
// ring heading the other way. Gives the tiles each train travelled, in
// buying order.
std::vector<uint32_t> RunRing(RingWorld& test, bool mirrored) {
    std::vector<Vehicle*> trains;
    for (const auto& [x, clockwise] :
         std::vector<std::pair<uint32_t, bool>>{{12, true}, {20, false}, {28, true}, {36, false}})
        trains.push_back(mirrored ? test.TrainAt(kLeft + kRight - x, !clockwise)
                                  : test.TrainAt(x, clockwise));
    for (Vehicle* train : trains)
        EXPECT_NE(train, nullptr);
    if (std::count(trains.begin(), trains.end(), nullptr) != 0)
        return {};
    struct Watch {
        int32_t x = 0, y = 0;
        uint32_t since = 0;
    };
    std::vector<Watch> watch(trains.size());
    // The game time at which each blocked pair was first seen.
    std::map<std::pair<size_t, size_t>, uint32_t> deadlocked;
    uint32_t resolutions = 0, longest = 0;
    // The longest time any train stood still.
    uint32_t stillest = 0;
    // A minute of game time: the trains meet again and again.
    for (uint32_t frame = 0; frame < 60000 / kFrameMs; ++frame) {
        test.RunFrame();
        const uint32_t now = CurrentGameTimeMs();
        for (size_t i = 0; i < trains.size(); ++i) {
            int32_t x = 0, y = 0;
            trains[i]->GetHeadPosition(x, y);
            if (x != watch[i].x || y != watch[i].y)
                watch[i] = {x, y, now};
            stillest = std::max(stillest, now - watch[i].since);
        }
        for (size_t i = 0; i < trains.size(); ++i)
            for (size_t j = i + 1; j < trains.size(); ++j) {
                const bool blocked = trains[i]->GetBlockerId() == trains[j]->GetId() &&
                                     trains[j]->GetBlockerId() == trains[i]->GetId() &&
                                     watch[i].since != now && watch[j].since != now;
                auto it = deadlocked.find({i, j});
                if (blocked && it == deadlocked.end()) {
                    deadlocked[{i, j}] = now;
                } else if (!blocked && it != deadlocked.end()) {
                    longest = std::max(longest, now - it->second);
                    ++resolutions;
                    deadlocked.erase(it);
                } else if (blocked && now - it->second > 2000u) {
                    ADD_FAILURE() << "trains " << i << " and " << j << " are still stuck at " << now;
                    return {};
                }
            }
    }
    EXPECT_GE(resolutions, 2u) << "the ring must force deadlocks";
    EXPECT_LE(longest, 2000u);
    // No train stands still for long: one waiting behind a blocked pair
    // goes on at most a retry after the pair has been resolved.
    EXPECT_LE(stillest, 2000u + 500u);
    std::vector<uint32_t> tiles;
    for (size_t i = 0; i < trains.size(); ++i) {
        EXPECT_GE(trains[i]->GetTilesTravelled(), 20u) << "train " << i;
        tiles.push_back(trains[i]->GetTilesTravelled());
    }
    return tiles;
}

// Which member of a blocked pair steps first follows the order of the
// moving objects, never the heading: the scene and its mirror image, with
// every train heading the other way, end with each train (by buying order)
// having travelled as far.
TEST_F(DeadlockRingTest, TrainsMeetingHeadOnRoundARingMoveOnWithinTwoSecondsWhicheverWayTheyHead) {
    std::vector<uint32_t> travelled[2];
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as laid");
        if (mirrored) {
            world.reset();
            world = std::make_unique<RingWorld>();
        }
        travelled[mirrored] = RunRing(*world, mirrored);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_EQ(travelled[0], travelled[1]);
}

// Where trains watch for each other, a train never moves onto a tile that
// another train holds; the resolution's eased steps still get every pair
// meeting head on moving again within two seconds.
TEST_F(DeadlockRingTest, TrainsMeetingHeadOnMoveOnWhereTrainsWatchForEachOther) {
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as laid");
        world.reset();
        world = std::make_unique<RingWorld>();
        GetUiState().TrainConflicts = 1;
        RunRing(*world, mirrored);
    }
}

// Where trains watch for each other, two trains head on block each other
// though a third train also holds a lane of the tile ahead. With nobody at
// a station the resolution's eased step lets the pair past everybody, the
// third train too: each moves onto the other's tile.
TEST_F(DeadlockRingTest, AHeadOnPairGetsPastAThirdTrainOnTheTileWhereTrainsWatchForEachOther) {
    GetUiState().TrainConflicts = 1;
    Vehicle* east = world->TrainAt(20, true);
    Vehicle* west = world->TrainAt(21, false);
    Vehicle* third = world->TrainAt(30, false);
    ASSERT_TRUE(east && west && third);
    SetLaneHolder(1, 21, int32_t(kTop), 1, third->GetId());
    third->SetState(kStateBlockedOnTrack);
    ASSERT_TRUE(MeetHeadOn(*east, *west));
    ResolveDeadlocks();
    int32_t x = 0, y = 0;
    east->GetHeadPosition(x, y);
    EXPECT_EQ(x, 21);
    west->GetHeadPosition(x, y);
    EXPECT_EQ(x, 20);
}

// Of a head-on pair the resolution lets past each other, one has arrived
// and does not move: it holds the tiles it stands on again, where the other
// has not gone, as a loaded game would give them; a game saved then goes
// on as the unsaved one does.
TEST_F(DeadlockRingTest, AMemberThatCannotMoveHoldsItsTilesAgainAfterTheResolution) {
    Vehicle* east = world->TrainAt(20, true);
    Vehicle* west = world->TrainAt(21, false);
    ASSERT_TRUE(east && west);
    ASSERT_TRUE(MeetHeadOn(*east, *west));
    west->SetState(kStateArrives);
    ResolveDeadlocks();
    int32_t x = 0, y = 0;
    west->GetHeadPosition(x, y);
    ASSERT_EQ(x, 21) << "it stayed";
    east->GetHeadPosition(x, y);
    ASSERT_EQ(x, 21) << "the other came past";
    ASSERT_GE(west->GetOccupiedLength() + TrainSafetyTiles(), 2u);
    EXPECT_EQ(GetLaneHolder(1, 22, int32_t(kTop), 0), west->GetId());
    ExpectGoesOnAsUnsaved(world->game, [&] {
        for (uint32_t frame = 0; frame < 4000 / kFrameMs; ++frame)
            world->RunFrame();
    });
}

// A member of a head-on pair that breaks down stands where it broke down
// until it is scrapped: the resolution's steps neither move it nor set it
// going again.
TEST_F(DeadlockRingTest, ABrokenMemberOfAHeadOnPairIsNotMovedByTheResolution) {
    Vehicle* east = world->TrainAt(20, true);
    Vehicle* west = world->TrainAt(21, false);
    ASSERT_TRUE(east && west);
    ASSERT_TRUE(MeetHeadOn(*east, *west));
    west->SetState(kStateBroken);
    ResolveDeadlocks();
    int32_t x = 0, y = 0;
    west->GetHeadPosition(x, y);
    EXPECT_EQ(x, 21);
    EXPECT_EQ(west->GetState(), kStateBroken);
}

// Two trains meet head on; the resolution lets them pass through each
// other, and until each has left the other's tiles it holds only the tiles
// it moved onto since. A game saved at any frame of the pass, loaded and
// run on ends as the unsaved one does: the load gives each train back the
// lanes it held, not its whole trail.
TEST_F(DeadlockRingTest, AGameSavedWhileAHeadOnPairPassesGoesOnAsUnsaved) {
    Vehicle* east = world->TrainAt(20, true);
    Vehicle* west = world->TrainAt(26, false);
    ASSERT_TRUE(east && west);
    const ObjectHandle ids[2] = {east->GetId(), west->GetId()};
    Game& game = world->game;
    constexpr uint32_t kFrames = 6000 / kFrameMs;
    std::vector<uint8_t> start, whole;
    ASSERT_TRUE(SaveGameToMemory(game, start));
    for (uint32_t frame = 0; frame < kFrames; ++frame)
        world->RunFrame();
    ASSERT_TRUE(SaveGameToMemory(game, whole));
    const uint32_t expected = SavedGameHash(whole);

    // The same run, saved at every frame; the frames of the pass are those
    // after the trains blocked each other at which one of them holds other
    // lanes than a load would give it.
    ASSERT_TRUE(LoadGameFromMemory(game, start));
    std::vector<std::vector<uint8_t>> saves(kFrames);
    std::vector<uint32_t> passing;
    bool met = false;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        Vehicle* trains[2] = {GetVehicle(ids[0]), GetVehicle(ids[1])};
        ASSERT_TRUE(trains[0] && trains[1]);
        met = met || trains[0]->GetBlockerId() == ids[1];
        std::vector<uint8_t> held;
        if (met && (trains[0]->HeldLanesDiffer(held) || trains[1]->HeldLanesDiffer(held)))
            passing.push_back(frame);
        ASSERT_TRUE(SaveGameToMemory(game, saves[frame]));
        world->RunFrame();
    }
    ASSERT_TRUE(SaveGameToMemory(game, whole));
    ASSERT_EQ(SavedGameHash(whole), expected) << "saving does not change the run";
    ASSERT_FALSE(passing.empty()) << "the trains must pass each other";

    const uint32_t last = std::min(passing.back() + 1, kFrames - 1);
    for (uint32_t frame = passing.front() > 0 ? passing.front() - 1 : 0; frame <= last; ++frame) {
        SCOPED_TRACE("saved at frame " + std::to_string(frame));
        ASSERT_TRUE(LoadGameFromMemory(game, saves[frame]));
        for (uint32_t k = frame; k < kFrames; ++k)
            world->RunFrame();
        std::vector<uint8_t> continued;
        ASSERT_TRUE(SaveGameToMemory(game, continued));
        EXPECT_EQ(SavedGameHash(continued), expected);
    }
}

// A vehicle's record as a save stream of its own.
std::vector<uint8_t> SavedRecord(Vehicle& vehicle) {
    std::vector<uint8_t> bytes;
    std::string text = "record";
    uint32_t version = 1;
    SaveStreamScope stream;
    EXPECT_TRUE(BeginSaveStream(OpenMemoryWriteStream(bytes), text, version));
    vehicle.Save();
    EXPECT_TRUE(CloseStream());
    return bytes;
}

bool LoadRecord(Vehicle& vehicle, const std::vector<uint8_t>& bytes) {
    std::string text;
    uint32_t version = 0;
    SaveStreamScope stream;
    if (!BeginSaveStream(OpenMemoryReadStream(std::span(bytes)), text, version))
        return false;
    vehicle.Load();
    return CloseStream();
}

// Where a little-endian u32 of the record lies: the first place of the tag
// (as a chunk stores it) at or after `from`.
size_t FindTag(const std::vector<uint8_t>& bytes, const char (&tag)[5], size_t from = 0) {
    const uint8_t stored[4] = {uint8_t(tag[3]), uint8_t(tag[2]), uint8_t(tag[1]), uint8_t(tag[0])};
    const auto it = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), stored, stored + 4);
    return size_t(it - bytes.begin());
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k)
        bytes[at + k] = uint8_t(value >> (8 * k));
}

// A train the resolution let through another holds only its head tile; its
// record names those lanes, and loading it gives them back however the
// other train's lanes lie. A record without them (an older save's), or one
// naming more tiles than a trail has, gives the whole trail as before; a
// list cut off in its chunk fails the load.
TEST_F(DeadlockRingTest, ARecordNamesTheLanesATrainHeldAfterThePass) {
    Vehicle* east = world->TrainAt(20, true);
    Vehicle* west = world->TrainAt(21, false);
    ASSERT_TRUE(east && west);
    for (Vehicle* train : {east, west}) {
        train->WakeNow();
        train->Step();
    }
    ResolveDeadlocks();
    int32_t x = 0, y = 0;
    east->GetHeadPosition(x, y);
    ASSERT_EQ(x, 21);
    ASSERT_EQ(GetLaneHolder(1, 20, int32_t(kTop), 0), west->GetId());
    ASSERT_EQ(east->Trail()[1].x, 20);

    const std::vector<uint8_t> saved = SavedRecord(*east);
    const size_t lanes = FindTag(saved, "lane");
    const size_t vec8 = FindTag(saved, "vec8");
    ASSERT_LT(lanes, saved.size()) << "the record names the lanes";
    ASSERT_LT(vec8, lanes);
    const uint32_t chunk = U32At(saved, lanes + 4);
    const uint32_t count = U32At(saved, lanes + 8);
    ASSERT_GE(count, 2u);

    std::vector<uint8_t> older = saved;
    older.erase(older.begin() + std::ptrdiff_t(lanes), older.begin() + std::ptrdiff_t(lanes + chunk));
    PutU32(older, vec8 + 4, U32At(older, vec8 + 4) - chunk);
    std::vector<uint8_t> tooLong = saved;
    tooLong.insert(tooLong.begin() + std::ptrdiff_t(lanes + chunk), Vehicle::kTrail + 1 - count, 1);
    PutU32(tooLong, lanes + 4, chunk + Vehicle::kTrail + 1 - count);
    PutU32(tooLong, lanes + 8, Vehicle::kTrail + 1);
    PutU32(tooLong, vec8 + 4, U32At(tooLong, vec8 + 4) + Vehicle::kTrail + 1 - count);
    std::vector<uint8_t> cutOff = saved;
    PutU32(cutOff, lanes + 8, count + 1);

    const struct {
        const char* name;
        const std::vector<uint8_t>& record;
        bool loads;
        // Whether the train holds the tile behind it, which the other holds.
        bool holdsBehind;
    } cases[] = {
        {"as saved", saved, true, false},
        {"older, without the lanes", older, true, true},
        {"more tiles than a trail", tooLong, true, true},
        {"list cut off", cutOff, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadRecord(*east, c.record), c.loads);
        if (!c.loads)
            continue;
        east->GetHeadPosition(x, y);
        EXPECT_EQ(x, 21);
        EXPECT_EQ(GetLaneHolder(1, 21, int32_t(kTop), 0), east->GetId());
        EXPECT_EQ(GetLaneHolder(1, 20, int32_t(kTop), 0), c.holdsBehind ? east->GetId() : west->GetId());
        // Saved again, the record names the lanes the train holds now.
        const std::vector<uint8_t> again = SavedRecord(*east);
        EXPECT_EQ(FindTag(again, "lane") < again.size(), !c.holdsBehind);
    }
}

TEST_F(DeadlockRingTest, ATrainScrappedOnASignalledRingLeavesItsBlockAndLanes) {
    // Two signals cut the ring into two blocks.
    Signal* signal = CreateSignal(16, kTop, 0);
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(CreateSignal(24, kBottom, 0), nullptr);
    RefreshSignalsIfDirty();
    Vehicle* train = world->TrainAt(12, true);
    ASSERT_NE(train, nullptr);
    const ObjectHandle id = train->GetId();
    auto held = [&] {
        uint32_t n = 0;
        for (const auto& direction : signal->directions)
            n += direction.blocked || direction.counter ? 1 : 0;
        return n;
    };
    // Past the signal, the block ahead of it is the train's.
    int32_t x = 0, y = 0;
    for (uint32_t frame = 0; frame < 2000 / kFrameMs && !(x > 16 && y == int32_t(kTop)); ++frame) {
        world->RunFrame();
        train->GetHeadPosition(x, y);
    }
    ASSERT_GT(x, 16);
    ASSERT_EQ(y, int32_t(kTop));
    ASSERT_NE(held(), 0u);
    // Worn out, it breaks down on its next step and is scrapped.
    CheatsRow* cheats = CheatsTable::GetOrCreateRow(0);
    const int32_t savedCheat = cheats->VehicleNeverBreaksDown;
    cheats->VehicleNeverBreaksDown = 0;
    train->SetCondition(0.0f);
    for (uint32_t frame = 0; frame < 1000 / kFrameMs && GetVehicle(id); ++frame)
        world->RunFrame();
    cheats->VehicleNeverBreaksDown = savedCheat;
    EXPECT_EQ(GetVehicle(id), nullptr);
    EXPECT_EQ(held(), 0u) << "its block is free";
    for (int32_t ty = 0; ty < 64; ++ty)
        for (int32_t tx = 0; tx < 64; ++tx)
            for (uint32_t lane = 0; lane < 2; ++lane)
                ASSERT_EQ(GetLaneHolder(1, tx, ty, lane), 0u) << tx << "," << ty;
}

// On a large map the lanes are kept only where trains stand: the first
// deadlock pass does not clear lanes for every tile of the map.
TEST_F(DeadlockRingTest, LanesOfALargeMapAreKeptOnlyWhereObjectsHoldThem) {
    GetWorldMap().SetMapSizeNoReset(1024, 1024);
    ASSERT_NE(world->TrainAt(12, true), nullptr);
    ASSERT_NE(world->TrainAt(20, false), nullptr);
    for (uint32_t frame = 0; frame < 3000 / kFrameMs; ++frame)
        world->RunFrame();
    EXPECT_GT(KeptLaneTiles(1), 0u);
    // The ring lies in a corner of 41 x 25 tiles.
    EXPECT_LE(KeptLaneTiles(1), 64u * 64u);
    EXPECT_EQ(KeptLaneTiles(0), 0u);
}

} // namespace
