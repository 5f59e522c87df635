#include "tests/transport/station_fixture.h"

#include "world/catchment.h"
#include "world/map_cell_keeper.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Two bus stops far apart and a town whose houses they may reach. The town
// walk passes over a station whose surroundings and links stand as its last
// walk left them; each case changes the world between two walks in a way
// the passes must see, and both stations must then hold the links a walk
// of every station gives.
class TownLinksTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        GetStationHooks().factoryType = [this](const MapObject& o) { return o.GetId() == town_ ? 5 : -1; };
        RegisterMapObjectClass(kCategoryBuilding, 1, [](int32_t) { return std::make_unique<Building>(1); });
        town_ = CreateMapObject(kCategoryBuilding, 1)->GetId();
        Services().townFactoryOfHouse = [this](const MapObject&) { return town_; };
        near_ = NewStation(0, 1, 4, 4);
        far_ = NewStation(0, 1, 44, 44);
        ASSERT_TRUE(near_ && far_);
        // A house just inside the first stop's reach.
        const TileRect r = near_->GetLayoutRect();
        houseX_ = r.x + r.width - 1 + StationRadius();
        houseY_ = r.y;
        house_ = House(houseX_, houseY_);
        LinkStationsToTowns();
        ASSERT_EQ(near_->GetLinkValue(town_), Station::kLinkMade);
        ASSERT_EQ(far_->GetLinkValue(town_), 0u);
    }
    void TearDown() override {
        Services().townFactoryOfHouse = nullptr;
        RegisterMapObjectClass(kCategoryBuilding, 1, nullptr);
        StationTest::TearDown();
    }

public:
    MapObject* House(int32_t x, int32_t y) {
        auto* house = static_cast<Building*>(CreateMapObject(kCategoryBuilding, kHouseSubtype));
        EXPECT_TRUE(house->Place(x, y, kHouseSubtype, 1, 1, 1));
        return house;
    }
    // A house beside the far stop: what makes the game relink.
    void HouseByTheFarStop() {
        const TileRect r = far_->GetLayoutRect();
        House(r.x - 1, r.y);
    }

    ObjectHandle town_ = 0;
    Station* near_ = nullptr;
    Station* far_ = nullptr;
    MapObject* house_ = nullptr;
    int32_t houseX_ = 0, houseY_ = 0;
};

TEST_F(TownLinksTest, EveryStationHoldsTheLinksOfAWalkAfterAChange) {
    struct Case {
        const char* name;
        std::function<void(TownLinksTest&)> change;
        uint32_t nearLink, farLink;
    };
    const Case cases[] = {
        {"a house by the far stop only", [](TownLinksTest& t) { t.HouseByTheFarStop(); }, Station::kLinkMade,
         Station::kLinkMade},
        {"the near house taken down", [](TownLinksTest& t) { DeleteMapObject(t.house_->GetId()); }, 0, 0},
        // The walk gives every town link its first value again.
        {"the near link given another value",
         [](TownLinksTest& t) {
             t.near_->SetLinkValue(t.town_, 1);
             t.HouseByTheFarStop();
         },
         Station::kLinkMade, Station::kLinkMade},
        {"the near house's tile taken over without the house going",
         [](TownLinksTest& t) {
             GetWorldMap().PlaceFootprint(uint32_t(t.houseX_), uint32_t(t.houseY_), 0, 1, 1, 2);
             t.HouseByTheFarStop();
         },
         0, Station::kLinkMade},
        // A passing edit walked while the house's tile was cleared, then the
        // map put back under the walk's feet.
        {"the near house's tile put back after a passing walk",
         [](TownLinksTest& t) {
             MapCellKeeper keeper(GetWorldMap());
             keeper.Keep(uint32_t(t.houseX_), uint32_t(t.houseY_));
             GetWorldMap().ResetCell(uint32_t(t.houseX_), uint32_t(t.houseY_));
             LinkStationsToTowns();
             EXPECT_EQ(t.near_->GetLinkValue(t.town_), 0u);
             keeper.Restore();
             t.HouseByTheFarStop();
         },
         Station::kLinkMade, Station::kLinkMade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.change(*this);
        LinkStationsToTowns();
        EXPECT_EQ(near_->GetLinkValue(town_), c.nearLink);
        EXPECT_EQ(far_->GetLinkValue(town_), c.farLink);
    }
}

} // namespace
