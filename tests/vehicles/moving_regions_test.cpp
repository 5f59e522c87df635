// The region index of moving objects follows them as they move, are
// deleted and made anew, and when their positions come from a file.
#include "tests/vehicles/region_index_check.h"
#include "tests/world/world_fixture.h"
#include "vehicles/moving_object.h"
#include "vehicles/moving_regions.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kRegionMoverSubtype = 0;

class RegionMover : public MovingObject {};

class RegionIndexTest : public WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        RegisterMapObjectClass(kCategoryMoving, kRegionMoverSubtype,
                               [](int32_t) { return std::make_unique<RegionMover>(); });
    }

    static MovingObject& Make(int32_t x, int32_t y) {
        auto* mover = dynamic_cast<MovingObject*>(CreateMapObject(kCategoryMoving, kRegionMoverSubtype));
        EXPECT_NE(mover, nullptr);
        mover->SetPosition(x, y);
        return *mover;
    }
};

constexpr int32_t kFar = MovingRegionIndex::kMaxRegionsPerSide * MovingRegionIndex::kRegionSide;

TEST_F(RegionIndexTest, ObjectsAreListedInTheRegionOfTheirTile) {
    struct Case {
        const char* name;
        // Acts on three objects made at (5, 5), (20, 3) and (40, 40), the
        // index looked at once before.
        std::function<void(std::vector<MovingObject*>&)> act;
    };
    const Case cases[] = {
        {"as made", [](std::vector<MovingObject*>&) {}},
        {"moved inside its region", [](std::vector<MovingObject*>& o) { o[0]->SetPosition(15, 0); }},
        {"moved a region on", [](std::vector<MovingObject*>& o) { o[0]->SetPosition(16, 5); }},
        {"moved a long way", [](std::vector<MovingObject*>& o) { o[2]->SetPosition(3, 60); }},
        {"moved through its base class",
         [](std::vector<MovingObject*>& o) { static_cast<MapObject&>(*o[2]).SetPosition(70, 9); }},
        {"moved off the map", [](std::vector<MovingObject*>& o) { o[1]->SetPosition(-1, -1); }},
        {"moved past the grid", [](std::vector<MovingObject*>& o) { o[1]->SetPosition(kFar, 2); }},
        {"moved back from off the map",
         [](std::vector<MovingObject*>& o) {
             o[1]->SetPosition(-3, 7);
             CurrentMovingRegions();
             o[1]->SetPosition(33, 2);
         }},
        {"grid grown past the map", [](std::vector<MovingObject*>& o) { o[0]->SetPosition(200, 300); }},
        {"deleted",
         [](std::vector<MovingObject*>& o) {
             DeleteMapObject(o[1]->GetId());
             o[1] = nullptr;
         }},
        {"deleted, its slot taken by a new one",
         [](std::vector<MovingObject*>& o) {
             DeleteMapObject(o[0]->GetId());
             o[0] = &Make(50, 20);
         }},
        {"moved away and back before the index looks",
         [](std::vector<MovingObject*>& o) {
             o[0]->SetPosition(40, 5);
             o[0]->SetPosition(6, 6);
             o[0]->SetPosition(7, 7);
         }},
        {"moved, then deleted before the index looks",
         [](std::vector<MovingObject*>& o) {
             o[1]->SetPosition(60, 60);
             DeleteMapObject(o[1]->GetId());
             o[1] = nullptr;
         }},
        {"moved, deleted and its slot taken before the index looks",
         [](std::vector<MovingObject*>& o) {
             o[0]->SetPosition(30, 30);
             DeleteMapObject(o[0]->GetId());
             o[0] = &Make(50, 20);
         }},
        {"made and moved before the index looks",
         [](std::vector<MovingObject*>& o) {
             MovingObject& made = Make(1, 1);
             made.SetPosition(60, 1);
             o.push_back(&made);
         }},
        {"all deleted",
         [](std::vector<MovingObject*>& o) {
             DeleteAllMovingObjects();
             o.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteAllMapObjects();
        std::vector<MovingObject*> objects{&Make(5, 5), &Make(20, 3), &Make(40, 40)};
        ASSERT_EQ(RegionIndexMismatch(), "");
        c.act(objects);
        EXPECT_EQ(RegionIndexMismatch(), "");
        std::string problems;
        const auto listed = ListedRegions(problems);
        for (const MovingObject* object : objects)
            if (object) {
                const auto found = listed.find((object->GetId() & kObjectIndexMask) - 1);
                ASSERT_NE(found, listed.end());
                EXPECT_EQ(found->second, ExpectedRegion(object->GetX(), object->GetY()));
            }
    }
    DeleteAllMapObjects();
}

// A region lists its objects in slot order whatever order they came in.
TEST_F(RegionIndexTest, ARegionListsItsObjectsInSlotOrder) {
    std::vector<MovingObject*> objects;
    for (int32_t i = 0; i < 6; ++i)
        objects.push_back(&Make(40 + i, 40));
    CurrentMovingRegions();
    for (size_t i : {4u, 1u, 5u, 0u, 3u, 2u})
        objects[i]->SetPosition(int32_t(i), 2);
    const MovingRegionIndex& index = CurrentMovingRegions();
    std::vector<uint32_t> expected;
    for (const MovingObject* object : objects)
        expected.push_back((object->GetId() & kObjectIndexMask) - 1);
    std::vector<uint32_t> listed;
    for (const MovingRegionEntry& e : index.RegionSlots(0, 0))
        listed.push_back(e.slot);
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(index.RegionSlots(2, 2).empty());
    DeleteAllMapObjects();
}

// Objects of a region that move inside it keep their own entries while
// others before them in slot order come and go, shifting the list.
TEST_F(RegionIndexTest, MovesInsideARegionFollowTheListAsItShifts) {
    struct Move {
        size_t object;
        int32_t x, y;
    };
    // Six objects made in region (2, 2); each step moves one of them.
    const Move steps[] = {
        {5, 41, 41}, // inside the region, the list as made
        {0, 3, 3},   // the first leaves: the others move up a place
        {5, 42, 42}, {4, 43, 33}, {1, 2, 2},   {5, 44, 44}, {3, 45, 45},
        {0, 46, 46}, // the first comes back: the others move down a place
        {5, 47, 47}, {2, 48, 34}, {0, 47, 40}, {4, 40, 47}, {5, 32, 32},
    };
    std::vector<MovingObject*> objects;
    for (int32_t i = 0; i < 6; ++i)
        objects.push_back(&Make(32 + i, 40));
    CurrentMovingRegions();
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        objects[steps[i].object]->SetPosition(steps[i].x, steps[i].y);
        EXPECT_EQ(RegionIndexMismatch(), "");
    }
    DeleteAllMapObjects();
}

// Positions written behind the index's back, as a load reads them, are
// taken up once the lanes are made anew, as a load has them.
TEST_F(RegionIndexTest, PositionsReadFromAFileAreTakenUpAfterALoad) {
    MovingObject& object = Make(5, 5);
    CurrentMovingRegions();
    static_cast<MapObject&>(object).SetPosition(50, 50);
    InvalidateLanes();
    EXPECT_EQ(RegionIndexMismatch(), "");
    DeleteAllMapObjects();
}

} // namespace
