/*
 * Checks that building commands change the map and the issuer's balance when they are valid and
 * leave both alone when they are refused. A test posts its commands through Run, which also
 * executes them, then reads the result back from the world map, from the object itself and from
 * Spent(). Expected amounts come from the same price functions and tables the game uses, filled
 * from the shipped data once per suite. Map objects, headquarters, players and service hooks are
 * reached through globals and not through the fixture, so setup and teardown must reset what a
 * test leaves behind.
 */
#include "gameloop/building_commands.h"
#include "gameloop/command_script.h"
#include "gameloop/route_commands.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/shipped_data.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/small_static_objects.h"
#include "world/static_object_services.h"
#include "world/storage_hall.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The balance each test starts from, and the reference that Spent() subtracts from.
constexpr int64_t kMoney = 10000000;

// A started game with the shipped data; player 0 issues the commands.
class HeadquarterCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }
    void SetUp() override {
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game_);
        StartGame(game_, 1);
        // A company may have only one headquarters, so an entry left by an earlier test could get
        // the first build here refused.
        ResetHeadquarters();
        ASSERT_NE(GetPlayer(0), nullptr);
        // Pay adds its first argument to the balance, so paying the difference lands on kMoney
        // whatever the start gave. A balance of 4000000 is paid 6000000.
        GetPlayer(0)->Pay(kMoney - GetPlayer(0)->GetMoney(), -1, 0);
    }
    // These objects do not belong to game_, so destroying the fixture alone would leave them on
    // the map for the next test.
    void TearDown() override {
        DeleteAllMapObjects();
        ResetHeadquarters();
    }
    // Post only queues the command; its effect shows after the drain. Post must succeed even for
    // commands the game will refuse, so a refusal is visible only as unchanged state. The ASSERT
    // leaves Run, not the calling test.
    void Run(const GameCommand& command) {
        ASSERT_TRUE(game_.Post(command));
        game_.DrainCommands();
    }
    // Net spending since SetUp; income would lower it. It means nothing once a test has moved the
    // balance by calling Pay itself.
    static int64_t Spent() { return kMoney - GetPlayer(0)->GetMoney(); }

    Game game_;
};

TEST_F(HeadquarterCommandTest, BuiltOncePerCompanyAndUpgradedOncePerPart) {
    Run(UpdateStationCommand(1));
    EXPECT_EQ(Spent(), 0) << "an upgrade without headquarters";
    Run(BuildHeadquarterCommand(10, 10));
    Headquarter* headquarter = GetPlayerHeadquarter(0);
    ASSERT_NE(headquarter, nullptr);
    // The anchor is (10, 10), so finding the id at (11, 11) shows that the whole footprint is
    // entered on the map.
    EXPECT_EQ(GetWorldMap().GetBuildingAt(11, 11), headquarter->GetId());
    EXPECT_EQ(Spent(), GetHeadquarterPrice(0));
    // Without this a price of zero would let the other money checks pass for nothing.
    EXPECT_GT(Spent(), 0);
    // A second one is refused.
    Run(BuildHeadquarterCommand(20, 20));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(21, 21), 0u);
    EXPECT_EQ(Spent(), GetHeadquarterPrice(0));

    Run(UpdateStationCommand(2));
    EXPECT_TRUE(headquarter->HasFlag(2));
    // Index 0 is the price of the building itself, and the higher indices are the prices of its
    // parts.
    const int64_t withPart = GetHeadquarterPrice(0) + GetHeadquarterPrice(2);
    EXPECT_EQ(Spent(), withPart);
    // A part bought already, one beyond the building, a huge number.
    for (uint32_t part : {2u, 5u, 40u, 0xFFFFFFFFu})
        Run(UpdateStationCommand(part));
    EXPECT_EQ(Spent(), withPart);
    // The building itself does not count as a part, so one successful upgrade gives 1.
    EXPECT_EQ(headquarter->GetPartCount(), 1u);
}

TEST_F(HeadquarterCommandTest, RefusedWhereItDoesNotFitOrIsNotAfforded) {
    const uint32_t w = GetWorldMap().GetWidth(), h = GetWorldMap().GetHeight();
    // The anchor is still on the map, column 254 of 256 for instance, so the refusal has to come
    // from the footprint crossing the right edge.
    Run(BuildHeadquarterCommand(w - 2, h / 2));
    // In 32 bits this x plus 1 wraps to 0, so a bounds check that adds the footprint first would
    // take it for a valid column.
    Run(BuildHeadquarterCommand(0xFFFFFFFFu, 3));
    EXPECT_EQ(GetPlayerHeadquarter(0), nullptr);
    // Takes away the whole balance and another 1000000000, which leaves the company that deep in
    // debt. The site at (10, 10) is one the previous test builds on, so only the money can be the
    // reason for the refusal.
    GetPlayer(0)->Pay(-GetPlayer(0)->GetMoney() - 1000000000, -1, 0);
    Run(BuildHeadquarterCommand(10, 10));
    EXPECT_EQ(GetPlayerHeadquarter(0), nullptr);
}

} // namespace

namespace {

TEST_F(HeadquarterCommandTest, DecorationsArePlacedPreviewedAndRemovedFreeOfCharge) {
    Run(PlaceDecorationCommand(30, 30, 1, 7, 2));
    auto* piece = dynamic_cast<TrackEndPiece*>(BuildingFromId(GetWorldMap().GetBuildingAt(30, 30)));
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->IsProvisional());
    // The last two command arguments arrive crossed over: the 7 ends up in field B and the 2 in
    // field A.
    EXPECT_EQ(piece->GetNameFieldA(), 2u);
    EXPECT_EQ(piece->GetNameFieldB(), 7u);
    // Placed for real where the preview stands: the preview becomes final.
    Run(PlaceDecorationCommand(30, 30, 0, 7, 2));
    // The pointer from the preview is still the right one, because the piece is converted in place
    // and not replaced. The count of one below confirms that no second piece was put on top.
    EXPECT_FALSE(piece->IsProvisional());
    EXPECT_EQ(BuildingsOf<TrackEndPiece>(TrackEndPiece::kSubtype).size(), 1u);
    // An empty neighbouring tile and two coordinates off the map: none of these may touch the
    // piece at (30, 30) or add another.
    Run(RemoveDecorationCommand(31, 30));
    Run(RemoveDecorationCommand(0xFFFFFFFFu, 30));
    Run(PlaceDecorationCommand(0xFFFFFFFFu, 30, 0, 0, 0));
    EXPECT_EQ(BuildingsOf<TrackEndPiece>(TrackEndPiece::kSubtype).size(), 1u);
    Run(RemoveDecorationCommand(30, 30));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(30, 30), 0u);
    EXPECT_EQ(Spent(), 0);
}

// Only a built tower is charged for and goes up in the demolition
// animation at its tile; a preview goes quietly and free.
TEST_F(HeadquarterCommandTest, WaterTowerDemolitionChargesOnlyFinalTowers) {
    std::vector<std::pair<int32_t, int32_t>> effects;
    // The hook is global and holds a reference to the local vector, so it must be cleared before
    // this test returns.
    StaticServices().demolitionEffect = [&effects](int32_t x, int32_t y, uint32_t delay) {
        EXPECT_EQ(delay, 0u);
        effects.emplace_back(x, y);
    };
    // Creates the tower directly instead of by command, so it needs no track beside it and costs
    // nothing. Spent() then shows demolition costs alone.
    auto place = [](int32_t x, bool provisional) {
        auto* tower = dynamic_cast<WaterTower*>(CreateMapObject(kCategoryBuilding, WaterTower::kSubtype));
        EXPECT_TRUE(tower && tower->Place(x, 40, WaterTower::kSubtype, 1, 1, 0));
        tower->SetProvisional(provisional);
    };
    place(40, true);
    place(42, false);
    Run(DemolishWaterTowerCommand(40, 40));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(40, 40), 0u);
    EXPECT_EQ(Spent(), 0);
    // The tile between the two towers is empty. Of the three demolitions only the one at (42, 40)
    // may charge and play the effect.
    Run(DemolishWaterTowerCommand(41, 40));
    Run(DemolishWaterTowerCommand(42, 40));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(42, 40), 0u);
    EXPECT_EQ(Spent(), GetWaterTowerDemolitionCost(0));
    EXPECT_EQ(effects, (std::vector<std::pair<int32_t, int32_t>>{{42, 40}}));
    // Left in place, the hook would write to a vector that no longer exists at the next
    // demolition.
    StaticServices().demolitionEffect = nullptr;
}

// Another company's tower or decoration stays where it is.
TEST_F(HeadquarterCommandTest, OnlyTheOwnerRemovesTowersAndDecorations) {
    auto* tower = dynamic_cast<WaterTower*>(CreateMapObject(kCategoryBuilding, WaterTower::kSubtype));
    ASSERT_TRUE(tower && tower->Place(40, 40, WaterTower::kSubtype, 1, 1, 0));
    tower->SetOwner(1);
    Run(PlaceDecorationCommand(44, 40, 0, 0, 0));
    auto* piece = dynamic_cast<TrackEndPiece*>(BuildingFromId(GetWorldMap().GetBuildingAt(44, 40)));
    ASSERT_NE(piece, nullptr);
    // Player 0 placed the piece by command, so it has to be handed to company 1 before the removal
    // can be refused.
    piece->SetOwner(1);
    Run(DemolishWaterTowerCommand(40, 40));
    Run(RemoveDecorationCommand(44, 40));
    EXPECT_NE(GetWorldMap().GetBuildingAt(40, 40), 0u);
    EXPECT_NE(GetWorldMap().GetBuildingAt(44, 40), 0u);
    EXPECT_EQ(Spent(), 0);
}

} // namespace

namespace {

// A decoration that construction took away comes back through its cells.
TEST_F(HeadquarterCommandTest, SpriteCellsPutADecorationBack) {
    ASSERT_TRUE(GetWorldMap().PlaceDecoration(50, 50, 3, 1));
    // Has to be read while the decoration still stands; it is what the restored cell is compared
    // with.
    const uint32_t number = GetWorldMap().GetDecorationNumber(50, 50);
    GetWorldMap().RemoveDecorationAt(50, 50);
    // If the cell still held the decoration here, the checks below would pass without the command
    // doing anything.
    ASSERT_NE(GetWorldMap().GetCellKind(50, 50), uint32_t(kCellDecoration));
    Run(PlaceSpriteCellsCommand(50, 50, 3, 1));
    EXPECT_EQ(GetWorldMap().GetCellKind(50, 50), uint32_t(kCellDecoration));
    EXPECT_EQ(GetWorldMap().GetDecorationNumber(50, 50), number);
    // Off the map or over a building nothing is placed.
    Run(BuildHeadquarterCommand(60, 60));
    Run(PlaceSpriteCellsCommand(61, 61, 3, 1));
    Run(PlaceSpriteCellsCommand(0xFFFFFFFFu, 3, 3, 1));
    EXPECT_NE(GetWorldMap().GetCellKind(61, 61), uint32_t(kCellDecoration));
}

} // namespace

namespace {

// Gives null for a tile without a building as well as for a building of another kind, so it serves
// for both presence and absence checks.
StorageHall* HallAt(uint32_t x, uint32_t y) {
    return dynamic_cast<StorageHall*>(BuildingFromId(GetWorldMap().GetBuildingAt(x, y)));
}

TEST_F(HeadquarterCommandTest, StorageHallsAreBoughtAndOnlyTheirOwnerRemovesThem) {
    Run(BuildStorageHallCommand(20, 20, 1));
    StorageHall* hall = HallAt(21, 21);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->GetTypeIndex(), 1);
    EXPECT_EQ(hall->GetOwner(), 0);
    const int64_t price = GetStoragePlacePrice(1);
    EXPECT_GT(price, 0);
    EXPECT_EQ(Spent(), price);

    // Overlapping, unknown type, off the map, too dear: nothing is built.
    const uint32_t w = GetWorldMap().GetWidth();
    // The first overlaps the hall at (20, 20). Types 0 and 1 exist, so 2 is the first unknown one.
    // At w - 1 the anchor is on the map but the hall would reach past the edge.
    for (const BuildStorageHallCommand& refused :
         {BuildStorageHallCommand(21, 21, 0), BuildStorageHallCommand(30, 30, 2),
          BuildStorageHallCommand(30, 30, 0xFFFFFFFFu), BuildStorageHallCommand(w - 1, 30, 0),
          BuildStorageHallCommand(0xFFFFFFFFu, 30, 0)})
        Run(refused);
    EXPECT_EQ(BuildingsOf<StorageHall>(StorageHall::kSubtype).size(), 1u);
    EXPECT_EQ(Spent(), price);

    // Another company's hall and a tile without a hall stay as they are.
    hall->SetOwner(1);
    Run(DemolishStorageHallCommand(20, 20));
    // Ownership goes back first, so that the next two refusals are due to the tile and not to the
    // owner.
    hall->SetOwner(0);
    Run(DemolishStorageHallCommand(25, 25));
    Run(DemolishStorageHallCommand(0xFFFFFFFFu, 20));
    EXPECT_EQ(HallAt(20, 20), hall);
    EXPECT_EQ(Spent(), price);

    // Any tile of the hall will do: (21, 20) is not the anchor, yet (20, 20) is empty afterwards.
    // The cost comes on top of the price, with no refund.
    Run(DemolishStorageHallCommand(21, 20));
    EXPECT_EQ(GetWorldMap().GetBuildingAt(20, 20), 0u);
    EXPECT_EQ(Spent(), price + StoragePlaceTable::Find(1)->DemolitionCosts);
}

// Straight track of type 1 from (x, y0) to (x, y1), laid column-wise.
void LayTrackColumn(uint32_t x, uint32_t y0, uint32_t y1, uint32_t type = 1) {
    WorldMap& map = GetWorldMap();
    // Both ends are included, so rows 30 to 40 make eleven tiles.
    for (uint32_t y = y0; y <= y1; ++y) {
        map.SetRouteKindAndClear(x, y, 1);
        map.SetRouteType(1, x, y, type);
        // 5 is binary 101, two directions and thus a straight piece. The junction in the test
        // below uses 7, binary 111, which adds a third.
        map.SetTrackDirections(x, y, 5);
    }
}

TEST_F(HeadquarterCommandTest, WaterTowersStandBesideStraightPlainTrack) {
    LayTrackColumn(40, 30, 40);
    // Nowhere near track, on the track, two tiles off it: refused.
    for (uint32_t x : {10u, 40u, 42u})
        Run(BuildWaterTowerCommand(x, 35, 0, 0));
    EXPECT_TRUE(BuildingsOf<WaterTower>(WaterTower::kSubtype).empty());
    EXPECT_EQ(Spent(), 0);

    // Column 41 touches the track in column 40, and the row is the one refused above, so only the
    // distance to the track has changed.
    Run(BuildWaterTowerCommand(41, 35, 0, 0));
    ASSERT_EQ(BuildingsOf<WaterTower>(WaterTower::kSubtype).size(), 1u);
    EXPECT_EQ(Spent(), GetWaterTowerPrice(0));

    // Beside a junction no tower stands.
    GetWorldMap().SetTrackDirections(40, 38, 7);
    Run(BuildWaterTowerCommand(41, 38, 0, 0));
    // A track type that takes no water towers.
    LayTrackColumn(50, 30, 40, 5);
    Run(BuildWaterTowerCommand(51, 35, 0, 0));
    EXPECT_EQ(BuildingsOf<WaterTower>(WaterTower::kSubtype).size(), 1u);
    EXPECT_EQ(Spent(), GetWaterTowerPrice(0));
}

TEST_F(HeadquarterCommandTest, AWaterTowerPreviewTurnsRealAtThePayloadPrice) {
    LayTrackColumn(40, 30, 40);
    // The third argument makes this a preview, which is free. Column 39 also covers the other side
    // of the track.
    Run(BuildWaterTowerCommand(39, 32, 1, 0));
    auto* tower = dynamic_cast<WaterTower*>(BuildingFromId(GetWorldMap().GetBuildingAt(39, 32)));
    ASSERT_NE(tower, nullptr);
    EXPECT_TRUE(tower->IsProvisional());
    EXPECT_EQ(Spent(), 0);
    // Another company's preview is not made real.
    tower->SetOwner(1);
    Run(BuildWaterTowerCommand(39, 32, 0, 1234));
    EXPECT_TRUE(tower->IsProvisional());
    EXPECT_EQ(Spent(), 0);
    tower->SetOwner(0);
    // Turning a preview real charges the last argument, here 1234. A tower built outright in the
    // test above passed 0 there and cost the table price.
    Run(BuildWaterTowerCommand(39, 32, 0, 1234));
    EXPECT_FALSE(tower->IsProvisional());
    EXPECT_EQ(Spent(), 1234);
    // A real tower is not charged again.
    Run(BuildWaterTowerCommand(39, 32, 0, 1234));
    EXPECT_EQ(Spent(), 1234);
}

TEST_F(HeadquarterCommandTest, LinkValuesNeedABuildingOfTheIssuer) {
    // No building, a building of another company: refused without harm.
    Run(SetBuildingLinkCommand(0, 1, 2));
    Run(SetBuildingLinkCommand(0xFFFFFFFFu, 1, 2));
    Run(BuildStorageHallCommand(20, 20, 0));
    StorageHall* hall = HallAt(20, 20);
    ASSERT_NE(hall, nullptr);
    hall->SetOwner(1);
    Run(SetBuildingLinkCommand(hall->GetId(), 1, 2));
    hall->SetOwner(0);
    // The owner's command is accepted as well; what the test observes is that the hall is still
    // the same object.
    Run(SetBuildingLinkCommand(hall->GetId(), 1, 2));
    EXPECT_EQ(HallAt(20, 20), hall);
}

// Scripts name the building commands by class or by type id.
TEST_F(HeadquarterCommandTest, ScriptsPlaceBuildings) {
    std::vector<ScriptedCommand> commands;
    std::string error;
    // The second line gives type id 21 in place of the class name and must build a hall just like
    // the first.
    ASSERT_TRUE(ParseCommandScript("0 BuildStorageHallCommand 20 20 0\n"
                                   "0 21 30 30 1\n"
                                   "1 DemolishStorageHallCommand 30 30\n",
                                   commands, error))
        << error;
    for (const ScriptedCommand& scripted : commands) {
        // The script lines name no company, so the issuer is set here before posting. The commands
        // run in list order, which puts the demolition after the hall it removes.
        scripted.command->SetPlayerId(0);
        Run(*scripted.command);
    }
    EXPECT_NE(HallAt(20, 20), nullptr);
    EXPECT_EQ(HallAt(30, 30), nullptr);
    EXPECT_EQ(Spent(), GetStoragePlacePrice(0) + GetStoragePlacePrice(1) +
                           StoragePlaceTable::Find(1)->DemolitionCosts);
}

} // namespace
