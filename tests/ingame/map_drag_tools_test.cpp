// The map's drag tools and the construction dialogs' rules: what a click
// sequence posts and records, when Okay may commit, which way types are on
// offer, the amount the local player sees after a command, and the planned
// route drawn over the map.
#include "../shipped_data.h"
#include "data/generated/terrain_tables.h"
#include "game/construction_undo.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/command_outcome.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "ingame/construction_dialogs.h"
#include "ingame/construction_feedback.h"
#include "ingame/map_drag_tools.h"
#include "tests/economy/shipped_game.h"
#include "tests/ingame/shown_world.h"
#include "transport/build_route_planner.h"
#include "world/bridge_span.h"
#include "world/object_manager.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>
#include <optional>

#include <vector>

namespace {

// A planner that lays straight plans between any two cells at 10 a tile,
// unless told that nothing can be built.
class DragFixturePlanner final : public MapToolPlanner {
public:
    bool buildable = true;
    int plans = 0;
    SpanRefusal refusal = SpanRefusal::None;
    RoutePlan PlanRoute(uint8_t, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint32_t) override {
        ++plans;
        RoutePlan plan;
        plan.valid = buildable;
        plan.cost = buildable ? 10 * (std::abs(toX - fromX) + std::abs(toY - fromY) + 1) : 0;
        plan.refusal = buildable ? SpanRefusal::None : refusal;
        // From the goal back to the start.
        plan.tiles = {{uint16_t(toX), uint16_t(toY), 0}, {uint16_t(fromX), uint16_t(fromY), 0}};
        return plan;
    }
    // Removing ways costs 1 (road) or 7 (track) a cell of the rectangle.
    int64_t DemolitionPrice(uint8_t, int32_t ax, int32_t ay, int32_t bx, int32_t by, uint32_t kind,
                            const std::vector<AreaBuilding>&) override {
        const int64_t cells = int64_t(std::abs(bx - ax) + 1) * (std::abs(by - ay) + 1);
        return cells * (kind == 1 ? 7 : 1);
    }
    std::vector<AreaBuilding> buildings;
    std::vector<AreaBuilding> OwnBuildingsIn(uint8_t, int32_t, int32_t, int32_t, int32_t) override {
        return buildings;
    }
};

struct DragFixture {
    DragFixturePlanner planner;
    ConstructionUndo undo;
    MapDragTool tool;
    std::vector<std::vector<int64_t>> posted;
    DragFixture() {
        undo.SetPlayerId(1);
        undo.SetPoster([](const GameCommand&) {});
    }
    MapToolEvent Frame(int32_t x, int32_t y, bool left, bool shift = false, bool right = false,
                       bool over = false) {
        MapToolInput in;
        in.cellX = x;
        in.cellY = y;
        in.leftReleased = left;
        in.shift = shift;
        in.rightReleased = right;
        in.overDialog = over;
        return tool.Step(in, planner, undo, [this](const GameCommand& c) {
            if (auto* r = dynamic_cast<const TrackRouteCommand*>(&c))
                posted.push_back(
                    {7, r->startX, r->startY, r->endX, r->endY, r->routeType, r->mode, c.GetPlayerId()});
            if (auto* r = dynamic_cast<const RemoveRouteCommand*>(&c))
                posted.push_back({8, r->startX, r->startY, r->endX, r->endY, r->routeType, r->plannerFlag});
            if (auto* r = dynamic_cast<const DemolishStationCommand*>(&c))
                posted.push_back({3, r->stationId, c.GetPlayerId()});
            if (auto* r = dynamic_cast<const DemolishStorageHallCommand*>(&c))
                posted.push_back({33, r->x, r->y, c.GetPlayerId()});
            if (auto* r = dynamic_cast<const DemolishWaterTowerCommand*>(&c))
                posted.push_back({23, r->x, r->y, c.GetPlayerId()});
            if (auto* r = dynamic_cast<const RemoveDecorationCommand*>(&c))
                posted.push_back({43, r->x, r->y, c.GetPlayerId()});
        });
    }
};

TEST(MapDragTool, TwoClicksLayOneProvisionalPieceWithItsUndoRecord) {
    DragFixture f;
    f.tool.SetRoute(7);
    EXPECT_EQ(f.Frame(3, 4, true), MapToolEvent::Started);
    EXPECT_EQ(f.Frame(6, 4, false), MapToolEvent::Previewed);
    EXPECT_EQ(f.tool.PreviewCost(), 40);
    EXPECT_EQ(f.Frame(8, 4, true), MapToolEvent::Committed);
    ASSERT_EQ(f.posted.size(), 1u);
    EXPECT_EQ(f.posted[0], (std::vector<int64_t>{7, 3, 4, 8, 4, 7, 1, 1}));
    ASSERT_EQ(f.undo.Count(), 1u);
    EXPECT_EQ(f.undo.Back().stepCost, 60u);
    EXPECT_EQ(f.undo.Back().byteB, 7);
    EXPECT_EQ(f.tool.GetState(), 0);
    // The next preview adds the pending pieces to its cost.
    f.Frame(1, 1, true);
    f.Frame(1, 3, false);
    EXPECT_EQ(f.tool.PreviewCost(), 30 + 60);
}

TEST(MapDragTool, ShiftChainsPiecesAndTheToolStaysStarted) {
    DragFixture f;
    f.tool.SetRoute(7);
    f.Frame(3, 4, true);
    EXPECT_EQ(f.Frame(8, 4, true, true), MapToolEvent::Committed);
    EXPECT_EQ(f.tool.GetState(), 1);
    EXPECT_EQ(f.Frame(8, 9, true, true), MapToolEvent::Committed);
    ASSERT_EQ(f.posted.size(), 2u);
    EXPECT_EQ(f.posted[1][1], 8);
    EXPECT_EQ(f.posted[1][2], 4);
    EXPECT_EQ(f.undo.Count(), 2u);
    EXPECT_EQ(f.undo.PendingCost(), 60u + 60u);
}

TEST(MapDragTool, NothingIsCommittedWithoutABuildablePlan) {
    struct Case {
        const char* name;
        bool buildable, right, over;
        int32_t endX;
        MapToolEvent event;
        int32_t state;
    };
    for (const Case& c : {
             Case{"a right click cancels", true, true, false, 8, MapToolEvent::Cancelled, 0},
             Case{"a release over a dialog", true, false, true, 8, MapToolEvent::Previewed, 1},
             Case{"no way can be planned", false, false, false, 8, MapToolEvent::Refused, 0},
             Case{"the end is the start", true, false, false, 3, MapToolEvent::Refused, 0},
         }) {
        DragFixture f;
        f.planner.buildable = c.buildable;
        f.tool.SetRoute(7);
        f.Frame(3, 4, true);
        EXPECT_EQ(f.Frame(c.endX, 4, true, false, c.right, c.over), c.event) << c.name;
        EXPECT_EQ(f.tool.GetState(), c.state) << c.name;
        EXPECT_TRUE(f.posted.empty()) << c.name;
        EXPECT_TRUE(f.undo.IsEmpty()) << c.name;
    }
}

// A drag released where nothing can be built keeps the planner's reason
// for the status line (a refused bridge said only "$0"), until the next
// drag starts or the tool is left.
TEST(MapDragTool, ARefusedDragKeepsItsReasonUntilTheNextStarts) {
    DragFixture f;
    f.planner.buildable = false;
    f.planner.refusal = SpanRefusal::TooLong;
    f.tool.SetRoute(9);
    f.Frame(3, 4, true);
    f.Frame(30, 4, false);
    EXPECT_EQ(f.tool.PreviewRefusal(), SpanRefusal::TooLong);
    EXPECT_FALSE(f.tool.Refused());
    EXPECT_EQ(f.Frame(30, 4, true), MapToolEvent::Refused);
    EXPECT_TRUE(f.tool.Refused());
    EXPECT_EQ(f.tool.PreviewRefusal(), SpanRefusal::TooLong);
    EXPECT_EQ(f.Frame(5, 4, true), MapToolEvent::Started);
    EXPECT_FALSE(f.tool.Refused());
    EXPECT_EQ(f.tool.PreviewRefusal(), SpanRefusal::None);
    // A right click leaves the refusal too, and a buildable plan has none.
    f.Frame(30, 4, true);
    ASSERT_TRUE(f.tool.Refused());
    f.Frame(30, 4, false, false, true);
    EXPECT_FALSE(f.tool.Refused());
    f.planner.buildable = true;
    f.Frame(3, 4, true);
    f.Frame(20, 4, false);
    EXPECT_EQ(f.tool.PreviewRefusal(), SpanRefusal::None);
}

TEST(MapDragTool, TheStartCellAloneIsNeitherPricedNorOffered) {
    DragFixture f;
    f.tool.SetRoute(7);
    f.Frame(1, 1, true);
    f.Frame(4, 1, true);
    ASSERT_EQ(f.undo.PendingCost(), 40u);
    // Back on the start cell after a look elsewhere: only the pending piece
    // is priced, and the status line says that nothing can be laid.
    f.Frame(3, 3, true);
    f.Frame(6, 3, false);
    f.Frame(3, 3, false);
    EXPECT_EQ(f.tool.PreviewCost(), 40);
    EXPECT_FALSE(f.tool.PreviewValid());
    EXPECT_EQ(f.Frame(3, 3, true), MapToolEvent::Refused);
    EXPECT_EQ(f.undo.Count(), 1u);
    // Moving on plans and prices again.
    f.Frame(3, 3, true);
    f.Frame(3, 5, false);
    EXPECT_TRUE(f.tool.PreviewValid());
    EXPECT_EQ(f.tool.PreviewCost(), 30 + 40);
}

TEST(MapDragTool, DemolitionRemovesTheRectangleWithoutAnUndoRecord) {
    DragFixture f;
    f.tool.SetDemolish(2);
    f.Frame(9, 8, true);
    f.Frame(4, 2, false);
    EXPECT_EQ(f.tool.PreviewCost(), 42);
    EXPECT_EQ(f.Frame(4, 2, true), MapToolEvent::Committed);
    ASSERT_EQ(f.posted.size(), 1u);
    EXPECT_EQ(f.posted[0][0], 8);
    EXPECT_EQ((std::vector<int64_t>(f.posted[0].begin() + 1, f.posted[0].begin() + 5)),
              (std::vector<int64_t>{4, 2, 9, 8}));
    EXPECT_EQ(f.posted[0][6], 0);
    EXPECT_TRUE(f.undo.IsEmpty());
}

TEST(MapDragTool, AreaDemolitionRemovesEachOwnBuildingByItsKindThenRoadThenTrack) {
    using B = MapToolPlanner::AreaBuilding;
    DragFixture f;
    // A rail station of 2 x 3 cells inside the rectangle, a storage hall
    // reaching out of it, a water tower and a square building.
    f.planner.buildings = {
        B{MapToolPlanner::kStation, 40, 5, 3, 5, 3, 6, 5, 400},
        B{MapToolPlanner::kStorageHall, 41, 9, 2, 9, 2, 9, 3, 120},
        B{MapToolPlanner::kWaterTower, 42, 7, 7, 7, 7, 7, 7, 30},
        B{MapToolPlanner::kSquareBuilding, 43, 4, 8, 4, 8, 4, 8, 0},
    };
    f.tool.SetAreaDemolition();
    f.Frame(9, 8, true);
    f.Frame(4, 2, false);
    // Both kinds of way over the 42 cells, the buildings, less the ways on
    // the station's own 6 cells, which go with it.
    EXPECT_EQ(f.tool.PreviewCost(), 42 * 8 + 400 + 120 + 30 - 6 * 8);
    EXPECT_EQ(f.Frame(4, 2, true), MapToolEvent::Committed);
    const std::vector<std::vector<int64_t>> expected = {
        {3, 40, 1},
        {33, 9, 2, 1},
        {23, 7, 7, 1},
        {43, 4, 8, 1},
    };
    ASSERT_EQ(f.posted.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(f.posted[i], expected[i]) << i;
    // Then the road, then the track of the whole rectangle.
    EXPECT_EQ(f.posted[4][0], 8);
    EXPECT_EQ(f.posted[5][0], 8);
    EXPECT_EQ(f.posted[5][1], 4);
    EXPECT_EQ(f.posted[5][4], 8);
    EXPECT_NE(f.posted[4][5], f.posted[5][5]);
    EXPECT_TRUE(f.undo.IsEmpty());
}

TEST(ConstructionDialogs, OkayNeedsPendingValidAffordableWork) {
    ConstructionUndo undo;
    undo.SetPoster([](const GameCommand&) {});
    EXPECT_FALSE(CanConfirmConstruction(undo, false, true));
    undo.Push(MakeRouteStretchRecord(1, 1, 4, 1, 8, 30));
    EXPECT_TRUE(CanConfirmConstruction(undo, false, true));
    EXPECT_FALSE(CanConfirmConstruction(undo, false, false));
    // The track dialog also needs the pending track to pass its check.
    EXPECT_FALSE(CanConfirmConstruction(undo, true, true));
}

TEST(ConstructionFeedback, TheAmountSpentShowsNegatedForAcceptedConstruction) {
    const TrackRouteCommand route(3, 4, 9, 4, 7, 0, 0);
    const RefreshRouteCacheCommand refresh;
    CommandOutcome paid;
    paid.cost = 250;
    EXPECT_EQ(ConstructionFeedbackAmount(CurrentWorld(), route, paid), -250);
    EXPECT_EQ(ConstructionFeedbackAmount(CurrentWorld(), refresh, paid), 0);
    CommandOutcome refused = CommandOutcome::Refused("no");
    refused.cost = 250;
    EXPECT_EQ(ConstructionFeedbackAmount(CurrentWorld(), route, refused), 0);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ConstructionCommandTile(CurrentWorld(), route, x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// The route tool's preview in a shown game on a 64 x 64 map of land: a
// bridge shows its pieces over the map between its end tiles, anchored
// below each piece, in the way's tint; a plain way and a span too short
// for pieces between its ends show none.
TEST(RoutePreview, APlannedBridgeShowsItsPiecesOverTheMap) {
    ASSERT_TRUE(LoadShippedDatabase());
    const std::string savedInstall = InstallPath();
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView()));
    WorldScope scope(game.GetWorld());
    ShownWorld shown(game.GetWorld());
    int32_t land = -1;
    for (int32_t row = 0; row < TerrainTable::RowCount() && land < 0; ++row)
        if (const TerrainRow* r = TerrainTable::Find(row); r && r->IsWater == 0 && r->CanBuildRoute != 0)
            land = row;
    ASSERT_GE(land, 0);
    DeleteAllMapObjects();
    WorldMap& map = GetWorldMap();
    map.ResetState();
    map.SetMapSizeNoReset(64, 64);
    for (WorldCell& cell : map.GetGrid()) {
        cell = WorldCell{};
        cell.SetTerrainIndex(land);
    }

    StaticObjectServices& statics = StaticServices();
    ASSERT_TRUE(statics.queueOverlayImage) << "the shown game installs the overlay hook";
    const auto installed = statics.queueOverlayImage;
    struct Queued {
        SpriteRef sprite;
        int32_t x, y;
        uint32_t colour;
    };
    std::vector<Queued> queued;
    statics.queueOverlayImage = [&](const SpriteRef& sprite, int32_t x, int32_t y, uint32_t colour,
                                    uint32_t value) {
        queued.push_back({sprite, x, y, colour});
        installed(sprite, x, y, colour, value);
    };

    // Rows of the shipped data: 1 timber track, 9 track bridge.
    struct Case {
        const char* what;
        uint32_t row;
        int32_t fromX, toX;
        bool valid;
        // The span between the end tiles, 0 for no pieces.
        int32_t spanFrom, spanTo;
    };
    const Case cases[] = {
        {"a bridge", 9, 10, 22, true, 11, 21},
        {"a bridge drawn the other way, refused", 9, 40, 26, false, 27, 39},
        {"a span with no tiles between its ends", 9, 10, 12, true, 0, 0},
        {"a plain way", 1, 10, 22, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queued.clear();
        QueuePlannedRoutePreview(GameMapToolPlanner().PlanRoute(0, c.fromX, 20, c.toX, 20, c.row), c.valid);
        if (c.spanFrom == 0) {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        const std::vector<BridgePiece> pieces =
            PlanBridgePieces(c.spanFrom, 20, c.spanTo, 20, int32_t(c.row));
        ASSERT_FALSE(pieces.empty());
        ASSERT_EQ(queued.size(), pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(queued[i].sprite.number, pieces[i].pieceRow) << i;
            EXPECT_EQ(queued[i].sprite.frame, pieces[i].frame) << i;
            EXPECT_EQ(queued[i].x, pieces[i].x1 + 1) << i;
            EXPECT_EQ(queued[i].y, pieces[i].y1 + 1) << i;
            EXPECT_EQ(queued[i].colour, c.valid ? 0xFF00FFFFu : 0xFFFF30B0u) << i;
        }
    }
    statics.queueOverlayImage = installed;
    InstallPath() = savedInstall;
}

class WayTypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }
};

TEST_F(WayTypes, OfferedByRouteTypeAndYear) {
    struct Case {
        int32_t row, routeType;
        uint32_t year;
        bool offered;
    };
    // Rows of the shipped data: 1 timber track (1850), 2 steel track (1875),
    // 8 road, 9 track bridge.
    for (const Case& c : {Case{1, 1, 1850, true}, Case{2, 1, 1850, false}, Case{2, 1, 1875, true},
                          Case{8, 1, 1850, false}, Case{8, 2, 1850, true}, Case{9, 1, 1850, true},
                          Case{1, 1, 1800, false}, Case{-1, 1, 1900, false}, Case{999, 1, 1900, false}})
        EXPECT_EQ(IsRouteTypeAvailable(c.row, c.routeType, c.year), c.offered)
            << c.row << " " << c.routeType << " " << c.year;
}

} // namespace
