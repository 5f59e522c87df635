/*
 * Checks the lists that hold map objects by category, from creation and lookup through saving,
 * updating and deletion, and a pool of memory blocks. A handle carries the category from bit 19 up
 * and a one-based index below it, so slot 0 of category 1 is 0x80001; many expected values follow
 * from that sum. The fixture's tests work on the bound world and count on empty lists at the
 * start. Tests that need a building with its own behaviour register it as category 1, subtype 7,
 * create it through the ordinary factory and hand in null for that subtype at their end.
 */
#include "world/object_manager.h"

#include "economy_fixture.h"
#include "world/building.h"
#include "world/object_pool.h"
#include "world/world.h"
#include "world_fixture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using economy_fixture::Bytes;
using economy_fixture::LoadSection;
using economy_fixture::StoreSection;

class ObjectManagerTest : public WorldTest {};

TEST_F(ObjectManagerTest, LowestFreeSlotIsReused) {
    std::vector<ObjectHandle> ids;
    for (int i = 0; i < 25; ++i)
        ids.push_back(CreateMapObject(1, 0)->GetId());
    EXPECT_EQ(ids[0], 0x80001u);
    EXPECT_EQ(ids[24], 0x80019u);
    EXPECT_EQ(MapObjectSlotCount(1), 30u) << "lists grow by ten";
    DeleteMapObject(ids[20]);
    DeleteMapObject(ids[3]);
    DeleteMapObject(ids[11]);
    // The slots come back in ascending order, 3, 11 and 20, not in the order they were freed. With
    // the gaps filled, the next object takes slot 25, whose index is 26, or 0x1A.
    EXPECT_EQ(CreateMapObject(1, 5)->GetId(), ids[3]);
    EXPECT_EQ(CreateMapObject(1, 5)->GetId(), ids[11]);
    EXPECT_EQ(CreateMapObject(1, 5)->GetId(), ids[20]);
    EXPECT_EQ(CreateMapObject(1, 5)->GetId(), 0x8001Au);
    // The newcomers took over the three freed handles, so all 25 old handles must resolve again.
    for (ObjectHandle id : ids)
        EXPECT_EQ(MapObjectFromId(id)->GetId(), id);
    EXPECT_EQ(CreateMapObject(2, 0)->GetId(), 0x100001u);
}

TEST_F(ObjectManagerTest, ALoadedListHandsOutItsLowestFreeSlotsFirst) {
    // Twelve buildings fill slots 0 to 11 of a list of 20; three go, so the
    // saved list has gaps among its objects and free slots after them.
    std::vector<ObjectHandle> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(CreateMapObject(1, 0)->GetId());
    CreateMapObject(2, 0);
    for (int slot : {7, 2, 5})
        DeleteMapObject(ids[size_t(slot)]);
    const Bytes stored = StoreSection([] { SaveMapObjects(); });
    DeleteAllMapObjects();
    ASSERT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadMapObjects()); }));
    // Twelve objects took two steps of ten, and the 20 slots must survive the load, the free ones
    // included.
    ASSERT_EQ(MapObjectSlotCount(1), 20u);
    for (uint32_t slot : {2u, 5u, 7u, 12u, 13u})
        EXPECT_EQ(CreateMapObject(1, 0)->GetId(), MakeObjectHandle(1, slot));
    EXPECT_EQ(CreateMapObject(2, 0)->GetId(), MakeObjectHandle(2, 1));
}

TEST_F(ObjectManagerTest, FactoryTable) {
    struct Case {
        int32_t category, subtype;
        bool made;
        int32_t subtypeAfter;
    };
    // Categories 0 and 3 accept the subtypes tried, 9 and 7, and report 0. Category 1 takes
    // subtypes up to 10 and category 2 up to 4, each tested on its last good value and the next
    // one. What lies outside gives null instead of an object.
    const Case cases[] = {{0, 0, true, 0},   {0, 9, true, 0},   {1, 0, true, 0},   {1, 8, true, 8},
                          {1, 10, true, 10}, {1, 11, false, 0}, {1, -1, false, 0}, {2, 4, true, 4},
                          {2, 5, false, 0},  {3, 7, true, 0},   {4, 0, false, 0},  {-1, 0, false, 0}};
    for (const Case& c : cases) {
        // One number stands for both values: category 2 with subtype 4 shows as 204 in a failure.
        SCOPED_TRACE(c.category * 100 + c.subtype);
        MapObject* object = CreateMapObject(c.category, c.subtype);
        ASSERT_EQ(object != nullptr, c.made);
        if (object) {
            EXPECT_EQ(object->GetCategory(), c.category);
            EXPECT_EQ(object->GetSubtype(), c.subtypeAfter);
            EXPECT_EQ(object->GetId() >> 19, uint32_t(c.category));
        }
    }
    EXPECT_FALSE(CreateMapObject(2, 3)->IsSaved());
}

TEST_F(ObjectManagerTest, LookupsByCategory) {
    ObjectHandle building = CreateMapObject(1, 0)->GetId();
    ObjectHandle moving = CreateMapObject(2, 2)->GetId();
    ObjectHandle span = CreateMapObject(3, 0)->GetId();
    EXPECT_EQ(MapObjectFromId(0), nullptr);
    EXPECT_NE(BuildingFromId(building), nullptr);
    EXPECT_EQ(BuildingFromId(moving), nullptr);
    EXPECT_EQ(BuildingFromId(span), nullptr);
    // This is the moving object's own handle spelled out: the object exists, yet the building
    // lookup must refuse it by its category.
    EXPECT_EQ(BuildingFromId(0x100001), nullptr);
    EXPECT_NE(MovingObjectFromId(moving), nullptr);
    EXPECT_NE(MapObjectFromId(span), nullptr);
    // 4 << 19 is 0x200000, a category that has no objects to find. The handle after it has a good
    // category but index 101, past the ten slots of the list.
    EXPECT_EQ(MapObjectFromId(0x200001), nullptr) << "category 4";
    EXPECT_EQ(MapObjectFromId(building + 100), nullptr);
}

TEST_F(ObjectManagerTest, CreationAtAGivenId) {
    EXPECT_EQ(CreateMapObject(1, 0, 0x80000), nullptr) << "index 0";
    EXPECT_EQ(CreateMapObject(1, 0, 0x100005), nullptr) << "another category";
    // An id past the end grows the list up to it. The 39 slots below stay free, so the ordinary
    // creation at the end of this test still gets index 1.
    MapObject* object = CreateMapObject(1, 0, 0x80000 + 40);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetId(), 0x80000u + 40);
    EXPECT_EQ(CreateMapObject(1, 0, 0x80000 + 40), nullptr) << "slot taken";
    EXPECT_EQ(CreateMapObject(1, 0)->GetId(), 0x80001u);
}

TEST_F(ObjectManagerTest, ExplicitIdsPastTheEndGrowTheListInAmortisedSteps) {
    // Each id lies past the list's end, as when a file without slot counts
    // is loaded; growing by half each time would need terabytes.
    for (uint32_t slot = 0; slot < 5000; ++slot)
        ASSERT_NE(CreateMapObject(1, 0, MakeObjectHandle(1, slot)), nullptr) << slot;
    EXPECT_EQ(MapObjectSlotCount(1), 5000u);
    // The index is the slot plus one, so this slot has the index with every mask bit set. The list
    // ends exactly there, and the next ordinary creation goes back to slot 5000, the lowest free
    // one.
    ASSERT_NE(CreateMapObject(1, 0, MakeObjectHandle(1, kObjectIndexMask - 1)), nullptr) << "the last id";
    EXPECT_EQ(MapObjectSlotCount(1), kObjectIndexMask);
    EXPECT_EQ(CreateMapObject(1, 0)->GetId(), MakeObjectHandle(1, 5000));
}

TEST_F(ObjectManagerTest, Filtering) {
    MapObject* a = CreateMapObject(1, 2);
    MapObject* b = CreateMapObject(1, 2);
    MapObject* c = CreateMapObject(1, 3);
    b->SetOwner(1);
    // The vector starts with an entry in it to show that GetMapObjects replaces the contents:
    // three objects come out, not four.
    std::vector<MapObject*> out{a};
    GetMapObjects(out, 0, 1, 0, 0);
    EXPECT_EQ(out.size(), 3u);
    // The second argument says which criteria count: 3 compares category and subtype, 7 the owner
    // as well, and 5 the owner without the subtype, whose 0 is then ignored. New objects have
    // owner 4, so a and c match there, while b, given to owner 1, does not. Even with 0 the
    // category picks the list, as the last call shows.
    GetMapObjects(out, 3, 1, 2, 0);
    EXPECT_EQ(out, (std::vector<MapObject*>{a, b}));
    GetMapObjects(out, 7, 1, 2, 1);
    EXPECT_EQ(out, (std::vector<MapObject*>{b}));
    GetMapObjects(out, 5, 1, 0, 4);
    EXPECT_EQ(out, (std::vector<MapObject*>{a, c}));
    GetMapObjects(out, 0, 2, 0, 0);
    EXPECT_TRUE(out.empty());
}

// A building that deletes another when it dies.
class ChainBuilding : public Building {
public:
    ObjectHandle next = 0;
    // Runs while this building is itself being deleted, so DeleteMapObject is entered again from
    // within.
    ~ChainBuilding() override { DeleteMapObject(next); }
};

TEST_F(ObjectManagerTest, DestructorsMayDeleteOthers) {
    RegisterMapObjectClass(1, 7, [](int32_t) { return std::make_unique<ChainBuilding>(); });
    auto* first = static_cast<ChainBuilding*>(CreateMapObject(1, 7));
    auto* second = static_cast<ChainBuilding*>(CreateMapObject(1, 7));
    // The two name each other. Deleting the first destroys the second, whose destructor asks for
    // the first again while that one is still being destroyed. This request must find nothing to
    // delete, or the object would be destroyed twice.
    first->next = second->GetId();
    second->next = first->GetId();
    DeleteMapObject(first->GetId());
    EXPECT_EQ(MapObjectSlotCount(1), 10u);
    EXPECT_EQ(MapObjectFromId(0x80002), nullptr);
    auto* third = static_cast<ChainBuilding*>(CreateMapObject(1, 7));
    // The third building took the freed slot 0, so 0x80001 is its own handle, and
    // DeleteAllMapObjects meets a destructor that asks for its own object.
    third->next = 0x80001;
    DeleteAllMapObjects();
    EXPECT_EQ(MapObjectSlotCount(1), 0u);
    RegisterMapObjectClass(1, 7, nullptr);
}

// A building that counts its updates and rests after them when told to.
class RestingBuilding : public Building {
public:
    int updates = 0;
    bool rests = true;
    void Update(uint32_t) override { ++updates; }
    bool RestsAfterUpdate() const override { return rests; }
};

// The tick's pass calls a resting building again only once it is woken; a
// building made in a resting one's slot is not taken for it.
TEST_F(ObjectManagerTest, TheUpdatePassStepsOverRestingBuildingsUntilWoken) {
    RegisterMapObjectClass(1, 7, [](int32_t) { return std::make_unique<RestingBuilding>(); });
    auto* resting = static_cast<RestingBuilding*>(CreateMapObject(1, 7));
    auto* busy = static_cast<RestingBuilding*>(CreateMapObject(1, 7));
    busy->rests = false;
    // Both are updated at tick 0. The first then rests through ticks 1 and 2, which leaves it at
    // one update against three.
    for (uint32_t t = 0; t < 3; ++t)
        UpdateBuildings(TheWorld(), t);
    EXPECT_EQ(resting->updates, 1);
    EXPECT_EQ(busy->updates, 3);

    // One wake is worth one update: the building runs at tick 3, rests again and is passed over at
    // tick 4.
    WakeBuildingUpdates(TheWorld(), resting->GetId());
    UpdateBuildings(TheWorld(), 3);
    UpdateBuildings(TheWorld(), 4);
    EXPECT_EQ(resting->updates, 2);

    const ObjectHandle id = resting->GetId();
    DeleteMapObject(id);
    // The successor gets the slot and even the handle of a building deleted while resting, so rest
    // state kept under either must go with the old building.
    auto* successor = static_cast<RestingBuilding*>(CreateMapObject(1, 7));
    ASSERT_EQ(successor->GetId(), id);
    successor->rests = false;
    UpdateBuildings(TheWorld(), 5);
    UpdateBuildings(TheWorld(), 6);
    EXPECT_EQ(successor->updates, 2);
    DeleteAllMapObjects();
    RegisterMapObjectClass(1, 7, nullptr);
}

// A resting building that logs its updates by slot and, at its next
// update, wakes the buildings listed and makes one more.
class WakingBuilding : public Building {
public:
    // Belongs to the test. It must be set before the first update, which writes through it without
    // a check.
    std::vector<uint32_t>* log = nullptr;
    std::vector<ObjectHandle> toWake;
    bool makesOne = false;
    void Update(uint32_t) override {
        log->push_back((GetId() & kObjectIndexMask) - 1);
        for (ObjectHandle id : toWake)
            WakeBuildingUpdates(GetWorld(), id);
        // Emptied so that a list of wakes serves one update; otherwise each later update would
        // wake the same buildings again.
        toWake.clear();
        // The flag is cleared before the creation, so one request makes one building. The new one
        // gets its log at once, because the running pass may update it before control returns to
        // the test.
        if (std::exchange(makesOne, false))
            static_cast<WakingBuilding*>(CreateMapObject(GetWorld(), 1, 7))->log = log;
    }
    bool RestsAfterUpdate() const override { return true; }
};

// The pass steps over resting buildings many slots at a time; a building
// woken or made during the pass is still updated in it when its slot lies
// ahead, and at the next pass when behind, wherever the slots fall.
TEST_F(ObjectManagerTest, BuildingsWokenDuringThePassAreUpdatedWhenAhead) {
    struct Case {
        const char* name;
        uint32_t waker;
        std::vector<uint32_t> woken;
        bool makesOne;
        std::vector<uint32_t> pass, next;
    };
    // In the second case slot 64 wakes 5 and 63, already passed, and 65 and 99, still to come, so
    // the first pair waits for the next pass. In the last case slots 0 to 99 are taken and the new
    // building lands in slot 100, beyond all that were there when the pass began.
    const Case cases[] = {
        {"ahead, at block edges", 3, {95, 31, 32, 64}, false, {3, 31, 32, 64, 95}, {}},
        {"behind and ahead", 64, {5, 63, 65, 99}, false, {64, 65, 99}, {5, 63}},
        {"the last slot from the first", 0, {99}, false, {0, 99}, {}},
        {"a new one past the end", 40, {}, true, {40, 100}, {}},
    };
    RegisterMapObjectClass(1, 7, [](int32_t) { return std::make_unique<WakingBuilding>(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> log;
        std::vector<WakingBuilding*> buildings;
        for (int i = 0; i < 100; ++i) {
            buildings.push_back(static_cast<WakingBuilding*>(CreateMapObject(1, 7)));
            buildings.back()->log = &log;
        }
        UpdateBuildings(TheWorld(), 0);
        ASSERT_EQ(log.size(), 100u) << "new buildings are updated once before they rest";
        log.clear();
        // Everything rests by now, so whatever the next pass logs starts from this one building.
        WakeBuildingUpdates(TheWorld(), buildings[c.waker]->GetId());
        for (uint32_t slot : c.woken)
            buildings[c.waker]->toWake.push_back(buildings[slot]->GetId());
        buildings[c.waker]->makesOne = c.makesOne;

        UpdateBuildings(TheWorld(), 1);
        EXPECT_EQ(log, c.pass);
        log.clear();
        UpdateBuildings(TheWorld(), 2);
        EXPECT_EQ(log, c.next);
        log.clear();
        UpdateBuildings(TheWorld(), 3);
        EXPECT_TRUE(log.empty());
        // The next case needs slots 0 to 99 free again, and these buildings point at a log that
        // ends with this round.
        DeleteAllMapObjects();
    }
    RegisterMapObjectClass(1, 7, nullptr);
}

TEST_F(ObjectManagerTest, PassesSeeEveryBuilding) {
    for (int i = 0; i < 3; ++i)
        CreateMapObject(1, 0)->SetHighlight(1);
    // A marked object of another category stands by; clearing the buildings must leave its mark
    // alone.
    CreateMapObject(2, 0)->SetHighlight(1);
    ClearAllBuildingHighlights();
    std::vector<MapObject*> out;
    GetMapObjects(out, 0, 1, 0, 0);
    for (MapObject* o : out)
        EXPECT_EQ(o->GetHighlight(), 0u);
    EXPECT_EQ(MapObjectFromId(0x100001)->GetHighlight(), 1u);
}

// Clearing visits only the buildings marked since the last clear: a mark
// set again after a clear, one that came with a loaded game and one on a
// building deleted since must all be handled.
TEST_F(ObjectManagerTest, ClearingFindsEveryMark) {
    struct Case {
        const char* name;
        // Sets the scene in an empty world and returns a building that must still be marked. If
        // the mark were already gone, the check after clearing would prove nothing.
        std::function<MapObject*()> mark;
    };
    const Case cases[] = {
        {"set once",
         [] {
             MapObject* b = CreateMapObject(1, 0);
             b->SetHighlight(1);
             return b;
         }},
        {"set, taken off by hand, set again",
         [] {
             MapObject* b = CreateMapObject(1, 0);
             b->SetHighlight(2);
             ClearAllBuildingHighlights();
             b->SetHighlight(1);
             b->SetHighlight(0);
             b->SetHighlight(3);
             return b;
         }},
        {"loaded marked",
         [] {
             CreateMapObject(1, 0)->SetHighlight(1);
             const Bytes stored = StoreSection([] { SaveMapObjects(); });
             DeleteAllMapObjects();
             // Clearing while no building exists uses up what was remembered of the mark set
             // before the save, so the load itself has to make the mark known again.
             ClearAllBuildingHighlights();
             EXPECT_TRUE(LoadSection(stored, [] { EXPECT_TRUE(LoadMapObjects()); }));
             return MapObjectFromId(0x80001);
         }},
        {"beside a deleted marked one",
         [] {
             MapObject* gone = CreateMapObject(1, 0);
             gone->SetHighlight(1);
             DeleteMapObject(gone->GetId());
             // This building takes the deleted one's slot and handle, so a mark remembered for the
             // old one now leads to the new one.
             MapObject* b = CreateMapObject(1, 0);
             CreateMapObject(1, 0)->SetHighlight(1);
             b->SetHighlight(1);
             return b;
         }},
    };
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        MapObject* marked = c.mark();
        ASSERT_NE(marked, nullptr) << c.name;
        ASSERT_NE(marked->GetHighlight(), 0u) << c.name;
        ClearAllBuildingHighlights();
        std::vector<MapObject*> buildings;
        GetMapObjects(buildings, kSelectCategory, kCategoryBuilding, 0, 0);
        for (const MapObject* b : buildings)
            EXPECT_EQ(b->GetHighlight(), 0u) << c.name;
    }
}

TEST_F(ObjectManagerTest, BuildingFootprint) {
    auto* b = static_cast<Building*>(CreateMapObject(1, 0));
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetX(), -1);
    EXPECT_TRUE(b->Place(3, 4, 6, 2, 2, 1));
    EXPECT_EQ(b->GetSubtype(), 6);
    for (uint32_t y = 4; y < 6; ++y)
        for (uint32_t x = 3; x < 5; ++x)
            EXPECT_EQ(Map().GetBuildingAt(x, y), b->GetId());
    auto* other = static_cast<Building*>(CreateMapObject(1, 0));
    // The footprint meets the first building on tile (4, 5), as that one covers x 3 to 4 and y 4
    // to 5. With 0 as the last argument the placing is refused, though the position is still
    // stored; with 1, as in the next call, the tile is taken over.
    EXPECT_FALSE(other->Place(4, 5, 0, 2, 2, 0)) << "a refused footprint is reported";
    EXPECT_EQ(other->GetX(), 4);
    EXPECT_TRUE(other->Place(4, 5, 0, 1, 1, 1));
    DeleteMapObject(b->GetId());
    EXPECT_EQ(Map().GetCellKind(3, 4), uint32_t(kCellPlain));
    EXPECT_EQ(Map().GetBuildingAt(4, 5), other->GetId()) << "overwritten tiles stay";
}

TEST_F(ObjectManagerTest, BuildingGeometry) {
    auto* a = static_cast<Building*>(CreateMapObject(1, 0));
    auto* b = static_cast<Building*>(CreateMapObject(1, 0));
    a->Place(0, 0, 0, 1, 1, 1);
    b->Place(3, 4, 0, 1, 1, 1);
    EXPECT_FLOAT_EQ(a->DistanceTo(b), 5.0f);
    // A null partner gives a very large distance, not zero.
    EXPECT_FLOAT_EQ(a->DistanceTo(nullptr), 100000000.0f);
    a->Place(10, 10, 0, 3, 3, 1);
    // The centre is the corner plus half the size in whole numbers: 10 + 3 / 2 is 11, and 20 + 2 /
    // 2 is 21.
    EXPECT_EQ(a->GetCentre().x, 11);
    b->Place(20, 20, 0, 2, 2, 1);
    EXPECT_EQ(b->GetCentre().y, 21);
}

// Blocks of every size, live at once and given back and taken again in
// turns, are aligned for any object and never share a byte.
TEST(MapObjectWorld, AnObjectBelongsToTheWorldThatHoldsIt) {
    // Made in one world while another is bound, and then moved with its
    // world's contents as a load moves them: it follows its list each time.
    World first, second, bound;
    WorldScope scope(bound);
    MapObject* building = nullptr;
    {
        WorldScope made(first);
        building = CreateMapObject(kCategoryBuilding, 0);
        ASSERT_NE(building, nullptr);
    }
    // The inner scope has ended, so another world is bound again; a building that simply answered
    // with the bound world would fail here.
    EXPECT_EQ(&building->GetWorld(), &first);
    // The swap moves the list but not the object: the pointer stays good while the world it
    // reports changes.
    second.SwapContents(first);
    EXPECT_EQ(&building->GetWorld(), &second);
    EXPECT_EQ(MapObjectFromId(second, building->GetId()), building);
    first.SwapContents(second);
    EXPECT_EQ(&building->GetWorld(), &first);
}

TEST(ObjectPool, BlocksNeverOverlap) {
    const std::vector<size_t> sizes = {1, 8, 15, 16, 17, 72, 136, 760, 1000, 1023, 1024, 1025, 5000};
    struct Live {
        uint8_t* bytes;
        size_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    // Wraps after 255, so patterns repeat among the 780 blocks of the first rounds, but blocks
    // taken one after another differ.
    uint8_t fill = 0;
    const auto take = [&](size_t size) {
        auto* bytes = static_cast<uint8_t*>(AllocateObjectBlock(size));
        // A failed ASSERT in a lambda leaves the lambda alone; the test itself goes on.
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << size;
        std::memset(bytes, ++fill, size);
        live.push_back({bytes, size, fill});
    };
    const auto check = [&] {
        for (const Live& l : live)
            ASSERT_EQ(std::count(l.bytes, l.bytes + l.size, l.fill), std::ptrdiff_t(l.size))
                << "a block of " << l.size << " bytes was overwritten";
    };
    // Enough rounds to use up several slabs.
    for (int round = 0; round < 60; ++round)
        for (size_t size : sizes)
            take(size);
    check();
    // Every other block goes; blocks of other sizes then take their memory.
    std::vector<Live> kept;
    for (size_t i = 0; i < live.size(); ++i) {
        // With 13 sizes, an odd number, a size sits at an even place in one round and an odd one
        // in the next, so each size gives back 30 of its 60 blocks. A block is returned with the
        // size it was asked for.
        if (i % 2)
            ReleaseObjectBlock(live[i].bytes, live[i].size);
        else
            kept.push_back(live[i]);
    }
    // The released blocks must leave the list before the next check, which reads every byte of
    // what is listed.
    live = kept;
    for (int round = 0; round < 30; ++round)
        for (auto size = sizes.rbegin(); size != sizes.rend(); ++size)
            take(*size);
    check();
    for (const Live& l : live)
        ReleaseObjectBlock(l.bytes, l.size);
}

// Two games on two threads make and delete objects at once: a block one
// thread gives back goes to no other thread, which could take it while the
// first takes it again.
TEST(ObjectPool, EachThreadTakesBlocksOfItsOwn) {
    constexpr size_t kSize = 72;
    void* released = AllocateObjectBlock(kSize);
    ReleaseObjectBlock(released, kSize);
    void* other = nullptr;
    // The join comes before the pointer is read, so the other thread's write is complete by then.
    std::thread([&] { other = AllocateObjectBlock(kSize); }).join();
    EXPECT_NE(other, released);
    // This block goes back on a thread that did not take it, after the one that did has ended.
    ReleaseObjectBlock(other, kSize);
}

// Objects of other classes take the places of deleted ones and keep their
// own contents.
TEST_F(ObjectManagerTest, ObjectsOfOtherClassesReuseFreedPlaces) {
    std::vector<ObjectHandle> ids;
    for (int i = 0; i < 200; ++i) {
        auto* building = dynamic_cast<Building*>(CreateMapObject(1, i % 2 ? 0 : 5));
        ASSERT_NE(building, nullptr);
        // The position serves as a fingerprint: a write into a live building's memory would show
        // when it is read back below.
        building->SetPosition(i, i + 1);
        ids.push_back(building->GetId());
    }
    for (size_t i = 0; i < ids.size(); i += 3)
        DeleteMapObject(ids[i]);
    std::vector<MapObject*> made;
    // 67 places were freed and 100 objects are made. They belong to categories 3 and 2 and go into
    // other lists, so the deleted buildings' handles are not given out again; only their memory
    // can be reused.
    for (int i = 0; i < 100; ++i)
        made.push_back(CreateMapObject(i % 2 ? 2 : 3, 0));
    for (size_t i = 0; i < ids.size(); ++i) {
        const MapObject* object = MapObjectFromId(ids[i]);
        if (i % 3 == 0)
            continue;
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetX(), int32_t(i));
        EXPECT_EQ(object->GetY(), int32_t(i + 1));
    }
    for (MapObject* object : made) {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(MapObjectFromId(object->GetId()), object);
    }
}

} // namespace
