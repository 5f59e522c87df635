#include "world/object_manager.h"

#include "files/chunk_refusal.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "world/building.h"
#include "world/catchment_parties.h"
#include "world/span_piece.h"
#include "world/special_track.h"
#include "world/static_objects.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_refusal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kGrowBy = 10;
constexpr uint32_t kMaxSlots = kObjectIndexMask; // indices 1..0x7FFFF
constexpr int32_t kMaxBuildingSubtype = 10;
constexpr int32_t kMaxMovingSubtype = 4;
constexpr int32_t kWalkerSubtype = 3;

// An object of a class that a later subsystem supplies: it carries the
// base chunks of its family and its kind, nothing more.
class StandInObject : public MapObject {
public:
    StandInObject(int32_t category, int32_t subtype, bool saved)
        : MapObject(category, subtype), saved_(saved) {}
    bool IsSaved() const override { return saved_; }

private:
    bool saved_;
};

class StandInBuilding : public Building {
public:
    explicit StandInBuilding(int32_t subtype) : Building(subtype) {}
};

struct CategoryList {
    std::vector<std::unique_ptr<MapObject>> slots;
    // Candidates for the lowest free slot; an entry whose slot has been
    // filled since is dropped when it comes up.
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> freeSlots;
    // The slots holding special tracks, ascending: the map view draws them
    // every frame without a pass over every building.
    std::vector<uint32_t> specialTrackSlots;
    // By slot, whether the object there rests (RestsAfterUpdate). Filling
    // a slot wakes it; slots past the end are awake.
    std::vector<uint8_t> resting;

    // While set, new slots are not listed as free: a load fills its slots
    // by id and then lists the free ones at once (ListFreeSlots).
    bool freeListedLater = false;

    void Resize(size_t size) {
        size_t old = slots.size();
        slots.resize(size);
        if (!freeListedLater)
            for (size_t i = old; i < size; ++i)
                freeSlots.push(uint32_t(i));
    }
    // The first slot from `from` on (below count) that does not rest;
    // count when there is none.
    size_t NextAwake(size_t from, size_t count) const {
        const size_t known = std::min(count, resting.size());
        const uint8_t* r = resting.data();
        size_t s = from;
        // A slot after an awake one is mostly awake too (stations, say).
        if (s < known && !r[s])
            return s;
        // Then thirty-two slots at a time, sixteen to a vector register:
        // most buildings rest, in long runs, and the pass runs every tick.
        using Lanes16 = uint8_t __attribute__((vector_size(16)));
        const Lanes16 zero = {};
        while (s + 32 <= known) {
            Lanes16 lanes[2];
            std::memcpy(lanes, r + s, sizeof lanes);
            const auto awake = (lanes[0] == zero) | (lanes[1] == zero);
            uint64_t words[2];
            std::memcpy(words, &awake, sizeof words);
            if ((words[0] | words[1]) != 0)
                break;
            s += 32;
        }
        while (s < known && r[s])
            ++s;
        return std::min(s, count);
    }
    // Lists exactly the empty slots as free.
    void ListFreeSlots() {
        std::vector<uint32_t> empty;
        for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i])
                empty.push_back(uint32_t(i));
        freeSlots = decltype(freeSlots)(std::greater<uint32_t>(), std::move(empty));
        freeListedLater = false;
    }
    void Clear() {
        std::vector<std::unique_ptr<MapObject>>().swap(slots);
        freeSlots = {};
        std::vector<uint32_t>().swap(specialTrackSlots);
        std::vector<uint8_t>().swap(resting);
        freeListedLater = false;
    }
    void Forget(uint32_t slot) {
        auto at = std::lower_bound(specialTrackSlots.begin(), specialTrackSlots.end(), slot);
        if (at != specialTrackSlots.end() && *at == slot)
            specialTrackSlots.erase(at);
    }
};

// The current world's lists; its world deletes the objects while the tile
// map that their destructors touch is still whole.
struct ObjectLists final : WorldPart {
    static constexpr WorldPartId kPartId = WorldPartId::Objects;
    std::array<CategoryList, kObjectCategoryCount> lists;
    uint64_t buildingChanges = 0;
    uint64_t stationChanges = 0;
    // The buildings marked since the marks were last cleared.
    std::set<ObjectHandle> highlighted;
};

std::array<CategoryList, kObjectCategoryCount>& Lists(World& world) {
    return world.Part<ObjectLists>().lists;
}

std::unique_ptr<MapObject> ConstructDefault(int32_t category, int32_t subtype) {
    if (std::unique_ptr<MapObject> object = ConstructStaticObject(category, subtype))
        return object;
    switch (category) {
    case kCategoryPlain:
        return std::make_unique<MapObject>();
    case kCategoryBuilding:
        switch (subtype) {
        case 0:
            return std::make_unique<Building>();
        case kFactorySubtype:
            return std::make_unique<FactoryBase>();
        case kStationSubtype:
            return std::make_unique<StationBase>();
        case kSpecialTrackSubtype:
            return std::make_unique<SpecialTrackBase>();
        default:
            return std::make_unique<StandInBuilding>(subtype);
        }
    case kCategoryMoving:
        return std::make_unique<StandInObject>(category, subtype, subtype != kWalkerSubtype);
    case kCategorySpan:
        return std::make_unique<SpanPiece>();
    default:
        return nullptr;
    }
}

// The constructor registered for a pair, or null for the default class.
const MapObjectConstructor* RegisteredConstructor(World& world, int32_t category, int32_t subtype) {
    auto& registry = world.objectClasses;
    auto it = registry.find({category, subtype});
    if (it == registry.end())
        it = registry.find({category, -1});
    return it != registry.end() && it->second ? &it->second : nullptr;
}

std::unique_ptr<MapObject> Construct(const MapObjectConstructor* registered, int32_t category,
                                     int32_t subtype) {
    return registered ? (*registered)(subtype) : ConstructDefault(category, subtype);
}

std::unique_ptr<MapObject> Construct(World& world, int32_t category, int32_t subtype) {
    return Construct(RegisteredConstructor(world, category, subtype), category, subtype);
}

// The registered constructors of the pairs met so far, for a run of
// objects made with no registration between them (a load's list).
class ConstructorCache {
public:
    explicit ConstructorCache(World& world) : world_(world) {}
    const MapObjectConstructor* Find(int32_t category, int32_t subtype) {
        for (const Entry& e : entries_)
            if (e.category == category && e.subtype == subtype)
                return e.constructor;
        const MapObjectConstructor* constructor = RegisteredConstructor(world_, category, subtype);
        entries_.push_back({category, subtype, constructor});
        return constructor;
    }

private:
    struct Entry {
        int32_t category, subtype;
        const MapObjectConstructor* constructor;
    };
    World& world_;
    std::vector<Entry> entries_;
};

// The slot an id names: its category's list and index, or false.
bool SlotOf(ObjectHandle id, uint32_t& category, uint32_t& slot) {
    category = id >> kObjectIndexBits;
    uint32_t index = id & kObjectIndexMask;
    if (category >= uint32_t(kObjectCategoryCount) || index == 0)
        return false;
    slot = index - 1;
    return true;
}

void PassOverBuildings(World& world, const std::function<void(MapObject&)>& call) {
    auto& list = Lists(world)[kCategoryBuilding].slots;
    for (size_t i = 0; i < list.size(); ++i)
        if (MapObject* object = list[i].get())
            call(*object);
}

} // namespace

void RegisterMapObjectClass(int32_t category, int32_t subtype, MapObjectConstructor constructor) {
    RegisterMapObjectClass(CurrentWorld(), category, subtype, std::move(constructor));
}

void RegisterMapObjectClass(World& world, int32_t category, int32_t subtype,
                            MapObjectConstructor constructor) {
    world.objectClasses[{category, subtype}] = std::move(constructor);
}

bool IsKnownObjectKind(int32_t category, int32_t subtype) {
    switch (category) {
    case kCategoryPlain:
    case kCategorySpan:
        return true;
    case kCategoryBuilding:
        return subtype >= 0 && subtype <= kMaxBuildingSubtype;
    case kCategoryMoving:
        return subtype >= 0 && subtype <= kMaxMovingSubtype;
    default:
        return false;
    }
}

uint64_t BuildingChangeCount() {
    return BuildingChangeCount(CurrentWorld());
}

uint64_t BuildingChangeCount(World& world) {
    return world.Part<ObjectLists>().buildingChanges;
}

void NoteBuildingChanged() {
    NoteBuildingChanged(CurrentWorld());
}

void NoteBuildingChanged(World& world) {
    ++world.Part<ObjectLists>().buildingChanges;
}

uint64_t StationChangeCount(World& world) {
    return world.Part<ObjectLists>().stationChanges;
}

void NoteStationsSwapped(World& a, World& b) {
    ObjectLists* first = a.FindPart<ObjectLists>();
    ObjectLists* second = b.FindPart<ObjectLists>();
    const uint64_t past =
        std::max(first ? first->stationChanges : 0, second ? second->stationChanges : 0) + 1;
    for (ObjectLists* lists : {first, second})
        if (lists)
            lists->stationChanges = past;
}

namespace {

MapObject* CreateObject(World& world, int32_t category, int32_t subtype, ObjectHandle id,
                        ConstructorCache* cache) {
    if (!IsKnownObjectKind(category, subtype))
        return nullptr;
    ObjectLists& lists = world.Part<ObjectLists>();
    if (category == kCategoryBuilding) {
        ++lists.buildingChanges;
        if (subtype == kStationSubtype)
            ++lists.stationChanges;
    }
    CategoryList& list = lists.lists[size_t(category)];
    uint32_t slot;
    if (id == 0xFFFFFFFFu) {
        if (list.freeListedLater)
            list.ListFreeSlots();
        while (!list.freeSlots.empty() && list.slots[list.freeSlots.top()])
            list.freeSlots.pop();
        if (list.freeSlots.empty()) {
            if (list.slots.size() >= kMaxSlots)
                return nullptr;
            list.Resize(std::min<size_t>(list.slots.size() + kGrowBy, kMaxSlots));
        }
        slot = list.freeSlots.top();
        list.freeSlots.pop();
    } else {
        uint32_t idCategory;
        if (!SlotOf(id, idCategory, slot) || idCategory != uint32_t(category))
            return nullptr;
        if (slot < list.slots.size() && list.slots[slot])
            return nullptr;
        if (slot >= list.slots.size()) {
            // Ids come in any order from files: grow by doubling, and only
            // when the slot is past the capacity, so a run of ids past the
            // end costs amortised constant time.
            if (slot >= list.slots.capacity())
                list.slots.reserve(std::min<size_t>(
                    std::max<size_t>(size_t(slot) + 1, list.slots.capacity() * 2), kMaxSlots));
            list.Resize(size_t(slot) + 1);
        }
    }
    std::unique_ptr<MapObject> object = cache ? Construct(cache->Find(category, subtype), category, subtype)
                                              : Construct(world, category, subtype);
    if (!object)
        return nullptr;
    object->AssignId(MakeObjectHandle(uint32_t(category), slot));
    object->AssignWorld(world);
    if (object->AsSpecialTrack())
        list.specialTrackSlots.insert(
            std::lower_bound(list.specialTrackSlots.begin(), list.specialTrackSlots.end(), slot), slot);
    list.slots[slot] = std::move(object);
    if (slot < list.resting.size())
        list.resting[slot] = 0;
    return list.slots[slot].get();
}

} // namespace

MapObject* CreateMapObject(int32_t category, int32_t subtype, ObjectHandle id) {
    return CreateObject(CurrentWorld(), category, subtype, id, nullptr);
}

MapObject* CreateMapObject(World& world, int32_t category, int32_t subtype, ObjectHandle id) {
    return CreateObject(world, category, subtype, id, nullptr);
}

MapObject* MapObjectFromId(ObjectHandle id) {
    return MapObjectFromId(CurrentWorld(), id);
}

void RehomeMapObjects(World& world) {
    if (ObjectLists* lists = world.FindPart<ObjectLists>())
        for (CategoryList& list : lists->lists)
            for (const std::unique_ptr<MapObject>& object : list.slots)
                if (object)
                    object->AssignWorld(world);
}

MapObject* MapObjectFromId(World& world, ObjectHandle id) {
    uint32_t category, slot;
    if (!SlotOf(id, category, slot))
        return nullptr;
    auto& list = world.Part<ObjectLists>().lists[category].slots;
    return slot < list.size() ? list[slot].get() : nullptr;
}

MapObject* BuildingFromId(ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryBuilding) ? MapObjectFromId(id) : nullptr;
}

MapObject* BuildingFromId(World& world, ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryBuilding) ? MapObjectFromId(world, id) : nullptr;
}

MapObject* MovingObjectFromId(ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryMoving) ? MapObjectFromId(id) : nullptr;
}

MapObject* MovingObjectFromId(World& world, ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryMoving) ? MapObjectFromId(world, id) : nullptr;
}

void DeleteMapObject(ObjectHandle id) {
    DeleteMapObject(CurrentWorld(), id);
}

void DeleteMapObject(World& world, ObjectHandle id) {
    uint32_t category, slot;
    if (!SlotOf(id, category, slot))
        return;
    ObjectLists& lists = world.Part<ObjectLists>();
    CategoryList& list = lists.lists[category];
    if (slot >= list.slots.size() || !list.slots[slot])
        return;
    if (category == uint32_t(kCategoryBuilding)) {
        ++lists.buildingChanges;
        if (list.slots[slot]->GetSubtype() == kStationSubtype)
            ++lists.stationChanges;
    }
    // The slot is empty before the destructor runs, which may delete others.
    std::unique_ptr<MapObject> doomed = std::move(list.slots[slot]);
    list.freeSlots.push(slot);
    list.Forget(slot);
    doomed.reset();
}

void DeleteAllMapObjects() {
    DeleteAllMapObjects(CurrentWorld());
}

void DeleteAllMapObjects(World& world) {
    NoteBuildingChanged(world);
    ++world.Part<ObjectLists>().stationChanges;
    for (CategoryList& list : Lists(world)) {
        for (size_t i = 0; i < list.slots.size(); ++i) {
            std::unique_ptr<MapObject> doomed = std::move(list.slots[i]);
            doomed.reset();
        }
        list.Clear();
    }
}

void GetMapObjects(std::vector<MapObject*>& out, uint32_t mode, int32_t category, int32_t subtype,
                   int32_t owner) {
    GetMapObjects(CurrentWorld(), out, mode, category, subtype, owner);
}

void GetMapObjects(World& world, std::vector<MapObject*>& out, uint32_t mode, int32_t category,
                   int32_t subtype, int32_t owner) {
    std::vector<MapObject*>().swap(out);
    if (category < 0 || category >= kObjectCategoryCount)
        return;
    for (const auto& slot : Lists(world)[size_t(category)].slots) {
        MapObject* object = slot.get();
        if (!object)
            continue;
        if ((mode & kSelectCategory) && object->GetCategory() != category)
            continue;
        if ((mode & kSelectSubtype) && object->GetSubtype() != subtype)
            continue;
        if ((mode & kSelectOwner) && object->GetOwner() != owner)
            continue;
        out.push_back(object);
    }
}

void GetSpecialTrackBuildings(std::vector<SpecialTrackBase*>& out) {
    GetSpecialTrackBuildings(CurrentWorld(), out);
}

void GetSpecialTrackBuildings(World& world, std::vector<SpecialTrackBase*>& out) {
    out.clear();
    const CategoryList& list = Lists(world)[size_t(kCategoryBuilding)];
    for (uint32_t slot : list.specialTrackSlots) {
        MapObject* object = slot < list.slots.size() ? list.slots[slot].get() : nullptr;
        if (object && object->GetCategory() == kCategoryBuilding &&
            object->GetSubtype() == kSpecialTrackSubtype)
            out.push_back(static_cast<SpecialTrackBase*>(object));
    }
}

uint32_t MapObjectSlotCount(int32_t category) {
    return MapObjectSlotCount(CurrentWorld(), category);
}

uint32_t MapObjectSlotCount(World& world, int32_t category) {
    if (category < 0 || category >= kObjectCategoryCount)
        return 0;
    return uint32_t(Lists(world)[size_t(category)].slots.size());
}

const std::vector<std::unique_ptr<MapObject>>& MapObjectSlots(World& world, int32_t category) {
    return Lists(world)[size_t(category)].slots;
}

void UpdateBuildingsPeriod(World& world) {
    PassOverBuildings(world, [](MapObject& o) { o.OnNewPeriod(); });
}
void UpdateBuildingsMonth(World& world) {
    PassOverBuildings(world, [](MapObject& o) { o.OnNewMonth(); });
}
void UpdateBuildingsYear(World& world) {
    PassOverBuildings(world, [](MapObject& o) { o.OnNewYear(); });
}
void UpdateBuildings(World& world, uint32_t gameTimeMs) {
    // Most houses are finished: their Update would only find that out, at
    // the price of reaching each one's memory every tick.
    CategoryList& list = Lists(world)[kCategoryBuilding];
    for (size_t i = 0;; ++i) {
        // An Update may add slots or wake a building ahead: both are read
        // afresh for each step.
        i = list.NextAwake(i, list.slots.size());
        if (i >= list.slots.size())
            break;
        MapObject* object = list.slots[i].get();
        if (!object)
            continue;
        object->Update(gameTimeMs);
        if (list.slots[i].get() == object && object->RestsAfterUpdate()) {
            if (list.resting.size() < list.slots.size())
                list.resting.resize(list.slots.size());
            list.resting[i] = 1;
        }
    }
}

void WakeBuildingUpdates(World& world, ObjectHandle id) {
    uint32_t category, slot;
    if (!SlotOf(id, category, slot) || category != uint32_t(kCategoryBuilding))
        return;
    std::vector<uint8_t>& resting = Lists(world)[kCategoryBuilding].resting;
    if (slot < resting.size())
        resting[slot] = 0;
}
void UpdateBuildingsMonth() {
    UpdateBuildingsMonth(CurrentWorld());
}
void UpdateBuildingsYear() {
    UpdateBuildingsYear(CurrentWorld());
}

void ClearAllBuildingHighlights() {
    ClearAllBuildingHighlights(CurrentWorld());
}

void ClearAllBuildingHighlights(World& world) {
    std::set<ObjectHandle> marked;
    marked.swap(world.Part<ObjectLists>().highlighted);
    for (ObjectHandle id : marked)
        if (MapObject* building = BuildingFromId(world, id))
            building->SetHighlight(0);
}

void NoteBuildingHighlighted(World& world, ObjectHandle id) {
    world.Part<ObjectLists>().highlighted.insert(id);
}

namespace {

constexpr uint32_t kObjectManagerRecordSize = 12;

// The slot count of each category ("anz").
#define MD_OBJECT_SLOT_COUNTS_FIELDS(F) F(Counts, byCategory, 0)

struct ObjectSlotCounts {
    using Counts = std::array<uint32_t, kObjectCategoryCount>;

    MD_OBJECT_SLOT_COUNTS_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kObjectSlotCountsLayout = MD_RECORD_LAYOUT(ObjectSlotCounts, 16, MD_OBJECT_SLOT_COUNTS_FIELDS);
static_assert(kObjectSlotCountsLayout.FieldsCoverEveryByte());

struct ObjectRecord {
    uint32_t id = 0;
    int32_t category = 0;
    int32_t subtype = 0;
};

void TransferRecord(ObjectRecord& r) {
    Transfer(r.id);
    Transfer(r.category);
    Transfer(r.subtype);
}

// Loads the object list as TransferList does; records of the usual size
// are read in one piece, as they lie in memory.
void LoadRecordList(std::vector<ObjectRecord>& records) {
    static_assert(sizeof(ObjectRecord) == kObjectManagerRecordSize);
    if constexpr (std::endian::native != std::endian::little) {
        TransferList(records, kObjectManagerRecordSize, TransferRecord);
    } else {
        const ListHead list = OpenVectorList(records, kObjectManagerRecordSize, UINT32_MAX);
        if (!list.open)
            return;
        if (list.storedSize == kObjectManagerRecordSize) {
            TransferInChunk(records.data(), list.count * kObjectManagerRecordSize);
            return;
        }
        for (uint32_t i = 0; i < list.count && !StreamFailed(); ++i) {
            BeginListRecord(list.storedSize);
            TransferRecord(records[i]);
            EndListRecord();
        }
    }
}

LoadResult RefuseObjects(World& world, std::string reason) {
    DeleteAllMapObjects(world);
    return RefuseWorldFile("object section refused: " + reason);
}

// Why a loaded object's place does not fit the map (loaded before the
// objects), or empty: its tile must lie on the map unless it was never
// placed (-1, -1), and a building's footprint be no larger than a map, so
// that no sum over its tiles nears overflow. A footprint may reach past the
// map's edge (a mountain's shape does). Moving objects keep positions of
// their own kind and are left to their classes.
std::string ObjectPositionProblem(const MapGrid& map, const MapObject& object) {
    if (object.GetCategory() == kCategoryMoving)
        return {};
    const int64_t x = object.GetX(), y = object.GetY();
    const int64_t mapWidth = map.GetWidth(), mapHeight = map.GetHeight();
    char text[160];
    if (const Building* building = object.AsBuilding()) {
        const int64_t width = building->GetWidth(), height = building->GetHeight();
        if (width < 0 || height < 0 || width > int64_t(kMaxMapSize) || height > int64_t(kMaxMapSize)) {
            std::snprintf(text, sizeof text, "object 0x%X has a footprint of %lld x %lld tiles",
                          object.GetId(), static_cast<long long>(width), static_cast<long long>(height));
            return text;
        }
    }
    if ((x == -1 && y == -1) || (x >= 0 && y >= 0 && x < mapWidth && y < mapHeight))
        return {};
    std::snprintf(text, sizeof text, "object 0x%X at (%lld, %lld) lies off the %lld x %lld map",
                  object.GetId(), static_cast<long long>(x), static_cast<long long>(y),
                  static_cast<long long>(mapWidth), static_cast<long long>(mapHeight));
    return text;
}

template <class Fn>
void ForEachSavedObject(World& world, Fn&& fn) {
    for (CategoryList& list : Lists(world))
        for (size_t i = 0; i < list.slots.size(); ++i)
            if (MapObject* object = list.slots[i].get(); object && object->IsSaved())
                fn(*object);
}

} // namespace

bool SaveMapObjects() {
    return SaveMapObjects(CurrentWorld());
}

bool SaveMapObjects(World& world) {
    uint32_t tag = ChunkTag("anz");
    BeginChunk(tag);
    ObjectSlotCounts counts;
    for (int32_t c = 0; c < kObjectCategoryCount; ++c)
        counts.byCategory[size_t(c)] = MapObjectSlotCount(world, c);
    kObjectSlotCountsLayout.TransferSized(counts);
    EndChunk();

    tag = ChunkTag("objs");
    BeginChunk(tag);
    std::vector<ObjectRecord> records;
    ForEachSavedObject(world, [&](MapObject& o) {
        records.push_back({o.GetId(), o.GetCategory(), o.GetSubtype()});
    });
    TransferList(records, kObjectManagerRecordSize, TransferRecord);
    EndChunk();

    ForEachSavedObject(world, [](MapObject& object) { object.Save(); });
    return !StreamFailed();
}

LoadResult LoadMapObjects(bool checkRecords) {
    return LoadMapObjects(CurrentWorld(), checkRecords);
}

LoadResult LoadMapObjects(World& world, bool checkRecords) {
    std::vector<ObjectRecord> records;
    for (CategoryList& list : Lists(world))
        list.freeListedLater = true;
    for (int step = 0; step < 2; ++step) {
        uint32_t tag = 0;
        BeginChunk(tag);
        if (tag == ChunkTag("anz")) {
            ObjectSlotCounts counts;
            kObjectSlotCountsLayout.TransferSized(counts);
            for (int32_t c = 0; c < kObjectCategoryCount; ++c) {
                const uint32_t n = counts.byCategory[size_t(c)];
                if (n > kMaxSlots) {
                    EndChunk();
                    return RefuseObjects(world, "category " + std::to_string(c) + " claims " +
                                                    std::to_string(n) + " slots");
                }
                Lists(world)[size_t(c)].Resize(std::max<size_t>(n, Lists(world)[size_t(c)].slots.size()));
            }
        } else if (tag == ChunkTag("objs")) {
            LoadRecordList(records);
        }
        EndChunk();
        // The list ends the directory: without "anz" before it, the next
        // chunk is the first object's own.
        if (tag == 0 || tag == ChunkTag("objs"))
            break;
    }
    if (StreamFailed())
        return RefuseObjects(world, "the object list is damaged: " + StreamError());

    // The record's name is written only for the refusal.
    const auto refuse = [&world](const ObjectRecord& r, const char* why) {
        char text[96];
        std::snprintf(text, sizeof text, "id 0x%X (category %d, subtype %d)", r.id, r.category, r.subtype);
        return RefuseObjects(world, std::string(text) + why);
    };
    // No class is registered while the listed objects are made.
    ConstructorCache constructors(world);
    for (const ObjectRecord& r : records) {
        if (r.id == 0)
            continue;
        if ((r.id & kObjectIndexMask) == 0)
            return refuse(r, " has index 0");
        if ((r.id >> kObjectIndexBits) != uint32_t(r.category) || !IsKnownObjectKind(r.category, r.subtype))
            return refuse(r, " names no object kind");
        if (MapObjectFromId(world, r.id))
            return refuse(r, " is listed twice");
        if (!CreateObject(world, r.category, r.subtype, r.id, &constructors))
            return refuse(r, " cannot be created");
    }
    // Loading the objects may make others in the lowest free slots.
    for (CategoryList& list : Lists(world))
        list.ListFreeSlots();
    // Every listed object has its records, in the list's order, and no
    // records follow the last: a record set left out would shift the
    // records of the objects after it and leave the last one blank.
    // Objects that loading others makes (not in the list) have no records.
    // An object whose own lists count more records than they hold refuses
    // the stream's data; the section is refused for it.
    const bool refusedBefore = !StreamDataRefusal().empty();
    std::vector<uint32_t> listed;
    if (checkRecords) {
        listed.reserve(records.size());
        for (const ObjectRecord& r : records)
            listed.push_back(r.id);
        // A save lists its objects in id order.
        if (!std::is_sorted(listed.begin(), listed.end()))
            std::sort(listed.begin(), listed.end());
    }
    for (CategoryList& list : Lists(world))
        for (size_t i = 0; i < list.slots.size(); ++i)
            if (MapObject* object = list.slots[i].get()) {
                if (checkRecords && !StreamFailed() &&
                    std::binary_search(listed.begin(), listed.end(), object->GetId())) {
                    // A listed object's records begin with its own base
                    // chunk, which names it: records of another object in
                    // their place would load it blank (a vehicle standing
                    // dead at 0, 0) and the next save would keep it so.
                    const uint32_t tag = PeekChunkTag();
                    const std::optional<ObjectHandle> named = MapObject::PeekStoredId();
                    if (tag == 0 || (named && *named != object->GetId())) {
                        char text[128];
                        std::snprintf(text, sizeof text, "the records of object 0x%X are missing%s",
                                      object->GetId(),
                                      tag == 0 ? "" : " (another object's stand in their place)");
                        return RefuseObjects(world, text);
                    }
                }
                object->Load();
            }
    if (checkRecords && !StreamFailed() && PeekChunkTag() != 0)
        return RefuseObjects(world, "it holds records beyond those of the " + std::to_string(records.size()) +
                                        " listed objects");
    if (StreamFailed())
        return RefuseObjects(world, "an object's chunks are damaged: " + StreamError());
    if (!refusedBefore && !StreamDataRefusal().empty())
        return RefuseObjects(world, StreamDataRefusal());
    for (CategoryList& list : Lists(world))
        for (size_t i = 0; i < list.slots.size(); ++i)
            if (MapObject* object = list.slots[i].get())
                if (std::string problem = ObjectPositionProblem(world.Map(), *object); !problem.empty())
                    return RefuseObjects(world, problem);
    return {};
}
