#include "vehicles/moving_object.h"

#include "data/generated/vehicle_tables.h"
#include "gameloop/game_log.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/editor_notifications.h"
#include "vehicles/mover_steps.h"
#include "vehicles/moving_regions.h"
#include "vehicles/vehicle.h"
#include "world/cell_rows.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/special_track.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

uint32_t MovingObject::GetSpeed() const {
    const VehicleConstantsRow* row = VehicleConstantsTable::Find(0);
    return row && row->MinimumSpeed > 0 ? uint32_t(row->MinimumSpeed) : 0;
}

// The next wake of every moving object of a world by slot, so that the
// tick passes over the sleeping ones with a compare each instead of a look
// at the object. An object enters its slot's value whenever its wake time
// changes; a new object is listed until its id (and so its slot) is known.
struct MovingWakeTable {
    // The value of a slot found empty.
    static constexpr uint32_t kNoObject = UINT32_MAX;
    // A slot past the end is not known yet and counts as due.
    std::vector<uint32_t> due;
    std::vector<MovingObject*> newcomers;
    // Slots of objects that may have become ready to be removed since the
    // last removal pass, in any order and repeated; the pass's own list.
    std::vector<uint32_t> finishing;
    std::vector<uint32_t> removing;
    // Where the objects stand, for the view.
    MovingRegionIndex regions;

    void Set(uint32_t slot, uint32_t wake) {
        if (slot >= due.size())
            due.resize(size_t(slot) + 1, 0);
        due[slot] = wake;
    }

    void Enlist(MovingObject& object) {
        newcomers.push_back(&object);
        object.newcomer_ = true;
    }

    void Withdraw(MovingObject& object) {
        for (size_t i = newcomers.size(); i-- > 0;)
            if (newcomers[i] == &object) {
                newcomers.erase(newcomers.begin() + std::ptrdiff_t(i));
                break;
            }
        object.newcomer_ = false;
    }

    // Enters the wake times of the objects made since the last call.
    void TakeNewcomers();

    // The first slot from `from` on (below count) whose object may be due
    // at now; count when there is none.
    uint32_t NextDue(uint32_t from, uint32_t count, uint32_t now) const {
        const uint32_t known = uint32_t(std::min<size_t>(count, due.size()));
        const uint32_t* d = due.data();
        uint32_t s = from;
        // Sixteen slots at a time, four side by side in a vector register:
        // most sleep, and the walk and its look-ahead pass over the whole
        // table each tick.
        using Lanes4 = uint32_t __attribute__((vector_size(16)));
        const Lanes4 nowLanes = {now, now, now, now};
        while (s + 16 <= known) {
            Lanes4 lanes[4];
            std::memcpy(lanes, d + s, sizeof lanes);
            const auto dueLanes = (lanes[0] <= nowLanes) | (lanes[1] <= nowLanes) | (lanes[2] <= nowLanes) |
                                  (lanes[3] <= nowLanes);
            uint64_t words[2];
            std::memcpy(words, &dueLanes, sizeof words);
            if ((words[0] | words[1]) != 0)
                break;
            s += 16;
        }
        while (s < known && d[s] > now)
            ++s;
        return std::min(s, count);
    }
};

namespace {

struct WakeTableHolder : WorldAttachment {
    std::shared_ptr<MovingWakeTable> table = std::make_shared<MovingWakeTable>();
};

MovingWakeTable& WakeTableOf(World& world) {
    return *world.Attached<WakeTableHolder>().table;
}

MovingWakeTable& CurrentWakeTable() {
    return WakeTableOf(CurrentWorld());
}

// The slot of a moving object's id; past every slot for other ids.
uint32_t ObjectSlot(ObjectHandle id) {
    return (id >> kObjectIndexBits) == uint32_t(kCategoryMoving) && (id & kObjectIndexMask) != 0
               ? (id & kObjectIndexMask) - 1
               : UINT32_MAX;
}

} // namespace

void MovingWakeTable::TakeNewcomers() {
    for (MovingObject* object : newcomers) {
        object->newcomer_ = false;
        const uint32_t slot = ObjectSlot(object->GetId());
        if (slot != UINT32_MAX) {
            Set(slot, object->nextWake_);
            // Made ready (a loaded one, say) before it was known.
            finishing.push_back(slot);
        }
    }
    newcomers.clear();
}

MovingObject::MovingObject(int32_t subtype)
    : MapObject(kCategoryMoving, subtype), wakes_(CurrentWorld().Attached<WakeTableHolder>().table) {
    moving_ = true;
    wakes_->Enlist(*this);
    wakes_->regions.Enlist(*this);
}

MovingObject::~MovingObject() {
    if (newcomer_)
        wakes_->Withdraw(*this);
    wakes_->regions.Withdraw(*this);
    // The manager empties the slot before the destructor runs; a slot that
    // holds another object already is that one's to keep.
    const uint32_t slot = ObjectSlot(id_);
    if (slot == UINT32_MAX)
        return;
    const MapObject* occupant = MovingObjectFromId(id_);
    if (!occupant || occupant == static_cast<const MapObject*>(this))
        wakes_->regions.Remove(slot);
}

void MovingObject::PositionChanged() {
    const uint32_t slot = ObjectSlot(id_);
    if (slot != UINT32_MAX)
        wakes_->regions.Moved(slot, x_, y_);
}

MovingRegionIndex& CurrentMovingRegions(World& world) {
    WorldScope scope(world);
    return CurrentMovingRegions();
}

MovingRegionIndex& CurrentMovingRegions() {
    MovingRegionIndex& regions = CurrentWakeTable().regions;
    regions.Refresh();
    return regions;
}

void MovingObject::SetNextWake(uint32_t t) {
    nextWake_ = t;
    const uint32_t slot = ObjectSlot(id_);
    if (slot != UINT32_MAX)
        wakes_->Set(slot, t);
}

void MovingObject::NoteMayBeFinished() {
    const uint32_t slot = ObjectSlot(id_);
    if (slot != UINT32_MAX)
        wakes_->finishing.push_back(slot);
}

void MovingObject::WakeNow() {
    SetNextWake(CurrentGameTimeMs());
}

namespace {

// The moving object behind a map object of the moving list, told by the
// flag its base sets: the list is looked up for every slot and every lane
// holder each tick.
MovingObject* AsMovingObject(MapObject* object) {
    return object && object->IsMovingObject() ? static_cast<MovingObject*>(object) : nullptr;
}

} // namespace

MovingObject* GetMovingObject(ObjectHandle id) {
    return AsMovingObject(MovingObjectFromId(id));
}

MovingObject* GetMovingObject(World& world, ObjectHandle id) {
    return AsMovingObject(MovingObjectFromId(world, id));
}

uint32_t MovingObjectSlotCount() {
    return MapObjectSlotCount(kCategoryMoving);
}

uint32_t MovingObjectSlotCount(World& world) {
    return MapObjectSlotCount(world, kCategoryMoving);
}

MovingObject* MovingObjectAtSlot(uint32_t slot) {
    return AsMovingObject(MovingObjectFromId(MakeObjectHandle(kCategoryMoving, slot)));
}

MovingObject* MovingObjectAtSlot(World& world, uint32_t slot) {
    return AsMovingObject(MovingObjectFromId(world, MakeObjectHandle(kCategoryMoving, slot)));
}

void UpdateMovingObjects(uint32_t now) {
    UpdateMovingObjects(CurrentWorld(), now);
}

namespace {

// The objects due after the one being updated, nearest first, whose memory
// the tick asks the caches for while it updates: thousands of vehicles
// stepping in one tick each read their own trail, route, schedule and
// stations, and a miss waited for in turn for each would take most of the
// tick. What is asked for changes nothing, so that a guess gone stale (an
// object woken or removed meanwhile) costs only the wasted fetch.
class DueLookahead {
public:
    // How many due objects ahead each stage is asked for; the start of the
    // object, which tells its class, the farthest.
    static constexpr uint32_t kFirstLine = 10;
    static constexpr uint32_t kStageDistance[MovingObject::kPrefetchOwnLines + 1] = {0, 1, 2, 4, 6, 8};

    // Moves on to `slot`, the one now updated, and warms the ones after it.
    void Warm(const MovingWakeTable& wakes, const std::vector<std::unique_ptr<MapObject>>& list,
              uint32_t slot, uint32_t count, uint32_t now) {
        auto next = [&](uint32_t s) { return s < count ? wakes.NextDue(s + 1, count, now) : count; };
        if (slot == ahead_[0]) {
            for (uint32_t d = 0; d + 1 < kFirstLine; ++d)
                ahead_[d] = ahead_[d + 1];
            ahead_[kFirstLine - 1] = next(ahead_[kFirstLine - 2]);
        } else {
            uint32_t s = slot;
            for (uint32_t& a : ahead_)
                a = s = next(s);
        }
        if (const MapObject* far = At(list, ahead_[kFirstLine - 1]))
            __builtin_prefetch(far);
        for (uint32_t stage = MovingObject::kPrefetchOwnLines; stage >= MovingObject::kPrefetchLinkedData;
             --stage)
            if (const MapObject* object = At(list, ahead_[kStageDistance[stage] - 1]);
                object && object->IsMovingObject())
                static_cast<const MovingObject*>(object)->PrefetchUpdate(stage);
    }

private:
    static const MapObject* At(const std::vector<std::unique_ptr<MapObject>>& list, uint32_t slot) {
        return slot < list.size() ? list[slot].get() : nullptr;
    }

    uint32_t ahead_[kFirstLine] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                   UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
};

} // namespace

void UpdateMovingObjects(World& world, uint32_t now) {
    // In slot order as a walk over every slot would go: an object made or
    // woken during the walk at a slot still ahead is updated in it.
    MovingWakeTable& wakes = WakeTableOf(world);
    DueLookahead lookahead;
    for (uint32_t slot = 0;; ++slot) {
        if (!wakes.newcomers.empty())
            wakes.TakeNewcomers();
        const uint32_t count = MovingObjectSlotCount();
        slot = wakes.NextDue(slot, count, now);
        if (slot >= count)
            break;
        lookahead.Warm(wakes, MapObjectSlots(world, kCategoryMoving), slot, count, now);
        MovingObject* object = MovingObjectAtSlot(slot);
        if (!object)
            wakes.Set(slot, MovingWakeTable::kNoObject);
        else if (object->IsAwake(now)) {
            wakes.regions.NoteUpdate();
            object->Update(now);
            // Whatever its update did, it is looked at while still at hand.
            if (MovingObject* updated = MovingObjectAtSlot(slot); updated && updated->IsReadyToBeRemoved())
                wakes.finishing.push_back(slot);
        } else
            wakes.Set(slot, object->GetNextWake());
    }
    wakes.regions.ApplyMoves();
    RemoveFinishedMovingObjects();
}

void RemoveFinishedMovingObjects() {
    World& world = CurrentWorld();
    MovingWakeTable& wakes = WakeTableOf(world);
    if (!wakes.newcomers.empty())
        wakes.TakeNewcomers();
    if (wakes.finishing.empty())
        return;
    // The listed slots in slot order, as a walk over every slot would
    // delete them.
    std::vector<uint32_t>& pending = wakes.removing;
    pending.swap(wakes.finishing);
    wakes.finishing.clear();
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    const std::vector<std::unique_ptr<MapObject>>& list = MapObjectSlots(world, kCategoryMoving);
    for (size_t i = 0; i < pending.size(); ++i) {
        const uint32_t slot = pending[i];
        MovingObject* object = slot < list.size() ? AsMovingObject(list[slot].get()) : nullptr;
        if (!object || !object->IsReadyToBeRemoved())
            continue;
        // Its lanes go with it: the slot may soon hold another object.
        object->ReleaseReservations();
        const ObjectHandle id = object->GetId();
        const bool vehicle = dynamic_cast<Vehicle*>(object) != nullptr;
        DeleteMapObject(world, id);
        if (vehicle)
            NotifyVehicleRemoved(id);
        // Objects that this made ready further on go in this pass, as the
        // walk would find them; those behind it wait for the next.
        if (!wakes.newcomers.empty())
            wakes.TakeNewcomers();
        std::vector<uint32_t>& noted = wakes.finishing;
        const auto later =
            std::partition(noted.begin(), noted.end(), [slot](uint32_t s) { return s <= slot; });
        if (later == noted.end())
            continue;
        pending.insert(pending.end(), later, noted.end());
        noted.erase(later, noted.end());
        std::sort(pending.begin() + std::ptrdiff_t(i) + 1, pending.end());
        pending.erase(std::unique(pending.begin() + std::ptrdiff_t(i) + 1, pending.end()), pending.end());
    }
    pending.clear();
}

void DeleteAllMovingObjects() {
    for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot)
        if (MovingObject* object = MovingObjectAtSlot(slot))
            DeleteMapObject(object->GetId());
    InvalidateLanes();
}

// ---- Lanes ----

namespace {

constexpr uint32_t kModes = 4;
constexpr uint32_t kLanes = 2;
// The ground, the two tunnel levels and a road bridge's deck.
constexpr uint32_t kLevels = 4;
// Links followed from an object in search of a cycle of blockers.
constexpr uint32_t kMaxBlockerLinks = 500;
// The lanes are kept in square blocks of tiles, made on the first holder
// in the block: a large map with few ways never touches most of its lanes.
constexpr uint32_t kBlockShift = 4;
constexpr uint32_t kBlockSide = 1u << kBlockShift;

struct LaneBlock {
    uint32_t lanes[kBlockSide * kBlockSide * kLanes] = {};
};

struct LaneGrid : WorldAttachment {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blocksWide = 0;
    bool valid = false;
    bool rebuilding = false;
    std::vector<std::unique_ptr<LaneBlock>> blocks[kModes][kLevels];
    uint32_t deadlockMode = 0;
    // See DeadlockStepsGiveWay: the members that gave way, each with the
    // time since which the train it gave way to has waited.
    bool giveWay = true;
    std::vector<std::pair<ObjectHandle, uint32_t>> gaveWay;
    // The map the lanes were made for.
    const WorldMap* map = nullptr;
    // Scratch of the deadlock search, kept to avoid allocations.
    std::vector<uint8_t> colour;
    std::vector<ObjectHandle> cycle;
};

// Makes the lanes anew for the world's map (Lanes, when they are not kept).
[[gnu::noinline]] void RebuildLanes(World& world, LaneGrid& grid) {
    const WorldMap& map = world.Map();
    grid.map = &map;
    grid.width = map.GetWidth();
    grid.height = map.GetHeight();
    grid.blocksWide = (grid.width + kBlockSide - 1) >> kBlockShift;
    const size_t blocks = size_t(grid.blocksWide) * ((grid.height + kBlockSide - 1) >> kBlockShift);
    for (auto& modeBlocks : grid.blocks)
        for (auto& levelBlocks : modeBlocks) {
            levelBlocks.clear();
            levelBlocks.resize(blocks);
        }
    grid.valid = true;
    grid.rebuilding = true;
    // The track lanes under special-track pieces are the pieces' own: they
    // are made anew with the others.
    for (SpecialTrackBase* piece : BuildingsOf<SpecialTrackBase>(kSpecialTrackSubtype)) {
        // Within the map whatever size a loaded piece claims.
        const int64_t x0 = std::max<int64_t>(piece->GetX(), 0), y0 = std::max<int64_t>(piece->GetY(), 0);
        const int64_t x1 = std::min<int64_t>(int64_t(piece->GetX()) + piece->GetWidth(), grid.width);
        const int64_t y1 = std::min<int64_t>(int64_t(piece->GetY()) + piece->GetHeight(), grid.height);
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x)
                for (uint32_t lane = 0; lane < kLanes; ++lane)
                    piece->SetCellSlot(int32_t(x), int32_t(y), lane, 0, 15);
    }
    ForEachMovingObject([](MovingObject& object) {
        object.RestoreLanes();
        return true;
    });
    grid.rebuilding = false;
}

// The world's lanes, made anew when not kept. Every lane read and write of
// a step comes this way: the check is made in place.
[[gnu::always_inline]] inline LaneGrid& Lanes(World& world) {
    LaneGrid& grid = world.Attached<LaneGrid>();
    const WorldMap& map = world.Map();
    if ((!grid.valid || grid.width != map.GetWidth() || grid.height != map.GetHeight() || grid.map != &map) &&
        !grid.rebuilding) [[unlikely]]
        RebuildLanes(world, grid);
    return grid;
}

// A lane of a tile. Track under a special-track piece keeps its lanes in
// the piece (its cell slots), so that the piece names the trains on it;
// every other lane lies in the grid.
struct LaneRef {
    // The grid's lane; under a piece, the one held before the piece was
    // laid (null when its block was never made), which still counts while
    // the piece's own lane is free: the train there has not left.
    uint32_t* at = nullptr;
    SpecialTrackBase* piece = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t lane = 0;

    explicit operator bool() const { return at != nullptr || piece != nullptr; }
    uint32_t Get() const {
        if (!piece)
            return *at;
        const uint32_t id = piece->GetCellSlot(x, y, lane, 15);
        return id != 0 || !at ? id : *at;
    }
    void Set(ObjectHandle id) const {
        if (!piece) {
            *at = id;
            return;
        }
        piece->SetCellSlot(x, y, lane, id, 15);
        // A lane held before the piece was laid is let go with the piece's,
        // so that it does not come back when the piece goes.
        if (id == 0 && at)
            *at = 0;
    }
};

// The lane of a tile at a level; none off the map, and none for a block
// nobody has held yet unless `make` asks for the block to be made.
[[gnu::always_inline]] inline LaneRef LaneAt(LaneGrid& grid, uint32_t mode, int32_t x, int32_t y,
                                             uint32_t lane, uint32_t level, bool make = false) {
    if (mode >= kModes || lane >= kLanes || x < 0 || y < 0 || uint32_t(x) >= grid.width ||
        uint32_t(y) >= grid.height)
        return {};
    // Only the road has decks.
    if (level >= kLevels || (level == kLaneLevelDeck && mode != 0))
        level = 0;
    // Pieces stand on footprint cells of the ground only: other cells need
    // no look-up.
    SpecialTrackBase* piece = nullptr;
    if (mode == 1 && level == 0 && grid.map->FindCell(uint32_t(x), uint32_t(y))->Kind() == kCellFootprint)
        piece = grid.map->FindSpecialTrack(uint32_t(x), uint32_t(y));
    const size_t block = size_t(uint32_t(y) >> kBlockShift) * grid.blocksWide + (uint32_t(x) >> kBlockShift);
    std::unique_ptr<LaneBlock>& at = grid.blocks[mode][level][block];
    if (!at) {
        if (piece)
            return {nullptr, piece, x, y, lane};
        if (!make)
            return {};
        at = std::make_unique<LaneBlock>();
    }
    const uint32_t inX = uint32_t(x) & (kBlockSide - 1), inY = uint32_t(y) & (kBlockSide - 1);
    return {&at->lanes[((inY << kBlockShift) + inX) * kLanes + lane], piece, x, y, lane};
}

// Both lanes of a tile at a level, as LaneAt gives them one by one, looked
// up once: they lie side by side.
std::array<LaneRef, kLanes> LanesAt(LaneGrid& grid, uint32_t mode, int32_t x, int32_t y, uint32_t level) {
    std::array<LaneRef, kLanes> lanes{};
    lanes[0] = LaneAt(grid, mode, x, y, 0, level);
    for (uint32_t lane = 1; lane < kLanes; ++lane) {
        lanes[lane] = lanes[0];
        lanes[lane].lane = lane;
        if (lanes[0].at)
            lanes[lane].at = lanes[0].at + lane;
    }
    return lanes;
}

// Direction index 0..3 of a single-side mask (1 N, 2 E, 4 S, 8 W).
uint32_t SideIndex(uint32_t mask) {
    return mask & 1 ? 0 : mask & 2 ? 1 : mask & 4 ? 2 : 3;
}

uint32_t OppositeSide(uint32_t mask) {
    return DirectionMask((SideIndex(mask) + 2) & 3);
}

} // namespace

uint32_t GetDeadlockMode() {
    return GetDeadlockMode(CurrentWorld());
}

uint32_t GetDeadlockMode(World& world) {
    return world.Attached<LaneGrid>().deadlockMode;
}

bool DeadlockStepsGiveWay(World& world) {
    return world.Attached<LaneGrid>().giveWay;
}

void NoteDeadlockGiveWay(World& world, ObjectHandle member, uint32_t waiterSince) {
    world.Attached<LaneGrid>().gaveWay.emplace_back(member, waiterSince);
}

uint32_t RoadLaneLevel(int32_t x, int32_t y, uint32_t level, uint32_t heading) {
    return level == 0 && TownCarOnDeck(x, y, heading) ? kLaneLevelDeck : level;
}

uint32_t GetLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level) {
    return GetLaneHolder(CurrentWorld(), mode, x, y, lane, level);
}

uint32_t GetLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level) {
    const LaneRef at = LaneAt(Lanes(world), mode, x, y, lane, level);
    return at ? at.Get() : 0;
}

std::array<uint32_t, 2> GetLaneHolders(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t level) {
    static_assert(kLanes == 2);
    const std::array<LaneRef, kLanes> lanes = LanesAt(Lanes(world), mode, x, y, level);
    return {lanes[0] ? lanes[0].Get() : 0, lanes[1] ? lanes[1].Get() : 0};
}

bool LanesKept() {
    return LanesKept(CurrentWorld());
}

bool LanesKept(World& world) {
    const LaneGrid& grid = world.Attached<LaneGrid>();
    const MapGrid& map = world.Map();
    return grid.valid && !grid.rebuilding && grid.width == map.GetWidth() && grid.height == map.GetHeight() &&
           grid.map == &map;
}

uint32_t PeekLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level) {
    return PeekLaneHolder(CurrentWorld(), mode, x, y, lane, level);
}

uint32_t PeekLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level) {
    if (!LanesKept(world))
        return 0;
    LaneGrid& grid = world.Attached<LaneGrid>();
    const LaneRef at = LaneAt(grid, mode, x, y, lane, level);
    return at ? at.Get() : 0;
}

void SetLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, ObjectHandle id, uint32_t level) {
    SetLaneHolder(CurrentWorld(), mode, x, y, lane, id, level);
}

void SetLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, ObjectHandle id,
                   uint32_t level) {
    if (const LaneRef at = LaneAt(Lanes(world), mode, x, y, lane, level, id != 0))
        at.Set(id);
}

// One look-up for the tile, where reading and then writing each lane
// would take four.
void ReleaseLanesOf(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t level, ObjectHandle id) {
    for (const LaneRef& at : LanesAt(Lanes(world), mode, x, y, level))
        if (at && at.Get() == id)
            at.Set(0);
}

void ClaimLaneIfFree(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level,
                     ObjectHandle id) {
    const LaneRef at = LaneAt(Lanes(world), mode, x, y, lane, level, id != 0);
    if (!at)
        return;
    const ObjectHandle holder = at.Get();
    if (holder == 0 || !GetMovingObject(holder))
        at.Set(id);
}

size_t KeptLaneTiles(uint32_t mode) {
    World& world = CurrentWorld();
    if (mode >= kModes)
        return 0;
    const LaneGrid& grid = Lanes(world);
    size_t blocks = 0;
    for (const auto& levelBlocks : grid.blocks[mode])
        blocks += size_t(std::count_if(levelBlocks.begin(), levelBlocks.end(),
                                       [](const auto& block) { return block != nullptr; }));
    return blocks * kBlockSide * kBlockSide;
}

void InvalidateLanes() {
    InvalidateLanes(CurrentWorld());
}

void InvalidateLanes(World& world) {
    world.Attached<LaneGrid>().valid = false;
    // Loads and resets come this way: positions read from a file are
    // entered anew too.
    WakeTableOf(world).regions.Invalidate();
}

uint32_t LaneForHeading(uint32_t mode, uint32_t heading) {
    return mode == 0 && (heading == 4 || heading == 8) ? 1 : 0;
}

bool PassesBy(uint32_t a, uint32_t b, uint32_t p, uint32_t q) {
    if (a == 0 || b == 0 || p == 0 || q == 0)
        return false;
    if (a == OppositeSide(q) && b == OppositeSide(p))
        return true;
    if (a == b) {
        if (a != OppositeSide(p) && (SideIndex(a) + 1) % 4 != SideIndex(p))
            return false;
        return b == OppositeSide(q) || (SideIndex(b) + 3) % 4 == SideIndex(q);
    }
    return (SideIndex(a) + 1) % 4 == SideIndex(b) && a != p && b != q;
}

ObjectHandle MovingObject::RoadCarAt(int32_t x, int32_t y, uint32_t heading) const {
    return RoadCarAt(x, y, heading, RoadBridgeMaskAt(x, y));
}

ObjectHandle MovingObject::RoadCarAt(int32_t x, int32_t y, uint32_t heading, uint32_t along) const {
    const MapRouteObjects& map = GetWorld().Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)) ||
        map.IsSpecialTrackAt(uint32_t(x), uint32_t(y)))
        return 0;
    // Heading along a bridge over the tile, the vehicle meets the cars on
    // its deck; heading across, those on the road beneath, whose lanes lie
    // in the tile's way row: read once for both (a tile without one holds
    // no car).
    const bool onDeck = IsSingleDirection(heading) && (along & heading) != 0;
    const RouteCell* row =
        onDeck ? nullptr : RouteRowOf(map.Grid().Rows(), *map.Grid().FindCell(uint32_t(x), uint32_t(y)));
    if (!onDeck && !row)
        return 0;
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
        const ObjectHandle id = onDeck ? TownCarLane(x, y, lane, heading, along) : row->slotValue[lane];
        const MovingObject* car = id != 0 && id != GetId() ? GetMovingObject(id) : nullptr;
        // Only a car ahead bound the same way holds the vehicle up: one
        // coming the other way or crossing gives way itself.
        if (car && car->GetMovingKind() == kMovingKindCar &&
            (car->GetEntryDirection(0) == heading || car->GetExitDirection(0) == heading))
            return id;
    }
    return 0;
}

ObjectHandle MovingObject::FindVehicleAt(int32_t x, int32_t y, uint32_t heading, uint32_t level,
                                         uint32_t exit) {
    return FindVehicleAlong(x, y, heading, level, exit, kAlongUnread);
}

ObjectHandle MovingObject::FindVehicleAlong(int32_t x, int32_t y, uint32_t heading, uint32_t level,
                                            uint32_t exit, uint32_t along) {
    LaneGrid& grid = Lanes(GetWorld());
    const uint32_t mode = uint32_t(GetConnectionType());
    // Heading along a road bridge, a road vehicle meets those on its deck;
    // heading across, those on the road beneath.
    // The tile's road bridge is read once for the level and the town cars.
    const bool meetsTownCars = mode == 0 && (level == 0 || level == kLaneLevelDeck);
    if (!meetsTownCars)
        along = 0;
    else if (along == kAlongUnread)
        along = RoadBridgeMaskAt(x, y);
    if (level == 0 && IsSingleDirection(heading) && (along & heading) != 0)
        level = kLaneLevelDeck;
    ObjectHandle result = 0;
    std::array<ObjectHandle, kLanes> others{};
    const std::array<LaneRef, kLanes> lanes = LanesAt(grid, mode, x, y, level);
    for (uint32_t lane = 0; lane < kLanes; ++lane) {
        const LaneRef& at = lanes[lane];
        const ObjectHandle id = at ? at.Get() : 0;
        if (id == 0)
            continue;
        MovingObject* holder = GetMovingObject(id);
        if (!holder) {
            at.Set(0);
            continue;
        }
        if (holder == this)
            continue;
        // The lane's own holder is the answer (not the other lane's). On a
        // road one in the other lane is passed by when the two go past each
        // other, judged by where each comes in and goes out: on a bend too.
        const bool passes = mode == 0 && lane != LaneForHeading(mode, heading) &&
                            PassesBy(holder->GetHeadingAt(x, y), holder->GetExitHeadingAt(x, y), heading,
                                     exit != 0 ? exit : heading);
        if (!passes)
            result = id;
        if (holder->GetMovingKind() == kMovingKindVehicle && holder->IsDeadForLanes()) {
            at.Set(0);
            result = 0;
            continue;
        }
        if (holder->GetConnectionType() != GetConnectionType())
            result = id;
        others[lane] = id;
    }
    // On a road the towns' cars hold their lanes in the map cells (on a
    // bridge, in its deck's): a road vehicle waits behind one as behind
    // another vehicle.
    if (meetsTownCars && result == 0)
        result = RoadCarAt(x, y, heading, along);
    // Both lanes held by others leave no room, whoever would pass by whom,
    // and no eased mode makes room either.
    if (others[0] != 0 && others[1] != 0)
        return result != 0 ? result : others[0];
    switch (grid.deadlockMode) {
    case 3:
        return 0;
    case 2:
        if (result) {
            MovingObject* holder = GetMovingObject(result);
            const uint32_t h = holder ? holder->GetHeadingAt(x, y) : 0;
            // Only a holder that crosses this object's way still blocks.
            return h == heading || h == OppositeSide(heading) ? 0 : result;
        }
        return 0;
    default:
        return result;
    }
}

void MovingObject::PrefetchLanesAt(std::span<const LaneTile> tiles, uint32_t mode) const {
    if (mode >= kModes)
        return;
    // The grid is found once for all the tiles.
    const LaneGrid& grid = GetWorld().Attached<LaneGrid>();
    if (!grid.valid)
        return;
    const std::vector<std::unique_ptr<LaneBlock>>& blocks = grid.blocks[mode][0];
    for (const auto& [x, y] : tiles) {
        if (x < 0 || y < 0 || uint32_t(x) >= grid.width || uint32_t(y) >= grid.height)
            continue;
        const size_t block =
            size_t(uint32_t(y) >> kBlockShift) * grid.blocksWide + (uint32_t(x) >> kBlockShift);
        if (block >= blocks.size() || !blocks[block])
            continue;
        const uint32_t inX = uint32_t(x) & (kBlockSide - 1), inY = uint32_t(y) & (kBlockSide - 1);
        __builtin_prefetch(&blocks[block]->lanes[((inY << kBlockShift) + inX) * kLanes]);
    }
}

bool EasedPastHolder(const MovingObject& holder, int32_t x, int32_t y, uint32_t heading) {
    switch (GetDeadlockMode()) {
    case 3:
        return true;
    case 2: {
        const uint32_t h = holder.GetHeadingAt(x, y);
        return h == heading || h == OppositeSide(heading);
    }
    default:
        return false;
    }
}

bool MovingObject::StartWayAhead(RouteCursor& cursor, ObjectHandle& found) {
    found = 0;
    if (!StartRouteCursor(cursor) || !NextRouteTile(cursor))
        return false;
    if (GetDeadlockMode(GetWorld()) == 0)
        return true;
    found = FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level);
    return false;
}

ObjectHandle MovingObject::CheckWayAhead(uint32_t extra) {
    RouteCursor cursor;
    if (ObjectHandle found = 0; !StartWayAhead(cursor, found))
        return found;
    return WalkWayAhead(cursor, nullptr, extra);
}

ObjectHandle MovingObject::CheckWayAheadFrom(const RouteCursor& first, const FirstTileAhead& known,
                                             uint32_t extra, StepAhead* step) {
    // As StartWayAhead ends the look in a deadlock mode.
    if (GetDeadlockMode(GetWorld()) != 0)
        return FindVehicleAt(first.x, first.y, first.heading, first.level);
    return WalkWayAhead(first, &known, extra, step);
}

ObjectHandle MovingObject::WalkWayAhead(RouteCursor cursor, const FirstTileAhead* known, uint32_t extra,
                                        StepAhead* step) {
    const uint32_t mode = uint32_t(GetConnectionType());
    const MapRouteLayers& map = GetWorld().Map();
    WayAheadBudget budget(extra);
    for (uint32_t k = 1;; ++k) {
        // A tile below the ground is no junction of the way above it, nor
        // is a deck one of the road beneath it.
        const bool first = k == 1 && known;
        const bool onMap = first
                               ? known->onGround
                               : cursor.level == 0 && cursor.x >= 0 && cursor.y >= 0 &&
                                     uint32_t(cursor.x) < map.Grid().GetWidth() &&
                                     uint32_t(cursor.y) < map.Grid().GetHeight() &&
                                     (mode != 0 || RoadLaneLevel(cursor.x, cursor.y, 0, cursor.heading) == 0);
        const bool crossing = first
                                  ? known->crossing
                                  : onMap && map.IsTrackRoadCrossing(uint32_t(cursor.x), uint32_t(cursor.y));
        const bool junction =
            onMap && (crossing || (mode < 3 && GetRouteNodeId(uint32_t(cursor.x), uint32_t(cursor.y), mode)));
        // The tile after it tells how the object leaves this one.
        RouteCursor after = cursor;
        const bool more = NextRouteTile(after);
        const uint32_t exit = more ? after.heading : 0;
        if (k == 1 && step)
            *step = {true, more, cursor, after};
        ObjectHandle found = 0;
        if (budget.Ends(
                k, junction, false,
                first ? FindVehicleAlong(cursor.x, cursor.y, cursor.heading, cursor.level, exit, known->along)
                      : FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level, exit),
                found))
            return found;
        if (!more)
            return 0;
        cursor = after;
    }
}

bool WayAheadBudget::Ends(uint32_t k, bool junction, bool seen, ObjectHandle blocker, ObjectHandle& found) {
    found = 0;
    if (extended_ || !junction) {
        if (blocker) {
            found = blocker;
            return true;
        }
        if (--budget_ == 0)
            return true;
        extended_ = true;
        return false;
    }
    budget_ = std::max<uint32_t>(extra_, 1);
    if (blocker) {
        const MovingObject* other = GetMovingObject(blocker);
        if (k == 1 || seen || (other && other->GetBlockerId() != 0)) {
            found = blocker;
            return true;
        }
    }
    return false;
}

// ---- Deadlocks ----

namespace {

class DeadlockModeScope {
public:
    DeadlockModeScope(LaneGrid& grid, uint32_t mode) : grid_(grid) { grid_.deadlockMode = mode; }
    ~DeadlockModeScope() { grid_.deadlockMode = 0; }
    DeadlockModeScope(const DeadlockModeScope&) = delete;
    DeadlockModeScope& operator=(const DeadlockModeScope&) = delete;

private:
    LaneGrid& grid_;
};

bool CanBeInCycle(const MovingObject& object) {
    const int32_t kind = object.GetMovingKind();
    return kind != kMovingKindWalker && kind != kMovingKindHarvester && !object.IsDeadForLanes();
}

// The first object in slot order that lies on a cycle of blockers; its
// cycle in `cycle`, its blocker first and the object last. Each object is
// visited once: 0 unseen, 1 on the current chain, 2 done. The first cycle
// member in slot order is the one a walk from each object in turn finds.
ObjectHandle FindBlockerCycle(LaneGrid& grid) {
    const uint32_t slots = MovingObjectSlotCount();
    grid.colour.assign(slots, 0);
    ObjectHandle best = 0;
    uint32_t bestSlot = slots;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (grid.colour[slot] != 0)
            continue;
        // Walks the chain from here, marking it.
        ObjectHandle id = MakeObjectHandle(kCategoryMoving, slot);
        uint32_t links = 0;
        while (links++ <= kMaxBlockerLinks) {
            MovingObject* object = GetMovingObject(id);
            const uint32_t s = ObjectSlot(id);
            if (!object || s >= slots || !CanBeInCycle(*object) || grid.colour[s] == 2)
                break;
            if (grid.colour[s] == 1) {
                // A cycle through s: its lowest slot is the first member.
                uint32_t lowest = s;
                ObjectHandle walk = id;
                for (uint32_t n = 0; n < kMaxBlockerLinks; ++n) {
                    walk = GetMovingObject(walk)->GetBlockerId();
                    if (ObjectSlot(walk) == s)
                        break;
                    lowest = std::min(lowest, ObjectSlot(walk));
                }
                if (lowest < bestSlot) {
                    bestSlot = lowest;
                    best = MakeObjectHandle(kCategoryMoving, lowest);
                }
                break;
            }
            grid.colour[s] = 1;
            id = object->GetBlockerId();
        }
        // Everything marked on this chain is done.
        ObjectHandle walk = MakeObjectHandle(kCategoryMoving, slot);
        for (uint32_t n = 0; n <= kMaxBlockerLinks; ++n) {
            const uint32_t s = ObjectSlot(walk);
            if (s >= slots || grid.colour[s] != 1)
                break;
            grid.colour[s] = 2;
            MovingObject* object = GetMovingObject(walk);
            walk = object ? object->GetBlockerId() : 0;
        }
    }
    grid.cycle.clear();
    if (!best)
        return 0;
    ObjectHandle walk = best;
    for (uint32_t n = 0; n < kMaxBlockerLinks; ++n) {
        walk = GetMovingObject(walk)->GetBlockerId();
        grid.cycle.push_back(walk);
        if (walk == best)
            break;
    }
    return best;
}

bool StepAndMoved(ObjectHandle id) {
    MovingObject* object = GetMovingObject(id);
    if (!object)
        return false;
    const int32_t x = object->GetX(), y = object->GetY();
    object->WakeNow();
    object->Step();
    object = GetMovingObject(id);
    return object && (object->GetX() != x || object->GetY() != y);
}

// A member that gave up its lanes to let the others by and could not move
// holds the tiles it stands on again, as a load would have it. One that
// moved holds where it went, and leaves the tiles behind it to the others.
void ReclaimLanes(const std::vector<ObjectHandle>& members, const std::vector<bool>& moved) {
    for (size_t i = 0; i < members.size(); ++i)
        if (MovingObject* object = GetMovingObject(members[i]); object && !moved[i])
            object->ClaimLanes();
}

bool AtStation(ObjectHandle id) {
    MovingObject* object = GetMovingObject(id);
    return object && object->StandsInStation();
}

// A town car in a cycle with a company's vehicle is taken off the road.
// The members then try their steps again, from the one that waited for
// the car back round the cycle to the one the car waited for. Cycles of
// town cars alone are stepped apart by the caller, as they always were.
bool TookTownCarOffCycle(const std::vector<ObjectHandle>& members) {
    const bool withVehicle = std::any_of(members.begin(), members.end(), [](ObjectHandle id) {
        const MovingObject* m = GetMovingObject(id);
        return m && m->GetMovingKind() == kMovingKindVehicle;
    });
    for (size_t c = 0; withVehicle && c < members.size(); ++c) {
        MovingObject* car = GetMovingObject(members[c]);
        if (!car || car->GetMovingKind() != kMovingKindCar)
            continue;
        const std::vector<ObjectHandle> cycle = members;
        GameLog("deadlock: the town car at %d %d is taken off the road, freeing a cycle of %zu", car->GetX(),
                car->GetY(), cycle.size());
        DeleteMapObject(cycle[c]);
        const size_t n = cycle.size();
        for (size_t k = 1; k < n; ++k)
            if (MovingObject* member = GetMovingObject(cycle[(c + n - k) % n])) {
                member->WakeNow();
                member->Step();
            }
        return true;
    }
    return false;
}

// Members that all gave way to trains waiting longer go now regardless,
// one at a time until one moves: the cycle must break. The one that gave
// way to the train waiting least goes first, so that the train waiting
// longest keeps its turn.
void StepGiveWayMembersInTurn(LaneGrid& grid, const std::vector<ObjectHandle>& members,
                              std::vector<bool>& moved) {
    std::vector<std::pair<ObjectHandle, uint32_t>> order = grid.gaveWay;
    const uint32_t now = CurrentGameTimeMs();
    std::stable_sort(order.begin(), order.end(),
                     [now](const auto& a, const auto& b) { return now - a.second < now - b.second; });
    grid.giveWay = false;
    for (const auto& [member, since] : order) {
        const auto at = std::find(members.begin(), members.end(), member);
        const size_t i = size_t(at - members.begin());
        if (at == members.end() || moved[i])
            continue;
        moved[i] = StepAndMoved(member);
        if (moved[i])
            break;
    }
    grid.giveWay = true;
}

} // namespace

void ResolveDeadlocks() {
    ResolveDeadlocks(CurrentWorld());
}

void ResolveDeadlocks(World& world) {
    LaneGrid& grid = Lanes(world);
    if (!FindBlockerCycle(grid))
        return;
    std::vector<ObjectHandle>& members = grid.cycle;
    if (TookTownCarOffCycle(members))
        return;
    // The vehicles of the cycle try to step one by one first.
    uint32_t passes = 0;
    {
        DeadlockModeScope scope(grid, 1);
        bool dropped = true;
        while (dropped && !members.empty()) {
            dropped = false;
            ++passes;
            for (size_t i = 0; i < members.size();) {
                MovingObject* object = GetMovingObject(members[i]);
                if (!object || (object->GetConnectionType() == 1 && object->IsDeadForLanes()) ||
                    StepAndMoved(members[i])) {
                    members.erase(members.begin() + std::ptrdiff_t(i));
                    dropped = true;
                } else {
                    ++i;
                }
            }
        }
    }
    if (passes > 1 || members.empty())
        return;
    uint32_t atStation = 0;
    for (ObjectHandle id : members)
        atStation += AtStation(id) ? 1 : 0;
    std::vector<bool> moved(members.size(), false);
    // Every member lets go of its lanes, then each takes its step.
    auto releaseAndStepAll = [&] {
        for (ObjectHandle id : members)
            if (MovingObject* object = GetMovingObject(id))
                object->ReleaseReservations();
        for (size_t i = 0; i < members.size(); ++i)
            moved[i] = StepAndMoved(members[i]);
    };
    if (atStation == 0) {
        {
            DeadlockModeScope scope(grid, 3);
            grid.gaveWay.clear();
            releaseAndStepAll();
            if (!grid.gaveWay.empty() && std::find(moved.begin(), moved.end(), true) == moved.end())
                StepGiveWayMembersInTurn(grid, members, moved);
        }
        ReclaimLanes(members, moved);
        return;
    }
    if (atStation == members.size()) {
        releaseAndStepAll();
        ReclaimLanes(members, moved);
        // Trains that waited on the track or to be passed now pass, and
        // every member on its way looks for its way anew from where it is.
        for (ObjectHandle id : members) {
            MovingObject* object = GetMovingObject(id);
            if (!object || object->GetMovingKind() != kMovingKindVehicle)
                continue;
            auto* vehicle = static_cast<Vehicle*>(object);
            const int32_t state = vehicle->GetState();
            if (vehicle->GetConnectionType() == kModeTrack &&
                (state == kStateBlockedOnTrack || state == kStateWaitsPassing))
                vehicle->SetState(kStatePassing);
            if (state > kStateWaitsPlacing && state != kStateBroken && state != kStateReadyToBeRemoved)
                vehicle->RefreshRoute();
        }
        return;
    }
    // Some stand at a station. Ships find their own way out: the first of
    // them at a station in the cycle being a ship, nothing is done.
    for (ObjectHandle id : members)
        if (AtStation(id)) {
            if (const MovingObject* first = GetMovingObject(id);
                first && first->GetConnectionType() == kModeWater)
                return;
            break;
        }
    // The others let the members they block by, one at a time.
    for (ObjectHandle stander : members) {
        if (!AtStation(stander))
            continue;
        for (ObjectHandle member : members) {
            MovingObject* blocked = GetMovingObject(member);
            if (!blocked || blocked->GetBlockerId() != stander)
                continue;
            if (MovingObject* s = GetMovingObject(stander))
                s->ReleaseReservations();
            const bool memberMoved = StepAndMoved(member);
            ReclaimLanes({stander}, {StepAndMoved(stander)});
            if (memberMoved)
                return;
        }
    }
    DeadlockModeScope scope(grid, 2);
    bool dropped = true;
    while (dropped && !members.empty()) {
        dropped = false;
        for (size_t i = 0; i < members.size();) {
            if (StepAndMoved(members[i])) {
                members.erase(members.begin() + std::ptrdiff_t(i));
                dropped = true;
            } else {
                ++i;
            }
        }
    }
}
