#include "transport/signal_commands.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/data/value_tables.h"
#include "tests/shipped_data.h"
#include "tests/transport/transport_game.h"
#include "transport/pathfinder.h"
#include "transport/route_construction.h"
#include "transport/route_demolition.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station_construction.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kSwitchType = 3;
constexpr int64_t kMoney = 100000000;

// A started game on a 64 x 64 map of land with track of player 0 down
// column 10 and a road across it at row 20; the commands go through the
// game's session.
class SignalCommandTest : public TransportGameTest {
protected:
    void SetUp() override {
        StartOnLand(64, kMoney);
        DeleteAllSignals();
        SpecialTracksRow* sw = SpecialTracksTable::GetOrCreateRow(kSwitchType);
        sw->AreaDescription = MakeCellTable(2, {1, 2, 1, 2, 1, 0});
        sw->Directions = MakeCellTable(2, {5, 6, 5, 9, 5, 0});
        sw->PathTable = MakeCellTable(2, {0, 0, 0, 1, 0, 2});
        sw->IsSwitch = 1;
        sw->ConstructionCostMultiplier = 3;
        sw->DemolitionCostMultiplier = 2;
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 3; y <= 30; ++y) {
            map.SetRouteKindAndClear(10, y, 1);
            map.SetRouteType(1, 10, y, 2);
            map.SetTrackDirections(10, y, 5);
            map.SetEdgeHeights(10, y, 0, 5);
        }
        map.PlaceTownRoad(10, 20, 10);
    }
    void TearDown() override { DeleteAllMapObjects(); }

    static Signal* SignalAt(uint32_t x, uint32_t y) { return GetSignal(GetWorldMap().GetRouteSignal(x, y)); }
    static int64_t Spent() { return kMoney - GetPlayer(0)->GetMoney(); }
    // What the track layer shows around the track, tile by tile.
    static std::vector<int64_t> Snapshot() {
        const WorldMap& map = GetWorldMap();
        std::vector<int64_t> out;
        for (uint32_t y = 2; y < 33; ++y) {
            for (uint32_t x = 8; x < 14; ++x) {
                out.push_back(map.GetCellKind(x, y));
                out.push_back(map.GetRouteTypeAt(1, x, y));
                out.push_back(map.GetTrackDirections(x, y));
                out.push_back(map.GetRoadDirections(x, y));
                for (uint32_t d = 0; d < 4; ++d)
                    out.push_back(map.GetTrackOwner(x, y, 1u << d, true));
            }
        }
        return out;
    }
};

TEST_F(SignalCommandTest, PreviewThenCommitPlacesAndCharges) {
    Run(SignalCommand(10, 8, 1, 0, 1));
    Signal* signal = SignalAt(10, 8);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->preview, 1);
    EXPECT_EQ(Spent(), 0);
    Run(SignalCommand(10, 8, 0, 0, 1));
    EXPECT_EQ(signal->preview, 0);
    EXPECT_EQ(signal->committedKind, 1);
    EXPECT_EQ(Spent(), GetSignalPrice(0));
    EXPECT_GT(GetSignalPrice(0), 0);
    // A commit where no signal stands, or off the map, changes and charges nothing.
    for (const SignalCommand& command : {SignalCommand(10, 9, 0, 0, 1), SignalCommand(900, 9, 0, 0, 1)})
        Run(command);
    EXPECT_EQ(SignalAt(10, 9), nullptr);
    EXPECT_EQ(Spent(), GetSignalPrice(0));
}

TEST_F(SignalCommandTest, PlacementIsRefusedOffPlainTrack) {
    struct Case {
        uint32_t x, y;
        const char* what;
    } cases[] = {{11, 8, "no track"}, {10, 20, "a road crossing"}, {70, 8, "off the map"}};
    for (const Case& c : cases) {
        Run(SignalCommand(c.x, c.y, 1, 0, 0));
        EXPECT_EQ(SignalAt(c.x, c.y), nullptr) << c.what;
    }
    // The same kind again is no change; a preview is not previewed twice.
    Run(SignalCommand(10, 8, 1, 0, 0));
    Run(SignalCommand(10, 8, 0, 0, 0));
    EXPECT_FALSE(CanPlaceSignal(10, 8, 0));
    Run(SignalCommand(10, 8, 1, 0, 1));
    EXPECT_FALSE(CanPlaceSignal(10, 8, 0));
}

TEST_F(SignalCommandTest, RemovalUndoesPreviewsAndTakesCommittedSignals) {
    // A new preview goes, and its cell forgets it.
    Run(SignalCommand(10, 8, 1, 0, 0));
    Run(RemoveSignalCommand(10, 8));
    EXPECT_EQ(GetWorldMap().GetRouteSignal(10, 8), 0u);
    EXPECT_EQ(Spent(), 0);
    // A previewed change of a committed signal is undone.
    Run(SignalCommand(10, 8, 1, 0, 0));
    Run(SignalCommand(10, 8, 0, 0, 0));
    Run(SignalCommand(10, 8, 1, 0, 1));
    Run(RemoveSignalCommand(10, 8));
    Signal* signal = SignalAt(10, 8);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->kind, 0);
    EXPECT_EQ(signal->preview, 0);
    // A committed signal is taken away and its demolition paid.
    const int64_t before = Spent();
    Run(RemoveSignalCommand(10, 8));
    EXPECT_EQ(SignalAt(10, 8), nullptr);
    EXPECT_EQ(Spent() - before, GetSignalDemolitionCost(0));
    Run(RemoveSignalCommand(10, 8));
    EXPECT_EQ(Spent() - before, GetSignalDemolitionCost(0));
}

TEST_F(SignalCommandTest, SignalsFollowTheOwnerOfTheTrackAndAreBoughtOnce) {
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    Player* other = GetPlayer(1);
    other->Pay(kMoney - other->GetMoney(), -1, 0);
    auto runAs = [this](GameCommand&& command, uint8_t player) {
        command.SetPlayerId(player);
        Run(command);
    };
    runAs(SignalCommand(10, 8, 1, 0, 1), 0);
    runAs(SignalCommand(10, 8, 0, 0, 1), 0);
    Signal* signal = SignalAt(10, 8);
    ASSERT_NE(signal, nullptr);
    ASSERT_EQ(Spent(), GetSignalPrice(0));
    // Committing the standing signal again neither changes nor costs.
    for (int i = 0; i < 3; ++i)
        runAs(SignalCommand(10, 8, 0, 0, 1), 0);
    EXPECT_EQ(Spent(), GetSignalPrice(0));

    // Another company can neither take, change nor add signals on player
    // 0's track, and pays nothing for trying.
    runAs(RemoveSignalCommand(10, 8), 1);
    runAs(SignalCommand(10, 8, 1, 0, 0), 1);
    runAs(SignalCommand(10, 8, 0, 0, 0), 1);
    runAs(SignalCommand(10, 12, 1, 0, 1), 1);
    runAs(SignalCommand(10, 12, 0, 0, 1), 1);
    ASSERT_EQ(SignalAt(10, 8), signal);
    EXPECT_EQ(signal->preview, 0);
    EXPECT_EQ(signal->kind, 1);
    EXPECT_EQ(SignalAt(10, 12), nullptr);
    EXPECT_EQ(other->GetMoney(), kMoney);
    EXPECT_EQ(Spent(), GetSignalPrice(0));

    // On its own track it may.
    GetWorldMap().SetEdgeHeights(10, 25, 1, 5);
    runAs(SignalCommand(10, 25, 1, 0, 1), 1);
    runAs(SignalCommand(10, 25, 0, 0, 1), 1);
    ASSERT_NE(SignalAt(10, 25), nullptr);
    EXPECT_EQ(other->GetMoney(), kMoney - GetSignalPrice(0));
    runAs(RemoveSignalCommand(10, 25), 1);
    EXPECT_EQ(SignalAt(10, 25), nullptr);
}

TEST_F(SignalCommandTest, SpecialTrackIsLaidOverOwnTrackAndCharged) {
    const std::vector<int64_t> before = Snapshot();
    const int64_t cost = GetSpecialTrackConstructionCost(kSwitchType, 2);
    ASSERT_GT(cost, 0);
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    SpecialTrack* piece = FindSpecialTrackPiece(10, 5, 0, kSwitchType);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetOwner(), 0);
    EXPECT_EQ(Spent(), cost);
    EXPECT_EQ(GetWorldMap().GetBuildingAt(10, 6), piece->GetId());
    // Laid again with the same route type it costs nothing more.
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    EXPECT_EQ(Spent(), cost);
    RemoveSpecialTrack(piece);
    EXPECT_EQ(Snapshot(), before);

    // Refused: across the road, on water, off the map, a shape that does
    // not exist, track whose directions the piece would change.
    GetWorldMap().CellAt(30, 30)->SetTerrainIndex(kTransportWater);
    for (const BuildSpecialTrackCommand& command : {BuildSpecialTrackCommand(10, 18, 0, kSwitchType, 2, 0),
                                                    BuildSpecialTrackCommand(29, 29, 0, kSwitchType, 2, 0),
                                                    BuildSpecialTrackCommand(63, 10, 0, kSwitchType, 2, 0),
                                                    BuildSpecialTrackCommand(20, 10, 0, 60, 2, 0),
                                                    BuildSpecialTrackCommand(9, 5, 1, kSwitchType, 2, 0)})
        Run(command);
    EXPECT_EQ(BuildingsOf<SpecialTrack>(kSpecialTrackSubtype).size(), 0u);
    EXPECT_EQ(Spent(), cost);
}

// Switches and crossings go by the demolition and cancel of command 8: a
// bought piece demolished over any of its tiles goes whole, is charged its
// demolition and leaves the cells as they were before it was laid; a
// cancelled preview goes without charge; a cancel over a bought piece
// leaves it standing. Another company's command, or a train on the piece,
// takes nothing.
TEST_F(SignalCommandTest, SwitchesAndCrossingsAreDemolishedAndCancelledByCommand) {
    constexpr uint8_t kShippedSwitch = 0, kCrossingType = 1;
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    SetCompanyMoney(1, kMoney);
    struct Case {
        const char* what;
        uint8_t type;
        uint32_t x, y;
        uint32_t buildMode;
        int16_t x1, y1, x2, y2;
        uint32_t plannerFlag;
        uint8_t remover;
        bool occupied;
        bool stays;
        bool charged;
    };
    const Case cases[] = {
        {"switch demolished over its footprint", kSwitchType, 10, 5, 0, 10, 5, 11, 7, 0, 0, false, false,
         true},
        {"switch demolished by a side tile", kSwitchType, 10, 5, 0, 11, 6, 11, 6, 0, 0, false, false, true},
        {"crossing demolished", kCrossingType, 12, 25, 0, 12, 25, 12, 25, 0, 0, false, false, true},
        {"shipped switch demolished", kShippedSwitch, 10, 5, 0, 10, 5, 11, 7, 0, 0, false, false, true},
        {"switch preview cancelled", kSwitchType, 10, 5, 1, 10, 6, 10, 6, 1, 0, false, false, false},
        {"crossing preview cancelled", kCrossingType, 12, 25, 1, 12, 25, 12, 25, 1, 0, false, false, false},
        {"bought switch cancelled", kSwitchType, 10, 5, 0, 10, 5, 10, 5, 1, 0, false, true, false},
        {"another company's demolition", kSwitchType, 10, 5, 0, 10, 5, 11, 7, 0, 1, false, true, false},
        {"another company's cancel", kCrossingType, 12, 25, 1, 12, 25, 12, 25, 1, 1, false, true, false},
        {"a train on the switch", kSwitchType, 10, 5, 0, 10, 5, 11, 7, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        const std::vector<int64_t> before = Snapshot();
        const int64_t money = GetPlayer(0)->GetMoney();
        const int64_t price = c.buildMode == 0 ? GetSpecialTrackConstructionCost(c.type, 2) : 0;
        ASSERT_GT(GetSpecialTrackDemolitionCost(c.type, 2), 0) << c.what;
        Run(BuildSpecialTrackCommand(c.x, c.y, 0, c.type, 2, c.buildMode));
        SpecialTrack* piece = FindSpecialTrackPiece(int32_t(c.x), int32_t(c.y), 0, c.type);
        ASSERT_NE(piece, nullptr) << c.what;
        EXPECT_EQ(money - GetPlayer(0)->GetMoney(), price) << c.what;
        if (c.occupied)
            piece->SetCellSlot(int32_t(c.x), int32_t(c.y), 0, 0x100001, 0);
        RunAs(c.remover, RemoveRouteCommand(c.x1, c.y1, c.x2, c.y2, 2, c.plannerFlag));
        SpecialTrack* after = FindSpecialTrackPiece(int32_t(c.x), int32_t(c.y), 0, c.type);
        EXPECT_EQ(after != nullptr, c.stays) << c.what;
        EXPECT_EQ(GetPlayer(1)->GetMoney(), kMoney) << c.what;
        if (!c.stays) {
            EXPECT_EQ(Snapshot(), before) << c.what;
            EXPECT_EQ(money - GetPlayer(0)->GetMoney(),
                      price + (c.charged ? GetSpecialTrackDemolitionCost(c.type, 2) : 0))
                << c.what;
            continue;
        }
        EXPECT_EQ(money - GetPlayer(0)->GetMoney(), price) << c.what;
        ASSERT_EQ(after, piece) << c.what;
        EXPECT_EQ(after->GetPositionFlag(), c.buildMode != 0) << c.what;
        if (c.occupied)
            piece->SetCellSlot(int32_t(c.x), int32_t(c.y), 0, 0, 0);
        RemoveSpecialTrack(piece);
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
}

// A computer company's route is taken away entry by entry: its own straight
// track goes, its switch goes whole, and another company's track stays.
TEST_F(SignalCommandTest, ABuiltRouteIsTakenAwayAgain) {
    Run(BuildSpecialTrackCommand(10, 14, 0, kSwitchType, 2, 0));
    ASSERT_NE(FindSpecialTrackPiece(10, 14, 0, kSwitchType), nullptr);
    GetWorldMap().SetEdgeHeights(10, 8, 1, 5);
    std::vector<PathStep> route;
    for (uint16_t y = 5; y <= 16; ++y) {
        PathStep step;
        step.x = 10;
        step.y = y;
        step.back = y == 5 ? 0 : 1;
        route.push_back(step);
    }
    const int64_t spent = Spent();
    RemoveBuiltRoute(route, 0);
    const WorldMap& map = GetWorldMap();
    EXPECT_EQ(FindSpecialTrackPiece(10, 14, 0, kSwitchType), nullptr);
    for (uint32_t y = 3; y <= 18; ++y) {
        // The switch's first tile keeps the track put back under it; the
        // entries after it take theirs.
        const bool kept = y < 6 || y == 8 || y == 14 || y > 16;
        EXPECT_EQ(map.GetTrackDirections(10, y), kept ? 5u : 0u) << "y " << y;
    }
    EXPECT_EQ(Spent(), spent);
}

// A committed preview is bought at its full price, and another company's
// piece is neither previewed over nor bought again by anyone else.
TEST_F(SignalCommandTest, APreviewIsBoughtWholeAndAPieceStaysItsOwners) {
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    SetCompanyMoney(1, kMoney);
    const int64_t cost = GetSpecialTrackConstructionCost(kSwitchType, 2);
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 1));
    EXPECT_EQ(Spent(), 0);
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    SpecialTrack* piece = FindSpecialTrackPiece(10, 5, 0, kSwitchType);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(Spent(), cost);
    EXPECT_EQ(piece->GetCount(), 0);
    EXPECT_EQ(piece->CommittedRouteType(), 2);
    for (uint32_t mode : {1u, 0u}) {
        RunAs(1, BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, mode));
    }
    EXPECT_EQ(piece->GetRouteType(), 2);
    EXPECT_FALSE(piece->GetPositionFlag());
    EXPECT_EQ(GetPlayer(1)->GetMoney(), kMoney);
}

// A piece laid again while its workers are still at it is not queued
// again: however often a script or a peer lays it, the queue holds one step
// per point of its path, and the piece opens once they are done.
TEST_F(SignalCommandTest, LayingAPieceAgainQueuesItsStepsOnce) {
    auto queuedSteps = [] {
        size_t steps = 0;
        for (const auto& rows : GetConstructionQueue().players)
            for (const ConstructionRowRecord& record : rows)
                for (size_t j = 0; j < record.jobs.size(); ++j)
                    steps += record.jobs[j].size() - (j == 0 ? record.index : 0);
        return steps;
    };
    GetConstructionQueue().Clear();
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    SpecialTrack* piece = FindSpecialTrackPiece(10, 5, 0, kSwitchType);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(queuedSteps(), 0u);
    for (int i = 0; i < 100; ++i)
        Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    EXPECT_EQ(queuedSteps(), 3u);
    EXPECT_EQ(QueuedPieceSteps(piece->GetId()), 3u);
    EXPECT_EQ(piece->GetCount(), 3);
    for (uint32_t t = 1; t < 10 && queuedSteps() > 0; ++t)
        StepRouteConstruction(t * 100000000u);
    EXPECT_EQ(queuedSteps(), 0u);
    EXPECT_EQ(piece->GetCount(), 0);
    // Laid once more when it stands finished, it is built again.
    Run(BuildSpecialTrackCommand(10, 5, 0, kSwitchType, 2, 0));
    EXPECT_EQ(queuedSteps(), 3u);
    EXPECT_EQ(piece->GetCount(), 3);
    GetConstructionQueue().Clear();
}

} // namespace

namespace {

// The shipped switch and crossing fit the piece's limits in every rotation.
TEST_F(SignalCommandTest, ShippedPiecesAreUsable) {
    for (int32_t type : {0, 1}) {
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            uint32_t w = 0, h = 0;
            EXPECT_TRUE(SpecialTrackFootprint(type, rotation, w, h)) << type << " " << rotation;
        }
    }
    EXPECT_GT(GetSpecialTrackConstructionCost(0, 2), 0);
}

} // namespace
