/*
 * Moves small animals over the tiles of a building: Update alternates rests with steps of one tile
 * until the game time is caught up, and Step picks the next tile from the sides still free. Start
 * ties an animal to its building and calls PlaceAnew, which draws the spot; Step calls PlaceAnew
 * again to make the animal turn up elsewhere. Serialize adds just the building to the base class's
 * data, so a loaded animal stands still until Restart runs Start again. State kGone ends the
 * updates and lets the animal be removed.
 */
#include "vehicles/building_walker.h"

#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "vehicles/mover_steps.h"
#include "world/building.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The view's base tile, in pixels: the pixel offsets stay inside half of it.
constexpr uint32_t kTileWidth = 120;
constexpr uint32_t kTileHeight = 40;
// Draws of a spot before the footprint's origin tile is taken instead.
constexpr int32_t kPlacementDraws = 64;
// Steps one update may take; an animal that falls further behind rests.
constexpr int32_t kMaxStepsPerUpdate = 64;
// A spot is taken again now and then, after this many steps.
constexpr uint32_t kStepsBeforeMoving = 20;

// The walker's own record ("wlk1"): the building it walks around.
#define MD_WALKER_RECORD_FIELDS(F) F(uint32_t, building, 0)

// The members and the layout below come from the same field list, so a new field needs an entry
// there and a larger kWalkerRecordBytes.
struct WalkerRecord {
    MD_WALKER_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr uint32_t kWalkerRecordBytes = 4;
constexpr auto kWalkerRecordLayout =
    MD_RECORD_LAYOUT(WalkerRecord, kWalkerRecordBytes, MD_WALKER_RECORD_FIELDS);
static_assert(kWalkerRecordLayout.FieldsFit());

// A missing row or a negative value counts as 0, so the later cast to unsigned can't turn it into
// a huge step time.
int32_t AnimalSpeedLimit() {
    const VehicleConstantsRow* row = VehicleConstantsTable::Find(0);
    return row ? std::max(row->AnimalSpeedLimit, 0) : 0;
}

// The direction for each class of free sides (the sum of their masks) and
// each of the four draws.
uint8_t ChooseDirection(uint32_t freeSides, uint32_t draw) {
    // The row is the sum of the free sides: 1 is y - 1, 2 is x + 1, 4 is y + 1 and 8 is x - 1.
    // With 2 and 4 free the row is 6: draw 0 gives 4, draws 1 to 3 give 2, so the directions
    // aren't equally likely.
    static constexpr std::array<std::array<uint8_t, 4>, 16> kTable = {{
        {1, 1, 1, 1},
        {1, 1, 1, 1},
        {1, 1, 1, 1},
        {1, 2, 2, 2}, // 0-3
        {1, 1, 1, 1},
        {1, 1, 1, 1},
        {4, 2, 2, 2},
        {4, 2, 1, 1}, // 4-7
        {1, 1, 1, 1},
        {8, 1, 1, 1},
        {1, 1, 1, 1},
        {8, 2, 1, 1}, // 8-11
        {8, 4, 4, 4},
        {8, 4, 1, 1},
        {8, 4, 2, 2},
        {4, 2, 8, 1}, // 12-15
    }};
    return kTable[freeSides & 15][draw & 3];
}

} // namespace

bool BuildingWalker::Start(ObjectHandle building) {
    const uint32_t now = CurrentGameTimeMs();
    building_ = building;
    // The animals of one farm can start in the same millisecond. The odd multiplier keeps
    // different ids different in 32 bits, so each still gets its own seed.
    random_.Seed(id_ * 2654435761u ^ now);
    const MapObject* owner = BuildingFromId(building);
    // SetLook hands this on as the picture number, so the look follows the building's type.
    graphicType_ = owner ? owner->GetTypeIndex() : -1;
    if (!PlaceAnew(now)) {
        state_ = kGone;
        NoteMayBeFinished();
        return false;
    }
    return true;
}

void BuildingWalker::Serialize() {
    MovingObject::Serialize();
    static constexpr uint32_t kTags[] = {ChunkTag("wlk1"), 0};
    const bool loading = StreamMode() == kStreamLoad;
    // Cleared first, so that a missing or short record leaves 0 and Restart looks for the building
    // by tile instead.
    if (loading)
        building_ = 0;
    TransferTagList(kTags, [&](uint32_t tag) {
        if (tag != ChunkTag("wlk1"))
            return;
        WalkerRecord record;
        record.building = building_;
        // The count includes 4 bytes besides the record's own, so a complete record gives 8.
        if (kWalkerRecordLayout.TransferSized(record) == 4 + kWalkerRecordBytes && loading)
            building_ = record.building;
    });
    if (loading) {
        // Restart needs the saved tile when the building's handle no longer resolves.
        tileX_ = GetX();
        tileY_ = GetY();
        state_ = kResting;
        // Nothing moves before the game restarts the animal.
        nextStep_ = 0xFFFFFFFFu;
        SetNextWake(nextStep_);
    }
}

bool BuildingWalker::Restart() {
    const MapBuildingCells& map = GetWorld().Map();
    // The handle is tried first, then whatever building stands on the saved tile. The signs are
    // tested before the casts, as a negative coordinate would become a large unsigned one.
    if (!BuildingFromId(building_) && tileX_ >= 0 && tileY_ >= 0 &&
        map.Grid().InMap(uint32_t(tileX_), uint32_t(tileY_)))
        building_ = map.GetBuildingAt(uint32_t(tileX_), uint32_t(tileY_));
    if (!BuildingFromId(building_) || !Start(building_)) {
        state_ = kGone;
        NoteMayBeFinished();
        return false;
    }
    return true;
}

void RestartBuildingWalkers() {
    RestartBuildingWalkers(CurrentWorld());
}

void RestartBuildingWalkers(World& world) {
    // An animal that can't restart is just marked as gone here; nothing is deleted during the walk
    // over the movers.
    ForEachMovingObject(world, [](MovingObject& object) {
        if (auto* walker = dynamic_cast<BuildingWalker*>(&object))
            walker->Restart();
        return true;
    });
}

bool BuildingWalker::PlaceAnew(uint32_t now) {
    const auto* building = dynamic_cast<const Building*>(BuildingFromId(building_));
    if (!building)
        return false;
    const int32_t bx = building->GetX(), by = building->GetY();
    const int32_t w = building->GetWidth(), h = building->GetHeight();
    // Every spot of a footprint under 4 x 4 lies in its far corner.
    if (w <= 0 || h <= 0 || (w < 4 && h < 4))
        return false;
    stepStart_ = now;
    // The rest lasts 1000 to 10900 ms: a draw of 37 gives (37 + 10) * 100 = 4700 ms.
    nextStep_ = now + (Random() % 100 + 10) * 100;
    int32_t x = bx, y = by;
    // A rejected draw sets the spot back to the origin tile, so that is what remains when all the
    // draws are rejected.
    for (int32_t draw = 0; draw < kPlacementDraws; ++draw) {
        x = bx + int32_t(Random() % uint32_t(w));
        y = by + int32_t(Random() % uint32_t(h));
        if (!(x > bx + w - 4 && y > by + h - 4))
            break;
        x = bx;
        y = by;
    }
    // StandOn clears the directions and the step count, so it must run before
    // ChooseStartDirection. The cleared count also means that kStepsBeforeMoving starts over at
    // the new spot.
    StandOn(x, y);
    state_ = kResting;
    // Gives -30 to 29 across and -10 to 9 down, which fits int8_t: a draw of 119 becomes 59 - 30 =
    // 29. The offset stays the same until the next placement.
    offsetX_ = int8_t(int32_t(Random() % kTileWidth) / 2 - int32_t(kTileWidth / 4));
    offsetY_ = int8_t(int32_t(Random() % kTileHeight) / 2 - int32_t(kTileHeight / 4));
    ChooseStartDirection();
    SetPosition(tileX_, tileY_);
    SetNextWake(nextStep_);
    return true;
}

void BuildingWalker::ChooseStartDirection() {
    // One of the masks 1, 2, 4 and 8. All the directions get the same one, so the animal starts
    // without a turn.
    const uint8_t d = uint8_t(1u << (Random() % 4));
    direction_ = previousDirection_ = directionBefore_ = nextDirection_ = d;
    travelTime_ = 0;
}

void BuildingWalker::Rest() {
    // The rest begins where the last step ended, not at the current time, so a late update loses
    // no game time.
    stepStart_ = nextStep_;
    moved_ = 0;
    state_ = kResting;
    nextStep_ += (Random() % 100 + 10) * 100;
}

void BuildingWalker::Vanish() {
    moved_ = 0;
    state_ = kGone;
    NoteMayBeFinished();
}

// A rest that is over turns to kWalking in one pass and the next pass takes the step. When that
// step's time is up, Step calls Rest, so a rest follows each tile walked. kLeaving turns to kGone
// here, once nextStep_ is reached.
void BuildingWalker::Update(uint32_t now) {
    int32_t steps = 0;
    for (; steps < kMaxStepsPerUpdate && state_ != kGone && now >= nextStep_; ++steps) {
        if (state_ == kWalking)
            Step();
        if (state_ == kResting && now >= nextStep_)
            state_ = kWalking;
        else if (state_ == kLeaving)
            state_ = kGone;
    }
    // The time still owed is dropped: the new rest counts from now, or the next update would run
    // into the same limit again.
    if (steps == kMaxStepsPerUpdate && now >= nextStep_) {
        nextStep_ = now;
        Rest();
    }
    SetNextWake(nextStep_);
}

void BuildingWalker::Step() {
    // The tile entered by the last step has been reached; Rest clears moved_, so the next call
    // moves on.
    if (HasMoved()) {
        Rest();
        return;
    }
    const uint32_t now = CurrentGameTimeMs();
    const MapBuildingCells& map = GetWorld().Map();
    // The building may have gone from under the animal since the last step. PlaceAnew then fails
    // if its own building no longer exists, and the animal vanishes.
    const bool onBuilding = tileX_ >= 0 && tileY_ >= 0 &&
                            map.Grid().InMap(uint32_t(tileX_), uint32_t(tileY_)) &&
                            map.GetBuildingAt(uint32_t(tileX_), uint32_t(tileY_)) != 0;
    if (!onBuilding) {
        if (!PlaceAnew(now))
            Vanish();
        return;
    }
    const uint32_t d = Random() % 4;
    const uint32_t r = Random() % 100;
    // A chance of 10 in 100 at each step, from the 21st step after a placement on.
    if (r < 10 && steps_ > kStepsBeforeMoving) {
        if (!PlaceAnew(now))
            Vanish();
        return;
    }
    const auto* building = dynamic_cast<const Building*>(BuildingFromId(building_));
    if (!building) {
        Vanish();
        return;
    }
    const int32_t bx = building->GetX(), by = building->GetY();
    const int32_t w = building->GetWidth(), h = building->GetHeight();
    const int32_t x = tileX_, y = tileY_;
    // Collects the sides that stay in the footprint and out of its far 4 x 4 corner. For a 6 x 6
    // footprint at 0, 0 and the tile 1, 3, side 2 is closed because x 2 in row 3 is in the corner;
    // 1 + 4 + 8 = 13 remain, and draw 1 picks 4.
    uint32_t sides = 0;
    if (y - 1 >= by)
        sides |= 1;
    if (x + 1 < bx + w && (y < by + h - 4 || x + 1 < bx + w - 4))
        sides |= 2;
    if (y + 1 < by + h && (x < bx + w - 4 || y + 1 < by + h - 4))
        sides |= 4;
    if (x - 1 >= bx)
        sides |= 8;
    const uint8_t choice = ChooseDirection(sides, d);
    const int32_t nx = x + MaskDx(choice), ny = y + MaskDy(choice);
    // The grid takes unsigned coordinates, so negative ones are caught first. The animal rests and
    // draws again later.
    if (nx < 0 || ny < 0 || !map.Grid().InMap(uint32_t(nx), uint32_t(ny))) {
        Rest();
        return;
    }
    direction_ = previousDirection_ = directionBefore_ = nextDirection_ = choice;
    travelTime_ = GetSpeedLimit();
    ++steps_;
    // The step is timed by the table's own value; the lower bound in GetSpeedLimit applies to
    // travelTime_ and to what others ask for.
    StepTo(nx, ny, uint32_t(AnimalSpeedLimit()));
}

uint32_t BuildingWalker::GetSpeedLimit() const {
    return std::max(uint32_t(AnimalSpeedLimit()), kMoverSlowestLimitMs);
}

void BuildingWalker::SetLook(MoverPose& pose) const {
    pose.graphicKind = kBuildingWalkerGraphicKind;
    pose.graphicNumber = graphicType_;
    pose.offsetX = offsetX_;
    pose.offsetY = offsetY_;
}

void RemoveBuildingWalkers(ObjectHandle building) {
    RemoveBuildingWalkers(CurrentWorld(), building);
}

void RemoveBuildingWalkers(World& world, ObjectHandle building) {
    // The ids are gathered first and deleted afterwards, so the list of movers doesn't change
    // while it is being walked.
    std::vector<ObjectHandle> doomed;
    ForEachMovingObject(world, [&](MovingObject& object) {
        if (auto* walker = dynamic_cast<BuildingWalker*>(&object);
            walker && walker->GetBuildingId() == building)
            doomed.push_back(walker->GetId());
        return true;
    });
    for (ObjectHandle id : doomed) {
        if (auto* walker = dynamic_cast<BuildingWalker*>(MovingObjectFromId(world, id)))
            walker->Leave();
        DeleteMapObject(world, id);
    }
}

int32_t CreateBuildingWalkers(ObjectHandle building) {
    return CreateBuildingWalkers(CurrentWorld(), building);
}

int32_t CreateBuildingWalkers(World& world, ObjectHandle building) {
    // A second call for the same building therefore replaces its animals instead of doubling them.
    RemoveBuildingWalkers(world, building);
    int32_t started = 0;
    for (int32_t i = 0; i < kWalkersPerFarm; ++i) {
        MapObject* object = CreateMapObject(world, kCategoryMoving, kBuildingWalkerSubtype);
        auto* walker = dynamic_cast<BuildingWalker*>(object);
        if (!walker) {
            // An object of another type is deleted again, so no stray mover stays behind.
            if (object)
                DeleteMapObject(world, object->GetId());
            break;
        }
        // The first failure ends the loop, since the next animal would meet the same building. The
        // animals already started stay and are counted.
        if (!walker->Start(building)) {
            DeleteMapObject(world, walker->GetId());
            break;
        }
        ++started;
    }
    return started;
}
