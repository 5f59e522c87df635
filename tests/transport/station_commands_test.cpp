#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/command_script.h"
#include "gameloop/game.h"
#include "gameloop/game_rules.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/transport_game.h"
#include "transport/route_construction.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/station_tool.h"
#include "world/catchment.h"
#include "world/catchment_parties.h"
#include "world/cell_rows.h"
#include "world/directions.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/static_object_services.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A started game on a 64 x 64 map of land with the shipped station kinds
// and layouts; the commands go through the game's session.
class StationCommandTest : public TransportGameTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedGameData()); }

    void SetUp() override { StartOnLand(64, 100000000); }
    void TearDown() override {
        GetStationHooks() = StationHooks{};
        GetUiState().DifficultySwitch = 0;
    }

    static std::vector<WorldCell> Cells() { return GetWorldMap().GetGrid(); }
    static bool SameCells(const std::vector<WorldCell>& a, const std::vector<WorldCell>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].word0 != b[i].word0 || a[i].word1 != b[i].word1)
                return false;
        return true;
    }
};

// For a water station at its place, a sea around its buildings (area 0),
// which stand on an island of their own, with the open water marked.
void PaintStationWater(int32_t kind, uint32_t rotation, int32_t x, int32_t y) {
    LayoutRect water, land;
    if (!GetLayoutArea(kind, 9, rotation, x, y, water) || !GetLayoutArea(kind, 0, rotation, x, y, land))
        return;
    for (uint32_t ty = 0; ty < 64; ++ty)
        for (uint32_t tx = 0; tx < 64; ++tx)
            if (int32_t(tx) < land.x || int32_t(tx) >= land.x + land.w || int32_t(ty) < land.y ||
                int32_t(ty) >= land.y + land.h)
                GetWorldMap().CellAt(tx, ty)->SetTerrainIndex(kTransportWater);
    MarkOpenWaterTiles();
}

TEST_F(StationCommandTest, BuildAndRemoveLeaveCellsAndMoneyButForTheBookings) {
    // A road stop, a rail station, a landing stage and an airfield.
    for (int32_t kind : {0, 4, 7, 9}) {
        for (uint8_t rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " rotation " + std::to_string(rotation));
            const uint32_t bit = 1u << rotation;
            PaintStationWater(kind, bit, 20, 20);
            const std::vector<WorldCell> before = Cells();
            Player& player = *GetPlayer(0);
            const int64_t money = player.GetMoney();

            RunAs(0, BuildStationCommand(20, 20, rotation, uint32_t(kind), 0, 0));
            const std::vector<Station*> stations = AllStations();
            ASSERT_EQ(stations.size(), 1u);
            Station& station = *stations[0];
            EXPECT_FALSE(station.IsPlanned());
            EXPECT_EQ(station.GetRotation(), bit);
            EXPECT_FALSE(SameCells(Cells(), before));
            const int32_t stage = std::max(GetCurrentGrafikSet(kind), 0);
            const int64_t price = GetStationPrice(kind, uint32_t(stage));
            EXPECT_EQ(player.GetMoney(), money - price);

            const int64_t demolition = station.GetDemolitionCost();
            EXPECT_GE(demolition, GetStationDemolitionCost(kind, uint32_t(stage)));
            RunAs(0, DemolishStationCommand(station.GetId()));
            EXPECT_TRUE(AllStations().empty());
            EXPECT_TRUE(SameCells(Cells(), before));
            EXPECT_EQ(player.GetMoney(), money - price - demolition);
            ClearCellsToLand(GetWorldMap());
        }
    }
}

TEST_F(StationCommandTest, PreviewsCostNothingAndTurnReal) {
    Player& player = *GetPlayer(0);
    const int64_t money = player.GetMoney();
    GetWorldMap().ClearTrackNetworkChanged();
    BuildStationCommand preview(10, 10, 1, 4, 1, 0);
    preview.SetPlayerId(0);
    Run(preview);
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_TRUE(AllStations()[0]->IsPlanned());
    EXPECT_EQ(player.GetMoney(), money);
    EXPECT_TRUE(ConstructionChanged());
    EXPECT_FALSE(GetWorldMap().TrackNetworkChanged());

    // The same command for real turns the preview into the station.
    RunAs(0, BuildStationCommand(10, 10, 1, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_FALSE(AllStations()[0]->IsPlanned());
    EXPECT_LT(player.GetMoney(), money);
    EXPECT_TRUE(GetWorldMap().TrackNetworkChanged());

    // A preview elsewhere is removed free of charge.
    Run(preview);
    RunAs(0, BuildStationCommand(30, 30, 0, 0, 1, 0));
    ASSERT_EQ(AllStations().size(), 2u);
    const int64_t afterBuild = player.GetMoney();
    RunAs(0, DemolishStationCommand(AllStations()[1]->GetId()));
    EXPECT_EQ(player.GetMoney(), afterBuild);
    EXPECT_EQ(AllStations().size(), 1u);
}

// A demolished station goes up in the demolition animation over every tile
// of its rectangle, one tile after another; a preview taken away and a
// station removed with its company do not.
TEST_F(StationCommandTest, DemolitionAnimatesEachTileOfABuiltStation) {
    struct Call {
        int32_t x, y;
        uint32_t delay;
    };
    std::vector<Call> calls;
    StaticServices().demolitionEffect = [&calls](int32_t x, int32_t y, uint32_t delay) {
        calls.push_back({x, y, delay});
    };
    struct Case {
        const char* what;
        uint32_t preview;
        bool byCommand;
        bool animated;
    };
    const Case cases[] = {
        {"a built station demolished", 0, true, true},
        {"a preview demolished", 1, true, false},
        {"a built station gone with its company", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        RunAs(0, BuildStationCommand(20, 20, 1, 4, c.preview, 0));
        ASSERT_EQ(AllStations().size(), 1u);
        const Station& station = *AllStations()[0];
        LayoutRect rect;
        ASSERT_TRUE(StationRect(station.GetKind(), station.GetRotation(), station.GetOriginX(),
                                station.GetOriginY(), rect));
        if (c.byCommand) {
            RunAs(0, DemolishStationCommand(station.GetId()));
        } else {
            RemoveStation(station.GetId(), false);
        }
        EXPECT_TRUE(AllStations().empty());
        if (!c.animated) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), size_t(rect.w) * size_t(rect.h));
        std::vector<std::pair<int32_t, int32_t>> tiles;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].delay, uint32_t(i) * 10u) << "tile " << i;
            EXPECT_TRUE(calls[i].x >= rect.x && calls[i].x < rect.x + rect.w && calls[i].y >= rect.y &&
                        calls[i].y < rect.y + rect.h)
                << calls[i].x << "," << calls[i].y;
            tiles.emplace_back(calls[i].x, calls[i].y);
        }
        std::sort(tiles.begin(), tiles.end());
        EXPECT_EQ(std::unique(tiles.begin(), tiles.end()), tiles.end()) << "a tile went up twice";
    }
    StaticServices().demolitionEffect = nullptr;
}

TEST_F(StationCommandTest, RefusalsChangeNothing) {
    Player& player = *GetPlayer(0);
    RunAs(0, BuildStationCommand(10, 10, 0, 0, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    const std::vector<WorldCell> cells = Cells();
    const int64_t money = player.GetMoney();
    struct Case {
        uint32_t x, y;
        uint8_t rotation;
        uint32_t kind;
    };
    const Case refused[] = {
        {10, 10, 0, 0},         // taken
        {63, 63, 0, 4},         // off the map's edge
        {20, 20, 7, 0},         // no such rotation
        {20, 20, 0, 999},       // no such kind
        {0xFFFFFFF0u, 5, 0, 0}, // far off the map
        {0x7FFFFFFFu, 5, 2, 4}, // turned from the end of the coordinate range
        {20, 20, 0, 7},         // a landing stage on dry land
    };
    for (const Case& c : refused) {
        RunAs(0, BuildStationCommand(c.x, c.y, c.rotation, c.kind, 0, 0));
    }
    EXPECT_EQ(AllStations().size(), 1u);
    EXPECT_TRUE(SameCells(Cells(), cells));
    EXPECT_EQ(player.GetMoney(), money);

    // Too little money: nothing changes.
    player.Pay(-player.GetMoney() + 10, -1, 0);
    RunAs(0, BuildStationCommand(30, 30, 0, 4, 0, 0));
    EXPECT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(player.GetMoney(), 10);

    // A given price is charged as it stands, without a money check.
    RunAs(0, BuildStationCommand(30, 30, 0, 4, 0, 500));
    EXPECT_EQ(AllStations().size(), 2u);
    EXPECT_EQ(player.GetMoney(), -490);
}

TEST_F(StationCommandTest, ScriptsBuildExtendAndRemoveByName) {
    StationExtentionTable::GetOrCreateRow(6)->Type = 8;
    StationExtentionTable::GetOrCreateRow(6)->Price = 300;
    std::vector<ScriptedCommand> commands;
    std::string error;
    ASSERT_TRUE(ParseCommandScript("0 BuildStationCommand26 12 12 2 4 0 0\n"
                                   "0 BuildStationCommand27 30 12 0 0 1 0\n",
                                   commands, error))
        << error;
    for (const ScriptedCommand& scripted : commands)
        Run(*scripted.command);
    ASSERT_EQ(AllStations().size(), 2u);
    Station& rail = *AllStations()[0];
    EXPECT_EQ(rail.GetRotation(), 4u);
    EXPECT_TRUE(AllStations()[1]->IsPlanned());

    Player& player = *GetPlayer(0);
    const int64_t money = player.GetMoney();
    ASSERT_TRUE(ParseCommandScript("0 BuildStationExtentionCommand " + std::to_string(rail.GetId()) +
                                       " 6\n0 BuildStationExtentionCommand " + std::to_string(rail.GetId()) +
                                       " 6\n",
                                   commands, error));
    for (const ScriptedCommand& scripted : commands)
        Run(*scripted.command);
    // The second time there is no room left for it: refused, not charged.
    EXPECT_TRUE(rail.HasExtension(6));
    EXPECT_EQ(player.GetMoney(), money - GetStationExtentionPrice(6));

    ASSERT_TRUE(ParseCommandScript("0 DemolishStationCommand " + std::to_string(rail.GetId()) + "\n",
                                   commands, error));
    Run(*commands[0].command);
    EXPECT_EQ(AllStations().size(), 1u);
}

TEST_F(StationCommandTest, AWaterStationOpensNewWaterRoutes) {
    // A channel of water-route cells along x = 21 with a gap at the
    // landing stage's berth (21, 31), in water wide enough for the stage's
    // way in: the kept "no route" must not outlive the station that closes
    // it.
    for (uint32_t y = 20; y <= 40; ++y) {
        for (uint32_t x = 21; x <= 24; ++x)
            GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
        if (y != 31)
            GetWorldMap().SetRouteKind(21, y, 4);
    }
    EXPECT_EQ(SearchRouteByMode(kModeWater, 21, 20, 21, 40, nullptr, nullptr, -1, 0, nullptr, nullptr), 0u);
    RunAs(0, BuildStationCommand(20, 30, 0, 7, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(GetWorldMap().GetCellKind(21, 31), uint32_t(kCellWaterway));
    EXPECT_EQ(SearchRouteByMode(kModeWater, 21, 20, 21, 40, nullptr, nullptr, -1, 0, nullptr, nullptr), 2u);
}

// Open water lies four tiles or more from any shore; ships come in to a
// stage or a harbour built on a straight coast over the station's own water
// (they could reach neither when its water ended a tile or two out).
TEST_F(StationCommandTest, AWaterStationOnAStraightCoastIsReachedFromOpenWater) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t originX; // its buildings on the land, its berths on the first water
        uint32_t berthX, berthY;
    };
    const Case cases[] = {{"landing stage", 7, 19, 20, 31}, {"harbour", 8, 18, 20, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Land at x < 20, the sea beyond.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 20; x < 64; ++x)
                GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
        MarkOpenWaterTiles();
        RunAs(0, BuildStationCommand(c.originX, 30, 0, c.kind, 0, 0));
        ASSERT_EQ(AllStations().size(), 1u);
        ASSERT_EQ(GetWorldMap().GetCellKind(c.berthX, c.berthY), uint32_t(kCellWaterway));
        EXPECT_GT(SearchRouteByMode(kModeWater, c.berthX, c.berthY, 40, 31, nullptr, nullptr, -1, 0, nullptr,
                                    nullptr),
                  0u);
        TearDown();
    }
}

// A water station's quay and sheds stand on land that no map cell names
// after it; the factories the station tool marks beside them are the ones
// the station serves: within four tiles of the buildings, on the land side
// too (a harbour used to reach only four tiles from its water, two short of
// the mark on the land, so a ship never got a unit of the farm beside it).
TEST_F(StationCommandTest, AWaterStationServesTheFactoriesBesideItsBuildings) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t originX;  // its buildings on the land at x < 20, its berths on the sea
        int32_t reachedX; // the nearest factory's east edge: four tiles from the buildings
    };
    const Case cases[] = {{"landing stage", 7, 19, 15}, {"harbour", 8, 18, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype,
                               [](int32_t) { return std::make_unique<FactoryBase>(); });
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 20; x < 64; ++x)
                GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
        MarkOpenWaterTiles();
        const auto factory = [](int32_t eastEdge, int32_t y) {
            auto* f = static_cast<Building*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
            f->SetOwner(kNeutralOwner);
            EXPECT_TRUE(f->Place(eastEdge - 1, y, kFactorySubtype, 2, 2, 1));
            return f;
        };
        // A factory in reach, and one a tile further west: out of it.
        Building* near = factory(c.reachedX, 30);
        Building* far = factory(c.reachedX - 1, 32);
        ClearAllBuildingHighlights();
        MarkBuildingsInCatchment(c.originX, 30, int32_t(c.kind), 0);
        EXPECT_EQ(near->GetHighlight(), 1u);
        EXPECT_EQ(far->GetHighlight(), 0u);
        RunAs(0, BuildStationCommand(uint32_t(c.originX), 30, 0, c.kind, 0, 0));
        ASSERT_EQ(AllStations().size(), 1u);
        const Station& station = *AllStations()[0];
        EXPECT_EQ(station.GetLinkValue(near->GetId()), Station::kLinkMade);
        EXPECT_EQ(station.GetLinkValue(far->GetId()), 0u);
        EXPECT_TRUE(CollectServedBuildings().count(near->GetId()));
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype, nullptr);
        TearDown();
    }
}

// A landing stage beside water that no ship can reach is refused by the
// tool (the preview shows it red) and by the command alike, and costs
// nothing; on water joined to open water both build it.
TEST_F(StationCommandTest, ALandingStageStandsOnlyWhereShipsCanReachIt) {
    struct Water {
        uint32_t x1, y1, x2, y2;
    };
    struct Case {
        const char* what;
        std::vector<Water> water;
        bool built;
        uint32_t openX = 0, openY = 0; // open water a ship then sails to from the berth
    };
    // The stage at (19, 29) turned 0: its shed on the land at x = 19, its
    // water x = 20 to 23, y = 29 to 31, the berth at (20, 30).
    const Case cases[] = {
        {"open sea", {{20, 0, 63, 63}}, true, 40, 20},
        {"lake with open water in its middle", {{20, 23, 32, 37}}, true, 26, 30},
        {"narrow inlet off the sea", {{20, 10, 25, 43}, {0, 44, 63, 63}}, false},
        {"river four tiles wide", {{20, 0, 23, 63}}, false},
        {"pond of the stage's own size", {{20, 29, 23, 31}}, false},
        {"pond of two tiles", {{20, 30, 21, 30}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Water& w : c.water)
            for (uint32_t y = w.y1; y <= w.y2; ++y)
                for (uint32_t x = w.x1; x <= w.x2; ++x)
                    GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
        MarkOpenWaterTiles();
        Player& player = *GetPlayer(0);
        const int64_t money = player.GetMoney();

        StationTool tool;
        tool.row = 7;
        tool.x = 19;
        tool.y = 29;
        EXPECT_EQ(CanPlaceStation(tool, 0), c.built);
        EXPECT_EQ(tool.placeable, c.built ? 1u : 0u);

        RunAs(0, BuildStationCommand(19, 29, 0, 7, 0, 0));
        EXPECT_EQ(AllStations().size(), c.built ? 1u : 0u);
        const int64_t price = GetStationPrice(7, uint32_t(std::max(GetCurrentGrafikSet(7), 0)));
        EXPECT_EQ(player.GetMoney(), c.built ? money - price : money);
        if (c.built) {
            EXPECT_GT(SearchRouteByMode(kModeWater, 20, 30, c.openX, c.openY, nullptr, nullptr, -1, 0,
                                        nullptr, nullptr),
                      0u);
        }
        TearDown();
    }
}

TEST_F(StationCommandTest, AnUpgradeKeepsTheStationAndCentresItsStrip) {
    StationExtentionTable::GetOrCreateRow(6)->Type = 8;
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    Station& station = *AllStations()[0];
    const ObjectHandle id = station.GetId();
    station.AddExtension(6);
    const std::vector<uint32_t> before = station.GetExtensions();
    ASSERT_EQ(before.size(), 6u);
    // Station (6 long) to central station (8 long): one slot more each end.
    station.UpgradeTo(20, 19, 5);
    EXPECT_EQ(station.GetId(), id);
    EXPECT_EQ(station.GetKind(), 5);
    std::vector<uint32_t> expected{89};
    expected.insert(expected.end(), before.begin(), before.end());
    expected.push_back(89);
    EXPECT_EQ(station.GetExtensions(), expected);
    EXPECT_EQ(station.GetDecorations().size(), station.LoadAreaCount());
    LayoutRect platform;
    ASSERT_TRUE(station.GetLoadAreaRect(station.LoadAreaCount(), platform));
    EXPECT_EQ(GetWorldMap().GetCellBuilding(uint32_t(platform.x), uint32_t(platform.y)), id);
}

TEST_F(StationCommandTest, AnEntranceWithoutAMaskGetsARoadAcrossTheStation) {
    // A one-tile stop whose entrance point has no direction of its own.
    GetStationLayouts().Read("STATION_DESC_BEGIN 99\nAREA 3 0 0 0 0 0\nAREA 5 0 0 0 0 0\nAREA 0 0 0 0 0 0\n"
                             "POINT 0 0 0 0\nSTATION_DESC_END\n",
                             "test");
    StationRow* row = StationTable::GetOrCreateRow(40);
    row->ConnectionType = 0;
    row->XSizeInMapSquares = row->YSizeInMapSquares = 1;
    row->LayoutIndex = 99;
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
        RunAs(0, BuildStationCommand(uint32_t(10 + 4 * rotation), 10, rotation, 40, 0, 0));
    }
    // The rotation turned by one step: 1 gives 2, 2 gives 4, 4 gives 8, 8 gives 1.
    ASSERT_EQ(AllStations().size(), 4u);
    for (Station* station : AllStations()) {
        const uint32_t r = station->GetRotation();
        EXPECT_EQ(GetWorldMap().GetRoadDirections(uint32_t(station->GetOriginX()), 10), r == 8 ? 1u : r << 1)
            << r;
    }
    // The shipped kinds and layouts again, without the test's own.
    StationTable::Clear();
    GetDatabase().ApplyAllTables(KindSelector::All);
    ASSERT_TRUE(LoadShippedStationLayouts());
}

// A stop built beside roads laid before it (a town's, a prepared map's):
// the roads its two ends lead onto turn into the stop, so that vehicles
// reach it from them and not only leave it, and demolishing the stop
// gives the roads back as they were.
// A road stop needs clear land: the first thing in the way of its ground is
// named, as the tool tells the player; on clear land it fits.
TEST_F(StationCommandTest, WhatKeepsARoadStopFromItsPlaceIsNamed) {
    LayoutRect rect;
    ASSERT_TRUE(StationRect(0, 1, 20, 20, rect));
    struct Case {
        const char* name;
        int32_t x, y;
        std::function<void()> lay;
        RoadStopObstacle expected;
    };
    const Case cases[] = {
        {"clear land", 20, 20, [] {}, RoadStopObstacle::None},
        {"a street across it", 20, 20,
         [&] {
             for (int32_t x = rect.x - 2; x < rect.x + rect.w + 2; ++x)
                 GetWorldMap().PlaceTownRoad(uint32_t(x), uint32_t(rect.y), 2 | 8);
         },
         RoadStopObstacle::Road},
        {"water under it", 20, 20,
         [&] {
             for (int32_t y = rect.y - 1; y <= rect.y + rect.h; ++y)
                 for (int32_t x = rect.x - 1; x <= rect.x + rect.w; ++x)
                     GetWorldMap().CellAt(uint32_t(x), uint32_t(y))->SetTerrainIndex(kTransportWater);
         },
         RoadStopObstacle::Water},
        {"past the map's edge", 63, 63, [] {}, RoadStopObstacle::MapEdge},
        {"another stop on it", 20, 20,
         [&] { RunAs(0, BuildStationCommand(uint32_t(rect.x), uint32_t(rect.y), 0, 0, 0, 0)); },
         RoadStopObstacle::Station},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.lay();
        EXPECT_EQ(FindRoadStopObstacle(0, 1, c.x, c.y), c.expected);
        int64_t cost = 0;
        EXPECT_EQ(StationModeFits(0, 1, c.x, c.y, 0, true, cost), c.expected == RoadStopObstacle::None);
    }
}

TEST_F(StationCommandTest, ABusStopJoinsTheRoadsItsEndsLeadOnto) {
    WorldMap& map = GetWorldMap();
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        LayoutRect rect;
        ASSERT_TRUE(StationRect(0, 1u << rotation, 20, 20, rect));
        // A road all round the stop's place, each tile running along the
        // ring, none into the place.
        const LayoutRect ring{rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2, 0};
        const auto onRing = [&](int32_t x, int32_t y) {
            return x == ring.x || y == ring.y || x == ring.x + ring.w - 1 || y == ring.y + ring.h - 1;
        };
        for (int32_t y = ring.y; y < ring.y + ring.h; ++y)
            for (int32_t x = ring.x; x < ring.x + ring.w; ++x) {
                if (!onRing(x, y))
                    continue;
                uint32_t along = 0;
                for (uint32_t d = 0; d < 4; ++d)
                    if (const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
                        (nx != x || ny != y) && nx >= ring.x && ny >= ring.y && nx < ring.x + ring.w &&
                        ny < ring.y + ring.h && onRing(nx, ny))
                        along |= DirectionMask(d);
                map.PlaceTownRoad(uint32_t(x), uint32_t(y), along);
            }
        const std::vector<WorldCell> before = Cells();

        RunAs(0, BuildStationCommand(20, 20, rotation, 0, 0, 0));
        ASSERT_EQ(AllStations().size(), 1u);
        Station& stop = *AllStations()[0];

        // Each road the stop leads onto now leads back; no other ring tile
        // turned into the stop.
        uint32_t joined = 0;
        for (int32_t y = ring.y; y < ring.y + ring.h; ++y)
            for (int32_t x = ring.x; x < ring.x + ring.w; ++x) {
                if (!onRing(x, y))
                    continue;
                for (uint32_t d = 0; d < 4; ++d) {
                    const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
                    if (map.GetCellBuilding(uint32_t(nx), uint32_t(ny)) != stop.GetId())
                        continue;
                    const bool out =
                        (map.GetRoadDirections(uint32_t(nx), uint32_t(ny)) & OppositeDirectionMask(d)) != 0;
                    const bool in = (map.GetRoadDirections(uint32_t(x), uint32_t(y)) & DirectionMask(d)) != 0;
                    EXPECT_EQ(in, out) << x << " " << y;
                    if (!in)
                        continue;
                    ++joined;
                    RoutePlanner& planner = EnsureRoutePlanner(kRouteModeRoad);
                    planner.BuildGraph(true);
                    WaypointList route;
                    EXPECT_NE(planner.FindRoute(uint32_t(x), uint32_t(y), uint32_t(nx), uint32_t(ny), &route,
                                                nullptr, nullptr),
                              0u)
                        << "into the stop from " << x << " " << y;
                    EXPECT_NE(planner.FindRoute(uint32_t(nx), uint32_t(ny), uint32_t(x), uint32_t(y), &route,
                                                nullptr, nullptr),
                              0u)
                        << "out of the stop to " << x << " " << y;
                }
            }
        EXPECT_EQ(joined, 2u);

        // A game saved with the roads leading past the stop is joined the
        // same way when it is loaded.
        const auto ringRoads = [&] {
            std::vector<uint32_t> roads;
            for (int32_t y = ring.y; y < ring.y + ring.h; ++y)
                for (int32_t x = ring.x; x < ring.x + ring.w; ++x)
                    roads.push_back(map.GetRoadDirections(uint32_t(x), uint32_t(y)));
            return roads;
        };
        const std::vector<uint32_t> built = ringRoads();
        for (int32_t y = ring.y; y < ring.y + ring.h; ++y)
            for (int32_t x = ring.x; x < ring.x + ring.w; ++x)
                for (uint32_t d = 0; d < 4; ++d)
                    if (onRing(x, y) && map.GetCellBuilding(uint32_t(x + kDirections[d].dx),
                                                            uint32_t(y + kDirections[d].dy)) == stop.GetId())
                        map.SetRoadDirections(uint32_t(x), uint32_t(y),
                                              map.GetRoadDirections(uint32_t(x), uint32_t(y)) &
                                                  ~DirectionMask(d));
        EXPECT_NE(ringRoads(), built);
        JoinRoadStationsToRoads();
        EXPECT_EQ(ringRoads(), built);

        RunAs(0, DemolishStationCommand(stop.GetId()));
        EXPECT_TRUE(AllStations().empty());
        EXPECT_TRUE(SameCells(Cells(), before));
        ClearCellsToLand(map);
    }
}

// A road laid by a company up to a stop built first: the road's last tile
// before each of the stop's two ends leads into the stop, so that vehicles
// reach it both ways; taking the road away leaves nothing of it before the
// stop, and demolishing the stop leaves the road as it was laid. A road
// laid up to the side of the lane joins it at the stop's front end (its
// first connection point), which takes roads from both sides, and not at
// the other end.
TEST_F(StationCommandTest, ARoadLaidUpToAStopsEndsJoinsIt) {
    constexpr uint16_t kRoadRow = 8;
    constexpr int32_t kLength = 4;
    WorldMap& map = GetWorldMap();
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE("rotation " + std::to_string(rotation));
        RunAs(0, BuildStationCommand(20, 20, rotation, 0, 0, 0));
        ASSERT_EQ(AllStations().size(), 1u);
        Station& stop = *AllStations()[0];
        LayoutRect rect;
        ASSERT_TRUE(StationRect(0, 1u << rotation, 20, 20, rect));
        const auto isStop = [&](int32_t x, int32_t y) {
            return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
        };
        // The stop's ends: its tiles whose road leads off the stop.
        struct End {
            int32_t x, y;
            uint32_t d;
        };
        std::vector<End> ends;
        for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
            for (int32_t x = rect.x; x < rect.x + rect.w; ++x)
                for (uint32_t d = 0; d < 4; ++d)
                    if ((map.GetRoadDirections(uint32_t(x), uint32_t(y)) & DirectionMask(d)) &&
                        !isStop(x + kDirections[d].dx, y + kDirections[d].dy))
                        ends.push_back({x, y, d});
        ASSERT_EQ(ends.size(), 2u);

        // From each end straight out, laid from the far tile up to the stop.
        for (const End& end : ends) {
            const int32_t dx = kDirections[end.d].dx, dy = kDirections[end.d].dy;
            Run(TrackRouteCommand(int16_t(end.x + kLength * dx), int16_t(end.y + kLength * dy),
                                  int16_t(end.x + dx), int16_t(end.y + dy), kRoadRow, 0, 0));
        }
        // And a road up to the side of each end's tile (the side away from
        // the shelter).
        LayoutTile front;
        ASSERT_TRUE(stop.GetConnPoint(1, front));
        struct Side {
            int32_t x, y;
            uint32_t d;
            bool joins;
            uint32_t laid;
        };
        std::vector<Side> sides;
        for (const End& end : ends) {
            uint32_t d = (end.d + 1) % 4;
            if (isStop(end.x + kDirections[d].dx, end.y + kDirections[d].dy))
                d = (d + 2) % 4;
            const int32_t sx = end.x + kDirections[d].dx, sy = end.y + kDirections[d].dy;
            Run(TrackRouteCommand(int16_t(sx + kLength * kDirections[d].dx),
                                  int16_t(sy + kLength * kDirections[d].dy), int16_t(sx), int16_t(sy),
                                  kRoadRow, 0, 0));
            const bool joins = end.x == front.x && end.y == front.y;
            const uint32_t road = map.GetRoadDirections(uint32_t(sx), uint32_t(sy));
            EXPECT_EQ((road & OppositeDirectionMask(d)) != 0, joins) << sx << " " << sy;
            EXPECT_EQ((map.GetRoadDirections(uint32_t(end.x), uint32_t(end.y)) & DirectionMask(d)) != 0,
                      joins)
                << end.x << " " << end.y;
            sides.push_back({sx, sy, d, joins, road & ~OppositeDirectionMask(d)});
        }
        ASSERT_EQ(std::count_if(sides.begin(), sides.end(), [](const Side& side) { return side.joins; }), 1);

        // The road workers finish the roads.
        for (uint32_t t = 1; t < 2000; ++t)
            StepRouteConstruction(t * 1000);
        RoutePlanner& planner = EnsureRoutePlanner(kRouteModeRoad);
        planner.BuildGraph(true);
        std::vector<uint32_t> laid;
        for (const End& end : ends) {
            const int32_t fx = end.x + kDirections[end.d].dx, fy = end.y + kDirections[end.d].dy;
            const uint32_t back = OppositeDirectionMask(end.d);
            EXPECT_NE(map.GetRoadDirections(uint32_t(fx), uint32_t(fy)) & back, 0u) << fx << " " << fy;
            laid.push_back(map.GetRoadDirections(uint32_t(fx), uint32_t(fy)) & ~back);
            WaypointList route;
            const uint32_t far = uint32_t(end.x + kLength * kDirections[end.d].dx),
                           farY = uint32_t(end.y + kLength * kDirections[end.d].dy);
            EXPECT_NE(
                planner.FindRoute(far, farY, uint32_t(end.x), uint32_t(end.y), &route, nullptr, nullptr), 0u)
                << "into the stop from " << far << " " << farY;
            EXPECT_NE(
                planner.FindRoute(uint32_t(end.x), uint32_t(end.y), far, farY, &route, nullptr, nullptr), 0u)
                << "out of the stop to " << far << " " << farY;
        }
        // Vehicles reach the front end from the side road and leave it there.
        for (const Side& side : sides) {
            if (!side.joins)
                continue;
            const uint32_t far = uint32_t(side.x + kLength * kDirections[side.d].dx),
                           farY = uint32_t(side.y + kLength * kDirections[side.d].dy);
            WaypointList route;
            EXPECT_NE(
                planner.FindRoute(far, farY, uint32_t(front.x), uint32_t(front.y), &route, nullptr, nullptr),
                0u);
            EXPECT_NE(
                planner.FindRoute(uint32_t(front.x), uint32_t(front.y), far, farY, &route, nullptr, nullptr),
                0u);
        }

        // The road at the second end taken away: nothing of it is left
        // before the stop, whose lane still leads out there.
        const End& second = ends[1];
        const int32_t sdx = kDirections[second.d].dx, sdy = kDirections[second.d].dy;
        RunAs(0, RemoveRouteCommand(int16_t(second.x + kLength * sdx), int16_t(second.y + kLength * sdy),
                                    int16_t(second.x + sdx), int16_t(second.y + sdy), kRoadRow, 0));
        EXPECT_EQ(map.GetCellKind(uint32_t(second.x + sdx), uint32_t(second.y + sdy)), uint32_t(kCellPlain));
        EXPECT_NE(map.GetRoadDirections(uint32_t(second.x), uint32_t(second.y)) & DirectionMask(second.d),
                  0u);

        // The stop demolished: the road at the first end is as laid.
        RunAs(0, DemolishStationCommand(stop.GetId()));
        EXPECT_TRUE(AllStations().empty());
        const End& first = ends[0];
        const int32_t fx = first.x + kDirections[first.d].dx, fy = first.y + kDirections[first.d].dy;
        EXPECT_EQ(map.GetRoadDirections(uint32_t(fx), uint32_t(fy)), laid[0]) << fx << " " << fy;
        for (const Side& side : sides)
            EXPECT_EQ(map.GetRoadDirections(uint32_t(side.x), uint32_t(side.y)), side.laid)
                << side.x << " " << side.y;
        ClearCellsToLand(map);
    }
}

// A stop built beside roads laid before it, at the open side of its front
// end: a road that ends there or leads into the stop's place turns into the
// stop and the stop leads out to it; a road that passes by keeps its way.
TEST_F(StationCommandTest, AStopJoinsARoadEndingBesideItsFrontEnd) {
    struct Case {
        const char* name;
        bool intoPlace; // the side tile leads towards the stop's place
        bool passing;   // the side tile runs along the stop instead
        bool joins;
    };
    const Case cases[] = {
        {"a dead end", false, false, true},
        {"a road leading into the place", true, false, true},
        {"a road passing by", false, true, false},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases)
        for (uint8_t rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(rotation));
            LayoutRect rect;
            LayoutTile front;
            ASSERT_TRUE(StationRect(0, 1u << rotation, 20, 20, rect));
            ASSERT_TRUE(GetLayoutConnPoint(0, 1, 1u << rotation, 20, 20, front));
            uint32_t d = (rotation + 1u) % 4;
            const auto inRect = [&](int32_t x, int32_t y) {
                return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
            };
            if (inRect(front.x + kDirections[d].dx, front.y + kDirections[d].dy))
                d = (d + 2) % 4;
            const int32_t sx = front.x + kDirections[d].dx, sy = front.y + kDirections[d].dy;
            const uint32_t out = DirectionMask(d), back = OppositeDirectionMask(d);
            if (c.passing) {
                // Along the stop: the side tile and its neighbours before and behind.
                const uint32_t along = DirectionMask(rotation) | OppositeDirectionMask(rotation);
                for (int32_t k = -1; k <= 1; ++k)
                    map.PlaceTownRoad(uint32_t(sx + k * kDirections[rotation].dx),
                                      uint32_t(sy + k * kDirections[rotation].dy), along);
            } else {
                map.PlaceTownRoad(uint32_t(sx), uint32_t(sy), out | (c.intoPlace ? back : 0u));
                map.PlaceTownRoad(uint32_t(sx + kDirections[d].dx), uint32_t(sy + kDirections[d].dy), back);
            }
            const uint32_t before = map.GetRoadDirections(uint32_t(sx), uint32_t(sy));

            RunAs(0, BuildStationCommand(20, 20, rotation, 0, 0, 0));
            ASSERT_EQ(AllStations().size(), 1u);
            EXPECT_EQ(map.GetRoadDirections(uint32_t(sx), uint32_t(sy)), c.joins ? before | back : before);
            EXPECT_EQ((map.GetRoadDirections(uint32_t(front.x), uint32_t(front.y)) & out) != 0, c.joins);

            RunAs(0, DemolishStationCommand(AllStations()[0]->GetId()));
            ClearCellsToLand(map);
        }
}

// A storage hall's link value is set only on a link the station has, and
// demolishing the hall takes the link away.
TEST_F(StationCommandTest, StorageHallLinksFollowTheHall) {
    RunAs(0, BuildStationCommand(20, 20, 0, 0, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    Station& station = *AllStations()[0];
    BuildStorageHallCommand hall(24, 20, 0);
    hall.SetPlayerId(0);
    Run(hall);
    const ObjectHandle hallId = GetWorldMap().GetBuildingAt(24, 20);
    ASSERT_NE(hallId, 0u);
    // The link the catchment pass makes for a hall in reach.
    station.LinkBuilding(hallId);

    RunAs(0, SetBuildingLinkCommand(station.GetId(), hallId, 5));
    EXPECT_EQ(station.GetLinkValue(hallId), 5u);
    // A building the station does not serve gets no link.
    RunAs(0, SetBuildingLinkCommand(station.GetId(), 0x12345u, 5));
    EXPECT_EQ(station.GetLinkedBuildings().count(0x12345u), 0u);

    RunAs(0, DemolishStorageHallCommand(24, 20));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(24, 20), 0u);
    EXPECT_EQ(station.GetLinkedBuildings().count(hallId), 0u);
}

// Stations built by commands take part in the catchment passes: two stops
// side by side form one group, and a hall in reach is linked, serves and
// fills the group's product set without any link made by hand.
TEST_F(StationCommandTest, TheCatchmentPassesReachBuiltStations) {
    for (uint32_t x : {20u, 22u}) {
        RunAs(0, BuildStationCommand(x, 20, 0, 0, 0, 0));
    }
    ASSERT_EQ(AllStations().size(), 2u);
    Station& a = *AllStations()[0];
    Station& b = *AllStations()[1];
    EXPECT_EQ(a.GetLinkedStations().count(b.GetId()), 1u);
    EXPECT_EQ(b.GetLinkedStations().count(a.GetId()), 1u);

    RunAs(0, BuildStorageHallCommand(25, 20, 0));
    const ObjectHandle hallId = GetWorldMap().GetBuildingAt(25, 20);
    ASSERT_NE(hallId, 0u);
    EXPECT_EQ(b.GetLinkValue(hallId), Station::kLinkMade);
    EXPECT_TRUE(b.GetProductSet().all());
    EXPECT_TRUE(a.GetProductSet().all()) << "the group shares its products";
    EXPECT_TRUE(CollectServedBuildings().count(hallId));
}

} // namespace

// The platforms' track (steel, brought up to them) is part of what taking
// the station down costs, and the command charges all of it.
TEST_F(StationCommandTest, DemolitionChargesThePlatformTrackWithTheStation) {
    constexpr uint32_t kSteel = 2;
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    Station& station = *AllStations()[0];
    WorldMap& map = GetWorldMap();
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (map.GetCellBuilding(x, y) == station.GetId() && map.HasTrack(x, y))
                map.SetRouteType(1, x, y, kSteel);
    const int64_t building = GetStationDemolitionCost(4, uint32_t(std::max(station.GetGraphicStage(), 0)));
    const int64_t demolition = station.GetDemolitionCost();
    EXPECT_GT(demolition, building);
    EXPECT_EQ((demolition - building) % GetRouteDemolitionCost(kSteel), 0);

    Player& player = *GetPlayer(0);
    const int64_t money = player.GetMoney();
    RunAs(0, DemolishStationCommand(station.GetId()));
    EXPECT_TRUE(AllStations().empty());
    EXPECT_EQ(player.GetMoney(), money - demolition);
}

// A junction in front of a platform's end loses its branch into the
// station when the station is taken down, and keeps the line it joined.
TEST_F(StationCommandTest, ATrackJunctionBeforeAStationLosesItsBranchWithTheStation) {
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    Station& station = *AllStations()[0];
    LayoutRect rect;
    ASSERT_TRUE(station.GetLoadAreaRect(1, rect));
    WorldMap& map = GetWorldMap();
    // Rotation 0 runs the platforms along y: the end piece at y + h, the
    // junction one tile further, on a line running east and west.
    const uint32_t x = uint32_t(rect.x), y = uint32_t(rect.y + rect.h + 1);
    ASSERT_EQ(map.GetCellBuilding(x, y - 1), station.GetId());
    ASSERT_EQ(map.GetTrackDirections(x, y - 1) & 4, 4u);
    for (uint32_t tx = x - 3; tx <= x + 3; ++tx) {
        map.SetRouteKindAndClear(tx, y, 1);
        map.SetRouteType(1, tx, y, 1);
        map.SetTrackDirections(tx, y, tx == x ? 11 : 10);
    }
    RunAs(0, DemolishStationCommand(station.GetId()));
    ASSERT_TRUE(AllStations().empty());
    EXPECT_EQ(map.GetTrackDirections(x, y), 10u);
    EXPECT_EQ(map.GetTrackDirections(x - 1, y), 10u);
    EXPECT_EQ(map.GetTrackDirections(x + 1, y), 10u);
}

// With the signal switch on, both ends of every platform get one signal
// (a preview's take no part in the blocks until it is built), a rewrite of
// the cells adds none, and the signals go with the station.
TEST_F(StationCommandTest, PlatformEndSignalsComeAndGoWithTheStation) {
    GetUiState().DifficultySwitch = 1;
    BuildStationCommand preview(20, 20, 0, 4, 1, 0);
    preview.SetPlayerId(0);
    Run(preview);
    ASSERT_EQ(AllStations().size(), 1u);
    ASSERT_GT(SignalSlotCount(), 0u);
    for (uint32_t id = 1; id <= SignalSlotCount(); ++id) {
        if (const Signal* signal = GetSignal(id)) {
            EXPECT_EQ(signal->preview, 1) << "signal " << id;
        }
    }
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    for (uint32_t id = 1; id <= SignalSlotCount(); ++id) {
        if (const Signal* signal = GetSignal(id)) {
            EXPECT_EQ(signal->preview, 0) << "signal " << id;
        }
    }
    Station& station = *AllStations()[0];
    const WorldMap& map = GetWorldMap();
    const auto signals = [] {
        std::vector<const Signal*> out;
        for (uint32_t id = 1; id <= SignalSlotCount(); ++id)
            if (const Signal* signal = GetSignal(id))
                out.push_back(signal);
        return out;
    };
    ASSERT_GT(station.LoadAreaCount(), 0u);
    EXPECT_EQ(signals().size(), 2 * station.LoadAreaCount());
    for (uint32_t n = 1; n <= station.LoadAreaCount(); ++n) {
        LayoutRect rect;
        ASSERT_TRUE(station.GetLoadAreaRect(n, rect));
        // Rotation 0 runs the platforms along y.
        for (int32_t y : {rect.y - 1, rect.y + rect.h}) {
            const Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(rect.x), uint32_t(y)));
            ASSERT_NE(signal, nullptr) << "platform " << n << " at y " << y;
            EXPECT_EQ(map.GetCellBuilding(uint32_t(rect.x), uint32_t(y)), station.GetId());
        }
    }
    UpdateMapTiles(station);
    EXPECT_EQ(signals().size(), 2 * station.LoadAreaCount());

    RunAs(0, DemolishStationCommand(station.GetId()));
    EXPECT_TRUE(signals().empty());
    GetUiState().DifficultySwitch = 0;
}

// A station built before the signal switch came on takes its platform end
// signals when a command of the game's rules switches it on; a later change
// of the rules with the switch still on adds none.
TEST_F(StationCommandTest, TheSwitchComingOnGivesEarlierStationsTheirSignals) {
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    const auto signalCount = [] {
        uint32_t n = 0;
        for (uint32_t id = 1; id <= SignalSlotCount(); ++id)
            n += GetSignal(id) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(signalCount(), 0u);
    UiState rules = GetUiState();
    rules.DifficultySwitch = 1;
    RunAs(0, SetGameRulesCommand(rules, kRuleDifficultySwitch));
    ASSERT_EQ(GetUiState().DifficultySwitch, 1);
    const uint32_t platforms = AllStations()[0]->LoadAreaCount();
    ASSERT_GT(platforms, 0u);
    EXPECT_EQ(signalCount(), 2 * platforms);
    rules.TrainConflicts = 1;
    RunAs(0, SetGameRulesCommand(rules, kAllGameRules));
    EXPECT_EQ(signalCount(), 2 * platforms);
    GetUiState() = UiState{};
}

// One piece of station track written into a cell: what it costs and what
// the cell holds afterwards.
TEST_F(StationCommandTest, StationTrackPiecesPriceAndWriteTheirCell) {
    constexpr uint32_t kTimber = 1, kSteel = 2;
    RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    const ObjectHandle id = AllStations()[0]->GetId();
    WorldMap& map = GetWorldMap();
    const int64_t steel = GetRouteConstructionCost(kSteel);
    struct Case {
        const char* what;
        uint32_t oldRow;  // 0: plain land
        uint32_t oldMask; // the track's directions before
        bool priceOnly;
        int64_t cost;
        uint32_t row, mask; // the track afterwards
        bool named;         // the cell names the station afterwards
    };
    const Case cases[] = {
        {"plain land gets the piece", 0, 0, false, steel, kSteel, 5, true},
        {"other track is replaced", kTimber, 5, false, GetRouteDemolitionCost(kTimber) + steel, kSteel, 5,
         true},
        {"track of the row stays and keeps its junction", kSteel, 7, false, 0, kSteel, 7, true},
        {"a price changes nothing", 0, 0, true, steel, 0, 0, false},
        {"a price over other track", kTimber, 5, true, GetRouteDemolitionCost(kTimber) + steel, kTimber, 5,
         false},
    };
    uint32_t x = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x += 2;
        const uint32_t y = 4;
        if (c.oldRow != 0) {
            map.SetRouteKind(x, y, 1);
            map.SetRouteType(1, x, y, c.oldRow);
            map.SetTrackDirections(x, y, c.oldMask);
            map.SetRouteFlagA(1, x, y, true);
        }
        const std::vector<WorldCell> before = Cells();
        EXPECT_EQ(WriteStationTrackPiece(int32_t(x), int32_t(y), kSteel, 5, c.priceOnly, false, false, id),
                  c.cost);
        if (c.priceOnly) {
            EXPECT_TRUE(SameCells(Cells(), before));
            continue;
        }
        EXPECT_EQ(map.GetRouteTypeAt(1, x, y), c.row);
        EXPECT_EQ(map.GetTrackDirections(x, y), c.mask);
        EXPECT_EQ(map.GetCellBuilding(x, y) == id, c.named);
        EXPECT_FALSE(map.GetRouteFlagB(1, x, y));
        if (c.oldRow == kSteel) {
            EXPECT_FALSE(map.GetRouteFlagA(1, x, y));
        }
    }
}

// The tile beyond a platform's end: free land or the company's own track
// becomes the station's end piece; another station's platform or another
// company's track stays as it was, its owners and station kept.
TEST_F(StationCommandTest, APlatformEndLeavesWhatBelongsToOthers) {
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    WorldMap& map = GetWorldMap();
    // Where the upper end of a station along y built at (20, 20) lies.
    LayoutRect platform;
    ASSERT_TRUE(GetLayoutLoadArea(4, 1, 1, 20, 20, platform));
    const uint32_t ex = uint32_t(platform.x), ey = uint32_t(platform.y - 1);
    // A station along x (turned so that its buildings stand clear of the
    // other) whose platform covers that tile with its third tile.
    LayoutRect across;
    ASSERT_TRUE(GetLayoutLoadArea(4, 1, 8, 0, 0, across));
    const uint32_t acrossX = ex - uint32_t(across.x) - 2, acrossY = ey - uint32_t(across.y);

    enum Before { kFreeLand, kOwnTrack, kOtherTrack, kOtherStation };
    struct Case {
        const char* what;
        Before before;
        bool named; // the end names the new station afterwards
    };
    const Case cases[] = {
        {"free land", kFreeLand, true},
        {"the company's own track", kOwnTrack, true},
        {"another company's track", kOtherTrack, false},
        {"another station's platform", kOtherStation, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMapToLand(64);
        ObjectHandle other = 0;
        if (c.before == kOwnTrack || c.before == kOtherTrack) {
            map.SetRouteKind(ex, ey, 1);
            map.SetRouteType(1, ex, ey, 1);
            map.SetTrackDirections(ex, ey, 10);
            map.SetEdgeHeights(ex, ey, c.before == kOwnTrack ? 0 : 1, 10);
        } else if (c.before == kOtherStation) {
            BuildStationCommand build(acrossX, acrossY, 3, 4, 0, 0);
            build.SetPlayerId(0);
            Run(build);
            ASSERT_EQ(AllStations().size(), 1u);
            other = AllStations()[0]->GetId();
            ASSERT_EQ(map.GetCellBuilding(ex, ey), other);
        }
        const uint32_t directions = map.GetTrackDirections(ex, ey);
        const uint32_t others = map.GetEdgeHeightMatchMask(ex, ey, 1);

        RunAs(0, BuildStationCommand(20, 20, 0, 4, 0, 0));
        Station* station = nullptr;
        for (Station* s : AllStations())
            if (s->GetId() != other)
                station = s;
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(map.GetCellBuilding(ex, ey) == station->GetId(), c.named);
        if (c.before == kFreeLand) {
            EXPECT_EQ(map.GetTrackDirections(ex, ey), 5u);
        } else {
            // A way already there keeps its shape; another's keeps its owner.
            EXPECT_EQ(map.GetTrackDirections(ex, ey), directions);
            EXPECT_EQ(map.GetEdgeHeightMatchMask(ex, ey, 1), others);
        }
        if (c.before == kOtherStation) {
            EXPECT_EQ(map.GetCellBuilding(ex, ey), other);
        }
    }
}

// A halt placed over the dead end of the company's line: the end runs on
// along the platform, so trains can reach the platform's far part.
TEST_F(StationCommandTest, AHaltOverALinesEndJoinsItToThePlatform) {
    WorldMap& map = GetWorldMap();
    LayoutRect platform;
    ASSERT_TRUE(GetLayoutLoadArea(3, 1, 1, 20, 20, platform));
    ASSERT_EQ(platform.w, 1);
    ASSERT_GE(platform.h, 3);
    const uint32_t x = uint32_t(platform.x), end = uint32_t(platform.y + 1);
    // Track along y from before the platform to its second tile, which
    // leads only back the way the line came.
    for (uint32_t y = uint32_t(platform.y - 2); y <= end; ++y) {
        const uint32_t mask = y == end ? 1 : 5;
        map.SetRouteKind(x, y, 1);
        map.SetRouteType(1, x, y, 1);
        map.SetTrackDirections(x, y, mask);
        map.SetEdgeHeights(x, y, 0, mask);
    }
    RunAs(0, BuildStationCommand(20, 20, 0, 3, 0, 0));
    ASSERT_EQ(AllStations().size(), 1u);
    for (int32_t y = platform.y; y < platform.y + platform.h; ++y)
        EXPECT_EQ(map.GetTrackDirections(x, uint32_t(y)), 5u) << y;
    EXPECT_EQ(map.GetEdgeHeightMatchMask(x, end, 0) & 5u, 5u);
}

namespace {

class LinkedFactory : public FactoryBase {};

// Every station's links to buildings and to neighbour stations, by id.
struct EveryStationsLinks {
    std::map<ObjectHandle, std::map<ObjectHandle, uint32_t>> buildings, neighbours;
    bool operator==(const EveryStationsLinks&) const = default;
};

EveryStationsLinks LinksOfEveryStation() {
    EveryStationsLinks links;
    for (const Station* station : AllStations()) {
        links.buildings[station->GetId()] = station->GetLinkedBuildings();
        links.neighbours[station->GetId()] = station->GetLinkedStations();
    }
    return links;
}

Station* StationWithOrigin(uint32_t x, uint32_t y) {
    for (Station* station : AllStations())
        if (station->GetOriginX() == int32_t(x) && station->GetOriginY() == int32_t(y))
            return station;
    return nullptr;
}

// A station build links the stations walking only around what changed:
// after each step of two companies' building, the links the commands left
// are those that walking every station, factory and hall again gives. The
// steps are played from a fresh game up to each one, as the whole walk
// that checks them makes the next build's walk whole too.
TEST_F(StationCommandTest, LinksWalkedAroundAChangeAreThoseOfAWholeWalk) {
    constexpr uint32_t kStop = 0, kHaltKind = 3;
    constexpr uint16_t kRoad = 8;
    auto build = [this](uint32_t kind, uint32_t x, uint32_t y, uint8_t company = 0) {
        RunAs(company, BuildStationCommand(x, y, 0, kind, 0, 0));
        EXPECT_NE(StationWithOrigin(x, y), nullptr) << "no station built at " << x << ", " << y;
    };
    auto place = [](int32_t subtype, int32_t x, int32_t y, int32_t owner) {
        auto* building = static_cast<Building*>(CreateMapObject(kCategoryBuilding, subtype));
        ASSERT_NE(building, nullptr);
        building->SetOwner(owner);
        ASSERT_TRUE(building->Place(x, y, subtype, 3, 3, 1));
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"a factory, then a stop within its reach",
         [&] {
             place(kFactorySubtype, 4, 4, kNeutralOwner);
             build(kStop, 9, 4);
         }},
        {"a stop beside the first", [&] { build(kStop, 11, 4); }},
        {"another company's stop beside the second", [&] { build(kStop, 11, 6, 1); }},
        {"two stops further on",
         [&] {
             build(kStop, 15, 4);
             build(kStop, 17, 4);
         }},
        // Its walk and those of the stops on either side join two groups.
        {"a stop between the two pairs", [&] { build(kStop, 13, 4); }},
        {"a factory by the far pair, then a stop far off",
         [&] {
             place(kFactorySubtype, 18, 8, kNeutralOwner);
             build(kStop, 40, 40);
         }},
        {"a hall of the first company by its first stops, then a halt far off",
         [&] {
             place(kStorageHallSubtype, 9, 9, 0);
             build(kHaltKind, 40, 20);
         }},
        {"a road laid up to the far stop, then a stop beside it",
         [&] {
             TrackRouteCommand road(36, 44, 44, 44, kRoad, 0, 0);
             Run(road);
             build(kStop, 42, 40);
         }},
        // The groups part: walked anew as a whole.
        {"the joining stop taken down, then one beside the first",
         [&] {
             DemolishStationCommand demolish(StationWithOrigin(13, 4)->GetId());
             Run(demolish);
             EXPECT_EQ(StationWithOrigin(13, 4), nullptr);
             build(kStop, 9, 6);
         }},
        {"a stop where the joining one stood", [&] { build(kStop, 13, 4); }},
    };
    auto setUp = [this] {
        SetUp();
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype,
                               [](int32_t) { return std::make_unique<LinkedFactory>(); });
        if (!GetPlayer(1)) {
            ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
        }
        GetPlayer(1)->Pay(100000000, -1, 0);
    };
    for (size_t last = 0; last < steps.size(); ++last) {
        SCOPED_TRACE(steps[last].name);
        TearDown();
        setUp();
        for (size_t i = 0; i <= last; ++i)
            steps[i].change();
        const EveryStationsLinks walkedAround = LinksOfEveryStation();
        LinkNeighbourStations();
        LinkFactoriesToStations();
        LinkStorageHallsToStations();
        EXPECT_EQ(walkedAround, LinksOfEveryStation());
    }
    // The fixture is one that links: the pairs joined, the factories and
    // the hall reached, the other company's stop apart.
    const EveryStationsLinks links = LinksOfEveryStation();
    EXPECT_EQ(links.neighbours.at(StationWithOrigin(9, 4)->GetId()).size(), 5u);
    EXPECT_EQ(links.neighbours.at(StationWithOrigin(11, 6)->GetId()).size(), 0u);
    EXPECT_EQ(links.buildings.at(StationWithOrigin(9, 4)->GetId()).size(), 2u);
    EXPECT_EQ(links.buildings.at(StationWithOrigin(17, 4)->GetId()).size(), 1u);
    RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype, nullptr);
}

} // namespace
