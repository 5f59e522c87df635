// Lookups in the list of moving objects answer the class that a slot holds
// now, also when the slot is reused by an object of another class, and only
// for ids of the moving list.
#include "tests/world/world_fixture.h"
#include "vehicles/movers.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MovingLookupTest : public WorldTest {};

TEST_F(MovingLookupTest, AnswersTheClassThatASlotHoldsNow) {
    // One slot, filled in turn by objects of different classes; a stand-in
    // (no class registered for its kind) is no moving object.
    struct Case {
        int32_t subtype;
        bool registered;
        bool moving;
        bool vehicle;
    };
    const Case cases[] = {
        {kPrivateCarSubtype, false, false, false}, {kPrivateCarSubtype, true, true, false},
        {kVehicleSubtype, true, true, true},       {kVehicleSubtype, false, false, false},
        {kPrivateCarSubtype, true, true, false},   {kPrivateCarSubtype, false, false, false},
    };
    const ObjectHandle id = MakeObjectHandle(kCategoryMoving, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "subtype " << c.subtype << (c.registered ? " registered" : " stand-in"));
        if (c.registered) {
            RegisterMoverClasses();
            RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                                   [](int32_t) { return std::make_unique<Vehicle>(); });
        } else {
            UnregisterMoverClasses();
            RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
        }
        MapObject* object = CreateMapObject(kCategoryMoving, c.subtype, id);
        ASSERT_NE(object, nullptr);
        // Asked twice: the second answer comes from what the first learnt.
        for (int round = 0; round < 2; ++round) {
            MovingObject* moving = GetMovingObject(id);
            EXPECT_EQ(moving != nullptr, c.moving);
            if (moving) {
                EXPECT_EQ(static_cast<MapObject*>(moving), object);
            }
            EXPECT_EQ(MovingObjectAtSlot(0), moving);
            Vehicle* vehicle = GetVehicle(id);
            EXPECT_EQ(vehicle != nullptr, c.vehicle);
            if (vehicle) {
                EXPECT_EQ(static_cast<MapObject*>(vehicle), object);
            }
        }
        DeleteMapObject(id);
        EXPECT_EQ(GetMovingObject(id), nullptr);
        EXPECT_EQ(GetVehicle(id), nullptr);
    }
    UnregisterMoverClasses();
    RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
}

TEST_F(MovingLookupTest, IdsOfOtherListsNameNoMovingObject) {
    MapObject* building = CreateMapObject(kCategoryBuilding, 0);
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(GetMovingObject(building->GetId()), nullptr);
    EXPECT_EQ(GetVehicle(building->GetId()), nullptr);
    EXPECT_EQ(GetMovingObject(0), nullptr);
    EXPECT_EQ(MovingObjectAtSlot(5), nullptr);
}

} // namespace
