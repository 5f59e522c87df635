// The construction undo stack: running totals, the order in which pieces
// are committed and undone, the company the commands carry, and the check
// that pending track joins up with the network.
#include "../shipped_data.h"
#include "game/construction_undo.h"
#include "gameloop/game_command.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "tests/transport/transport_game.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives a construction undo stack and checks the commands it posts and the verdict it gives on
// pending track. The recording stack owns a ConstructionUndo and hooks in a poster that flattens
// each command into a type number, a company and a list of fields, so tests compare plain values
// and no game is needed. One test posts into a real game instead and reads the map and the money.
// For the joining checks, a fixture world answers the stack's questions about the map from a few
// tables that each case fills before calling CheckPending.
struct UndoPosted {
    uint16_t type;
    uint8_t player;
    std::vector<int64_t> fields;
};

// A stack whose commands are written down instead of posted.
struct UndoRecordingStack {
    ConstructionUndo stack;
    std::vector<UndoPosted> posted;
    UndoRecordingStack() {
        // The poster holds a pointer to this object, so a recording stack must stay where it was
        // built: a copy would still write into the first one's list.
        stack.SetPoster([this](const GameCommand& command) {
            UndoPosted p{command.GetTypeId(), command.GetPlayerId(), {}};
            // The field order matters, as tests index into it: for a route, 3 is endY, 5 the mode
            // and 6 the price. A command that is none of these three types is recorded with no
            // fields; the refresh is checked by its type alone.
            if (auto* route = dynamic_cast<const TrackRouteCommand*>(&command))
                p.fields = {route->startX,    route->startY, route->endX, route->endY,
                            route->routeType, route->mode,   route->price};
            if (auto* removal = dynamic_cast<const RemoveRouteCommand*>(&command))
                p.fields = {removal->startX, removal->startY, removal->endX, removal->endY,
                            removal->plannerFlag};
            if (auto* station = dynamic_cast<const DemolishStationCommand*>(&command))
                p.fields = {station->stationId};
            posted.push_back(p);
        });
        // The made-up id encodes the record's position, which shows that the stack asked about the
        // right record: a station at 7, 3 becomes 7003.
        stack.SetStationFinder([](const ConstructionSlots& r) { return int64_t(r.x * 1000 + r.y); });
    }
    std::vector<uint16_t> Types() const {
        std::vector<uint16_t> types;
        for (const UndoPosted& p : posted)
            types.push_back(p.type);
        return types;
    }
};

ConstructionSlots UndoStationRecord(uint32_t x, uint32_t y, uint64_t cost) {
    ConstructionSlots r;
    r.kind = ConstructionKind::Station;
    r.x = x;
    r.y = y;
    r.byteB = 255;
    r.type = 1;
    r.stepCost = cost;
    return r;
}

TEST(ConstructionUndo, PushKeepsRunningTotalsAndIndices) {
    UndoRecordingStack s;
    s.stack.Push(MakeRouteStretchRecord(1, 1, 5, 1, 11, 100));
    s.stack.Push(MakeRouteStretchRecord(5, 1, 9, 1, 11, 250));
    ASSERT_EQ(s.stack.Count(), 2u);
    EXPECT_EQ(s.stack.Records()[0].runningTotal, 100u);
    // Each total includes the pieces below it: 100, then 100 + 250 = 350. The pending cost equals
    // the newest total.
    EXPECT_EQ(s.stack.Records()[1].runningTotal, 350u);
    EXPECT_EQ(s.stack.Records()[0].index, 0u);
    EXPECT_EQ(s.stack.Records()[1].index, 1u);
    EXPECT_EQ(s.stack.PendingCost(), 350u);
    // Push only records a piece. Building it on the map is a separate command.
    EXPECT_TRUE(s.posted.empty());
}

TEST(ConstructionUndo, CommitBuildsOldestFirstThenRefreshesAndUndoRemovesNewestFirst) {
    UndoRecordingStack s;
    s.stack.Push(MakeRouteStretchRecord(1, 1, 5, 1, 11, 100));
    s.stack.Push(UndoStationRecord(7, 3, 400));
    s.stack.Push(MakeRouteStretchRecord(5, 1, 9, 1, 11, 250));

    // One step takes the newest piece, the stretch from 5, 1 to 9, 1, and posts its removal with
    // the planner flag set to 1.
    s.stack.Unwind(1, false);
    ASSERT_EQ(s.posted.size(), 1u);
    EXPECT_EQ(s.posted[0].type, 8);
    EXPECT_EQ(s.posted[0].fields, (std::vector<int64_t>{5, 1, 9, 1, 1}));
    s.stack.Unwind(1, false);
    EXPECT_EQ(s.posted[1].type, 3);
    // A station is removed by id, not by position, so the id has to come from the station finder.
    EXPECT_EQ(s.posted[1].fields, (std::vector<int64_t>{7003}));
    EXPECT_EQ(s.stack.Count(), 1u);

    s.posted.clear();
    // The station goes back on so that the commit covers both kinds of piece. The list was cleared
    // first, which makes index 0 the commit's first command.
    s.stack.Push(UndoStationRecord(7, 3, 400));
    s.stack.CommitAll();
    EXPECT_TRUE(s.stack.IsEmpty());
    // The route (7) comes before the station (2) pushed after it, and the refresh (34) closes the
    // batch once every piece is posted.
    EXPECT_EQ(s.Types(), (std::vector<uint16_t>{7, 2, 34}));
    // The final build: flag 0 and the piece's own cost.
    EXPECT_EQ(s.posted[0].fields, (std::vector<int64_t>{1, 1, 5, 1, 11, 0, 100}));
}

// Undo in a game on a 32 x 32 map of land: a provisional piece of road or
// track taken back leaves the cells as they were, and costs nothing.
TEST(ConstructionUndo, UndoTakesAProvisionalWayOffTheMap) {
    ASSERT_TRUE(LoadShippedDatabase());
    Game game;
    StartTransportGame(game);
    WorldScope scope(game.GetWorld());
    ClearMapToLand(32);
    const WorldMap& map = GetWorldMap();
    ASSERT_NE(GetPlayer(0), nullptr);
    // Read before anything is built, so that a charge or a refund at either step would show in the
    // final comparison.
    const int64_t money = GetPlayer(0)->GetMoney();
    const auto run = [&game](const GameCommand& command) { RunCommand(game, command); };
    // Rows of the shipped data: 8 road, 1 timber track.
    const struct {
        const char* what;
        uint8_t row;
        uint32_t mode;
    } cases[] = {{"road", 8, 2}, {"track", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConstructionUndo stack;
        stack.SetPlayerId(0);
        stack.SetPoster(run);
        // The record carries a real cost, 17 tiles from x 4 to 20 at 301 each, or 5117. An undo
        // that paid this back would change the money.
        stack.Push(MakeRouteStretchRecord(4, 10, 20, 10, c.row, 17 * 301));
        // Push posts nothing, so the provisional build is run by hand: mode 1, as ReapplyAll posts
        // it, but with price 0.
        run(TrackRouteCommand(4, 10, 20, 10, c.row, 1, 0));
        // Proves that the way was really laid. Without this, the loop below would also pass on a
        // build that had failed.
        ASSERT_NE(map.GetRouteDirections(c.mode, 12, 10), 0u);
        stack.Unwind(1, false);
        EXPECT_TRUE(stack.IsEmpty());
        // Both end tiles are included, since a removal could leave a stub there.
        for (uint32_t x = 4; x <= 20; ++x)
            EXPECT_EQ(map.GetRouteDirections(c.mode, x, 10), 0u) << x;
        EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
    }
}

TEST(ConstructionUndo, EmptyStackCommitsOnlyTheRefreshAndUndoesNothing) {
    UndoRecordingStack s;
    s.stack.UndoAll();
    // Asking for more steps than there are records must end quietly.
    s.stack.Unwind(3, false);
    EXPECT_TRUE(s.posted.empty());
    s.stack.CommitAll();
    EXPECT_EQ(s.Types(), (std::vector<uint16_t>{34}));
}

TEST(ConstructionUndo, ReapplyPostsProvisionalBuildsAndRevertKeepsTheRecords) {
    UndoRecordingStack s;
    s.stack.Push(MakeRouteStretchRecord(1, 1, 5, 1, 11, 100));
    s.stack.Push(MakeRouteStretchRecord(5, 1, 5, 8, 11, 70));
    // Posts the removals but keeps both records, which is what lets ReapplyAll build the same
    // pieces again afterwards.
    s.stack.RevertForSave();
    EXPECT_EQ(s.stack.Count(), 2u);
    ASSERT_EQ(s.posted.size(), 2u);
    // Field 3 is endY: 8 belongs to the second stretch, while the first one ends at 1.
    EXPECT_EQ(s.posted[0].fields[3], 8); // newest first
    s.posted.clear();
    s.stack.ReapplyAll();
    ASSERT_EQ(s.posted.size(), 2u);
    // Oldest first again, with mode 1 where the final commit posts 0; the price is the piece's own
    // cost, not the running total.
    EXPECT_EQ(s.posted[0].fields, (std::vector<int64_t>{1, 1, 5, 1, 11, 1, 100}));
    EXPECT_EQ(s.posted[1].fields[5], 1);
}

TEST(ConstructionUndo, CommandsCarryTheBuildingCompanyNotSlotZero) {
    // The local slot is shared by the whole program, so it is saved here and put back below. No
    // ASSERT stands between the two, as a failing one would return early and leave slot 2 set for
    // later tests.
    const uint8_t before = LocalPlayerSlot();
    SetLocalPlayerSlot(2);
    UndoRecordingStack s;
    s.stack.Push(MakeRouteStretchRecord(1, 1, 5, 1, 11, 100));
    EXPECT_EQ(s.stack.Back().player, 2);
    // A computer player's own instance builds for its slot.
    UndoRecordingStack computer;
    // An explicit company wins over the local slot, which is still 2 when the piece is pushed.
    computer.stack.SetPlayerId(3);
    computer.stack.Push(MakeRouteStretchRecord(1, 1, 5, 1, 11, 100));
    // Restored before anything is posted: a command that looked up the local slot only at posting
    // time would carry the old value instead of 2.
    SetLocalPlayerSlot(before);
    s.stack.CommitAll();
    computer.stack.UndoAll();
    for (const UndoPosted& p : s.posted)
        EXPECT_EQ(p.player, 2) << p.type;
    // Undoing posts just the removal; the refresh belongs to the commit.
    ASSERT_EQ(computer.posted.size(), 1u);
    EXPECT_EQ(computer.posted[0].player, 3);
}

// A map of a few track tiles: (x, y) → directions, row, owner.
class UndoFixtureWorld final : public PendingTrackWorld {
public:
    struct Track {
        uint32_t directions, row;
        uint8_t owner;
    };
    // A tile without an entry has no track: its directions and row read as 0 and no company owns
    // it.
    std::map<std::pair<uint32_t, uint32_t>, Track> tracks;
    uint32_t railStations = 0;
    bool ownsTrack = false;
    // Tiles under pending pieces: who owned the track there before.
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> ownerBefore;

    const Track* At(uint32_t x, uint32_t y) const {
        auto it = tracks.find({x, y});
        return it == tracks.end() ? nullptr : &it->second;
    }
    uint32_t TrackDirections(uint32_t x, uint32_t y) const override {
        return At(x, y) ? At(x, y)->directions : 0;
    }
    uint32_t TrackRow(uint32_t x, uint32_t y) const override { return At(x, y) ? At(x, y)->row : 0; }
    bool TrackOwnedBy(uint32_t x, uint32_t y, uint8_t player) const override {
        return At(x, y) && At(x, y)->owner == player;
    }
    // Row 8 is the one row of type 2 here; all others count as type 1.
    int32_t RouteTypeOf(uint32_t row) const override { return row == 8 ? 2 : 1; }
    bool CanCrossTrack(uint32_t) const override { return false; }
    // Row 9 is a bridge whose ramps are of row 11.
    uint32_t EndRow(uint32_t row) const override { return row == 9 ? 11 : row; }
    bool OwnTrackBefore(uint32_t x, uint32_t y, uint8_t player) const override {
        auto it = ownerBefore.find({x, y});
        return it != ownerBefore.end() && it->second == player;
    }
    bool PlayerOwnsTrack(uint8_t) const override { return ownsTrack; }
    uint32_t CountRailStations(uint8_t) const override { return railStations; }
    bool StationHasTrackAtEnd(const ConstructionSlots& r) const override {
        return TrackDirections(r.x, r.y) != 0;
    }
    bool StationTouchesOwnTrack(const ConstructionSlots&) const override { return false; }
    // Tiles along y = 10 that a station claims.
    std::vector<uint32_t> stationsAt;
    bool SpanEndAtStation(const ConstructionSlots& r) const override {
        const auto at = [&](uint32_t x) {
            return std::find(stationsAt.begin(), stationsAt.end(), x) != stationsAt.end();
        };
        // Only row 9 can be refused, and a station at either end is enough. Row 11 ending on the
        // same tile passes.
        return r.byteB == 9 && (at(r.x) || at(r.x2));
    }
};

TEST(ConstructionUndo, PendingTrackMustJoinTheNetwork) {
    struct Case {
        std::string name;
        std::vector<std::pair<uint32_t, uint32_t>> stretches; // along y = 10, from x to x
        bool ownsTrack;
        uint32_t railStations;
        // Why Okay is refused, told to the player; None: valid.
        ConstructionUndo::Refusal refusal;
        uint8_t row = 11;
        // Tiles along y = 10 that held track before, and its owner.
        std::vector<std::pair<uint32_t, uint8_t>> before = {};
        // The directions of the own track at 30 10.
        uint32_t ownTrack = 2 | 8;
        // Tiles along y = 10 that a station claims.
        std::vector<uint32_t> stationsAt = {};
    };
    using R = ConstructionUndo::Refusal;
    // With no track and no stations, the pieces need only hang together, or they are Apart. Once
    // the company has either, every connected group must reach its network: in the case with 50 to
    // 60 and 70 to 80, the first touches the own line at 50, but the second is loose, so the whole
    // is NotJoined.
    const std::vector<Case> cases = {
        {"a first stretch of a new company", {{10, 20}}, false, 0, R::None},
        {"two stretches end to end", {{10, 20}, {21, 30}}, false, 0, R::None},
        {"two stretches chained at a shared tile", {{10, 20}, {20, 30}}, false, 0, R::None},
        {"two loose stretches and nothing yet", {{10, 20}, {40, 50}}, false, 0, R::Apart},
        {"a stretch that meets the own track", {{31, 40}}, true, 0, R::None},
        {"a stretch on from the own track's end", {{31, 40}}, true, 0, R::None, 11, {}, 8},
        {"a stretch up to the own track across its line", {{31, 40}}, true, 0, R::NotJoined, 11, {}, 1 | 4},
        {"a stretch up to the own track turning away", {{31, 40}}, true, 0, R::NotJoined, 11, {}, 1 | 8},
        {"a bridge on from the own track's end", {{31, 40}}, true, 0, R::None, 9, {}, 8},
        {"a stretch away from the own track", {{50, 60}}, true, 0, R::NotJoined},
        {"a loose stretch beside own stations", {{50, 60}}, false, 1, R::NotJoined},
        {"a bridge whose ramp meets the own track", {{31, 40}}, true, 0, R::None, 9},
        {"a bridge away from the own track", {{50, 60}}, true, 0, R::NotJoined, 9},
        // A span laid again over the company's own with no track beyond it.
        {"a bridge over the own lone bridge", {{50, 60}}, true, 0, R::None, 9, {{50, 0}, {60, 0}}},
        {"a bridge over another's lone bridge", {{50, 60}}, true, 0, R::NotJoined, 9, {{50, 1}, {60, 1}}},
        {"a stretch from a tile of the own line", {{50, 60}}, true, 0, R::None, 11, {{50, 0}}},
        {"two stretches, one over the own line", {{50, 60}, {70, 80}}, true, 0, R::NotJoined, 11, {{50, 0}}},
        // A span cannot be built with a station at an end piece; plain
        // track can.
        {"a bridge ending at a station", {{31, 40}}, true, 0, R::SpanEndAtStation, 9, {}, 8, {40}},
        {"a loose bridge ending at a station", {{50, 60}}, true, 0, R::SpanEndAtStation, 9, {}, 8, {50}},
        {"a stretch ending at a station", {{31, 40}}, true, 0, R::None, 11, {}, 8, {40}},
    };
    for (const Case& c : cases) {
        UndoFixtureWorld world;
        // This tile is present in every case. Whether the company counts as having a network is
        // set separately by the two values below.
        world.tracks[{30, 10}] = {c.ownTrack, 11, 0};
        world.ownsTrack = c.ownsTrack;
        world.railStations = c.railStations;
        world.stationsAt = c.stationsAt;
        for (auto [x, owner] : c.before)
            world.ownerBefore[{x, 10}] = owner;
        UndoRecordingStack s;
        s.stack.SetPlayerId(0);
        for (auto [from, to] : c.stretches)
            s.stack.Push(MakeRouteStretchRecord(from, 10, to, 10, c.row, 10));
        s.stack.CheckPending(world);
        EXPECT_EQ(s.stack.Valid(), c.refusal == ConstructionUndo::Refusal::None) << c.name;
        EXPECT_EQ(int(s.stack.LastRefusal()), int(c.refusal)) << c.name;
        // The refused row is reported only for a span ending at a station; the other refusals
        // leave it at 0.
        EXPECT_EQ(s.stack.RefusedRow(), c.refusal == R::SpanEndAtStation ? 9u : 0u) << c.name;
        // A check has to clear this mark whatever its verdict.
        EXPECT_EQ(s.stack.dirty, 0) << c.name;
    }
}

TEST(ConstructionUndo, NewTrackJoinsAStationsTrackThatNoWayReachesYet) {
    // A halt's platform carries track of row 0 until a way reaches it.
    for (uint32_t stationRow : {0u, 12u}) {
        UndoFixtureWorld world;
        world.tracks[{30, 10}] = {2 | 8, stationRow, 0};
        world.ownsTrack = true;
        world.railStations = 1;
        UndoRecordingStack s;
        s.stack.SetPlayerId(0);
        s.stack.Push(MakeRouteStretchRecord(31, 10, 40, 10, 11, 10));
        s.stack.CheckPending(world);
        EXPECT_EQ(s.stack.Valid(), stationRow == 0) << stationRow;
    }
}

TEST(ConstructionUndo, CheckCoversStacksBeyondEightThousandPieces) {
    UndoFixtureWorld world;
    UndoRecordingStack s;
    s.stack.SetPlayerId(0);
    // Stretch i covers tiles 2i and 2i + 1, so 0 to 1 is followed by 2 to 3, up to 17998 to 17999.
    // All 9000 form one chain, and a company with no network needs nothing more to be valid.
    for (uint32_t i = 0; i < 9000; ++i)
        s.stack.Push(MakeRouteStretchRecord(i * 2, 10, i * 2 + 1, 10, 11, 1));
    s.stack.CheckPending(world);
    EXPECT_TRUE(s.stack.Valid());
}

} // namespace
