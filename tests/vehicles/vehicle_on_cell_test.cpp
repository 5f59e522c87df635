// The object a ship meets on a water tile: whoever holds the tile, but not
// the ship itself, nor a ship whose last tile it is (that one is leaving
// it).
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kCellShip = 941;

struct VehicleOnCellTest : VehicleGameTest {
    VehicleOnCellTest() { TestVehicleType(kCellShip, "Cell test ship", 2, 1); }

    // A ship of the length with its head at (x, y), its trail running west.
    static Vehicle* ShipAt(int32_t x, int32_t y, uint32_t length) {
        Vehicle* ship = NewTestVehicle(kCellShip, 0);
        if (!ship)
            return nullptr;
        for (int32_t k = int32_t(length) - 1; k >= 0; --k)
            ship->SetHead(x - k, y);
        ship->SetOccupiedLength(length);
        ship->SetState(kStateMoving);
        return ship;
    }
};

TEST_F(VehicleOnCellTest, AShipMeetsTheHolderOfATileUnlessItIsItselfOrTheTileIsTheHoldersLast) {
    struct Case {
        const char* what;
        int32_t tileX;
        bool self;
        bool met;
    };
    // The other ship is three tiles long, its head at (22, 20): it occupies
    // (20, 20) to (22, 20), its last tile (20, 20).
    const Case cases[] = {
        {"the other's head", 22, false, true},
        {"the other's middle", 21, false, true},
        {"the other's last tile", 20, false, false},
        {"a tile the ship holds itself", 22, true, false},
    };
    Vehicle* ship = ShipAt(10, 10, 1);
    Vehicle* other = ShipAt(22, 20, 3);
    ASSERT_TRUE(ship && other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectHandle holder = c.self ? ship->GetId() : other->GetId();
        SetLaneHolder(2, c.tileX, 20, 0, holder);
        EXPECT_EQ(ship->FindVehicleOnCell(c.tileX, 20), c.met ? holder : 0u);
        SetLaneHolder(2, c.tileX, 20, 0, 0);
    }
}

} // namespace
