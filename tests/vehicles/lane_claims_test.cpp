// Taking and letting go of a tile's lanes in one look-up per lane: a lane
// goes to its claimant unless an existing object holds it, and only the
// releasing object's own lanes are freed.
#include "tests/world/world_fixture.h"
#include "vehicles/movers.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

class LaneClaimsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RegisterMoverClasses();
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                               [](int32_t) { return std::make_unique<Vehicle>(); });
        ASSERT_NE(CreateMapObject(kCategoryMoving, kVehicleSubtype, kSelf), nullptr);
        ASSERT_NE(CreateMapObject(kCategoryMoving, kVehicleSubtype, kOther), nullptr);
    }

    static constexpr uint32_t kRoad = 0, kTrack = 1;
    static inline const ObjectHandle kSelf = MakeObjectHandle(kCategoryMoving, 1);
    static inline const ObjectHandle kOther = MakeObjectHandle(kCategoryMoving, 2);
    // An id no object answers to: a holder that is gone.
    static inline const ObjectHandle kGone = MakeObjectHandle(kCategoryMoving, 9);
};

TEST_F(LaneClaimsTest, AClaimTakesOnlyALaneNoExistingObjectHolds) {
    struct Case {
        uint32_t mode;
        uint32_t level;
        ObjectHandle before;
        ObjectHandle after;
    };
    const Case cases[] = {
        {kRoad, 0, 0, kSelf},
        {kRoad, 0, kGone, kSelf},
        {kRoad, 0, kOther, kOther},
        {kRoad, 0, kSelf, kSelf},
        {kTrack, 1, 0, kSelf},
        {kTrack, 0, kOther, kOther},
        {kRoad, kLaneLevelDeck, 0, kSelf},
        {kRoad, kLaneLevelDeck, kGone, kSelf},
    };
    int32_t x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " level " << c.level << " before " << c.before);
        // A tile of its own for each case; on the first the grid holds no
        // lanes yet and the claim makes them.
        x += 3;
        const int32_t y = 5;
        if (c.before != 0)
            SetLaneHolder(TheWorld(), c.mode, x, y, 1, c.before, c.level);
        ClaimLaneIfFree(TheWorld(), c.mode, x, y, 1, c.level, kSelf);
        EXPECT_EQ(GetLaneHolder(TheWorld(), c.mode, x, y, 1, c.level), c.after);
        // The other lane and the ground beneath a deck or tunnel stay as
        // they were.
        EXPECT_EQ(GetLaneHolder(TheWorld(), c.mode, x, y, 0, c.level), 0u);
        if (c.level != 0) {
            EXPECT_EQ(GetLaneHolder(TheWorld(), c.mode, x, y, 1, 0), 0u);
        }
    }
    // Off the map nothing is claimed, and nothing breaks.
    ClaimLaneIfFree(TheWorld(), kRoad, -1, 5, 0, 0, kSelf);
    ClaimLaneIfFree(TheWorld(), kRoad, 64, 5, 0, 0, kSelf);
    EXPECT_EQ(GetLaneHolder(TheWorld(), kRoad, -1, 5, 0, 0), 0u);
}

TEST_F(LaneClaimsTest, AReleaseFreesOnlyTheReleasingObjectsLanes) {
    struct Case {
        std::array<ObjectHandle, 2> before;
        std::array<ObjectHandle, 2> after;
    };
    const Case cases[] = {
        {{kSelf, kSelf}, {0, 0}},
        {{kSelf, kOther}, {0, kOther}},
        {{kOther, kSelf}, {kOther, 0}},
        {{kOther, kGone}, {kOther, kGone}},
        {{0, 0}, {0, 0}},
    };
    for (uint32_t level : {0u, 2u, kLaneLevelDeck})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "level " << level << " lanes " << c.before[0] << "," << c.before[1]);
            for (uint32_t lane = 0; lane < 2; ++lane)
                SetLaneHolder(TheWorld(), kRoad, 7, 9, lane, c.before[lane], level);
            ReleaseLanesOf(TheWorld(), kRoad, 7, 9, level, kSelf);
            for (uint32_t lane = 0; lane < 2; ++lane)
                EXPECT_EQ(GetLaneHolder(TheWorld(), kRoad, 7, 9, lane, level), c.after[lane])
                    << "lane " << lane;
        }
    // A tile whose lanes were never made stays unmade.
    ReleaseLanesOf(TheWorld(), kRoad, 40, 40, 0, kSelf);
    EXPECT_EQ(GetLaneHolder(TheWorld(), kRoad, 40, 40, 0, 0), 0u);
}

} // namespace
