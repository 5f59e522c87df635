// The tick's removal pass looks only at the moving objects listed as maybe
// finished: it must delete what a look at every slot would, in slot order,
// however an object came to be ready.
#include "tests/vehicles/mover_list_fixture.h"
#include "vehicles/moving_object.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kFinisherSleep = 1000000;

// A mover that is ready to be removed once told; it logs its slot when it
// is deleted and then runs the test's action.
class Finisher : public MovingObject {
public:
    ~Finisher() override {
        log->push_back((GetId() & kObjectIndexMask) - 1);
        if (onDelete)
            onDelete();
    }
    bool IsReadyToBeRemoved() const override { return ready; }
    void Update(uint32_t now) override {
        SetNextWake(now + kFinisherSleep);
        ready = ready || readyOnUpdate;
    }
    void Sleep() { SetNextWake(kFinisherSleep); }
    // Made ready from outside its update, as a sale or another unit does.
    void FinishNow() {
        ready = true;
        NoteMayBeFinished();
    }

    bool ready = false;
    bool readyOnUpdate = false;
    std::vector<uint32_t>* log = nullptr;
    std::function<void()> onDelete;
};

class FinishedMoversTest : public MoverListTest<Finisher> {
public:
    // Objects in slots 0 to count - 1, each updated once and asleep.
    void MakeAsleep(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            MakeMover();
        UpdateMovingObjects(0);
    }
};

TEST_F(FinishedMoversTest, EachWayOfBecomingReadyIsRemovedAtTheNextTick) {
    MakeAsleep(5);
    // Told from outside while asleep.
    At(3)->FinishNow();
    // Ready in its own update, without telling.
    At(1)->readyOnUpdate = true;
    At(1)->WakeNow();
    EXPECT_EQ(Walk(10), (std::vector<uint32_t>{1, 3}));
    // A new object ready before its slot was known (as a loaded one is),
    // and asleep: no update of its own comes before the pass.
    Finisher& loaded = MakeMover();
    loaded.ready = true;
    loaded.Sleep();
    EXPECT_EQ(Walk(20), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Walk(30), (std::vector<uint32_t>{}));
    for (uint32_t slot : {0u, 2u, 4u})
        EXPECT_NE(MovingObjectAtSlot(slot), nullptr) << slot;
}

TEST_F(FinishedMoversTest, RemovedInSlotOrderThoseMadeReadyBehindWaitATick) {
    MakeAsleep(6);
    for (uint32_t slot : {4u, 2u, 4u})
        At(slot)->FinishNow();
    // Deleting slot 2 makes slots 0 and 5 ready: the walk has passed slot 0
    // and comes to slot 5.
    At(2)->onDelete = [] {
        At(5)->FinishNow();
        At(0)->FinishNow();
    };
    EXPECT_EQ(Walk(10), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(Walk(20), (std::vector<uint32_t>{0}));
}

TEST_F(FinishedMoversTest, ASlotTakenAgainAfterItsObjectWentHoldsTheNewOne) {
    MakeAsleep(2);
    At(1)->FinishNow();
    // Deleted otherwise before the pass; a new object takes the slot.
    DeleteMapObject(At(1)->GetId());
    MakeMover();
    EXPECT_EQ(Walk(10), (std::vector<uint32_t>{}));
    ASSERT_NE(MovingObjectAtSlot(1), nullptr);
    EXPECT_FALSE(At(1)->ready);
}

} // namespace
