// The tick's walk over the moving objects passes by the sleeping ones: the
// objects it updates, and their order, must be those of a look at every
// slot in turn, also when an update wakes, makes or deletes others.
#include "tests/vehicles/mover_list_fixture.h"
#include "vehicles/moving_object.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kSleeperSubtype = 0;
constexpr uint32_t kFar = 1000000;

// A mover that writes down its slot when updated, runs the test's action
// and then sleeps for its period (kFar unless set).
class Sleeper : public MovingObject {
public:
    // The action may delete the object: it comes last.
    void Update(uint32_t now) override {
        log->push_back(Slot());
        SleepUntil(now + period_);
        if (action) {
            const auto run = action;
            run(*this, now);
        }
    }
    void SleepUntil(uint32_t t) { SetNextWake(t); }
    void SetPeriod(uint32_t period) { period_ = period; }
    uint32_t Slot() const { return (GetId() & kObjectIndexMask) - 1; }

    std::vector<uint32_t>* log = nullptr;
    std::function<void(Sleeper&, uint32_t)> action;

private:
    uint32_t period_ = kFar;
};

Sleeper* At(uint32_t slot) {
    return dynamic_cast<Sleeper*>(MovingObjectAtSlot(slot));
}

class WakeQueueTest : public MoverListTest<Sleeper> {
public:
    Sleeper& Make(uint32_t wake) {
        Sleeper& s = MakeMover();
        // A new object is due at once without being told.
        if (wake != 0)
            s.SleepUntil(wake);
        return s;
    }
};

TEST_F(WakeQueueTest, OnlyObjectsWithAStepDueAreUpdatedInSlotOrder) {
    for (uint32_t wake : {500u, 100u, 900u, 100u, 0u})
        Make(wake);
    EXPECT_EQ(Walk(99), (std::vector<uint32_t>{4}));
    EXPECT_EQ(Walk(100), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Walk(499), (std::vector<uint32_t>{}));
    EXPECT_EQ(Walk(900), (std::vector<uint32_t>{0, 2}));
}

// The scan over sleeping slots, blocks of slots at a time, finds every due
// one wherever it stands in a block or in the tail after the last block,
// also at the ends of time.
TEST_F(WakeQueueTest, EveryDueSlotIsFoundWhereverItStands) {
    std::mt19937 random(5);
    const uint32_t wakes[] = {0u, 1u, 999u, 1000u, 1001u, UINT32_MAX - 1, UINT32_MAX};
    for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 47u, 64u, 70u}) {
        DeleteAllMovingObjects();
        std::vector<Sleeper*> made;
        for (uint32_t i = 0; i < n; ++i)
            made.push_back(&Make(kFar));
        std::sort(made.begin(), made.end(), [](Sleeper* a, Sleeper* b) { return a->Slot() < b->Slot(); });
        for (uint32_t now : {0u, 1u, 1000u, UINT32_MAX - 1, UINT32_MAX})
            for (uint32_t round = 0; round < 40; ++round) {
                std::vector<uint32_t> expected;
                for (uint32_t i = 0; i < n; ++i) {
                    // Mostly asleep, so that whole blocks are passed over.
                    const uint32_t wake = random() % 4 ? UINT32_MAX : wakes[random() % std::size(wakes)];
                    made[i]->SleepUntil(wake);
                    if (wake <= now)
                        expected.push_back(made[i]->Slot());
                }
                EXPECT_EQ(Walk(now), expected) << n << " objects at " << now;
            }
    }
}

// What an update does to the other objects during the walk, and what the
// walk and the one after it then update.
struct DuringWalkCase {
    const char* name;
    std::function<void(WakeQueueTest&, Sleeper& updated, uint32_t now)> action;
    std::vector<uint32_t> walk;
    std::vector<uint32_t> next;
};

void PrintTo(const DuringWalkCase& c, std::ostream* os) {
    *os << c.name;
}

class WakeQueueDuringWalkTest : public WakeQueueTest, public ::testing::WithParamInterface<DuringWalkCase> {};

TEST_P(WakeQueueDuringWalkTest, ObjectsAheadJoinTheWalkThoseBehindWait) {
    // Slots 0 to 5 asleep but slot 2; slots 1 and 4 are freed, so the next
    // objects made take slot 1 (behind the updated one) and then slot 4.
    for (uint32_t slot = 0; slot < 6; ++slot)
        Make(slot == 2 ? 0 : kFar);
    DeleteMapObject(At(1)->GetId());
    DeleteMapObject(At(4)->GetId());
    At(2)->action = [this, act = GetParam().action, done = std::make_shared<bool>(false)](Sleeper& s,
                                                                                          uint32_t now) {
        if (!std::exchange(*done, true))
            act(*this, s, now);
    };
    EXPECT_EQ(Walk(10), GetParam().walk);
    EXPECT_EQ(Walk(10), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Cases, WakeQueueDuringWalkTest,
                         ::testing::Values(DuringWalkCase{"WakesBehindAndAhead",
                                                          [](WakeQueueTest&, Sleeper&, uint32_t now) {
                                                              At(5)->SleepUntil(now);
                                                              At(0)->SleepUntil(now);
                                                          },
                                                          {2, 5},
                                                          {0}},
                                           DuringWalkCase{"PutsAnObjectAheadBackToSleep",
                                                          [](WakeQueueTest&, Sleeper&, uint32_t now) {
                                                              At(5)->SleepUntil(now);
                                                              At(3)->SleepUntil(now);
                                                              At(5)->SleepUntil(now + 1);
                                                          },
                                                          {2, 3},
                                                          {}},
                                           DuringWalkCase{"MakesObjectsBehindAndAhead",
                                                          [](WakeQueueTest& test, Sleeper&, uint32_t) {
                                                              test.Make(0); // slot 1
                                                              test.Make(0); // slot 4
                                                          },
                                                          {2, 4},
                                                          {1}},
                                           DuringWalkCase{"MakesTheListLonger",
                                                          [](WakeQueueTest& test, Sleeper&, uint32_t) {
                                                              for (int i = 0; i < 12; ++i)
                                                                  test.Make(i == 11 ? 0 : kFar);
                                                          },
                                                          {2, 15},
                                                          {}},
                                           DuringWalkCase{"DeletesAnObjectAheadAndMakesOneInItsSlot",
                                                          [](WakeQueueTest& test, Sleeper&, uint32_t now) {
                                                              At(3)->SleepUntil(now);
                                                              DeleteMapObject(At(3)->GetId());
                                                              DeleteMapObject(At(0)->GetId());
                                                              test.Make(0); // slot 0
                                                              test.Make(0); // slot 1
                                                              test.Make(0); // slot 3, where a due object was
                                                          },
                                                          {2, 3},
                                                          {0, 1}},
                                           DuringWalkCase{"DeletesItself",
                                                          [](WakeQueueTest&, Sleeper& s, uint32_t now) {
                                                              At(5)->SleepUntil(now);
                                                              DeleteMapObject(s.GetId());
                                                          },
                                                          {2, 5},
                                                          {}}),
                         [](const ::testing::TestParamInfo<DuringWalkCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(WakeQueueTest, AnObjectInTheSlotOfADeletedOneIsUpdated) {
    // The deleted object slept far; the newcomer in its slot is due at once,
    // also when it was made and another made and deleted between walks.
    { Sleeper early; }
    Make(kFar);
    Make(kFar);
    EXPECT_EQ(Walk(5), (std::vector<uint32_t>{}));
    DeleteMapObject(At(0)->GetId());
    EXPECT_EQ(Walk(5), (std::vector<uint32_t>{}));
    Make(0);
    Sleeper& gone = Make(0);
    DeleteMapObject(gone.GetId());
    EXPECT_EQ(Walk(5), (std::vector<uint32_t>{0}));
    // A mover outside the object list is never updated and is no trouble
    // to the table when it goes.
    {
        Sleeper loose;
        loose.log = &log;
        EXPECT_EQ(Walk(kFar), (std::vector<uint32_t>{1}));
    }
    EXPECT_EQ(Walk(kFar + 4), (std::vector<uint32_t>{}));
}

// The walk over every slot that the wake table stands in for.
void WalkEverySlot(uint32_t now) {
    for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot) {
        MovingObject* object = MovingObjectAtSlot(slot);
        if (object && object->IsAwake(now))
            object->Update(now);
    }
    RemoveFinishedMovingObjects();
}

// A run of random updates that wake, put to sleep, make and delete each
// other; the slots updated, tick by tick.
std::vector<uint32_t> RandomRun(WakeQueueTest& t, std::vector<uint32_t>& log, bool everySlot) {
    std::mt19937 random(77);
    std::function<void(Sleeper&, uint32_t)> act = [&](Sleeper& self, uint32_t now) {
        self.SetPeriod(1 + random() % 20);
        const uint32_t pick = random() % 12;
        const uint32_t other = uint32_t(random() % (MovingObjectSlotCount() + 1));
        Sleeper* target = other == self.Slot() ? nullptr : dynamic_cast<Sleeper*>(MovingObjectAtSlot(other));
        if (pick == 0) {
            Sleeper& made = t.Make(now + random() % 3);
            made.action = act;
        } else if (pick == 1 && target) {
            DeleteMapObject(target->GetId());
        } else if (pick <= 4 && target) {
            target->SleepUntil(now + random() % 4);
        }
    };
    for (uint32_t i = 0; i < 40; ++i)
        t.Make(random() % 50).action = act;
    std::vector<uint32_t> all;
    for (uint32_t now = 0; now < 1000; ++now) {
        log.clear();
        everySlot ? WalkEverySlot(now) : UpdateMovingObjects(now);
        all.insert(all.end(), log.begin(), log.end());
        all.push_back(UINT32_MAX);
    }
    DeleteAllMovingObjects();
    return all;
}

TEST_F(WakeQueueTest, RandomRunUpdatesAsAWalkOverEverySlot) {
    const std::vector<uint32_t> expected = RandomRun(*this, log, true);
    ResetWorld(64, 64);
    SetUp();
    const std::vector<uint32_t> got = RandomRun(*this, log, false);
    // Enough updates to have made and deleted many objects.
    EXPECT_GT(expected.size(), 3000u);
    EXPECT_EQ(got, expected);
}

} // namespace
