/*
 * Checks how factories, storage halls and stations on a test map are tied together when they lie
 * within the station radius. Each test places objects through the fixture, runs the free linking,
 * preview or collecting functions over the whole world, and compares what a recording station was
 * told. The radius comes from row 0 of the global constants table, so it has to be set before
 * those functions run. The last test drives the budgeted footprint walker directly, without any
 * map objects.
 */
#include "world/catchment.h"

#include "data/generated/economy_tables.h"
#include "world/catchment_parties.h"
#include "world_fixture.h"

#include <set>

namespace {

// Keeps the links it is given instead of acting on them, so a test can compare them exactly: a
// missing or an extra handle both fail. Being sets, they don't show whether the same link was
// added twice.
class RecordingStation : public StationBase {
public:
    std::set<ObjectHandle> links, neighbours;
    // The tiles of its buildings, which no map cell names; none when empty.
    TileRect buildings;
    bool GetBuildingRect(TileRect& out) const override {
        out = buildings;
        // A zero width means no separate buildings, though out is written either way.
        return buildings.width > 0;
    }
    void AddCatchmentLink(ObjectHandle id) override { links.insert(id); }
    void LinkNeighbourStation(ObjectHandle id) override { neighbours.insert(id); }
    void CollectCatchmentLinks(std::set<ObjectHandle>& out) const override {
        // Adds to what out already holds, so the links of several stations can be gathered in one
        // set.
        out.insert(links.begin(), links.end());
    }
};

class CatchmentTest : public WorldTest {
protected:
    void SetUp() override {
        ResetWorld(256, 256);
        // Reach is counted from the footprint's edge: a 2 wide factory at x 10 ends at 11, so 14
        // is the last column reached.
        GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 3;
        // Must come before the first Station call, which casts whatever class 1, subtype 2 creates
        // to RecordingStation.
        RegisterMapObjectClass(1, 2, [](int32_t) { return std::make_unique<RecordingStation>(); });
    }
    void TearDown() override {
        // The registration and the table row are global, so both are taken back before the next
        // fixture runs.
        RegisterMapObjectClass(1, 2, nullptr);
        GlobalConstantsTable::Clear();
        WorldTest::TearDown();
    }
    RecordingStation* Station(int32_t x, int32_t y, int32_t owner) {
        auto* s = static_cast<RecordingStation*>(CreateMapObject(1, 2));
        s->SetOwner(owner);
        EXPECT_TRUE(s->Place(x, y, 2, 1, 1, 1));
        return s;
    }
    Building* Place(int32_t subtype, int32_t x, int32_t y, int32_t w, int32_t h, int32_t owner) {
        auto* b = static_cast<Building*>(CreateMapObject(1, subtype));
        b->SetOwner(owner);
        EXPECT_TRUE(b->Place(x, y, subtype, w, h, 1));
        return b;
    }
};

TEST_F(CatchmentTest, FactoriesAndHallsReachStationsByOwner) {
    Building* neutral = Place(1, 10, 10, 2, 2, kNeutralOwner);
    Building* hall = Place(6, 40, 40, 2, 2, 0);
    RecordingStation* near = Station(14, 10, 1); // 3 tiles right of the factory
    RecordingStation* far = Station(15, 10, 1);  // 4 tiles: out of reach
    // Two rows below the hall and of its owner; the station at 38 is as near, but owner 1 keeps it
    // unlinked.
    RecordingStation* ownHall = Station(42, 43, 0);
    RecordingStation* otherHall = Station(38, 40, 1);
    LinkFactoriesToStations();
    LinkStorageHallsToStations();
    EXPECT_EQ(near->links, std::set<ObjectHandle>{neutral->GetId()});
    EXPECT_TRUE(far->links.empty());
    EXPECT_EQ(ownHall->links, std::set<ObjectHandle>{hall->GetId()});
    EXPECT_TRUE(otherHall->links.empty());
}

// A station's buildings stand on tiles that name nothing; they are the
// station's all the same: a hall and a factory within reach of them are
// linked, a station beside them is its neighbour, and the hall's preview
// marks it.
TEST_F(CatchmentTest, TheTilesOfAStationsBuildingsAreItsOwn) {
    RecordingStation* quay = Station(60, 60, 0); // its water, named
    quay->buildings = {56, 60, 2, 3};            // its sheds west of it
    // Three tiles from the sheds, seven and five from the water; and one
    // five tiles from the sheds.
    Building* hall = Place(6, 52, 60, 2, 2, 0);
    // The sheds cover rows 60 to 62, so row 65 is just in reach.
    Building* factory = Place(1, 58, 65, 2, 2, kNeutralOwner);
    Place(1, 50, 64, 2, 2, kNeutralOwner);
    RecordingStation* beside = Station(55, 61, 0);
    LinkNeighbourStations();
    LinkFactoriesToStations();
    LinkStorageHallsToStations();
    EXPECT_EQ(quay->links, (std::set<ObjectHandle>{hall->GetId(), factory->GetId()}));
    EXPECT_EQ(quay->neighbours, (std::set<ObjectHandle>{quay->GetId(), beside->GetId()}));
    // From x 53 the sheds at 56 are 3 tiles off, the water at 60 is 7.
    MarkStationsNearStorageHall(53, 60, 0);
    EXPECT_EQ(quay->GetHighlight(), 1u);
}

TEST_F(CatchmentTest, LargeFootprintsAreWalkedToTheEnd) {
    // 130 x 130 grown by 3 is far more than one walking budget.
    Building* factory = Place(1, 0, 0, 130, 130, kNeutralOwner);
    // The factory ends at 129 and 129 + 3 = 132, so only the far corner of the grown area touches
    // this station.
    RecordingStation* corner = Station(132, 132, 0);
    LinkFactoriesToStations();
    EXPECT_EQ(corner->links, std::set<ObjectHandle>{factory->GetId()});
    EXPECT_EQ(ListUnservedFactories().size(), 0u);
}

TEST_F(CatchmentTest, NeighbourStationsOfOneOwner) {
    RecordingStation* a = Station(50, 50, 0);
    RecordingStation* b = Station(51, 50, 0);
    RecordingStation* c = Station(50, 51, 1);
    LinkNeighbourStations();
    // A station counts among its own neighbours; c touches a but has another owner.
    EXPECT_EQ(a->neighbours, (std::set<ObjectHandle>{a->GetId(), b->GetId()}));
    EXPECT_EQ(c->neighbours, std::set<ObjectHandle>{c->GetId()});
}

TEST_F(CatchmentTest, PreviewsAndCollection) {
    // Both subtype 3 buildings answer with this one handle, so the collection has to drop the
    // repeat.
    Services().townFactoryOfHouse = [](const MapObject&) { return 0x80000u + 200; };
    CreateMapObject(1, 1, 0x80000 + 200);
    Building* factory = Place(1, 100, 100, 1, 1, kNeutralOwner);
    Place(3, 97, 100, 1, 1, kNeutralOwner);
    Place(3, 98, 101, 1, 1, kNeutralOwner);
    std::vector<MapObject*> reached = CollectBuildingsInCatchment(99, 99, 0, 0);
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_EQ(reached[0], factory);
    EXPECT_EQ(reached[1]->GetId(), 0x80000u + 200) << "the town's factory once";
    int marks = 0;
    Services().queueCatchmentMarker = [&](int32_t, int32_t) { ++marks; };
    ShowCatchmentMarks(100, 50, 0, 0);
    // Radius 3 gives 3 + 1 + 3 = 7 tiles a side, with one tile left unmarked.
    EXPECT_EQ(marks, 7 * 7 - 1);
    GlobalConstantsTable::GetOrCreateRow(0)->StationRadius = 0;
    marks = 0;
    ShowCatchmentMarks(100, 50, 0, 0);
    // The factory is right beside this tile, yet radius 0 reaches nothing.
    MarkBuildingsInCatchment(101, 100, 0, 0);
    EXPECT_EQ(marks, 0);
    EXPECT_EQ(factory->GetHighlight(), 0u);
}

TEST_F(CatchmentTest, WalkerStepsThroughItsBudget) {
    struct Counter : FootprintVisitor {
        int visits = 0;
        void Visit(int32_t, int32_t) override { ++visits; }
    } counter;
    FootprintWalker walker;
    EXPECT_FALSE(walker.Step(5)) << "a fresh walker is done";
    walker.Set(0, 0, 9, 9);
    walker.Start(&counter);
    // The area is 10 by 10, both ends included: 60 visits leave 40, which the second step finishes
    // within its budget.
    EXPECT_TRUE(walker.Step(60));
    EXPECT_FALSE(walker.Step(60));
    EXPECT_EQ(counter.visits, 100);
    EXPECT_EQ(TileDistance({0, 0}, {3, 4}), 5);
}

} // namespace
