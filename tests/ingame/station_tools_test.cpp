// The station tool of the construction dialogs on a small fixture map: the
// placement test of each mode and what a click posts, the harbour search
// near the coast, the station upgrade's limits and prices, and the
// demolition of the other-construction dialog.
#include "data/database.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "engine/viewport.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "ingame/construction_feedback.h"
#include "ingame/construction_tools.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/map_drag_tools.h"
#include "ingame/other_construction.h"
#include "ingame/player_construction_undo.h"
#include "ingame/update_station.h"
#include "platform/clock.h"
#include "tests/gameloop/same_answer.h"
#include "tests/shipped_data.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/transport_game.h"
#include "transport/build_route_planner.h"
#include "transport/pathfinder.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_tool.h"
#include "transport/station_upgrade.h"
#include "ui/screen_stack.h"
#include "ui/shell_screens.h"
#include "vehicles/vehicle_types.h"
#include "view/screen_effects.h"
#include "world/cell_rows.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Station rows of the shipped data.
constexpr int32_t kBusStop = 0, kHalt = 3, kStation = 4, kLandingStage = 7, kHeliport = 11;
// Water from this column on.
constexpr int32_t kCoast = 40;

// A started game on a 64 x 64 map, land west of the coast and water east
// of it, with a rich company in slot 0 and a competitor in slot 1.
class StationToolTest : public TransportGameTest {
protected:
    // Runs once for the whole suite, so the loaded tables are shared by its tests. A row that a
    // test changes keeps the change for the tests after it, which is why the upgrade fixture and
    // the vehicle test put back what they overwrite.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedGameData()); }

    // Makes a complete fresh game. Tests that compare several runs call it again in mid-test to
    // start over, so whatever is added here has to work a second time without a TearDown in
    // between.
    void SetUp() override {
        StartOnLand(64, 100000000);
        // Columns 40 to 63 become water in all 64 rows, 1536 cells. The painting has to come
        // before MarkOpenWaterTiles, which marks the sea from the terrain it finds. Water painted
        // by a test later on stays unmarked, and the inland pond below relies on that.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = uint32_t(kCoast); x < 64; ++x)
                GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
        // The sea's open water, where ships sail, as a game marks it.
        MarkOpenWaterTiles();
        // The competitor is added only where slot 1 is still empty. The assertion after it stops
        // the test here if there is none, before money is given to it.
        if (!GetPlayer(1))
            AddPlayer(std::make_unique<Player>(1), false);
        ASSERT_NE(GetPlayer(1), nullptr);
        SetCompanyMoney(1, 100000000);
        // The dialogs' tools are expected to work for slot 0, and their records carry player 0. A
        // test that wants the competitor to act sets the player id on the command itself, as Build
        // does.
        SetCurrentPlayer(GetPlayer(0));
        SetInGameGame(&game_);
        // Row and rotation are set by tests straight on the shared tool, so a fresh one is put in
        // place. Otherwise a test that sets only the row would start with the turn an earlier one
        // left.
        GetStationTool() = StationTool{};
    }
    // Takes off the area hooks that the entrance test installs. Left in place, they would make
    // later tests judge and clear ground by that test's own rule for houses.
    void TearDown() override { GetStationHooks() = StationHooks{}; }
    // The next row in screens of their own, as a new shell makes them,
    // serving the game: nothing of the rows before.
    void ServeAnew() {
        // The old screens and their scope are gone before the new ones are made, so two scopes
        // never overlap. The game is then set once more, because SetUp set it while other screens
        // were bound. The world itself is not touched: stations, track and money of the earlier
        // rows stay.
        rowScreens_.reset();
        rowScreens_.emplace();
        SetInGameGame(&game_);
    }
    // The order of the members matters. The screens are declared first, so they exist when the
    // scope binds them, and they are destroyed last, so the scope ends while they are still alive.
    struct RowScreens {
        RowScreens() : bound(screens) {}
        ShellScreens screens;
        ShellScreensScope bound;
    };
    // Empty until a test first calls ServeAnew. Then it holds the screens of the present row until
    // the next call or the end of the fixture.
    std::optional<RowScreens> rowScreens_;

    // One frame of a map drag tool with the cursor on a cell, the left
    // button released or not.
    static MapToolEvent DragFrame(MapDragTool& tool, int32_t x, int32_t y, bool left,
                                  const std::function<void(const GameCommand&)>& post) {
        // A fresh input for each frame: the cell and the button are set, the rest keeps its
        // defaults. The same call therefore serves for moving the cursor (left false) and for a
        // click (left true).
        MapToolInput in;
        in.cellX = x;
        in.cellY = y;
        in.leftReleased = left;
        // The step plans with the game's own planner and records into the pending construction,
        // but hands its commands to the caller's post. One test merely notes them there, another
        // sends them to the game.
        return tool.Step(in, GameMapToolPlanner(), GetConstructionUndo(), post);
    }

    // A station built for good by the command of its mode.
    Station* Build(int32_t row, int32_t x, int32_t y, uint8_t rotation = 0, uint8_t player = 0) {
        // The fifth argument is the tentative flag. With 0 the station is built outright and paid
        // for at once, unlike the one BuildStationAt leaves as a plan until Okay.
        BuildStationCommand command(uint32_t(x), uint32_t(y), rotation, uint32_t(row), 0, 0);
        command.SetPlayerId(player);
        // A true answer from Post does not mean that the station stands: tests also call Build for
        // places where the command is refused. Whether it was built is seen only after the drain,
        // by looking for the station.
        EXPECT_TRUE(game_.Post(command));
        game_.DrainCommands();
        // Found by its origin, so nullptr tells a refusal only if no other station has that same
        // origin. A refused build on top of an older station's origin would return the older one,
        // and for that reason the tests expecting nullptr use another origin.
        for (Station* station : AllStations())
            if (station->GetOriginX() == x && station->GetOriginY() == y)
                return station;
        return nullptr;
    }

    // A tile near its origin where a click finds the station (and that
    // carries track, when asked).
    static bool TileOf(const Station& station, int32_t& x, int32_t& y, bool withTrack = false) {
        // Scans the nine by nine square around the origin row by row. The output parameters are
        // the loop variables themselves, so a hit leaves its tile in them. On failure they hold
        // the origin plus 5 in both axes, so callers must check the answer before using them.
        for (y = station.GetOriginY() - 4; y <= station.GetOriginY() + 4; ++y)
            for (x = station.GetOriginX() - 4; x <= station.GetOriginX() + 4; ++x)
                if (StationOnTile(x, y) == &station &&
                    (!withTrack || GetWorldMap().GetTrackDirections(uint32_t(x), uint32_t(y)) != 0))
                    return true;
        return false;
    }

    // A way of four tiles out of every open end of the stations' ways
    // between (10, 10) and (39, 39), of the mode (1 track, 2 road); how many
    // were laid.
    int32_t JoinWaysToStations(uint32_t mode) {
        // Walks the station cells one by one and looks along the four directions of each for a way
        // that leads out of the station. The stations have to be built before this is called,
        // since ways are taken from their own cells.
        const WorldMap& map = GetWorldMap();
        int32_t joins = 0;
        for (uint32_t y = 10; y < 40; ++y)
            for (uint32_t x = 10; x < 40; ++x) {
                // Cells without a station are passed over, so the ways laid by this method do not
                // sprout further ways when the scan reaches them.
                if (!GetStation(map.GetCellBuilding(x, y)))
                    continue;
                // Directions are single bits: 1, 2, 4 and 8. A straight cell carries two of them,
                // 5 along y (1 and 4) or 10 along x (2 and 8), and each bit is tried by itself.
                for (uint32_t d = 1; d <= 8; d <<= 1) {
                    int32_t dx = 0, dy = 0;
                    OffsetOfDirection(uint8_t(d), dx, dy);
                    // An open end is a direction the cell's way has and whose neighbour is no
                    // station cell. Between two tiles of one platform the neighbour is a station,
                    // so nothing is laid inside it.
                    if (!(map.GetRouteDirections(mode, x, y) & d) ||
                        GetStation(map.GetCellBuilding(uint32_t(int32_t(x) + dx), uint32_t(int32_t(y) + dy))))
                        continue;
                    // The way starts on the station's own cell and ends four cells further out.
                    // From (20, 20) with the offset (0, -1) it runs to (20, 16). The row is the
                    // one the demolition uses for the mode, so track and road go through the same
                    // command.
                    TrackRouteCommand way(int16_t(x), int16_t(y), int16_t(int32_t(x) + 4 * dx),
                                          int16_t(int32_t(y) + 4 * dy), uint16_t(DemolitionRowOfKind(mode)),
                                          0, 0);
                    way.SetPlayerId(0);
                    game_.Post(way);
                    game_.DrainCommands();
                    // Counts the ways posted. The callers ask for at least 2, one for each end of
                    // a platform or lane, so that their demolition has joined ways to price.
                    ++joins;
                }
            }
        return joins;
    }
};

// Takes each place through the whole life of a click: preview, tentative build, pending cost, then
// Okay. Preview and click must give the same answer, and a refusal must leave no station, no
// record and no charge.
TEST_F(StationToolTest, AClickBuildsWhereTheModesTestAllowsAndPostsNothingElsewhere) {
    struct Case {
        const char* what;
        int32_t row;
        int32_t x, y;
        bool builds;
    };
    // The halt at (63, 62) starts on the map but reaches over its edge. The click at (9, 20) lies
    // right beside the pond painted below. That pond is made after SetUp has marked the open
    // water, so its 30 cells are water by terrain without being sea, and a stage is refused there.
    const Case cases[] = {
        {"halt on open land", kHalt, 10, 10, true},
        {"halt in the water", kHalt, 50, 10, false},
        {"halt leaving the map", kHalt, 63, 62, false},
        {"bus stop on open land", kBusStop, 10, 30, true},
        {"bus stop in the water", kBusStop, 50, 30, false},
        {"heliport on open land", kHeliport, 20, 40, true},
        {"heliport in the water", kHeliport, 52, 40, false},
        {"landing stage clicked at the coast", kLandingStage, kCoast - 1, 50, true},
        {"landing stage clicked far inland", kLandingStage, 10, 50, false},
        {"landing stage clicked beside a pond", kLandingStage, 9, 20, false},
    };
    // A pond inland, x = 10 to 15, y = 18 to 22: water enough for a stage,
    // but none that ships sail.
    for (uint32_t y = 18; y <= 22; ++y)
        for (uint32_t x = 10; x <= 15; ++x)
            GetWorldMap().CellAt(x, y)->SetTerrainIndex(kTransportWater);
    // The cases share one map and the built stations remain, so the counts are measured against
    // the state before the case. The pending list, in contrast, is emptied by CommitAll at the end
    // of each round, so it holds 1 or 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = AllStations().size();
        const int64_t money = GetPlayer(0)->GetMoney();
        GetStationTool().row = uint32_t(c.row);
        EXPECT_EQ(PreviewStationAt(c.x, c.y), c.builds);
        EXPECT_EQ(BuildStationAt(c.x, c.y), c.builds);
        game_.DrainCommands();
        EXPECT_EQ(AllStations().size(), before + (c.builds ? 1 : 0));
        EXPECT_EQ(GetConstructionUndo().Count(), c.builds ? 1u : 0u);
        // A tentative station costs nothing yet. The money has to be the same after the drain,
        // whether the click built or not.
        EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
        // Okay: the pending station is paid for.
        const uint64_t pending = GetConstructionUndo().PendingCost();
        // The pending cost is read before this call, because committing empties the list it is
        // summed from. For a refused click both the sum and the charge are 0.
        GetConstructionUndo().CommitAll();
        game_.DrainCommands();
        EXPECT_EQ(GetPlayer(0)->GetMoney(), money - int64_t(pending));
        // Okay turns the plan into a finished station without adding another one: no station is
        // planned any more and the count is as before.
        for (const Station* station : AllStations())
            EXPECT_FALSE(station->IsPlanned());
        EXPECT_EQ(AllStations().size(), before + (c.builds ? 1 : 0));
    }
}

// The steps along x bracket the edge of the halt at (10, 10). On it (10) and one column over (11)
// the two overlap, while from column 12 on the new halt stands directly beside the old one and
// fits. No gap between stations is asked for.
TEST_F(StationToolTest, AStationStandsBesideAnotherButNeverOnIt) {
    ASSERT_NE(Build(kHalt, 10, 10), nullptr);
    StationTool tool;
    tool.row = uint32_t(kHalt);
    for (const auto& [x, y, fits] : {std::tuple{10, 10, false}, std::tuple{11, 10, false},
                                     std::tuple{12, 10, true}, std::tuple{14, 10, true}}) {
        tool.x = uint32_t(x);
        tool.y = uint32_t(y);
        EXPECT_EQ(CanPlaceStation(tool, 0), fits) << x;
    }
}

// The tool and the build command judge a road stop's entrance alike: a
// house there is cleared with the stop's other tiles and the entrance
// paved; a building that may not be cleared, or ground that takes no road
// though houses may stand on it, keeps the stop away.
TEST_F(StationToolTest, ToolAndCommandAgreeOnARoadStopsEntrance) {
    // Houses (building kHouse) may be cleared for 50 a tile; other
    // buildings may not.
    constexpr uint32_t kHouse = 4000, kMill = 4001;
    // One rule serves both hooks: it prices an area and, if asked, clears it. An area of two tiles
    // with a house on one costs 50. The cost is set to 0 first and summed on the way, so after a
    // refusal it may hold a part of the sum and means nothing.
    const auto houseTest = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost, bool clear) {
        WorldMap& map = GetWorldMap();
        cost = 0;
        // Negative values are refused before they are cast. As uint32_t a coordinate of -1 would
        // become 4294967295 and be looked up far outside the map.
        if (x < 0 || y < 0 || w < 0 || h < 0)
            return false;
        for (int32_t ty = y; ty < y + h; ++ty)
            for (int32_t tx = x; tx < x + w; ++tx) {
                const uint32_t building = map.GetBuildingAt(uint32_t(tx), uint32_t(ty));
                // Building 0 is open ground and goes on to the terrain test below. A house passes
                // without that test, and a building of another kind, such as the mill, refuses the
                // whole area.
                if (building != 0 && building != kHouse)
                    return false;
                if (building == 0 && !map.IsAreaBuildable(uint32_t(tx), uint32_t(ty), 1, 1, 0))
                    return false;
                cost += building == kHouse ? 50 : 0;
            }
        // Clearing is a second pass, reached only when the whole area has passed. An area refused
        // because of its last tile therefore keeps its houses. With clear false the loop does not
        // run at all, so asking and clearing agree on verdict and cost.
        for (int32_t ty = y; clear && ty < y + h; ++ty)
            for (int32_t tx = x; tx < x + w; ++tx)
                if (map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == kHouse)
                    map.ResetCell(uint32_t(tx), uint32_t(ty));
        return true;
    };
    // The rule is captured by value. The hooks stay installed until TearDown, after the locals of
    // this test are gone, so a reference to it would dangle.
    GetStationHooks().isAreaFree = [houseTest](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
        return houseTest(x, y, w, h, cost, false);
    };
    GetStationHooks().clearArea = [houseTest](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
        return houseTest(x, y, w, h, cost, true);
    };
    constexpr uint32_t kRoadless = 5;
    // Terrain that takes a building but no route and is no water. The house rule accepts it as
    // buildable, so in the last case it is the ban on routes alone that can keep the stop away.
    TerrainRow* roadless = TerrainTable::GetOrCreateRow(int32_t(kRoadless));
    roadless->IsWater = roadless->IsNavigable = roadless->CanBuildRoute = 0;
    roadless->CanBuildBuilding = 1;
    enum class Near { Nothing, HouseOnEntrance, HouseOnShelter, MillOnEntrance, RoadlessEntrance };
    struct Case {
        const char* what;
        Near near;
        bool fits;
    };
    const Case cases[] = {
        {"open land", Near::Nothing, true},
        {"a house on the entrance", Near::HouseOnEntrance, true},
        {"a house where the shelter stands", Near::HouseOnShelter, true},
        {"a mill on the entrance", Near::MillOnEntrance, false},
        {"ground without roads at the entrance", Near::RoadlessEntrance, false},
    };
    WorldMap& map = GetWorldMap();
    int32_t x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stops stand at x = 6, 12, 18, 24 and 30 on row 10. That is far enough apart that a
        // stop from one case does not decide the next, and all of them are west of the coast.
        x += 6;
        const int32_t y = 10;
        LayoutTile entry;
        LayoutRect shelter;
        // Asks the layout where this stop will have its entrance and its shelter, so the obstacle
        // is put on the right tile whatever the shipped layout says. The third argument is the
        // direction bit, 1 shifted by the rotation: 1 for a stop that is not turned.
        ASSERT_TRUE(GetLayoutPoint(kBusStop, 0, 1, x, y, entry));
        ASSERT_TRUE(GetLayoutArea(kBusStop, 0, 1, x, y, shelter));
        if (c.near == Near::HouseOnEntrance || c.near == Near::MillOnEntrance) {
            ASSERT_TRUE(map.PlaceFootprint(uint32_t(entry.x), uint32_t(entry.y),
                                           c.near == Near::HouseOnEntrance ? kHouse : kMill, 1, 1, 0));
        } else if (c.near == Near::HouseOnShelter) {
            ASSERT_TRUE(map.PlaceFootprint(uint32_t(shelter.x), uint32_t(shelter.y), kHouse, 1, 1, 0));
        } else if (c.near == Near::RoadlessEntrance) {
            // The grid is stored row by row and the map is 64 cells wide, so the cell (12, 10) has
            // the index 10 * 64 + 12 = 652.
            map.GetGrid()[size_t(entry.y) * 64 + size_t(entry.x)].SetTerrainIndex(kRoadless);
        }
        StationTool tool;
        tool.row = uint32_t(kBusStop);
        tool.x = uint32_t(x);
        tool.y = uint32_t(y);
        int32_t clearing = 0;
        EXPECT_EQ(CanPlaceStation(tool, 0), c.fits);
        // The second form takes the row and the direction bit instead of a tool and also gives
        // back the cost of clearing. Both have to answer before Build runs, since after it the
        // stop itself stands in the way.
        EXPECT_EQ(CanPlaceStation(kBusStop, 1, x, y, 0, clearing), c.fits);
        const size_t before = AllStations().size();
        Station* built = Build(kBusStop, x, y);
        EXPECT_EQ(built != nullptr, c.fits);
        EXPECT_EQ(AllStations().size(), before + (c.fits ? 1 : 0));
        if (built) {
            // The entrance is the stop's road now, whatever stood there.
            EXPECT_TRUE(map.HasRoad(uint32_t(entry.x), uint32_t(entry.y)));
            // The entrance lies outside the shelter but belongs to the stop, so a click on it must
            // find the stop too.
            EXPECT_EQ(StationOnTile(entry.x, entry.y), built);
        }
    }
}

// Next to a station already built, the tool offers a place exactly when the
// build command builds there. Stations side by side form one group, so a
// station may stand beside any other; nothing stands on another station's
// tiles, no stop is entered beside another stop's entrance, and a platform
// lies neither across a road nor on another company's track.
TEST_F(StationToolTest, ToolAndCommandAgreeNextToOtherStations) {
    // What is put on the map before the new station is tried. Rail and road pieces are written
    // straight into the cells, while stations are built by the command.
    enum class Before { Nothing, BusStop, Halt, Road, CompetitorsTrack };
    struct Case {
        const char* what;
        Before before; // made with its corner at (bx, by)
        int32_t row;
        int32_t dx, dy; // the new station's origin off (bx, by)
        uint8_t rotation;
        bool fits;
    };
    const Case cases[] = {
        {"a bus stop beside a bus stop", Before::BusStop, kBusStop, 2, 0, 0, true},
        {"a bus stop beside a halt's building", Before::Halt, kBusStop, 2, 0, 0, true},
        {"a bus stop beside a halt's platform", Before::Halt, kBusStop, -2, 1, 0, true},
        {"a bus stop diagonally off a bus stop", Before::BusStop, kBusStop, 2, 2, 0, true},
        {"a bus stop on a stop's entrance", Before::BusStop, kBusStop, -1, 1, 0, false},
        {"a bus stop entered beside a stop's entrance", Before::BusStop, kBusStop, -2, 1, 2, false},
        {"a bus stop overlapping a bus stop", Before::BusStop, kBusStop, 1, 0, 0, false},
        {"a halt apart from a halt", Before::Halt, kHalt, 4, 0, 0, true},
        {"a halt beside a halt", Before::Halt, kHalt, 2, 0, 0, true},
        {"a halt beside a bus stop", Before::BusStop, kHalt, 2, 0, 0, true},
        {"a heliport beside a bus stop", Before::BusStop, kHeliport, 2, 0, 0, true},
        {"a halt with its platform on a stop's lane", Before::BusStop, kHalt, -1, -2, 2, false},
        {"a halt across a road", Before::Road, kHalt, 0, 0, 0, false},
        {"a halt on another company's track", Before::CompetitorsTrack, kHalt, 0, 0, 0, false},
    };
    WorldMap& map = GetWorldMap();
    int32_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case its own patch: four to a row, 9 columns and 14 rows apart. Case 0 has
        // its corner at (4, 6), case 5 at (13, 20) and case 13, the last, at (13, 48). The
        // rightmost corner is column 31, so offsets up to 4 stay on land.
        const int32_t bx = 4 + (i % 4) * 9, by = 6 + (i / 4) * 14;
        ++i;
        switch (c.before) {
        case Before::BusStop:
            ASSERT_NE(Build(kBusStop, bx, by), nullptr);
            break;
        case Before::Halt:
            ASSERT_NE(Build(kHalt, bx, by), nullptr);
            break;
        case Before::Road:
            // A road along x (directions 10) through the second row of the patch. It runs from two
            // tiles before the corner to three after it, so it crosses the platform, which lies
            // along y.
            for (int32_t x = bx - 2; x <= bx + 3; ++x) {
                map.SetRouteKind(uint32_t(x), uint32_t(by + 1), 2);
                map.SetRoadDirections(uint32_t(x), uint32_t(by + 1), 10);
            }
            break;
        case Before::CompetitorsTrack:
            // Track of company 1 along y, one tile beyond the corner and longer than the platform.
            // It has the platform's own direction, so its owner is the only thing wrong with it.
            // SetEdgeHeights takes that owner as its third argument.
            for (int32_t y = by - 1; y <= by + 4; ++y) {
                map.SetRouteKind(uint32_t(bx), uint32_t(y), 1);
                map.SetRouteType(1, uint32_t(bx), uint32_t(y), 1);
                map.SetTrackDirections(uint32_t(bx), uint32_t(y), 5);
                map.SetEdgeHeights(uint32_t(bx), uint32_t(y), 1, 5);
            }
            break;
        case Before::Nothing:
            break;
        }
        const int32_t x = bx + c.dx, y = by + c.dy;
        StationTool tool;
        tool.row = uint32_t(c.row);
        tool.rotation = c.rotation;
        tool.x = uint32_t(x);
        tool.y = uint32_t(y);
        EXPECT_EQ(CanPlaceStation(tool, 0), c.fits) << "tool";
        const size_t before = AllStations().size();
        // A copy of the whole grid, taken after the neighbour was made and before the build is
        // tried. A refusal must leave both words of each cell as they are here.
        const std::vector<WorldCell> cells = map.GetGrid();
        Station* built = Build(c.row, x, y, c.rotation);
        EXPECT_EQ(built != nullptr, c.fits) << "command";
        if (!built) {
            EXPECT_EQ(AllStations().size(), before);
            // The 4096 cells are folded into one flag, so a difference is reported once and not
            // cell by cell.
            bool same = true;
            for (size_t n = 0; n < cells.size(); ++n)
                same = same && cells[n].word0 == map.GetGrid()[n].word0 &&
                       cells[n].word1 == map.GetGrid()[n].word1;
            EXPECT_TRUE(same) << "a refused build leaves the map as it was";
        }
    }
}

TEST_F(StationToolTest, AHaltMayStandOnlyOnTheCompanysOwnTrackAlongItsPlatform) {
    struct Case {
        const char* what;
        int32_t owner;
        uint32_t directions;
        bool fits;
    };
    const Case cases[] = {
        {"own track along the platform", 0, 5, true},
        {"a competitor's track", 1, 5, false},
        {"own track across the platform", 0, 10, false},
    };
    WorldMap& map = GetWorldMap();
    int32_t x = 10;
    for (const Case& c : cases) {
        // The columns used are 16, 22 and 28. The tool is merely asked and nothing is built, so
        // keeping the tracks apart is enough.
        x += 6;
        // Track along column x from one tile before the platform to one after.
        for (uint32_t y = 9; y <= 14; ++y) {
            map.SetRouteKind(uint32_t(x), y, 1);
            map.SetRouteType(1, uint32_t(x), y, 1);
            map.SetTrackDirections(uint32_t(x), y, c.directions);
            // Owner and directions go in together. The first two cases differ only in the owner
            // and the first and third only in the direction, so each refusal has a single cause.
            map.SetEdgeHeights(uint32_t(x), y, c.owner, c.directions);
        }
        StationTool tool;
        tool.row = uint32_t(kHalt);
        tool.x = uint32_t(x);
        tool.y = 10;
        EXPECT_EQ(CanPlaceStation(tool, 0), c.fits) << c.what;
    }
}

TEST_F(StationToolTest, AProvisionalBuildIsRecordedAndUndoneWithoutCost) {
    GetStationTool().row = uint32_t(kHalt);
    const int64_t money = GetPlayer(0)->GetMoney();
    // A refused click has to leave no record behind: Undo would otherwise try to take back a
    // station that was not built.
    EXPECT_FALSE(BuildStationAt(50, 10));
    EXPECT_TRUE(GetConstructionUndo().IsEmpty());
    ASSERT_TRUE(BuildStationAt(10, 10));
    game_.DrainCommands();
    ASSERT_EQ(GetConstructionUndo().Count(), 1u);
    // The record must be complete before Okay, since the charge is taken from it. Its cost is the
    // station's price plus one signal price for each platform. The graphic set may be negative,
    // and it is raised to 0 before the cast, which would turn -1 into a huge set number.
    const ConstructionSlots& record = GetConstructionUndo().Back();
    EXPECT_EQ(record.kind, ConstructionKind::Station);
    EXPECT_EQ(record.type, uint16_t(kHalt));
    EXPECT_EQ(record.byteB, 255);
    // The price and the signals of its platforms.
    EXPECT_EQ(int64_t(record.stepCost),
              GetStationPrice(kHalt, uint32_t(std::max(GetCurrentGrafikSet(kHalt), 0))) +
                  int64_t(GetLoadAreaCountForKind(kHalt)) * GetSignalPrice(0));
    // Pending: on the map as a plan, not yet paid.
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_TRUE(AllStations()[0]->IsPlanned());
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
    // A second one at the coast, then Undo takes back both, newest first.
    GetStationTool().row = uint32_t(kLandingStage);
    // Here the pending list holds two stations of different kinds, one on land and one at the
    // water. Taking both back has to free the map and leave the money where it was at the start.
    ASSERT_TRUE(BuildStationAt(kCoast - 1, 30));
    game_.DrainCommands();
    EXPECT_EQ(AllStations().size(), 2u);
    GetConstructionUndo().UndoAll();
    game_.DrainCommands();
    EXPECT_TRUE(AllStations().empty());
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
}

// Each value of the track and road dialogs picks its tool; a piece is kept
// as pending work, and priced at the cursor, only where its command lays
// it: a signal on track, not on open land nor on a competitor's track, a
// water tower beside track.
TEST_F(StationToolTest, TheTrackAndRoadDialogsValuesPickTheirTool) {
    // What lies under the click: nothing, the company's own track or the competitor's. Switches
    // are tried on open land and on foreign track, signals on all three.
    enum class Ground : uint8_t { Open, OwnTrack, OthersTrack };
    struct Case {
        const char* what;
        int32_t value;
        bool trackDialog;
        bool records;
        ConstructionKind kind;
        Ground ground = Ground::Open;
        // The route row a switch is laid on.
        uint8_t row = 0;
    };
    // The value holds the tool and the row together. 1003 is station row 3, the halt, and 1000 the
    // bus stop. 6001, 5001 and 12001 lay the same kind of piece on route rows 1, 7 and 6, which
    // the record keeps in byteB. The value 2000 means the water tower in the track dialog alone.
    const Case cases[] = {
        {"a halt from the track dialog", 1000 + kHalt, true, true, ConstructionKind::Station},
        {"a bus stop from the road dialog", 1000 + kBusStop, false, true, ConstructionKind::Station},
        {"the water tower away from track", 2000, true, false, ConstructionKind::WaterTower},
        {"a signal on open land", 3500, true, false, ConstructionKind::Signal},
        {"a signal on the company's track", 3000, true, true, ConstructionKind::Signal, Ground::OwnTrack},
        {"a signal of the second kind on the company's track", 3500, true, true, ConstructionKind::Signal,
         Ground::OwnTrack},
        {"a signal on a competitor's track", 3000, true, false, ConstructionKind::Signal,
         Ground::OthersTrack},
        {"a switch", 6000 + 1, true, true, ConstructionKind::SpecialTrack, Ground::Open, 1},
        {"a switch on a competitor's track", 6000 + 1, true, false, ConstructionKind::SpecialTrack,
         Ground::OthersTrack},
        {"a square building", 11000 + 2, true, true, ConstructionKind::SquareBuilding},
        {"a switch of horse track", 5000 + 1, true, true, ConstructionKind::SpecialTrack, Ground::Open, 7},
        {"a switch of magnetic rail", 12000 + 1, true, true, ConstructionKind::SpecialTrack, Ground::Open, 6},
        // The values that lay nothing anywhere come last, past the coast.
        {"the water tower's value in the road dialog", 2000, false, false, ConstructionKind::WaterTower},
        {"a route value", 5, true, false, ConstructionKind::RouteStretch},
        {"no tool", 13000, true, false, ConstructionKind::RouteStretch},
    };
    WorldMap& map = GetWorldMap();
    int32_t x = 1;
    for (const Case& c : cases) {
        // Each case's construction as in a game of its own.
        ServeAnew();
        // The cases stand at x = 4, 7, 10 and so on in row 20. The twelfth is at 37, the last one
        // on land. The three after it, at 40, 43 and 46, are over water and are expected to lay
        // nothing. Inserting a case moves those behind it by 3 columns.
        x += 3;
        if (c.ground != Ground::Open) {
            for (uint32_t y = 18; y <= 22; ++y) {
                map.SetRouteKind(uint32_t(x), y, 1);
                map.SetRouteType(1, uint32_t(x), y, 1);
                map.SetTrackDirections(uint32_t(x), y, 5);
                map.SetEdgeHeights(uint32_t(x), y, c.ground == Ground::OwnTrack ? 0 : 1, 5);
            }
        }
        // Set to 0 so that a tool which shows no price does not leave the price of the case
        // before, which would then be taken for this one's.
        SetConstructionCostPreview(0);
        PreviewConstructionAt(c.value, c.trackDialog, x, 20);
        const float shown = GetConstructionCostPreview();
        if (c.kind == ConstructionKind::Signal || c.kind == ConstructionKind::SpecialTrack) {
            EXPECT_EQ(shown > 0, c.records) << c.what;
        }
        EXPECT_EQ(BuildConstructionAt(c.value, c.trackDialog, x, 20), c.records) << c.what;
        // An assertion that stops the test, since Back is read next and needs a record. The list
        // starts empty because ServeAnew gave this case new screens.
        ASSERT_EQ(GetConstructionUndo().Count(), c.records ? 1u : 0u) << c.what;
        if (c.records) {
            EXPECT_EQ(GetConstructionUndo().Back().kind, c.kind) << c.what;
            EXPECT_EQ(GetConstructionUndo().Back().player, 0) << c.what;
            if (c.kind == ConstructionKind::SpecialTrack) {
                EXPECT_EQ(GetConstructionUndo().Back().byteB, c.row) << c.what;
            }
        }
        // Three amounts must agree: the price shown at the cursor, the pending cost and the money
        // Okay takes. Stations are left out here, as their record and price have a test of their
        // own above. The drain comes before the money is read, so the tentative command is done by
        // then.
        if (c.records && c.kind != ConstructionKind::Station) {
            // Okay takes what the cursor showed.
            game_.DrainCommands();
            const int64_t money = GetPlayer(0)->GetMoney();
            EXPECT_EQ(GetConstructionUndo().PendingCost(), uint64_t(shown)) << c.what;
            GetConstructionUndo().CommitAll();
            game_.DrainCommands();
            EXPECT_EQ(money - GetPlayer(0)->GetMoney(), int64_t(shown)) << c.what;
        }
    }
    game_.DrainCommands();
}

TEST_F(StationToolTest, TheSpaceBarTurnsOnlyAChosenStationOrPiece) {
    struct Case {
        const char* top;
        int32_t value;
        int32_t key;
        bool turns;
    };
    // The name of the top screen decides which dialog is asked, and 32 is the space bar. The same
    // value 1003 turns in the track dialog, but not with another key nor when the top screen is no
    // construction dialog.
    const Case cases[] = {
        {"UIF_ConstructTrains", 1003, 32, true},
        {"UIF_ConstructTrains", 5, 32, false},
        // The track dialog's special track pieces turn too.
        {"UIF_ConstructTrains", 5004, 32, true},
        {"UIF_ConstructTrains", 12006, 32, true},
        {"UIF_ConstructTrains", 4000, 32, false},
        {"UIF_ConstructTrucks", 1000, 32, true},
        {"UIF_ConstructTrucks", 2000, 32, false},
        {"UIF_ConstructAircraftsShipsAndMore", 7, 32, true},
        {"UIF_ConstructAircraftsShipsAndMore", kDemolishValue, 32, false},
        {"UIF_ConstructTrains", 1003, 'A', false},
        {"Idle", 1003, 32, false},
    };
    for (const Case& c : cases) {
        ServeAnew();
        auto screen = std::make_unique<Screen>();
        screen->name = c.top;
        // An empty screen with just a name is enough: the key handler goes by the name on top, and
        // the chosen value is stored under that name.
        ScreenStack::InGame().PushScreen(std::move(screen));
        SelectedConstructionValue(c.top) = c.value;
        // Starting at 3 shows the wrap as well: a turn gives 0, not 4, while an ignored key leaves
        // 3.
        GetStationTool().rotation = 3;
        RotateStationTool(c.key);
        EXPECT_EQ(GetStationTool().rotation, c.turns ? 0 : 3) << c.top << " " << c.value;
    }
}

// The first click is three columns inland, so the search has to move the tool to a place that
// CanPlaceStation accepts, at most 4 columns away. The second is 30 columns from the sea. It must
// fail and leave the column 7 and the rotation 2 that the tool had.
TEST_F(StationToolTest, TheHarbourSearchSnapsToTheFirstFittingCellNearTheClick) {
    StationTool tool;
    tool.row = uint32_t(kLandingStage);
    ASSERT_TRUE(FindWaterStationSpot(tool, kCoast - 3, 20, 0));
    EXPECT_TRUE(CanPlaceStation(tool, 0));
    EXPECT_LE(std::abs(int32_t(tool.x) - (kCoast - 3)), 4);
    StationTool far;
    far.row = uint32_t(kLandingStage);
    far.x = 7;
    far.rotation = 2;
    EXPECT_FALSE(FindWaterStationSpot(far, 10, 20, 0));
    EXPECT_EQ(far.x, 7u);
    EXPECT_EQ(far.rotation, 2);
}

TEST_F(StationToolTest, OnlyTheOwnerDemolishesThroughTheDialog) {
    StationTool tool;
    tool.row = uint32_t(kLandingStage);
    // Build does not search for a place, so the spot and the turn are found first and then passed
    // on. The competitor's spot is searched for as player 1, twenty rows further down.
    ASSERT_TRUE(FindWaterStationSpot(tool, kCoast - 1, 10, 0));
    Station* own = Build(kLandingStage, int32_t(tool.x), int32_t(tool.y), tool.rotation, 0);
    ASSERT_NE(own, nullptr);
    int32_t ownX = -1, ownY = -1;
    ASSERT_TRUE(TileOf(*own, ownX, ownY));
    ASSERT_TRUE(FindWaterStationSpot(tool, kCoast - 1, 30, 1));
    Station* theirs = Build(kLandingStage, int32_t(tool.x), int32_t(tool.y), tool.rotation, 1);
    ASSERT_NE(theirs, nullptr);
    int32_t theirX = -1, theirY = -1;
    ASSERT_TRUE(TileOf(*theirs, theirX, theirY));
    // The ids are kept because the pointer to the own station is of no use once it is demolished.
    // Later checks go through GetStation, which gives nullptr for a station that is gone.
    const uint32_t theirsId = theirs->GetId(), ownId = own->GetId();
    // Wrong page (air stations) and a competitor's harbour: nothing posted.
    EXPECT_FALSE(DemolishStationOfPage(1, ownX, ownY));
    EXPECT_FALSE(DemolishStationOfPage(0, theirX, theirY));
    game_.DrainCommands();
    EXPECT_NE(GetStation(ownId), nullptr);
    EXPECT_NE(GetStation(theirsId), nullptr);
    // The same tile as in the first refusal, now with the page of the harbours. This shows that
    // the refusal came from the page and not from the tile.
    DemolishStationOfPage(0, ownX, ownY);
    game_.DrainCommands();
    EXPECT_EQ(GetStation(ownId), nullptr);
    EXPECT_NE(GetStation(theirsId), nullptr);
}

TEST_F(StationToolTest, TheLocalPlayerSeesWhatADemolitionCostThoughTheStationIsGone) {
    Station* own = Build(kHalt, 20, 20);
    ASSERT_NE(own, nullptr);
    int32_t x = -1, y = -1;
    ASSERT_TRUE(TileOf(*own, x, y));
    // The cost is worked out while the station still exists, because its kind and graphic stage
    // are read from it. It must not be 0, or the comparison of the money below would also hold if
    // nothing were charged.
    const int64_t cost =
        GetStationDemolitionCost(own->GetKind(), uint32_t(std::max(own->GetGraphicStage(), 0)));
    ASSERT_NE(cost, 0);
    // The feedback is installed after the halt was built and the effects are emptied, so the
    // building's own price cannot be among the amounts collected below.
    DeleteAllScreenEffects();
    InstallConstructionFeedback(game_);
    const int64_t before = GetPlayer(0)->GetMoney();
    RunAs(0, DemolishStationCommand(own->GetId()));
    RemoveConstructionFeedback(game_);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), before - cost);
    std::vector<int32_t> shown;
    // Other effects may be in the list. The cast picks out the amounts, and there has to be
    // exactly one of them, the cost as a negative number.
    for (const auto& effect : ScreenEffectsOf(game_.GetWorld()).effects)
        if (const auto* amount = dynamic_cast<const AmountText*>(effect.get()))
            shown.push_back(amount->Amount());
    EXPECT_EQ(shown, std::vector<int32_t>{int32_t(-cost)});
    DeleteAllScreenEffects();
}

// The halt's upgrade path to the station, and the platform limits, set for
// the test and put back after it.
class StationUpgradeTest : public StationToolTest {
protected:
    // The base goes first, as it makes the game. Then the old path and limit are copied before the
    // rows are changed. The halt gets a path with a single entry, so its first upgrade is the
    // station (row 4) and it has no second one.
    void SetUp() override {
        StationToolTest::SetUp();
        StationRow* halt = StationTable::GetOrCreateRow(kHalt);
        savedPath_ = halt->UpgradeIndex;
        halt->UpgradeIndex.Resize(1, 1);
        halt->UpgradeIndex.SetCell(0, 0, float(kStation));
        GlobalConstantsRow* constants = GlobalConstantsTable::GetOrCreateRow(0);
        savedLimit_ = constants->TerminalPlatformLimitTrain;
    }
    // The tables outlive the fixture, so the saved copies are written back here even when a test
    // has stopped early at an assertion.
    void TearDown() override {
        StationTable::GetOrCreateRow(kHalt)->UpgradeIndex = savedPath_;
        GlobalConstantsTable::GetOrCreateRow(0)->TerminalPlatformLimitTrain = savedLimit_;
        StationToolTest::TearDown();
    }
    // The company's headquarters at (10, 44).
    void BuildOwnHeadquarters() { RunAs(0, BuildHeadquarterCommand(10, 44)); }
    // Fills the eight rows of the single column with the same limit, so the test does not depend
    // on which of them the game reads. A limit of -1 stands for no limit.
    static void SetTrainLimit(int32_t limit) {
        ValueTable& table = GlobalConstantsTable::GetOrCreateRow(0)->TerminalPlatformLimitTrain;
        table.Resize(1, 8);
        for (uint32_t r = 0; r < 8; ++r)
            table.SetCell(0, r, float(limit));
    }
    ValueTable savedPath_, savedLimit_;
};

TEST_F(StationUpgradeTest, TheUpgradeRespectsThePlatformLimitItsRowAndItsSurroundings) {
    Station* halt = Build(kHalt, 20, 20);
    ASSERT_NE(halt, nullptr);
    const uint32_t id = halt->GetId();
    ASSERT_EQ(GetStationUpgradeIndex(kHalt, 0), kStation);
    EXPECT_EQ(GetStationUpgradeIndex(kHalt, 1), -1);
    struct Case {
        const char* what;
        int32_t limit;
        int32_t target;
        bool allowed;
    };
    // The third limit is the number of platforms the halt already has, so a station with more of
    // them is over it. The targets of another mode and of the halt's own row are refused although
    // no limit is set.
    const Case cases[] = {
        {"no limit", -1, kStation, true},
        {"room for one more platform", 5, kStation, true},
        {"at the limit", int32_t(halt->LoadAreaCount()), kStation, false},
        {"a row of another mode", -1, kLandingStage, false},
        {"its own row", -1, kHalt, false},
    };
    for (const Case& c : cases) {
        SetTrainLimit(c.limit);
        EXPECT_EQ(CanUpgradeStation({id, c.target}, 0), c.allowed) << c.what;
    }
    // The limit is lifted again, so the refusal after the second halt is built can come only from
    // the ground the larger station would need.
    SetTrainLimit(-1);
    // Another station where the larger footprint would reach.
    ASSERT_NE(Build(kHalt, 22, 24), nullptr);
    EXPECT_FALSE(CanUpgradeStation({id, kStation}, 0));
}

TEST_F(StationUpgradeTest, TheUpgradeCommandChargesThePriceDifferenceAndOnlyTheOwner) {
    Station* halt = Build(kHalt, 20, 20);
    ASSERT_NE(halt, nullptr);
    const uint32_t id = halt->GetId();
    SetTrainLimit(-1);
    // The upgrade costs the difference of the two station prices, both for the present graphic
    // set, plus a signal for each platform of the new station, not merely for the added ones.
    const int64_t cost = GetStationUpgradeCost({id, kStation});
    const uint32_t set = uint32_t(std::max(halt->GetGraphicStage(), 0));
    EXPECT_EQ(cost, GetStationPrice(kStation, set) - GetStationPrice(kHalt, set) +
                        int64_t(GetLoadAreaCountForKind(kStation)) * GetSignalPrice(0));
    int32_t x = 0, y = 0;
    // Besides the answer this gives the origin the grown station will have, which need not be the
    // halt's. The commands below carry it.
    ASSERT_TRUE(CanUpgradeStation({id, kStation}, 0, &x, &y));
    // The competitor's command changes nothing.
    StationUpgradeCommand foreign(id, uint32_t(kStation), uint32_t(x), uint32_t(y));
    foreign.SetPlayerId(1);
    game_.Post(foreign);
    game_.DrainCommands();
    EXPECT_EQ(GetStation(id)->GetKind(), kHalt);
    // Nor may the competitor extend it.
    BuildStationExtentionCommand foreignExtension(id, 0);
    foreignExtension.SetPlayerId(1);
    // The extension is only asked, not run. The reason is checked as well as the refusal, because
    // an extension can be refused for other causes than the owner.
    const CommandOutcome extended = foreignExtension.Query(game_);
    EXPECT_FALSE(extended.accepted);
    EXPECT_NE(extended.reason.find("is not player 1's"), std::string::npos) << extended.reason;
    const int64_t money = GetPlayer(0)->GetMoney();
    // The owner's query tells the price and where the grown station will
    // stand, whatever origin the command carries.
    StationUpgradeCommand asked(id, uint32_t(kStation), 0, 0);
    asked.SetPlayerId(0);
    const CommandOutcome answer = asked.Query(game_);
    EXPECT_TRUE(answer.accepted) << answer.reason;
    EXPECT_EQ(answer.cost, cost);
    EXPECT_TRUE(answer.hasTile);
    StationUpgradeCommand own(id, uint32_t(kStation), uint32_t(x), uint32_t(y));
    own.SetPlayerId(0);
    game_.Post(own);
    game_.DrainCommands();
    EXPECT_EQ(GetStation(id)->GetKind(), kStation);
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money - cost);
    EXPECT_EQ(GetStation(id)->GetOriginX(), answer.tileX);
    EXPECT_EQ(GetStation(id)->GetOriginY(), answer.tileY);
    // A restyle to the set it already has is refused and free.
    StationRestyleCommand same(id, uint32_t(GetStation(id)->GetGraphicStage()));
    same.SetPlayerId(0);
    game_.Post(same);
    game_.DrainCommands();
    EXPECT_EQ(GetPlayer(0)->GetMoney(), money - cost);
}

// The dialog takes the clicked tile from the cursor cell, so each case sets that cell and then
// applies the action. The answer says whether a command was posted.
TEST_F(StationUpgradeTest, AClickOfTheUpgradeDialogActsOnlyOnTheCompanysStationOfTheFamily) {
    SetTrainLimit(-1);
    Station* own = Build(kHalt, 20, 20);
    Station* theirs = Build(kHalt, 40 - 10, 40, 0, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(theirs, nullptr);
    int32_t ox = 0, oy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(TileOf(*own, ox, oy));
    ASSERT_TRUE(TileOf(*theirs, tx, ty));
    struct Case {
        const char* what;
        int32_t family, action, x, y;
        bool posts;
    };
    // The case that posts stands last and the queue is drained only after the loop. The halt is
    // therefore still a halt in all the cases, and a refusal cannot be due to an upgrade already
    // done.
    const Case cases[] = {
        {"road family on a rail station", 200, kUpgradeFirstPath, ox, oy, false},
        {"a competitor's station", 0, kUpgradeFirstPath, tx, ty, false},
        {"no station under the click", 0, kUpgradeFirstPath, 5, 5, false},
        {"no second path", 0, kUpgradeSecondPath, ox, oy, false},
        {"no action", 0, -1, ox, oy, false},
        {"the own halt enlarged", 0, kUpgradeFirstPath, ox, oy, true},
    };
    for (const Case& c : cases) {
        Viewport::SetCursorCell(c.x, c.y);
        EXPECT_EQ(ApplyStationAction(c.family, c.action), c.posts) << c.what;
    }
    Viewport::ClearCursorCell();
    const uint32_t id = own->GetId();
    game_.DrainCommands();
    EXPECT_EQ(GetStation(id)->GetKind(), kStation);
    EXPECT_EQ(GetStation(theirs->GetId())->GetKind(), kHalt);
}

TEST_F(StationUpgradeTest, TrackUnderTheLargerStationIsOfOneRowOrOfRowsThatMayCross) {
    SetTrainLimit(-1);
    Station* halt = Build(kHalt, 20, 20);
    ASSERT_NE(halt, nullptr);
    const uint32_t id = halt->GetId();
    int32_t x = 0, y = 0;
    ASSERT_TRUE(CanUpgradeStation({id, kStation}, 0, &x, &y));
    // Two free tiles of the larger footprint, outside the halt.
    WorldMap& map = GetWorldMap();
    // Collects the first two tiles that the larger station would cover and that hold neither a
    // station nor a building. The areas visited may overlap, so a tile already collected is
    // skipped. Were one taken twice, both rows would be written to the same cell.
    std::vector<std::pair<uint32_t, uint32_t>> free;
    VisitStationTiles(
        x, y, kStation, halt->GetRotation(), nullptr,
        [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t) {
            for (int32_t ty = ay; ty < ay + h; ++ty)
                for (int32_t tx = ax; tx < ax + w; ++tx)
                    if (free.size() < 2 && !StationOnTile(tx, ty) &&
                        map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == 0 &&
                        std::find(free.begin(), free.end(), std::make_pair(uint32_t(tx), uint32_t(ty))) ==
                            free.end())
                        free.push_back({uint32_t(tx), uint32_t(ty)});
            return true;
        },
        true, nullptr);
    // Has to stop the test, because the loop below reads both entries.
    ASSERT_EQ(free.size(), 2u);
    constexpr int32_t kRowA = 1, kRowB = 2;
    // The two flags are kept and written back after the loop, as the table is shared with later
    // tests. The loop uses EXPECT, so a failing case still reaches the lines that restore them.
    const uint8_t savedA = RouteBuilderTable::GetOrCreateRow(kRowA)->CanCrossTrack;
    const uint8_t savedB = RouteBuilderTable::GetOrCreateRow(kRowB)->CanCrossTrack;
    struct Case {
        const char* what;
        uint32_t secondRow;
        uint8_t crossA, crossB;
        bool allowed;
    };
    const Case cases[] = {
        {"one row", kRowA, 0, 0, true},
        {"two rows that may cross", kRowB, 1, 1, true},
        {"two rows, one of which may not cross", kRowB, 1, 0, false},
    };
    // The upgrade is asked but not run, so the same two tiles serve all three cases. Each round
    // writes them anew: the first with row 1, the second with row 1 or 2. The track belongs to the
    // company and runs along y, so the rows alone decide.
    for (const Case& c : cases) {
        RouteBuilderTable::GetOrCreateRow(kRowA)->CanCrossTrack = c.crossA;
        RouteBuilderTable::GetOrCreateRow(kRowB)->CanCrossTrack = c.crossB;
        const uint32_t rows[2] = {uint32_t(kRowA), c.secondRow};
        for (size_t i = 0; i < 2; ++i) {
            const auto [tx, ty] = free[i];
            map.SetRouteKind(tx, ty, 1);
            map.SetRouteType(1, tx, ty, rows[i]);
            map.SetTrackDirections(tx, ty, 5);
            map.SetEdgeHeights(tx, ty, 0, 5);
        }
        EXPECT_EQ(CanUpgradeStation({id, kStation}, 0), c.allowed) << c.what;
    }
    RouteBuilderTable::GetOrCreateRow(kRowA)->CanCrossTrack = savedA;
    RouteBuilderTable::GetOrCreateRow(kRowB)->CanCrossTrack = savedB;
}

TEST_F(StationUpgradeTest, ARestyleRewritesTheRailStationsCellsOnlyWhenAskedTo) {
    Station* halt = Build(kHalt, 20, 20);
    ASSERT_NE(halt, nullptr);
    const uint32_t id = halt->GetId();
    int32_t tx = -1, ty = -1;
    WorldMap& map = GetWorldMap();
    // A tile with track is asked for, so the directions noted next are not 0. With 0 the two
    // rounds of the loop could not be told apart.
    ASSERT_TRUE(TileOf(*halt, tx, ty, true));
    const uint32_t directions = map.GetTrackDirections(uint32_t(tx), uint32_t(ty));
    for (const uint8_t rewrite : {uint8_t(0), uint8_t(1)}) {
        RestyleRewritesTrack() = rewrite;
        // The track is wiped from one cell to see whether the restyle writes it again. With the
        // switch at 0 the cell stays empty, with 1 it gets back the directions noted before.
        map.SetTrackDirections(uint32_t(tx), uint32_t(ty), 0);
        // Asks for one stage above the present one each time, since a restyle to the stage the
        // station already has is refused and would rewrite nothing.
        RunAs(0, StationRestyleCommand(id, uint32_t(GetStation(id)->GetGraphicStage() + 1)));
        EXPECT_EQ(map.GetTrackDirections(uint32_t(tx), uint32_t(ty)), rewrite ? directions : 0u)
            << int(rewrite);
    }
    RestyleRewritesTrack() = 1;
}

TEST_F(StationToolTest, ARoadStopsVehicleExtensionIsOfferedOnlyWhileSuchAVehicleIsOnSale) {
    constexpr int32_t kVehicleExtension = 90, kPlainExtension = 91;
    // Two rows made for this test: type 3 is the extension that depends on the vehicles on sale,
    // type 1 one that does not. The second shows in each case that nothing else is filtered.
    StationExtentionTable::GetOrCreateRow(kVehicleExtension)->Type = 3;
    StationExtentionTable::GetOrCreateRow(kPlainExtension)->Type = 1;
    std::vector<OfferedVehicleType> offered;
    ListAvailableVehicleTypes(kModeRoad, -1, offered);
    // With no road vehicle on offer the loop would change nothing and the test would say nothing
    // about the rule.
    ASSERT_FALSE(offered.empty());
    std::vector<std::pair<int32_t, int32_t>> saved;
    for (const OfferedVehicleType& entry : offered)
        saved.push_back({entry.type, VehicleTable::Find(entry.type)->VehicleType});
    struct Case {
        const char* what;
        int32_t kind;
        bool offered;
    };
    const Case cases[] = {
        {"no such kind on sale", 1, false},
        {"kind 2", 2, true},
        {"kind 3", 3, true},
        {"kind 4", 4, true},
        {"kind 18", 18, true},
        {"kind 5", 5, false},
    };
    for (const Case& c : cases) {
        // All offered road vehicles are given the same kind, so a single kind is on sale in each
        // case. Their true kinds are written back after the loop.
        for (const auto& [type, kind] : saved)
            VehicleTable::GetOrCreateRow(type)->VehicleType = c.kind;
        EXPECT_EQ(StationExtensionOffered(200, kVehicleExtension), c.offered) << c.what;
        EXPECT_TRUE(StationExtensionOffered(200, kPlainExtension)) << c.what;
        // Only the road family filters.
        EXPECT_TRUE(StationExtensionOffered(0, kVehicleExtension)) << c.what;
    }
    for (const auto& [type, kind] : saved)
        VehicleTable::GetOrCreateRow(type)->VehicleType = kind;
}

TEST_F(StationToolTest, TheAreaDemolitionFindsOnlyTheCompanysBuildingsOnce) {
    Station* own = Build(kHalt, 20, 20);
    Station* theirs = Build(kHalt, 20, 40, 0, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(theirs, nullptr);
    // The rectangle covers the whole map. The halt takes up several cells but must be listed once,
    // and the competitor's halt not at all.
    const auto found = GameMapToolPlanner().OwnBuildingsIn(0, 0, 0, 63, 63);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, own->GetId());
    EXPECT_EQ(found[0].kind, MapToolPlanner::kStation);
    EXPECT_EQ(found[0].cost, own->GetDemolitionCost());
    // A rectangle over one corner cell of it finds it with that cell only.
    int32_t x = 0, y = 0;
    ASSERT_TRUE(TileOf(*own, x, y));
    // With a rectangle of one cell the entry is cut down to the part inside it: both corners are
    // that cell, though the halt is larger. The last check asks for player 1 in rows 0 to 30,
    // north of the competitor's halt at row 40, and finds nothing.
    const auto corner = GameMapToolPlanner().OwnBuildingsIn(0, x, y, x, y);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0].x1, x);
    EXPECT_EQ(corner[0].x2, x);
    EXPECT_EQ(corner[0].y1, y);
    EXPECT_EQ(corner[0].y2, y);
    EXPECT_TRUE(GameMapToolPlanner().OwnBuildingsIn(1, 0, 0, 63, 30).empty());
}

// A station a vehicle stands in is not demolished by the area tool (its
// command refuses it): the tool neither prices it nor asks for it.
TEST_F(StationToolTest, TheAreaDemolitionLeavesOutAStationAVehicleStandsIn) {
    Station* busy = Build(kHalt, 20, 20);
    Station* idle = Build(kHalt, 20, 40);
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(idle, nullptr);
    // Reports a vehicle in whatever is asked about above row 30. The halt at row 20 counts as
    // occupied and the one at row 40 as empty, without a real vehicle on the map.
    SetStationOccupantsHook([](uint32_t, int32_t, int32_t y, std::vector<StationOccupant>& out) {
        if (y < 30)
            out.push_back({0x100009, 1, 0, 2});
    });
    EXPECT_FALSE(busy->IsFree(15));
    EXPECT_TRUE(idle->IsFree(15));
    const auto found = GameMapToolPlanner().OwnBuildingsIn(0, 0, 0, 63, 63);
    // The hook is taken off before the assertion that may end the test, so it does not stay set
    // for the next one.
    SetStationOccupantsHook(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, idle->GetId());
}

TEST_F(StationUpgradeTest, TheLocalPlayerSeesWhatAnUpgradeCostAtTheStation) {
    SetTrainLimit(-1);
    Station* own = Build(kHalt, 20, 20);
    ASSERT_NE(own, nullptr);
    int32_t x = 0, y = 0;
    // A price is shown at the tile its command concerns. For a command on a station that is the
    // station's origin, looked up by its id. An unknown id gives no tile, and a storage hall gives
    // the tile it is built on.
    ASSERT_TRUE(ConstructionCommandTile(game_.GetWorld(), StationRestyleCommand(own->GetId(), 1), x, y));
    EXPECT_EQ(x, own->GetOriginX());
    EXPECT_EQ(y, own->GetOriginY());
    ASSERT_TRUE(
        ConstructionCommandTile(game_.GetWorld(), BuildStationExtentionCommand(own->GetId(), 0), x, y));
    EXPECT_FALSE(
        ConstructionCommandTile(game_.GetWorld(), StationUpgradeCommand(own->GetId() + 1000, 1, 0, 0), x, y));
    ASSERT_TRUE(ConstructionCommandTile(game_.GetWorld(), BuildStorageHallCommand(7, 9, 0), x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    // An extension of the headquarters shows at the company's headquarters.
    UpdateStationCommand extend(1);
    extend.SetPlayerId(0);
    // Without headquarters there is no tile to show the price at. After they are built the same
    // command gives their place, (10, 44).
    EXPECT_FALSE(ConstructionCommandTile(game_.GetWorld(), extend, x, y));
    BuildOwnHeadquarters();
    ASSERT_TRUE(ConstructionCommandTile(game_.GetWorld(), extend, x, y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 44);
}

// A part's tip states the price it is given (what its purchase answers)
// and the part's own running costs.
TEST_F(StationToolTest, EachHeadquartersExtensionIsPricedAsItself) {
    for (int32_t n = 1; n <= 4; ++n) {
        // Prices made up for the test, 101003 to 104003. Finding them in the tip proves that it
        // shows the price handed to it and not one it looks up itself.
        const int64_t price = 100003 + 1000 * n;
        const std::string tip = HeadquartersExtensionTip(n, price);
        EXPECT_NE(tip.find(FormatAmount(price)), std::string::npos) << n << ": " << tip;
        EXPECT_NE(tip.find(FormatAmount(GetHeadquarterBaseCosts(n))), std::string::npos) << n << ": " << tip;
    }
}

TEST_F(StationUpgradeTest, TheMapTooltipTellsWhatTheActionCostsOrThatItIsNotPossible) {
    SetTrainLimit(-1);
    Station* own = Build(kHalt, 20, 20);
    Station* theirs = Build(kHalt, 40 - 10, 40, 0, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(theirs, nullptr);
    int32_t ox = 0, oy = 0, tx = 0, ty = 0;
    ASSERT_TRUE(TileOf(*own, ox, oy));
    ASSERT_TRUE(TileOf(*theirs, tx, ty));
    std::string unable;
    // The text that stands at the end of a tip when the action is not possible. The cases compare
    // with it or with the formatted upgrade cost.
    ASSERT_TRUE(UIF_UpdateStationTable::GetUIText(10, &unable));
    const std::string cost = FormatAmount(GetStationUpgradeCost({own->GetId(), kStation}));
    struct Case {
        const char* what;
        int32_t family, action, x, y;
        std::string ends;
    };
    const Case cases[] = {
        {"the own halt enlarged", 0, kUpgradeFirstPath, ox, oy, cost},
        {"a competitor's station", 0, kUpgradeFirstPath, tx, ty, unable},
        {"road family on a rail station", 200, kUpgradeFirstPath, ox, oy, unable},
        {"no second path", 0, kUpgradeSecondPath, ox, oy, unable},
        {"no station under the pointer", 0, kUpgradeFirstPath, 5, 5, unable},
    };
    for (const Case& c : cases) {
        Viewport::SetCursorCell(c.x, c.y);
        const std::string tip = StationActionToolTip(c.family, c.action);
        // Tests that the tip ends with the expected text. The length is compared first, because
        // the subtraction is unsigned and would wrap round for a tip shorter than that text.
        EXPECT_TRUE(tip.size() >= c.ends.size() &&
                    tip.compare(tip.size() - c.ends.size(), c.ends.size(), c.ends) == 0)
            << c.what << ": " << tip;
    }
    Viewport::ClearCursorCell();
}

// The upgrade window prices each action by asking its command: the answer
// is the one the command then gives, and asking changes nothing.
TEST_F(StationUpgradeTest, TheUpgradeWindowsCommandsAnswerAsTheyThenRun) {
    SetTrainLimit(-1);
    BuildOwnHeadquarters();
    std::optional<CommandOutcome> heard;
    // The listener hears the outcomes of both companies, which the case of the other company
    // needs. It refers to the local variable above, so it is removed at the end of the test,
    // before that variable goes.
    game_.SetOutcomeListener([&heard](const GameCommand&, const CommandOutcome& outcome) { heard = outcome; },
                             OutcomeScope::EverySlot);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<GameCommand>()> make;
        uint8_t player;
        bool poor;
        bool accepted;
    };
    // Each case on a halt of its own: the upgrades with room to grow down
    // the land's middle, the extensions east of them.
    int32_t upgradeY = -12, extensionY = -10;
    // Each call builds a halt 16 rows further down, at rows 4, 20 and 36 for the three upgrade
    // cases, so that each has room to grow. The origin the command needs comes from
    // CanUpgradeStation, asked for the owner even where another company will send the command.
    const auto upgrade = [this, &upgradeY]() -> std::unique_ptr<GameCommand> {
        Station* halt = Build(kHalt, 20, upgradeY += 16);
        int32_t x = 0, y = 0;
        EXPECT_TRUE(halt && CanUpgradeStation({halt->GetId(), kStation}, 0, &x, &y));
        return std::make_unique<StationUpgradeCommand>(halt ? halt->GetId() : 0, uint32_t(kStation),
                                                       uint32_t(x), uint32_t(y));
    };
    const auto extension = [this, &extensionY]() -> std::unique_ptr<GameCommand> {
        Station* halt = Build(kHalt, 32, extensionY += 20);
        uint32_t offered = 0;
        // Looks for the first extension this halt can take, so the test does not name a row. The
        // search ends at 64, and the expectation after it fails if none was found.
        while (halt && offered < 64 && !halt->CanAddExtension(offered))
            ++offered;
        EXPECT_LT(offered, 64u);
        return std::make_unique<BuildStationExtentionCommand>(halt ? halt->GetId() : 0, offered);
    };
    // The last two cases use the same command and depend on their order: the first builds the part
    // of the headquarters, and the second is refused because it is there.
    const Case cases[] = {
        {"an upgrade", upgrade, 0, false, true},
        {"an upgrade the company cannot pay", upgrade, 0, true, false},
        {"another company's upgrade", upgrade, 1, false, false},
        {"an extension", extension, 0, false, true},
        {"an extension the company cannot pay", extension, 0, true, false},
        {"a part of the headquarters", [] { return std::make_unique<UpdateStationCommand>(1); }, 0, false,
         true},
        {"a part the headquarters have", [] { return std::make_unique<UpdateStationCommand>(1); }, 0, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCompanyMoney(0, 100000000);
        // The halt is built while the company is rich, and the money is taken away only
        // afterwards. The other way round, the building itself would be refused and there would be
        // nothing to upgrade.
        std::unique_ptr<GameCommand> command = c.make();
        command->SetPlayerId(c.player);
        if (c.poor)
            SetCompanyMoney(0, 0);
        std::vector<uint8_t> before, after;
        // The whole saved game before and after the query is compared byte by byte, so a change
        // that asking makes to the saved state would show, not just one to the money.
        ASSERT_TRUE(SaveGameToMemory(game_, before));
        const CommandOutcome asked = command->Query(game_);
        ASSERT_TRUE(SaveGameToMemory(game_, after));
        EXPECT_EQ(after, before);
        EXPECT_EQ(asked.accepted, c.accepted) << asked.reason;
        // The answer carries a price only when money is what is missing. The refusals for another
        // owner or for a part already there have none.
        EXPECT_EQ(asked.price > 0, c.poor);
        const int64_t money = GetPlayer(0)->GetMoney();
        // Building the halt in make has been heard too. The old outcome is dropped, so what is
        // found after Run is the outcome of this command.
        heard.reset();
        Run(*command);
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(heard->accepted, asked.accepted);
        EXPECT_EQ(heard->reason, asked.reason);
        EXPECT_EQ(heard->cost, asked.cost);
        EXPECT_EQ(money - GetPlayer(0)->GetMoney(), c.player == 0 ? asked.cost : 0);
    }
    game_.SetOutcomeListener({});
}

// The upgrade window shows, over the station (the headquarters), the price
// the action's command answers, and a click posts that command, which then
// books what was shown; short of money the window shows the price asked and
// the game refuses the click's command for it.
TEST_F(StationUpgradeTest, TheUpgradeWindowShowsAndPostsWhatTheCommandsQueryAnswers) {
    SetTrainLimit(-1);
    BuildOwnHeadquarters();
    std::optional<CommandOutcome> heard;
    game_.SetOutcomeListener([&heard](const GameCommand&, const CommandOutcome& outcome) { heard = outcome; },
                             OutcomeScope::EverySlot);
    std::string unable;
    ASSERT_TRUE(UIF_UpdateStationTable::GetUIText(10, &unable));
    // What stands under the pointer, the window's action on it and the
    // command the window should ask.
    struct Target {
        int32_t x = 0, y = 0;
        int32_t action = -1;
        std::unique_ptr<GameCommand> command;
    };
    int32_t upgradeY = -12, extensionY = -10;
    const auto upgrade = [this, &upgradeY] {
        Target target;
        Station* halt = Build(kHalt, 20, upgradeY += 16);
        EXPECT_TRUE(halt && TileOf(*halt, target.x, target.y));
        target.action = kUpgradeFirstPath;
        // The origin is left at (0, 0), since the query finds the place by itself. The station's
        // id and the target row are enough to ask for the price.
        target.command =
            std::make_unique<StationUpgradeCommand>(halt ? halt->GetId() : 0, uint32_t(kStation), 0, 0);
        return target;
    };
    const auto extension = [this, &extensionY] {
        Target target;
        Station* halt = Build(kHalt, 32, extensionY += 20);
        EXPECT_TRUE(halt && TileOf(*halt, target.x, target.y));
        uint32_t offered = 0;
        while (halt && offered < 64 && !halt->CanAddExtension(offered))
            ++offered;
        EXPECT_LT(offered, 64u);
        target.action = int32_t(offered);
        target.command = std::make_unique<BuildStationExtentionCommand>(halt ? halt->GetId() : 0, offered);
        return target;
    };
    // The headquarters' parts are numbered after kRestyleAction, so part 1 is that value plus 1.
    // The pointer goes to (10, 44), where the headquarters were built.
    const auto part = [] {
        return Target{10, 44, kRestyleAction + 1, std::make_unique<UpdateStationCommand>(1)};
    };
    struct Case {
        const char* what;
        int32_t family;
        std::function<Target()> make;
        bool poor;
        bool shown;
    };
    // The part the company cannot pay comes before the one it can. A refusal for money leaves the
    // part unbuilt, so the next case can still buy it, and the last finds it in place.
    const Case cases[] = {
        {"an upgrade", 0, upgrade, false, true},
        {"an upgrade the company cannot pay", 0, upgrade, true, true},
        {"an extension", 0, extension, false, true},
        {"an extension the company cannot pay", 0, extension, true, true},
        {"a part of the headquarters the company cannot pay", kHeadquartersFamily, part, true, true},
        {"a part of the headquarters", kHeadquartersFamily, part, false, true},
        {"a part the headquarters have", kHeadquartersFamily, part, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCompanyMoney(0, 100000000);
        Target target = c.make();
        target.command->SetPlayerId(0);
        if (c.poor)
            SetCompanyMoney(0, 0);
        const CommandOutcome asked = target.command->Query(game_);
        EXPECT_EQ(asked.accepted, c.shown && !c.poor) << asked.reason;
        Viewport::SetCursorCell(target.x, target.y);
        const std::string tip = StationActionToolTip(c.family, target.action);
        // Short of money the tip shows the price asked, otherwise the cost that will be booked,
        // and where the action is not possible the text for that.
        const std::string ends = c.shown ? FormatAmount(c.poor ? asked.price : asked.cost) : unable;
        EXPECT_TRUE(tip.size() >= ends.size() &&
                    tip.compare(tip.size() - ends.size(), ends.size(), ends) == 0)
            << tip;
        const int64_t money = GetPlayer(0)->GetMoney();
        heard.reset();
        // Want of money does not keep the click from posting. The command goes out and the game
        // refuses it, and this is heard below. Where the action is impossible nothing is posted
        // and nothing heard, so the case ends there.
        EXPECT_EQ(ApplyStationAction(c.family, target.action), c.shown);
        Viewport::ClearCursorCell();
        game_.DrainCommands();
        ASSERT_EQ(heard.has_value(), c.shown);
        if (!heard)
            continue;
        EXPECT_EQ(heard->accepted, asked.accepted) << heard->reason;
        EXPECT_EQ(heard->price, asked.price);
        EXPECT_EQ(money - GetPlayer(0)->GetMoney(), asked.cost);
    }
    game_.SetOutcomeListener({});
}

// Over the company's headquarters the map tooltip of an extension tells
// what building it costs, the price its command charges, not its running
// costs.
TEST_F(StationUpgradeTest, TheMapTooltipOverTheHeadquartersTellsTheExtensionsPrice) {
    BuildOwnHeadquarters();
    ASSERT_NE(GetPlayerHeadquarter(0), nullptr);
    for (int32_t part = 1; part <= 4; ++part) {
        // Price and running costs must differ for each part. If they were equal, the tip could
        // show the wrong one and still pass.
        ASSERT_NE(GetHeadquarterPrice(part), GetHeadquarterBaseCosts(part)) << part;
        Viewport::SetCursorCell(10, 44);
        const std::string tip = StationActionToolTip(kHeadquartersFamily, kRestyleAction + part);
        const std::string price = FormatAmount(GetHeadquarterPrice(part));
        EXPECT_TRUE(tip.size() >= price.size() &&
                    tip.compare(tip.size() - price.size(), price.size(), price) == 0)
            << part << ": " << tip;
    }
    Viewport::ClearCursorCell();
}

} // namespace

// The catchment marks shown at the cursor lie around the station as it is
// turned and then built: a halt's long side runs along one axis, and the
// ring of marks is longer along the same axis, around the built tiles.
TEST_F(StationToolTest, TheCatchmentShownAtTheCursorTurnsWithTheStation) {
    // The smallest rectangle around the tiles added. It starts inside out, with its low corner at
    // 1 << 30 and its high one at -1, so the first tile sets all four sides. A box that got
    // nothing still has x1 below x0, which is what the two assertions below test.
    struct Box {
        int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        void Add(int32_t x, int32_t y) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        // Strictly inside on all four sides: marks that merely touch the station's edge would not
        // count as a ring around it.
        bool Inside(const Box& outer) const {
            return x0 > outer.x0 && x1 < outer.x1 && y0 > outer.y0 && y1 < outer.y1;
        }
    };
    for (const uint8_t rotation : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(rotation));
        // The second halt stands at row 40, as the first one stays on the map. The scan reaches 8
        // tiles each way, rows 12 to 28 and 32 to 48, so the two do not mix.
        const int32_t x = 20, y = 20 + 20 * rotation;
        Box marks;
        Services().queueCatchmentMarker = [&marks](int32_t mx, int32_t my) { marks.Add(mx, my); };
        GetStationTool().row = uint32_t(kHalt);
        GetStationTool().rotation = rotation;
        EXPECT_TRUE(PreviewStationAt(x, y));
        // The callback refers to the box of this round, so it is removed before the box goes. It
        // also keeps marks queued by the building out of the comparison.
        Services().queueCatchmentMarker = nullptr;
        ASSERT_TRUE(BuildStationAt(x, y));
        game_.DrainCommands();
        Box built;
        for (int32_t ty = y - 8; ty <= y + 8; ++ty)
            for (int32_t tx = x - 8; tx <= x + 8; ++tx)
                if (StationOnTile(tx, ty) != nullptr)
                    built.Add(tx, ty);
        ASSERT_GE(built.x1, built.x0);
        ASSERT_GE(marks.x1, marks.x0);
        EXPECT_TRUE(built.Inside(marks))
            << "marks " << marks.x0 << "," << marks.y0 << " to " << marks.x1 << "," << marks.y1
            << "; station " << built.x0 << "," << built.y0 << " to " << built.x1 << "," << built.y1;
        // Compares which axis is the longer one for the station and for the ring. As the two
        // rotations are expected to swap the axes of both, a ring that did not turn would fail in
        // one of the rounds.
        EXPECT_EQ(built.x1 - built.x0 > built.y1 - built.y0, marks.x1 - marks.x0 > marks.y1 - marks.y0);
    }
}

// The tool works on the game it shows, whatever world the thread has bound:
// here a bare world without a map, where a station would fit nowhere.
TEST_F(StationToolTest, TheToolPreviewsPricesAndBuildsInTheShownGameWhileAnotherWorldIsBound) {
    // The shown world is fetched before the bare one is bound. From then on the test names it in
    // its calls for the tool, the cost and the stations, while the tool's own functions have to
    // find it by themselves.
    World& shown = game_.GetWorld();
    World bare;
    const WorldScope bound(bare);
    int32_t marks = 0;
    shown.services.queueCatchmentMarker = [&marks](int32_t, int32_t) { ++marks; };
    GetStationTool(shown).row = uint32_t(kHalt);
    SetConstructionCostPreview(0);
    EXPECT_TRUE(PreviewStationAt(20, 20));
    shown.services.queueCatchmentMarker = nullptr;
    EXPECT_GT(marks, 0) << "the catchment is marked in the shown world";
    EXPECT_EQ(int64_t(GetConstructionCostPreview()), StationToolCost(shown, GetStationTool(shown)));
    EXPECT_GT(GetConstructionCostPreview(), 0.0f);
    ASSERT_TRUE(BuildStationAt(20, 20));
    game_.DrainCommands();
    const std::vector<Station*> built = AllStations(shown);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front()->GetOriginX(), 20);
    EXPECT_EQ(built.front()->GetOriginY(), 20);
}

TEST_F(StationToolTest, AClickOnAnyTileOfAHarbourTakesItDown) {
    // The shed's tiles name no station: a click there did nothing.
    StationTool tool;
    tool.row = uint32_t(kLandingStage);
    ASSERT_TRUE(FindWaterStationSpot(tool, kCoast - 1, 10, 0));
    LayoutRect whole;
    // The whole rectangle of the stage for the turn that was found, the rotation again passed as a
    // direction bit. It must have more than one tile, or the loop would try nothing but a single
    // spot.
    ASSERT_TRUE(StationRect(kLandingStage, 1u << tool.rotation, int32_t(tool.x), int32_t(tool.y), whole));
    ASSERT_GT(whole.w * whole.h, 1);
    for (int32_t y = whole.y; y < whole.y + whole.h; ++y)
        for (int32_t x = whole.x; x < whole.x + whole.w; ++x) {
            // The stage is built again for each tile, as the click before is expected to have
            // taken it down.
            Station* stage = Build(kLandingStage, int32_t(tool.x), int32_t(tool.y), tool.rotation, 0);
            ASSERT_NE(stage, nullptr);
            const uint32_t id = stage->GetId();
            DemolishStationOfPage(0, x, y);
            game_.DrainCommands();
            EXPECT_EQ(GetStation(id), nullptr) << x << "," << y;
            // If a click has failed, the stage is removed by its own command. Left standing it
            // would keep the next one from being built, and one bad tile would spoil the result of
            // those after it.
            if (Station* left = GetStation(id)) {
                DemolishStationCommand demolish(left->GetId());
                demolish.SetPlayerId(0);
                game_.Post(demolish);
                game_.DrainCommands();
            }
        }
}

// The route tool keeps the plan it was answered: another way planned in
// the same world before the cursor moves again (another query, a computer
// company's trial, a way being laid) leaves the drawn tiles, the price and
// the released command as a drag on its own has them.
TEST_F(StationToolTest, ADraggedWayOutlivesOtherPlansBetweenCursorMoves) {
    constexpr uint16_t kTimberTrack = 1;
    struct Released {
        std::vector<PlannedTile> tiles;
        int64_t cost = 0;
        std::vector<int64_t> command;
        std::vector<uint32_t> record;
    };
    // Plays one drag from (5, 10) to (25, 14) and calls between while the plan is on show. It
    // returns all that the player would get: the drawn tiles, the price, the command and the
    // pending record.
    const auto drag = [this](const std::function<void()>& between) {
        ServeAnew();
        MapDragTool tool;
        tool.SetRoute(kTimberTrack);
        Released out;
        // The command is noted here and not passed on to the game, so the dragged way itself is
        // not laid.
        const auto post = [&out](const GameCommand& command) {
            if (const auto* way = dynamic_cast<const TrackRouteCommand*>(&command))
                out.command = {way->startX,    way->startY, way->endX,  way->endY,
                               way->routeType, way->mode,   way->price, command.GetPlayerId()};
        };
        const auto frame = [&](int32_t x, int32_t y, bool left) { return DragFrame(tool, x, y, left, post); };
        frame(5, 10, true);
        frame(25, 14, false);
        // The plan is the tool's alone.
        EXPECT_TRUE(PlannedRouteTiles().empty());
        between();
        // The cursor stays on the same cell, so the plan made before the interruption is the one
        // in question. Tiles and price are read before the button is released.
        frame(25, 14, false);
        out.tiles = tool.Plan().tiles;
        out.cost = tool.PreviewCost();
        EXPECT_TRUE(tool.PreviewValid());
        EXPECT_EQ(frame(25, 14, true), MapToolEvent::Committed);
        if (!GetConstructionUndo().IsEmpty()) {
            const ConstructionSlots& r = GetConstructionUndo().Back();
            out.record = {uint32_t(r.x), uint32_t(r.y), uint32_t(r.x2), uint32_t(r.y2), uint32_t(r.stepCost)};
        }
        return out;
    };
    // The undisturbed drag is the measure for the others. From column 5 to column 25 are 21 cells,
    // hence more than 20 tiles. The command keeps the cell of the cursor, (25, 14), while the
    // record ends at (25, 10), because 20 columns outweigh 4 rows.
    const Released alone = drag([] {});
    ASSERT_GT(alone.tiles.size(), 20u);
    ASSERT_GT(alone.cost, 0);
    EXPECT_EQ(alone.command, (std::vector<int64_t>{5, 10, 25, 14, kTimberTrack, 1, 0, 0}));
    // The goal moves onto the axis of the longer side.
    EXPECT_EQ(alone.record, (std::vector<uint32_t>{5, 10, 25, 10, uint32_t(alone.cost)}));

    struct Case {
        const char* what;
        std::function<void()> between;
    };
    // The three interruptions plan a way between rows 30 and 33, clear of the drag in row 10. The
    // first two only ask, the second into a context of its own, and the third really lays its way.
    // Each checks that it was accepted, since a plan that failed at once would disturb nothing.
    const Case cases[] = {
        {"another way's query",
         [this] {
             TrackRouteCommand other(5, 30, 30, 33, kTimberTrack, 1, 0);
             other.SetPlayerId(1);
             EXPECT_TRUE(other.Query(game_).accepted);
         }},
        {"a computer company's trial",
         [this] {
             RouteQueryContext trial;
             ComputerRouteCommand other(5, 30, 30, 33, kTimberTrack, 0);
             other.SetPlayerId(1);
             other.trial = &trial;
             EXPECT_TRUE(other.Query(game_).accepted);
             EXPECT_FALSE(trial.tiles.empty());
         }},
        {"another company's way laid",
         [this] {
             TrackRouteCommand other(5, 30, 30, 33, kTimberTrack, 0, 0);
             other.SetPlayerId(1);
             EXPECT_TRUE(other.Execute(game_).accepted);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, so the drag meets the same map and money as the undisturbed
        // one, without the way laid or the record kept by a case before.
        SetUp();
        const Released got = drag(c.between);
        EXPECT_EQ(got.cost, alone.cost);
        EXPECT_EQ(got.command, alone.command);
        EXPECT_EQ(got.record, alone.record);
        ASSERT_EQ(got.tiles.size(), alone.tiles.size());
        for (size_t i = 0; i < got.tiles.size(); ++i) {
            EXPECT_EQ(got.tiles[i].x, alone.tiles[i].x) << i;
            EXPECT_EQ(got.tiles[i].y, alone.tiles[i].y) << i;
            EXPECT_EQ(got.tiles[i].mask, alone.tiles[i].mask) << i;
        }
    }
}

// The area demolition's quote over a station with ways joining each of its
// ends is what taking it all down charges: the station goes first, so the
// way beside a platform leads nowhere by then.
TEST_F(StationToolTest, TheAreaDemolitionQuotesWhatItCharges) {
    // Three kinds of station, each in a new game. The ways joined to them are of the station's own
    // mode, road (2) for the bus stop and track (1) for the other two.
    for (const int32_t kind : {kStation, kHalt, kBusStop}) {
        SCOPED_TRACE(kind);
        SetUp();
        ASSERT_NE(Build(kind, 20, 20), nullptr);
        const WorldMap& map = GetWorldMap();
        EXPECT_GE(JoinWaysToStations(kind == kBusStop ? 2 : 1), 2);
        MapDragTool tool;
        tool.SetAreaDemolition();
        // Here the commands really go to the game, as the charge is to be compared with the quote.
        const auto post = [this](const GameCommand& command) { game_.Post(command); };
        const auto frame = [&](int32_t x, int32_t y, bool left) { return DragFrame(tool, x, y, left, post); };
        frame(10, 10, true);
        frame(38, 38, false);
        // Read after the cursor has reached the far corner and before the click, for this is the
        // price the player sees when deciding.
        const int64_t quote = tool.PreviewCost();
        const int64_t before = GetPlayer(0)->GetMoney();
        EXPECT_EQ(frame(38, 38, true), MapToolEvent::Committed);
        game_.DrainCommands();
        EXPECT_GT(quote, 0);
        EXPECT_EQ(before - GetPlayer(0)->GetMoney(), quote);
        EXPECT_TRUE(AllStations().empty());
        // No track or road may be left within the area. The joined ways reach four tiles out from
        // a station at (20, 20), so they lie well inside it.
        for (uint32_t y = 10; y < 40; ++y)
            for (uint32_t x = 10; x < 40; ++x)
                EXPECT_EQ(map.GetTrackDirections(x, y) | map.GetRouteDirections(2, x, y), 0u)
                    << x << "," << y;
    }
}

// The tool offers a station where the build command that a click posts (a
// tentative station) is accepted, and each answer of the build command is
// what building then does: a tentative station is free, one built
// outright is paid for, or refused for want of money.
TEST_F(StationToolTest, TheToolOffersWhatTheBuildCommandAnswersAndBuildingDoesSo) {
    constexpr int64_t kRich = 100000000;
    struct Case {
        const char* what;
        int32_t row;
        int32_t x, y;
        uint32_t tentative;
        int64_t money;
        bool accepted;
    };
    const Case cases[] = {
        {"a tentative halt on open land", kHalt, 10, 10, 1, kRich, true},
        {"a tentative halt in the water", kHalt, 50, 10, 1, kRich, false},
        {"a tentative halt leaving the map", kHalt, 63, 62, 1, kRich, false},
        {"a tentative halt on another's halt", kHalt, 30, 50, 1, kRich, false},
        {"a tentative bus stop without money", kBusStop, 10, 30, 1, 0, true},
        {"a halt built outright", kHalt, 20, 20, 0, kRich, true},
        {"a halt built without the money", kHalt, 20, 30, 0, 1, false},
        {"a heliport built outright", kHeliport, 20, 40, 0, kRich, true},
    };
    ASSERT_NE(Build(kHalt, 30, 50, 0, 1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCompanyMoney(0, c.money);
        BuildStationCommand build(uint32_t(c.x), uint32_t(c.y), 0, uint32_t(c.row), c.tentative, 0);
        build.SetPlayerId(0);
        // Asked before the command runs, as building changes the map and the money the answer
        // depends on.
        const CommandOutcome queried = build.Query(game_);
        if (c.tentative) {
            // The tool can be held against tentative builds only, because that is what its click
            // posts. The fresh tool has the rotation 0 that the command carries too.
            GetStationTool() = StationTool{};
            GetStationTool().row = uint32_t(c.row);
            EXPECT_EQ(PreviewStationAt(c.x, c.y), queried.accepted) << "the tool decides otherwise";
        }
        const size_t before = AllStations().size();
        const CommandOutcome executed = game_.ExecuteCommand(build);
        EXPECT_EQ(executed.accepted, c.accepted) << executed.reason;
        EXPECT_EQ(AllStations().size(), before + (c.accepted ? 1 : 0));
        ExpectSameAnswer(queried, executed);
        // A cost is booked only for a station built outright. A price comes with a refusal for
        // want of money: the halt with a money of 1 has one, the halt in the water does not, and
        // the tentative bus stop is accepted with no money at all.
        EXPECT_EQ(executed.cost > 0, c.accepted && !c.tentative) << executed.cost;
        EXPECT_EQ(executed.price > 0, !c.accepted && c.money < kRich) << executed.price;
    }
}

// Over a rail station the area demolition asks the removal of the ways
// with the station's cells taken as open ground, the station going first;
// that answer is what the removal charges once the station is gone: its
// price, or a refusal for want of money that asks it.
TEST_F(StationToolTest, TheRemovalAfterARailStationAnswersWhatItThenCharges) {
    struct Case {
        const char* what;
        // The money beside the removal's price.
        int64_t spare;
        bool accepted;
    };
    const Case cases[] = {
        {"money to spare", 5000, true},
        {"the money for exactly the ways", 0, true},
        {"money short of the ways", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const Station* station = Build(kHalt, 20, 20);
        ASSERT_NE(station, nullptr);
        const uint32_t id = station->GetId();
        EXPECT_GE(JoinWaysToStations(1), 2);
        // Covers the same area as the joined ways, which are laid by the station's first open ends
        // outward. The price is asked twice: once with the station as it stands and once with its
        // cells named in openFirst.
        RemoveRouteCommand removal(10, 10, 38, 38, uint16_t(DemolitionRowOfKind(1)), 0);
        removal.SetPlayerId(0);
        const int64_t standing = removal.Query(game_).cost;
        for (uint32_t y = 9; y <= 39; ++y)
            for (uint32_t x = 9; x <= 39; ++x)
                if (GetWorldMap().GetCellBuilding(x, y) == id)
                    removal.openFirst.push_back({int32_t(x), int32_t(y)});
        const int64_t price = removal.Query(game_).cost;
        ASSERT_GT(price, 0);
        // The two prices have to differ, or the test could not tell whether the list of cells has
        // any effect.
        ASSERT_NE(price, standing) << "the station's cells change nothing here";
        // With a spare of 0 the money is exactly the price and must do; with -1 it is one short
        // and the removal must be refused.
        const int64_t money = price + c.spare;
        SetCompanyMoney(0, money);
        const CommandOutcome queried = removal.Query(game_);
        // The station goes first, paid for beside the money of the case.
        GetPlayer(0)->Pay(100000000, -1, 0);
        DemolishStationCommand demolish(id);
        demolish.SetPlayerId(0);
        ASSERT_TRUE(game_.ExecuteCommand(demolish).accepted);
        // Brings the money back to the amount the query was asked with, whatever the demolition
        // took. Otherwise the two answers would be given on different terms.
        SetCompanyMoney(0, money);
        const CommandOutcome executed = game_.ExecuteCommand(removal);
        EXPECT_EQ(executed.accepted, c.accepted) << executed.reason;
        ExpectSameAnswer(queried, executed);
        // Both outcomes name the same amount: as the cost when the ways are removed, as the price
        // when the company cannot pay.
        EXPECT_EQ(executed.accepted ? executed.cost : executed.price, price);
    }
}

// A water tower or a square building clicked where its command finds no
// room is neither priced nor kept as pending work: Okay would charge
// nothing for it, and taking it back would pull down what already stands
// there, the company's finished building.
TEST_F(StationToolTest, APieceWithoutRoomIsNeitherPricedNorTakenBack) {
    constexpr int32_t kTowerValue = 2000, kSquareValue = 11000 + 2;
    // Straight timber track along column 20 for the towers beside it.
    TrackRouteCommand track(20, 10, 20, 30, 1, 0, 0);
    track.SetPlayerId(0);
    game_.Post(track);
    game_.DrainCommands();
    // Directions 5 mean straight track along y. The tower in column 21 needs it beside it, so
    // without this check a failure there could come from the track.
    ASSERT_EQ(GetWorldMap().GetTrackDirections(20, 20), 5u);
    struct Case {
        const char* what;
        int32_t value;
        int32_t x, y;
        bool built; // a finished building of the company's stands there
    };
    const Case cases[] = {
        {"a tower on water", kTowerValue, 50, 20, false},
        {"a tower away from track", kTowerValue, 10, 10, false},
        {"a tower on the company's tower", kTowerValue, 21, 20, true},
        {"a square building on water", kSquareValue, 52, 20, false},
        {"a square building on the company's own", kSquareValue, 8, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's construction as in a game of its own.
        ServeAnew();
        // Builds the piece by the same click the test is about and finishes it with Okay. What
        // stands there is then a paid building and no longer pending work.
        if (c.built) {
            ASSERT_TRUE(BuildConstructionAt(c.value, true, c.x, c.y));
            game_.DrainCommands();
            GetConstructionUndo().CommitAll();
            game_.DrainCommands();
        }
        const uint32_t standing = GetWorldMap().GetBuildingAt(uint32_t(c.x), uint32_t(c.y));
        EXPECT_EQ(standing != 0, c.built);
        // New screens once more, so the finished building is not in their pending list. If
        // anything is pending after the next click, it comes from that click.
        ServeAnew();
        PreviewConstructionAt(c.value, true, c.x, c.y);
        EXPECT_EQ(GetConstructionCostPreview(), 0.0f);
        EXPECT_FALSE(BuildConstructionAt(c.value, true, c.x, c.y));
        game_.DrainCommands();
        EXPECT_EQ(GetConstructionUndo().PendingCost(), 0u);
        const int64_t before = GetPlayer(0)->GetMoney();
        // With nothing pending, Undo has nothing to take back. Neither the money nor the building
        // noted before may change.
        GetConstructionUndo().UndoAll();
        game_.DrainCommands();
        EXPECT_EQ(GetPlayer(0)->GetMoney(), before);
        EXPECT_EQ(GetWorldMap().GetBuildingAt(uint32_t(c.x), uint32_t(c.y)), standing);
    }
}
