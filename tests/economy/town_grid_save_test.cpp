// A town plan's and a priority grid's "data" chunk: the head saved before
// the cells, what a load takes and what it refuses.
#include "economy/city_plan.h"
#include "economy/city_site_grid.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/memory_stream.h"
#include "tests/files/memory_save.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGridSaveTown = 7;

// The bytes of a stream holding whatever write puts there.
std::vector<uint8_t> GridStream(const std::function<void()>& write) {
    return StoreInMemory(write);
}

bool ReadGridStream(const std::vector<uint8_t>& bytes, const std::function<bool()>& read) {
    bool ok = false;
    return LoadFromMemory(bytes, [&] { ok = read(); }) && ok;
}

// A "data" chunk as a plan's, its head cut to headBytes.
std::vector<uint8_t> PlanChunkWithHead(uint32_t headBytes, uint32_t width, uint32_t height) {
    return GridStream([&] {
        uint32_t tag = ChunkTag("data");
        BeginChunk(tag);
        uint8_t head[36] = {uint8_t(width), 0, 0, 0, uint8_t(height), 0, 0, 0, kGridSaveTown, 0, 0, 0, 1};
        TransferSized(head, headBytes);
        std::vector<uint8_t> cells(size_t(width) * height, kPlanRoad);
        TransferVector(cells);
        TransferVector(cells);
        EndChunk();
    });
}

CityPlan SamplePlan() {
    CityPlan plan;
    plan.Resize(3, 2);
    plan.Link(kGridSaveTown, 10, 20);
    plan.SetCell(1, 0, kPlanRoad);
    plan.SetCell(2, 1, kPlanLot);
    plan.SetPlanned(true);
    return plan;
}

TEST(TownGridSave, APlanLoadsBackItsSizeFlagAndCells) {
    CityPlan saved = SamplePlan();
    const std::vector<uint8_t> bytes = GridStream([&] { EXPECT_TRUE(saved.Transfer(3, 2)); });

    CityPlan loaded;
    loaded.Resize(3, 2);
    loaded.Link(kGridSaveTown, 10, 20);
    ASSERT_TRUE(ReadGridStream(bytes, [&] { return loaded.Transfer(3, 2); }));
    EXPECT_TRUE(loaded.IsPlanned());
    EXPECT_EQ(loaded.GetCell(1, 0), kPlanRoad);
    EXPECT_EQ(loaded.GetCell(2, 1), kPlanLot);
    EXPECT_EQ(loaded.GetCell(0, 0), kPlanOpen);
}

// A plan whose head is cut short or whose size is not the town's is
// refused, and the plan in memory stays as it was.
TEST(TownGridSave, APlanThatDoesNotFitItsTownIsRefusedAndLeavesThePlan) {
    struct Case {
        const char* what;
        uint32_t headBytes, width, height;
        bool taken;
    } const cases[] = {
        {"whole", 36, 3, 2, true},
        {"head cut after the size", 8, 3, 2, false},
        {"head cut inside the height", 6, 3, 2, false},
        {"wider than the town", 36, 4, 2, false},
        {"lower than the town", 36, 3, 1, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = PlanChunkWithHead(c.headBytes, c.width, c.height);
        CityPlan plan = SamplePlan();
        plan.SetPlanned(false);
        EXPECT_EQ(ReadGridStream(bytes, [&] { return plan.Transfer(3, 2); }), c.taken) << c.what;
        EXPECT_EQ(plan.IsPlanned(), c.taken) << c.what;
        EXPECT_EQ(plan.GetCell(0, 0), c.taken ? kPlanRoad : kPlanOpen) << c.what;
        EXPECT_EQ(plan.GetWidth(), 3u) << c.what;
    }
}

TEST(TownGridSave, APriorityGridLoadsBackOrIsRefusedWhole) {
    CitySiteGrid saved;
    saved.Resize(2, 3);
    saved.Link(kGridSaveTown, 0, 0);
    saved.SetCell(1, 2, -5);
    const std::vector<uint8_t> bytes = GridStream([&] { EXPECT_TRUE(saved.Transfer(2, 3)); });

    CitySiteGrid loaded;
    loaded.Resize(2, 3);
    loaded.Link(kGridSaveTown, 0, 0);
    ASSERT_TRUE(ReadGridStream(bytes, [&] { return loaded.Transfer(2, 3); }));
    EXPECT_EQ(loaded.GetCell(1, 2), -5);

    CitySiteGrid other;
    other.Resize(3, 3);
    other.Link(kGridSaveTown, 0, 0);
    other.SetCell(1, 2, 9);
    EXPECT_FALSE(ReadGridStream(bytes, [&] { return other.Transfer(3, 3); }));
    EXPECT_EQ(other.GetWidth(), 3u);
    EXPECT_EQ(other.GetCell(1, 2), 9);
}

} // namespace
