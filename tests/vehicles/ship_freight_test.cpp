// A ship's hold: a cargo ship takes a unit of a product into every load
// slot the schedule window offers it, carries them all and unloads them
// all where a factory takes them, as a train does with its waggons.
#include "tests/vehicles/cargo_fixture.h"

namespace {

struct ShipFreightTest : CargoFixture {
    ShipFreightTest() {
        StationHooks& hooks = GetStationHooks();
        hooks.factoryAccepts = [](const MapObject&, int32_t product) { return product == kCoal; };
        hooks.factoryDemand = [](const MapObject&, int32_t) { return 1.0f; };
        hooks.factoryReceive = [this](MapObject&, int32_t product) { received += product == kCoal ? 1 : 0; };
        GetVehicleCargoHooks().takeProduct = [this](const Station&, int32_t product) {
            if (product != kCoal || stock == 0)
                return false;
            --stock;
            return true;
        };
    }

    int32_t CoalAboard(const Vehicle& ship) const {
        int32_t units = 0;
        for (const CarRecord& car : ship.Cars())
            units += car.product == kCoal ? car.amount : 0;
        return units;
    }

    // The shipped data's coal, whose freight price pays the delivery.
    static constexpr int32_t kCoal = 2;
    uint32_t stock = 100;
    uint32_t received = 0;
};

TEST_F(ShipFreightTest, ACargoShipFillsEveryLoadSlotAndUnloadsThemAll) {
    struct Case {
        const char* what;
        int32_t capacity;
        int32_t canCarryProducts;
        size_t slots;
        int32_t carried;
    };
    const Case cases[] = {
        {"a barge, four slots of coal", 120, 1, 4, 4},
        {"a barge, every slot the window offers", 120, 1, 64, 64},
        {"a small hold, more slots than it has", 3, 1, 5, 3},
        {"a ship that carries no products keeps its one car", 1, 0, 4, 1},
    };
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        stock = 100;
        received = 0;
        Station* from = TestStationOf(2, 10, 20);
        Station* to = TestStationOf(2, 40, 20);
        ASSERT_TRUE(from && to) << c.what;
        const ObjectHandle works = Town(44, 24);
        to->LinkBuilding(works);
        VehicleRow* row = TestVehicleType(7, "Cargo barge", 2, 2);
        row->Capacity = c.capacity;
        row->CanCarryProduct = c.canCarryProducts;
        row->TractivePower = 2400;
        Vehicle* ship = Buy(7);
        ASSERT_NE(ship, nullptr) << c.what;
        ASSERT_TRUE(Schedule(*ship, {from, to}, {std::vector<int32_t>(c.slots, kCoal), {}})) << c.what;
        ship->BuildMotionRecords();
        // One unit a call, each followed by the loading wait, until the
        // stop is served.
        uint32_t calls = 0;
        while (ship->ServeStop(0) == kServeCarServed && ++calls < 200) {
        }
        EXPECT_EQ(CoalAboard(*ship), c.carried) << c.what;
        EXPECT_EQ(stock, 100u - uint32_t(c.carried)) << c.what;
        // At the other stop, which does not load coal, all of it goes to
        // the factory and is paid for.
        ship->SetState(kStateUnloading);
        float income = 0.0f;
        calls = 0;
        while (ship->ServeStop(1) == kServeCarServed && ++calls < 200)
            income = std::max(income, ship->GetStopIncome());
        EXPECT_EQ(CoalAboard(*ship), 0) << c.what;
        EXPECT_EQ(received, uint32_t(c.carried)) << c.what;
        EXPECT_GT(income, 0.0f) << c.what;
    }
}

} // namespace
