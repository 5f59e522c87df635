// A world whose moving list holds test movers of one class T, made for
// subtype 0: making them, finding them by slot, and a tick that gives back
// what they wrote to the log (their slots, as each test has it) meanwhile.
#pragma once

#include "tests/world/world_fixture.h"
#include "vehicles/moving_object.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class MoverListTest : public WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        RegisterMapObjectClass(kCategoryMoving, 0, [](int32_t) { return std::make_unique<T>(); });
    }

    T& MakeMover() {
        auto* mover = dynamic_cast<T*>(CreateMapObject(kCategoryMoving, 0));
        EXPECT_NE(mover, nullptr);
        mover->log = &log;
        return *mover;
    }
    static T* At(uint32_t slot) { return dynamic_cast<T*>(MovingObjectAtSlot(slot)); }
    std::vector<uint32_t> Walk(uint32_t now) {
        log.clear();
        UpdateMovingObjects(now);
        return log;
    }

    std::vector<uint32_t> log;
};
