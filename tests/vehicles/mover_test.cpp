// The farm animals and the field machines: the sweep of a harvester over
// its farm, its graphic by year, its saved record, and the animals' walks
// inside their building's footprint.
#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/vehicles/saved_mover_record.h"
#include "tests/world/object_section.h"
#include "tests/world/world_fixture.h"
#include "vehicles/building_walker.h"
#include "vehicles/harvester.h"
#include "vehicles/movers.h"
#include "world/catchment_parties.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// A farm that writes down the fields reported to it.
class RecordingFarm : public FactoryBase {
public:
    // Reports are only collected, in the order they come in, as pairs of field index and stage
    // value. Nothing goes on to the base class, so a test can read what a harvester sent without
    // any farm state changing.
    void SetFieldStage(uint32_t index, uint32_t value) override { reports.push_back({index, value}); }
    std::vector<std::pair<uint32_t, uint32_t>> reports;
};

// Puts farms, harvesters and animals into the fixture's world. The tests pass times to
// UpdateMovingObjects themselves, so steps fall due at exact milliseconds and not by running the
// game loop.
class MoverTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RegisterMoverClasses();
        // Factories made from here on are RecordingFarm objects. The cast in Farm() depends on it,
        // so this has to be registered before a test makes its first farm.
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype,
                               [](int32_t) { return std::make_unique<RecordingFarm>(); });
        VehicleConstantsTable::GetOrCreateRow(0)->AnimalSpeedLimit = 200;
    }

    // The reference is to an object held in the world's object list, so it must not be used after
    // the farm is deleted or the objects are reloaded. Tests that go on after a reload keep the id
    // instead.
    static RecordingFarm& Farm(int32_t x, int32_t y, int32_t w, int32_t h, int32_t type = 0) {
        auto* farm = dynamic_cast<RecordingFarm*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
        EXPECT_NE(farm, nullptr);
        farm->SetTypeIndex(type);
        farm->Place(x, y, kFactorySubtype, w, h, 1);
        return *farm;
    }
    static Harvester& NewHarvester(const RecordingFarm& farm) {
        auto* h = dynamic_cast<Harvester*>(CreateMapObject(kCategoryMoving, kHarvesterSubtype));
        EXPECT_NE(h, nullptr);
        h->Init(farm.GetId(), farm.GetX(), farm.GetY());
        return *h;
    }
    // Runs the movers' updates a second at a time until the harvester is
    // gone or the time is up; answers the tiles it stood on.
    static std::vector<std::pair<int32_t, int32_t>> Drive(ObjectHandle id, uint32_t seconds) {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        // The machine deletes itself at the end of its sweep, so the id is looked up anew before
        // and after each update; a pointer kept across the update could dangle. The tile on which
        // it is removed is not recorded.
        for (uint32_t s = 0; s <= seconds && MovingObjectFromId(id); ++s) {
            // A new harvester's first step is due 500 ms after it is made and the others follow
            // 1000 ms apart, so each pass makes just one step due and no tile is missed.
            UpdateMovingObjects(CurrentGameTimeMs() + 500 + 1000 * s);
            if (const MapObject* h = MovingObjectFromId(id))
                tiles.push_back({h->GetX(), h->GetY()});
        }
        return tiles;
    }
};

// The far corner left out is 4 by 4 tiles. In a 6 by 6 farm the first 6 - 4 = 2 rows are full and
// take indexes 0 to 11; each later row has 6 - 4 = 2 fields. Tile (11, 25) is in row 5, column 1:
// 12 + 3 * 2 + 1 = 19. Tiles in the corner or outside the farm give -1.
TEST_F(MoverTest, TheFieldIndexSkipsTheFarCornerAndCountsShortRows) {
    struct Case {
        int32_t x, y, index;
    } cases[] = {
        {10, 20, 0},  {15, 20, 5},  {10, 21, 6},  {15, 21, 11}, // full rows of 6
        {10, 22, 12}, {11, 22, 13}, {12, 22, -1},               // short rows of 2
        {11, 25, 19}, {12, 25, -1}, {9, 20, -1},  {10, 26, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarvestFieldIndex(10, 20, 6, 6, c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST_F(MoverTest, AHarvesterReportsEveryFieldOnceAndNeverStopsInTheCorner) {
    // Even and odd row counts: with an odd one the sweep crosses the corner.
    const std::pair<int32_t, int32_t> sizes[] = {{6, 6}, {6, 5}, {7, 5}, {7, 9}, {9, 8}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        RecordingFarm& farm = Farm(10, 10, w, h);
        Harvester& harvester = NewHarvester(farm);
        const ObjectHandle id = harvester.GetId();
        // A sweep visits w * h - 16 fields and may cross corner tiles besides, so w * h steps and
        // a few to spare are enough for the machine to finish and leave.
        const auto tiles = Drive(id, uint32_t(w * h) + 5);
        EXPECT_EQ(MovingObjectFromId(id), nullptr) << "the machine left";
        std::set<uint32_t> seen;
        for (auto [index, value] : farm.reports) {
            EXPECT_TRUE(seen.insert(index).second) << "field " << index << " twice";
            EXPECT_EQ(value, 0u);
        }
        // Field 0 is the start tile, which the farm cleared itself.
        EXPECT_EQ(seen.size(), size_t(w * h - 17));
        // The set is sorted, so its first and last entries together with its size prove that no
        // index is left out. A 6 by 6 farm has 36 - 16 = 20 fields, numbered 0 to 19, which leaves
        // 19 reports, from 1 to 19.
        EXPECT_EQ(*seen.begin(), 1u);
        EXPECT_EQ(*seen.rbegin(), uint32_t(w * h - 17));
        // Only the footprint is checked here, since a sweep with an odd row count does pass over
        // corner tiles.
        for (auto [x, y] : tiles) {
            EXPECT_TRUE(x >= 10 && y >= 10 && x < 10 + w && y < 10 + h) << x << "," << y;
        }
        // The last tile recorded is where the machine stood before the update that removed it.
        auto [lastX, lastY] = tiles.back();
        EXPECT_GE(HarvestFieldIndex(10, 10, w, h, lastX, lastY), 0) << "it ends on a field";
        // The next size is built on the same ground, so this farm has to go first.
        DeleteMapObject(farm.GetId());
    }
}

TEST_F(MoverTest, AHarvesterStepsOncePerSecondAndStopsWhenItsFarmIsGone) {
    RecordingFarm& farm = Farm(4, 4, 6, 6);
    Harvester& harvester = NewHarvester(farm);
    const ObjectHandle id = harvester.GetId();
    const uint32_t start = CurrentGameTimeMs();
    UpdateMovingObjects(start + 499);
    EXPECT_EQ(harvester.GetX(), 4);
    UpdateMovingObjects(start + 500);
    EXPECT_EQ(harvester.GetX(), 5);
    EXPECT_EQ(harvester.GetStepTime(), 1000u);
    UpdateMovingObjects(start + 1499);
    EXPECT_EQ(harvester.GetX(), 5);
    // Steps were due at 1500 and 2500. One late update makes up for both, taking x from 5 to 7.
    UpdateMovingObjects(start + 2500); // two steps due
    EXPECT_EQ(harvester.GetX(), 7);
    DeleteMapObject(farm.GetId());
    // The next step is due at 3500, and it is at this step that the machine finds its farm gone
    // and is removed.
    UpdateMovingObjects(start + 3500);
    EXPECT_EQ(MovingObjectFromId(id), nullptr);

    // A field too small for a sweep ends the machine at its first step: the
    // short rows of a farm 5 wide hold one tile, too few to turn in.
    RecordingFarm& small = Farm(20, 20, 5, 8);
    Harvester& idle = NewHarvester(small);
    const ObjectHandle idleId = idle.GetId();
    UpdateMovingObjects(start + 5000);
    EXPECT_EQ(MovingObjectFromId(idleId), nullptr);
    EXPECT_TRUE(small.reports.empty());
}

TEST_F(MoverTest, TheMachinesGraphicFollowsTheYearsOfItsFarmsList) {
    FactoryRow* listed = FactoryTable::GetOrCreateRow(1);
    // Two columns by three rows: the first column is the year a row starts to count, the second
    // the graphic. Any game year from 1 up to 1999999 picks the row {1, 8}, so the test does not
    // depend on the fixture's date.
    listed->HarvesterIDTable.Resize(2, 3);
    const float rows[3][2] = {{0, 7}, {1, 8}, {2000000, 9}};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 2; ++c)
            listed->HarvesterIDTable.SetCell(c, r, rows[r][c]);
    FactoryTable::GetOrCreateRow(2)->HarvesterIDTable = {};
    EXPECT_EQ(NewHarvester(Farm(2, 2, 6, 6, 1)).GetHarvesterId(), 8) << "the latest row not after this year";
    EXPECT_EQ(NewHarvester(Farm(10, 2, 6, 6, 2)).GetHarvesterId(), -1) << "no list";
    // No row is made for type 77, so the lookup has to cope with a missing row as well as with an
    // empty list.
    EXPECT_EQ(NewHarvester(Farm(20, 2, 6, 6, 77)).GetHarvesterId(), -1) << "no type row";
}

TEST_F(MoverTest, AHarvesterIsSavedWithItsRecordAndABadRecordEndsIt) {
    RecordingFarm& farm = Farm(4, 4, 6, 6);
    Harvester& harvester = NewHarvester(farm);
    const ObjectHandle id = harvester.GetId();
    // Steps fall due at 500, 1500 and 2500, so one update takes three: x goes from 4 to 7 and the
    // step count to 3.
    UpdateMovingObjects(CurrentGameTimeMs() + 2500);
    const ObjectHandle farmId = farm.GetId();
    // Read before the reload, because the loaded machine is a new object that has to be found by
    // its id.
    const uint32_t nextStep = harvester.GetNextStep();
    const std::vector<uint8_t> bytes = SaveObjectSection();
    ASSERT_TRUE(ReloadObjects(bytes));
    auto* loaded = dynamic_cast<Harvester*>(MovingObjectFromId(id));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetX(), 7);
    EXPECT_EQ(loaded->GetSteps(), 3u);
    EXPECT_EQ(loaded->GetFactoryId(), farmId);
    EXPECT_EQ(loaded->GetNextStep(), nextStep);
    EXPECT_EQ(SaveObjectSection(), bytes) << "stores again unchanged";

    // The record ("hvt1", u32 chunk size, u32 field size, 60 bytes).
    const uint8_t tag[4] = {'1', 't', 'v', 'h'};
    const RecordDamage damages[] = {{12, 5000}, {20, 0xFFFFFFFFu}, {28, 3, true}, {40, 7}};
    // Each damage is done alone, to the good bytes. The section must still load and the machine
    // must still exist, only marked for removal: one bad record may not cost the player the whole
    // saved world.
    for (const RecordDamage& d : damages) {
        const std::vector<uint8_t> bad = DamagedRecord(bytes, tag, d);
        ASSERT_FALSE(bad.empty()) << d.offset;
        ASSERT_TRUE(ReloadObjects(bad)) << d.offset;
        auto* h = dynamic_cast<Harvester*>(MovingObjectFromId(id));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->IsReadyToBeRemoved()) << d.offset;
    }
}

// What the view and the wake table read of both kinds: the step under way
// (its tiles, times and directions), the picture, the step time while
// moving or resting, and a wake that makes the next step due now.
TEST_F(MoverTest, BothMoversShowTheirStepAndPictureAndWakeNow) {
    RecordingFarm& farm = Farm(4, 4, 6, 6);
    Harvester& harvester = NewHarvester(farm);
    const uint32_t start = CurrentGameTimeMs();
    UpdateMovingObjects(start + 500);
    MoverPose pose;
    ASSERT_TRUE(harvester.GetPose(pose));
    // One step east from the start tile (4, 4). The tile it left stays in the pose as the previous
    // one, so that a view can draw the machine between the two.
    EXPECT_EQ(std::vector<int32_t>({pose.x, pose.y, pose.previousX, pose.previousY}),
              std::vector<int32_t>({5, 4, 4, 4}));
    EXPECT_EQ(pose.stepStart, start + 500);
    EXPECT_EQ(pose.nextStep, start + 1500);
    EXPECT_EQ(pose.direction, harvester.GetExitDirection(0));
    EXPECT_EQ(pose.previousDirection, harvester.GetEntryDirection(0));
    EXPECT_TRUE(pose.moved);
    EXPECT_EQ(pose.graphicKind, kHarvesterGraphicKind);
    EXPECT_EQ(pose.graphicNumber, harvester.GetGraphicId());
    EXPECT_EQ(harvester.GetStepTime(), 1000u);
    // The step was due at start + 1500; waking moves it to the game clock's present time.
    harvester.WakeNow();
    EXPECT_EQ(harvester.GetNextStep(), CurrentGameTimeMs());

    RecordingFarm& pasture = Farm(20, 20, 8, 7);
    ASSERT_EQ(CreateBuildingWalkers(pasture.GetId()), kWalkersPerFarm);
    BuildingWalker* animal = nullptr;
    // The harvester is still in the list, so the cast sorts it out and the first animal met is
    // kept. Returning true lets the iteration go on.
    ForEachMovingObject([&](MovingObject& o) {
        if (!animal)
            animal = dynamic_cast<BuildingWalker*>(&o);
        return true;
    });
    ASSERT_NE(animal, nullptr);
    ASSERT_TRUE(animal->GetPose(pose));
    EXPECT_EQ(std::vector<int32_t>({pose.x, pose.y}), std::vector<int32_t>({animal->GetX(), animal->GetY()}));
    // An animal that has not stepped yet gives its own tile as the previous one, and so counts as
    // not moved.
    EXPECT_EQ(std::vector<int32_t>({pose.previousX, pose.previousY}), std::vector<int32_t>({pose.x, pose.y}));
    EXPECT_FALSE(pose.moved);
    EXPECT_EQ(pose.graphicKind, kBuildingWalkerGraphicKind);
    EXPECT_EQ(pose.graphicNumber, pasture.GetTypeIndex());
    EXPECT_EQ(std::vector<int32_t>({pose.offsetX, pose.offsetY}),
              std::vector<int32_t>({animal->GetOffsetX(), animal->GetOffsetY()}));
    EXPECT_TRUE(pose.offsetX >= -30 && pose.offsetX < 30 && pose.offsetY >= -10 && pose.offsetY < 10);
    EXPECT_EQ(animal->GetStepTime(), animal->GetSpeedLimit()) << "a resting animal";
    animal->WakeNow();
    EXPECT_EQ(animal->GetNextStep(), CurrentGameTimeMs());
}

TEST_F(MoverTest, AnimalsStayOutOfTheFarCornerRestAndWalkAtTheirPace) {
    RecordingFarm& farm = Farm(10, 10, 8, 7);
    // The fixture's clock may move on while the animals are made.
    const uint32_t madeFrom = CurrentGameTimeMs();
    ASSERT_EQ(CreateBuildingWalkers(farm.GetId()), kWalkersPerFarm);
    const uint32_t madeUntil = CurrentGameTimeMs();
    std::vector<BuildingWalker*> walkers;
    ForEachMovingObject([&](MovingObject& o) {
        walkers.push_back(dynamic_cast<BuildingWalker*>(&o));
        return true;
    });
    ASSERT_EQ(walkers.size(), size_t(kWalkersPerFarm));
    // The animals' corner is 3 by 3 tiles, smaller than the harvester's 4 by 4: here x from 15 to
    // 17 and y from 14 to 16.
    auto inCorner = [](int32_t x, int32_t y) { return x > 10 + 8 - 4 && y > 10 + 7 - 4; };
    for (BuildingWalker* w : walkers) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(inCorner(w->GetX(), w->GetY())) << w->GetX() << "," << w->GetY();
        // SetUp sets AnimalSpeedLimit to 200, which this value raises to its floor of 350. The
        // length of a walking step, checked below, does use the 200.
        EXPECT_EQ(w->GetSpeedLimit(), 350u) << "never below 350 ms per tile";
        // The first rest lasts 1000 to 10900 ms from the moment the animal was made. That moment
        // lies between the two clock readings, so the lower bound counts from the earlier and the
        // upper from the later.
        EXPECT_GE(w->GetNextStep() - madeFrom, 1000u);
        EXPECT_LE(w->GetNextStep() - madeUntil, 10900u);
    }
    // A minute of game time, in steps of 50 ms.
    const uint32_t start = CurrentGameTimeMs();
    for (uint32_t t = start; t < start + 60000; t += 50) {
        // Kept from before the update, to tell afterwards which animals stepped and whether each
        // was walking until then.
        std::vector<std::pair<uint32_t, bool>> before;
        for (BuildingWalker* w : walkers)
            before.push_back({w->GetNextStep(), w->HasMoved()});
        UpdateMovingObjects(t);
        for (size_t i = 0; i < walkers.size(); ++i) {
            BuildingWalker* w = walkers[i];
            // A step starts at the time it was due, not at the time of the update, so an animal
            // that stepped has its old due time as its step start. The shortest step is 200 ms, so
            // a tick of 50 ms never holds two, which this test would miss.
            if (w->GetStepStart() != before[i].first)
                continue; // no step this tick
            if (w->HasMoved())
                EXPECT_EQ(w->GetNextStep() - w->GetStepStart(), 200u) << "a step takes AnimalSpeedLimit";
            else if (before[i].second) {
                // Only a rest that follows a walking step is held to these bounds.
                const uint32_t rest = w->GetNextStep() - w->GetStepStart();
                EXPECT_TRUE(rest >= 1000 && rest <= 10900) << rest;
            }
            EXPECT_TRUE(w->GetX() >= 10 && w->GetY() >= 10 && w->GetX() < 18 && w->GetY() < 17);
        }
    }
}

TEST_F(MoverTest, RemovingAFarmTakesItsAnimalsAndSmallFootprintsGetNone) {
    RecordingFarm& farm = Farm(10, 10, 5, 5);
    RecordingFarm& other = Farm(30, 30, 5, 5);
    ASSERT_EQ(CreateBuildingWalkers(farm.GetId()), kWalkersPerFarm);
    ASSERT_EQ(CreateBuildingWalkers(other.GetId()), kWalkersPerFarm);
    RemoveBuildingWalkers(farm.GetId());
    int32_t left = 0;
    ForEachMovingObject([&](MovingObject& o) {
        auto* w = dynamic_cast<BuildingWalker*>(&o);
        left += w && w->GetBuildingId() == other.GetId() ? 1 : 0;
        return true;
    });
    EXPECT_EQ(left, kWalkersPerFarm);
    EXPECT_EQ(MovingObjectSlotCount() > 0, true);

    // In a 3 by 3 footprint the 3 by 3 corner covers all tiles, so there is nowhere to put an
    // animal. The 5 by 5 farms above have 25 - 9 = 16 tiles left.
    RecordingFarm& tiny = Farm(50, 50, 3, 3);
    EXPECT_EQ(CreateBuildingWalkers(tiny.GetId()), 0) << "every tile lies in the corner";
    // An animal whose building went away leaves at its next step.
    DeleteMapObject(other.GetId());
    // The longest rest is 10900 ms, so after 20000 ms every animal has had a step due and has
    // noticed that its building is gone.
    UpdateMovingObjects(CurrentGameTimeMs() + 20000);
    int32_t remaining = 0;
    ForEachMovingObject([&](MovingObject&) { return ++remaining, true; });
    // The whole list is counted, so this also shows that the first farm's animals went with
    // RemoveBuildingWalkers.
    EXPECT_EQ(remaining, 0);
}

TEST_F(MoverTest, LoadedAnimalsKeepTheirIdsAndStartAgainOnTheirBuilding) {
    RecordingFarm& farm = Farm(10, 10, 6, 6);
    ASSERT_EQ(CreateBuildingWalkers(farm.GetId()), kWalkersPerFarm);
    const ObjectHandle farmId = farm.GetId();
    std::vector<ObjectHandle> ids;
    // The ids are what outlives the reload; pointers to the animals would not.
    ForEachMovingObject([&](MovingObject& o) { return ids.push_back(o.GetId()), true; });
    ASSERT_TRUE(ReloadObjects(SaveObjectSection()));
    // Runs after the load, when both the animals and the building they belong to are back in the
    // world.
    RestartBuildingWalkers();
    for (ObjectHandle id : ids) {
        auto* w = dynamic_cast<BuildingWalker*>(MovingObjectFromId(id));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetBuildingId(), farmId);
        EXPECT_EQ(w->GetState(), BuildingWalker::kResting);
    }
}

} // namespace
