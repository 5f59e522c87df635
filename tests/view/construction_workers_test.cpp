// The route construction workers: one stands on the next step of each job
// a worker is at, animated by its row's pace, and leaves when that step's
// work is done: a way piece's construction mark goes, a bridge piece is
// built, a special track is counted down past the step. A step whose work
// is done already or a row without a worker gets none.
#include "data/generated/route_tables.h"
#include "tests/world/world_fixture.h"
#include "transport/route_construction.h"
#include "transport/special_track.h"
#include "view/construction_workers.h"
#include "view/screen_effects.h"
#include "world/bridge_span.h"

#include <gtest/gtest.h>

#include <functional>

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
        QueueStep(x, y, kind, 0, 0);
    }
    // A step of the road row that a worker is at.
    static void QueueStep(uint32_t x, uint32_t y, uint32_t kind, uint32_t handle, uint32_t value) {
        AddConstructionStep(x, y, 0, kRoadRow, kind, handle, value, true);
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
    EXPECT_FALSE(workers[0]->IsDone(CurrentWorld(), 1400));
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
        {"a special track's step whose piece is gone", kSpecialTrackStep, true, true},
        {"a step of an unknown kind", 7, true, true},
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

// The workers on the other steps: a bridge or tunnel piece in either of
// the tile's attachment slots, and a special track whose count the steps
// lower one by one. Each worker stays while its work is open and leaves
// once it is done; a step whose work is done already gets none.
class WorkersOnPiecesTest : public ConstructionWorkersTest {
protected:
    static constexpr uint8_t kPieceType = 0;
    static constexpr int32_t kBridgeRow = 9, kTunnelRow = 10;
    void SetUp() override {
        ConstructionWorkersTest::SetUp();
        InstallSpecialTracks();
        SpecialTracksTable::Clear();
        SpecialTracksTable::GetOrCreateRow(kPieceType)->PathTable.Resize(2, 3);
    }
    void TearDown() override {
        DeleteAllMapObjects();
        RegisterMapObjectClass(kCategoryBuilding, kSpecialTrackSubtype, nullptr);
        SpecialTracksTable::Clear();
        ConstructionWorkersTest::TearDown();
    }
};

TEST_F(WorkersOnPiecesTest, AWorkerLeavesWhenItsPieceIsDone) {
    // A bridge takes the tile's first slot, a tunnel under it the second.
    RouteBuilderTable::GetOrCreateRow(kBridgeRow)->IsBridge = 1;
    RouteBuilderTable::GetOrCreateRow(kTunnelRow)->IsBridge = 2;
    BridgeSpan* first = CreateBridgeSpan(20, 30, 24, 30, kBridgeRow, 0);
    ASSERT_NE(first, nullptr);
    BridgeSpan* second = CreateBridgeSpan(22, 28, 22, 32, kTunnelRow, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Map().GetLayer1Object(22, 30), first->GetId());
    ASSERT_EQ(Map().GetLayer2Object(22, 30), second->GetId());
    auto* piece = dynamic_cast<SpecialTrack*>(CreateMapObject(kCategoryBuilding, kSpecialTrackSubtype));
    ASSERT_NE(piece, nullptr);
    piece->SetOwner(0);
    piece->SetCount(true);
    ASSERT_EQ(piece->GetCount(), 3);

    struct Case {
        const char* what;
        uint32_t kind, handle, value;
        std::function<void()> open, finish;
    };
    const Case cases[] = {
        {"a span in the first slot", 1, 0, 0, [&] { first->SetChainUnderConstruction(true); },
         [&] { first->SetChainUnderConstruction(false); }},
        {"a span in the second slot", 2, 0, 0, [&] { second->SetChainUnderConstruction(true); },
         [&] { second->SetChainUnderConstruction(false); }},
        {"a special track's first step", kSpecialTrackStep, piece->GetId(), 3, [&] { piece->SetCount(true); },
         [&] { piece->DecrementCount(); }},
        {"a special track's last step", kSpecialTrackStep, piece->GetId(), 1,
         [&] {
             piece->SetCount(true);
             piece->DecrementCount();
             piece->DecrementCount();
         },
         [&] { piece->DecrementCount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetConstructionQueue().Clear();
        // Done already: no worker.
        c.open();
        c.finish();
        QueueStep(22, 30, c.kind, c.handle, c.value);
        PlaceConstructionWorkers(1000);
        EXPECT_TRUE(Workers().empty());
        // Open: one worker, however often the queue is looked at.
        c.open();
        PlaceConstructionWorkers(1000);
        PlaceConstructionWorkers(1010);
        ASSERT_EQ(Workers().size(), 1u);
        EXPECT_EQ(Workers()[0]->EndKind(), c.kind);
        UpdateScreenEffects(1100);
        EXPECT_EQ(Workers().size(), 1u);
        c.finish();
        UpdateScreenEffects(1200);
        EXPECT_TRUE(Workers().empty());
    }
    // A piece taken away, or an id that names no special track, ends the
    // worker as well.
    piece->SetCount(true);
    const ConstructionWorkerEffect onPiece(22, 30, 1, 1, kSpecialTrackStep, 0, piece->GetId(), 3);
    const ConstructionWorkerEffect onSpan(22, 30, 1, 1, kSpecialTrackStep, 0, first->GetId(), 0);
    EXPECT_FALSE(onPiece.IsDone(CurrentWorld(), 0));
    EXPECT_TRUE(onSpan.IsDone(CurrentWorld(), 0));
    DeleteMapObject(piece->GetId());
    EXPECT_TRUE(onPiece.IsDone(CurrentWorld(), 0));
}

} // namespace
