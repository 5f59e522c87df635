// The route construction workers: one stands on the next way piece of each
// job a worker is at, animated by its row's pace, and leaves when the
// piece's construction mark goes; a job of a special track, a tile without
// the mark or a row without a worker gets none.
#include "data/generated/route_tables.h"
#include "tests/world/world_fixture.h"
#include "transport/route_construction.h"
#include "view/construction_workers.h"
#include "view/screen_effects.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRoadRow = 7, kRoad = 2, kWorkerType = 1;

class ConstructionWorkersTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RouteBuilderTable::Clear();
        RouteConstructionWorkerTable::Clear();
        RouteBuilderRow* road = RouteBuilderTable::GetOrCreateRow(kRoadRow);
        road->RouteType = kRoad;
        road->ConstructionWorker.Resize(2, 1);
        road->ConstructionWorker.SetCell(0, 0, 1800.0f);
        road->ConstructionWorker.SetCell(1, 0, float(kWorkerType));
        RouteConstructionWorkerRow* worker = RouteConstructionWorkerTable::GetOrCreateRow(kWorkerType);
        worker->MSPerFrame = 40;
        worker->NrOfFrames = 8;
        worker->NrOfCycles = 2;
        worker->NrOfFieldsPerBuild = 1;
        GetConstructionQueue().Clear();
    }
    void TearDown() override {
        DeleteAllScreenEffects();
        GetConstructionQueue().Clear();
        RouteBuilderTable::Clear();
        RouteConstructionWorkerTable::Clear();
        WorldTest::TearDown();
    }
    // A piece of road at (x, y) waiting for the worker of player 0.
    static void QueueRoad(uint32_t x, uint32_t y, uint32_t kind = 0) {
        Map().SetRouteKindAndClear(x, y, 2);
        Map().SetRouteFlagA(kRoad, x, y, true);
        AddConstructionStep(x, y, 0, kRoadRow, kind, 0, 0, true);
        ConstructionRowRecord& record = GetConstructionQueue().players[0][kRoadRow];
        record.busy = 1;
    }
    static std::vector<const ConstructionWorkerEffect*> Workers() {
        std::vector<const ConstructionWorkerEffect*> out;
        for (const auto& effect : ScreenEffectsOf().effects)
            if (const auto* w = dynamic_cast<const ConstructionWorkerEffect*>(effect.get()))
                out.push_back(w);
        return out;
    }
};

TEST_F(ConstructionWorkersTest, AWorkerStandsOnThePieceUntilItsMarkGoes) {
    QueueRoad(10, 12);
    PlaceConstructionWorkers(1000);
    PlaceConstructionWorkers(1010); // one worker a piece
    std::vector<const ConstructionWorkerEffect*> workers = Workers();
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0]->X(), 10);
    EXPECT_EQ(workers[0]->Y(), 12);
    EXPECT_EQ(workers[0]->WorkerType(), int32_t(kWorkerType));
    // Eight pictures of 40 ms, over again.
    const std::pair<uint32_t, int32_t> frames[] = {{1000, 0}, {1039, 0}, {1040, 1}, {1319, 7}, {1320, 0}};
    for (const auto& [t, frame] : frames)
        EXPECT_EQ(workers[0]->FrameAt(t), frame) << t;
    EXPECT_FALSE(workers[0]->IsDone(1400));
    UpdateScreenEffects(1400);
    EXPECT_EQ(Workers().size(), 1u);
    // The piece is laid: the mark goes, and so does the worker.
    Map().SetRouteFlagA(kRoad, 10, 12, false);
    UpdateScreenEffects(1500);
    EXPECT_TRUE(Workers().empty());
}

TEST_F(ConstructionWorkersTest, NoWorkerWithoutAWayPieceMarkOrWorkerRow) {
    struct Case {
        const char* what;
        uint32_t kind;
        bool mark;
        bool workerRow;
    };
    const Case cases[] = {
        {"a special track's step", kSpecialTrackStep, true, true},
        {"a tile without the mark", 0, false, true},
        {"a row without a worker", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QueueRoad(20, 20, c.kind);
        Map().SetRouteFlagA(kRoad, 20, 20, c.mark);
        if (!c.workerRow)
            RouteBuilderTable::FindMutable(int32_t(kRoadRow))->ConstructionWorker = ValueTable();
        PlaceConstructionWorkers(1000);
        EXPECT_TRUE(Workers().empty());
        GetConstructionQueue().Clear();
        SetUp();
    }
}

} // namespace
