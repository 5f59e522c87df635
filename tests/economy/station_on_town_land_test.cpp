// A station built by command on town land: the houses in its way are
// cleared and their demolition cost booked after the station's price.
#include "data/generated/route_tables.h"
#include "data/generated/town_tables.h"
#include "gameloop/building_commands.h"
#include "gameloop/station_commands.h"
#include "tests/economy/town_fixture.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "world/living_building.h"
#include "world/player.h"
#include "world/prices.h"

#include <functional>

namespace {

class StationOnTownLand : public TownTest {
protected:
    void SetUp() override {
        TownTest::SetUp();
        DefineTestHalt();
        LivingBuildingRow* style = LivingBuildingTable::GetOrCreateRow(0);
        style->DemolitionCost.Resize(1, 1);
        style->DemolitionCost.SetCell(0, 0, 250);
    }
    void TearDown() override {
        DeleteAllMapObjects();
        StationTable::Clear();
        GetStationLayouts().Clear();
        TownTest::TearDown();
    }
};

TEST_F(StationOnTownLand, HousesInTheWayAreClearedAndCharged) {
    auto* house = dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
    ASSERT_NE(house, nullptr);
    house->Init(1, 0, 1, 0);
    ASSERT_TRUE(house->Place(20, 21, LivingBuilding::kSubtype, 1, 1, 1));
    Player* player = GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->Pay(1000000, -1, 0);
    const int64_t money = player->GetMoney();

    BuildStationCommand build(20, 20, 0, 0, 0, 0);
    build.SetPlayerId(0);
    ASSERT_TRUE(game_.Post(build));
    game_.DrainCommands();
    ASSERT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(Map().GetBuildingAt(20, 21), 0u);
    EXPECT_EQ(Map().GetCellBuilding(20, 21), AllStations()[0]->GetId());
    EXPECT_EQ(player->GetMoney(), money - GetStationPrice(0, 0) - 250);

    // Without the money for price and clearing nothing is built.
    auto* other = dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
    other->Init(1, 0, 1, 0);
    ASSERT_TRUE(other->Place(30, 31, LivingBuilding::kSubtype, 1, 1, 1));
    player->Pay(-player->GetMoney() + GetStationPrice(0, 0) + 249, -1, 0);
    BuildStationCommand poor(30, 30, 0, 0, 0, 0);
    poor.SetPlayerId(0);
    ASSERT_TRUE(game_.Post(poor));
    game_.DrainCommands();
    EXPECT_EQ(AllStations().size(), 1u);
    EXPECT_EQ(Map().GetBuildingAt(30, 31), other->GetId());
}

} // namespace

namespace {

// The company's other buildings on town land: a house in the way is
// cleared, and its demolition cost is booked with the price (a decoration
// costs nothing at all); without the money for both the house stays.
class BuildingOnTownLand : public TownTest {
protected:
    void SetUp() override {
        TownTest::SetUp();
        StoragePlaceTable::GetOrCreateRow(0)->Price = 3000;
        HeadquarterTable::GetOrCreateRow(0)->Price = 9000;
        WaterTowerTable::GetOrCreateRow(0)->Price = 1500;
        LivingBuildingRow* style = LivingBuildingTable::GetOrCreateRow(0);
        style->DemolitionCost.Resize(1, 1);
        style->DemolitionCost.SetCell(0, 0, 250);
        // Straight track beside the water tower's place.
        Map().SetRouteKind(41, 40, 1);
        Map().SetRouteType(1, 41, 40, 1);
        Map().SetTrackDirections(41, 40, 5);
    }
    void TearDown() override {
        DeleteAllMapObjects();
        TownTest::TearDown();
    }
};

TEST_F(BuildingOnTownLand, HousesInTheWayAreClearedAndCharged) {
    struct Case {
        const char* what;
        uint32_t houseX, houseY;
        std::function<void()> post;
        int64_t price;
        bool rich;
    };
    const auto post = [this](GameCommand&& command) {
        command.SetPlayerId(0);
        ASSERT_TRUE(game_.Post(command));
        game_.DrainCommands();
    };
    // Each company has one headquarters: the refused try comes first.
    const Case cases[] = {
        {"storage hall, too poor", 21, 21, [&] { post(BuildStorageHallCommand(20, 20, 0)); },
         GetStoragePlacePrice(0), false},
        {"storage hall", 21, 21, [&] { post(BuildStorageHallCommand(20, 20, 0)); }, GetStoragePlacePrice(0),
         true},
        {"headquarters, too poor", 31, 31, [&] { post(BuildHeadquarterCommand(30, 30)); },
         GetHeadquarterPrice(0), false},
        {"headquarters", 31, 31, [&] { post(BuildHeadquarterCommand(30, 30)); }, GetHeadquarterPrice(0),
         true},
        {"water tower, too poor", 40, 40, [&] { post(BuildWaterTowerCommand(40, 40, 0, 0)); },
         GetWaterTowerPrice(0), false},
        {"water tower", 40, 40, [&] { post(BuildWaterTowerCommand(40, 40, 0, 0)); }, GetWaterTowerPrice(0),
         true},
        {"decoration", 50, 50, [&] { post(PlaceDecorationCommand(50, 50, 0, 0, 0)); }, -250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The house a refused try left standing serves the next.
        auto* house = dynamic_cast<LivingBuilding*>(BuildingFromId(Map().GetBuildingAt(c.houseX, c.houseY)));
        if (!house) {
            house =
                dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
            ASSERT_NE(house, nullptr);
            house->Init(1, 0, 1, 0);
            ASSERT_TRUE(
                house->Place(int32_t(c.houseX), int32_t(c.houseY), LivingBuilding::kSubtype, 1, 1, 1));
        }
        const ObjectHandle houseId = house->GetId();
        Player& player = *GetPlayer(0);
        const int64_t cost = c.price + 250;
        player.Pay((c.rich ? cost : cost - 1) - player.GetMoney(), -1, 0);
        const int64_t money = player.GetMoney();
        c.post();
        // The new building may take the house's freed slot, and so its id.
        const MapObject* standing = BuildingFromId(Map().GetBuildingAt(c.houseX, c.houseY));
        ASSERT_NE(standing, nullptr);
        if (c.rich) {
            EXPECT_EQ(dynamic_cast<const LivingBuilding*>(standing), nullptr);
            EXPECT_EQ(player.GetMoney(), money - cost);
        } else {
            EXPECT_EQ(standing->GetId(), houseId);
            EXPECT_EQ(player.GetMoney(), money);
        }
    }
}

} // namespace
