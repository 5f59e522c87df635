/*
 * Runs a world's private cars: which types are on offer, how cars are made, how they drive from
 * tile to tile, and how they are saved. BeginPrivateCarPass times the spawning,
 * PrivateCarSpawnTileFree tests a tile, and SpawnPrivateCar makes a car, whose Init draws a type
 * and a heading. Update then runs Step while nextStep_ is due: Step looks at the tile ahead, picks
 * a way out of it, asks FindBlocker whether it is held, and moves lane, trail and position
 * together. Speeds are travel times in milliseconds per tile, so a larger number is a slower car.
 * The cars share the lanes, which hold ids by tile and heading, and the PrivateCarState attached
 * to the world.
 */
#include "vehicles/private_car.h"

#include "data/generated/vehicle_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "gameloop/game_log.h"
#include "platform/endian.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/mover_steps.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/random_streams.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace {

constexpr uint32_t kPrivateCarTags[] = {ChunkTag("car1"), 0};
// Draws of a direction at a junction or in a curve before the car gives up.
constexpr int32_t kTurnDraws = 10;
// Steps one update may take; a car that falls further behind waits.
constexpr int32_t kPrivateCarMaxStepsPerUpdate = 64;

struct PrivateCarState final : WorldAttachment {
    // Cars by town, town 1 at index 0. It grows when a car of a higher town is counted, so a town
    // past its end has none.
    std::vector<uint32_t> counts;
    uint32_t lastSpawn = 0;
    std::bitset<kMaxPrivateCarTypes> available;
    // Either -1, for a set still to be chosen, or exactly the number of bits set in available:
    // Init draws against it, and loading checks that the two agree.
    int32_t availableCount = -1;
};

// A car's record ("car1"): 64 bytes, 39 and 57 to 59 zero.
#define MD_PRIVATE_CAR_RECORD_FIELDS(F)                                                                      \
    F(uint32_t, town, 0)                                                                                     \
    F(uint32_t, stepStart, 4)                                                                                \
    F(uint32_t, nextStep, 8)                                                                                 \
    /* The tile, the one before and the one before that. */                                                  \
    F(Trail, xs, 12)                                                                                         \
    F(Trail, ys, 24)                                                                                         \
    F(RecordBytes<3>, directions, 36)                                                                        \
    F(ObjectHandle, blocker, 40)                                                                             \
    F(uint32_t, moved, 44)                                                                                   \
    F(int32_t, state, 48)                                                                                    \
    F(int32_t, carType, 52)                                                                                  \
    F(uint8_t, nextDirection, 56)                                                                            \
    F(uint32_t, travelTime, 60)

struct PrivateCarRecord {
    using Trail = std::array<int32_t, 3>;

    MD_PRIVATE_CAR_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kPrivateCarRecordLayout =
    MD_RECORD_LAYOUT(PrivateCarRecord, PrivateCar::kChunkBytes, MD_PRIVATE_CAR_RECORD_FIELDS);
static_assert(kPrivateCarRecordLayout.FieldsFit());

// The spawning record ("pcar"): the last spawn, the count of car types on
// offer (-1 to choose them afresh) and a bit per type.
#define MD_CAR_SPAWN_RECORD_FIELDS(F)                                                                        \
    F(uint32_t, lastSpawn, 0)                                                                                \
    F(int32_t, availableCount, 4)                                                                            \
    F(RecordBytes<kMaxPrivateCarTypes / 8>, availableTypes, 8)

struct CarSpawnRecord {
    MD_CAR_SPAWN_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kCarSpawnRecordLayout =
    MD_RECORD_LAYOUT(CarSpawnRecord, 8 + kMaxPrivateCarTypes / 8, MD_CAR_SPAWN_RECORD_FIELDS);
static_assert(kCarSpawnRecordLayout.FieldsCoverEveryByte());

PrivateCarState& CarState() {
    return CurrentWorld().Attached<PrivateCarState>();
}

PrivateCarState& CarState(World& world) {
    return world.Attached<PrivateCarState>();
}

const VehicleConstantsRow* Constants() {
    return VehicleConstantsTable::Find(0);
}

// The year of introduction counts and the year of discard does not: a type with 1950 and 1980 is
// on offer from 1950 to 1979. The region code is a set of bits, of which one must match the
// world's region.
bool TypeOnOffer(World& world, const PrivateCarRow& row) {
    const GameClock* clock = GetGameClock(world);
    const float year = clock ? float(clock->GetCurrentYear()) : 0.0f;
    return row.ConnectionType == kPrivateCarConnectionType &&
           (uint32_t(row.RegionCode) & world.uiState.Region) != 0 && float(row.YearOfIntroduction) <= year &&
           year < float(row.YearOfDiscard);
}

void RebuildAvailableTypes(World& world, PrivateCarState& s) {
    s.available.reset();
    int32_t count = 0;
    const auto& rows = PrivateCarTable::Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r] || !TypeOnOffer(world, *rows[r]))
            continue;
        // A type's number is its row in the table and its bit in the set, so a row past the set's
        // size has no bit to stand for it.
        if (r >= kMaxPrivateCarTypes) {
            GameLog("private car type %zu is beyond the %u types that can be on offer; it is left out", r,
                    kMaxPrivateCarTypes);
            continue;
        }
        s.available.set(r);
        ++count;
    }
    s.availableCount = count;
}

bool OnMap(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && GetWorldMap().InMap(uint32_t(x), uint32_t(y));
}

// The directions a car that came onto the tile heading `entry` (0 for a
// car that starts there) may take: along the deck on a road bridge's deck
// (its ramps included), else those of the tile's finished road. Under a
// bridge the way along it is the deck's: a car beneath only crosses.
uint32_t RoadMaskAt(World& world, int32_t x, int32_t y, uint32_t entry) {
    const uint32_t along = RoadBridgeMaskAt(x, y);
    if (TownCarOnDeck(x, y, entry))
        return along;
    const MapRouteLayers& map = world.Map();
    if (!OnMap(x, y) || map.GetRouteFlagA(2, uint32_t(x), uint32_t(y)))
        return 0;
    // Taking the deck's directions out leaves a car beneath the crossing road: a tile with road
    // mask 15 under a bridge along 5 gives 10.
    return map.GetRoadDirections(uint32_t(x), uint32_t(y)) & 15 & ~along;
}

uint32_t Lane(int32_t x, int32_t y, uint32_t lane, uint32_t mask) {
    return TownCarLane(x, y, lane, mask);
}

void SetLane(int32_t x, int32_t y, uint32_t lane, uint32_t value, uint32_t mask) {
    SetTownCarLane(x, y, lane, value, mask);
}

// Directions are single bits, 1 opposite 4 and 2 opposite 8. Zero or a mask of several bits gives
// 0, which matches no road.
uint32_t Opposite(uint32_t mask) {
    return mask == 1 ? 4 : mask == 4 ? 1 : mask == 2 ? 8 : mask == 8 ? 2 : 0;
}

// For a car coming onto the tile heading `entry`.
bool HasRoadAndNoStation(World& world, int32_t x, int32_t y, uint32_t entry) {
    return OnMap(x, y) && (TownCarOnDeck(x, y, entry) || world.Map().HasRoad(uint32_t(x), uint32_t(y))) &&
           !StationAtTile(x, y);
}

} // namespace

PrivateCar::~PrivateCar() {
    // A world going leaves its map alone.
    if (!GetWorld().Map().IsGoing())
        ReleaseReservations();
    // Does nothing for a car that was not counted, such as one whose record was refused on
    // loading.
    Count(false);
}

// Adds the car to its town's total or takes it out. counted_ makes repeated calls harmless, so a
// car adds at most one to the total whichever paths call this.
void PrivateCar::Count(bool add) {
    if (town_ < 1 || town_ > kMaxCarTowns)
        return;
    PrivateCarState& s = CarState(GetWorld());
    if (add) {
        if (counted_)
            return;
        if (s.counts.size() < town_)
            s.counts.resize(town_, 0);
        ++s.counts[town_ - 1];
        counted_ = true;
    } else if (counted_) {
        // The totals may have been cleared while this car still stood, so it checks before
        // counting down; an unsigned total would wrap at 0.
        if (town_ <= s.counts.size() && s.counts[town_ - 1] > 0)
            --s.counts[town_ - 1];
        counted_ = false;
    }
}

// Sets every field of the trail to the one tile, as the car has no past yet. The type is drawn
// before the heading from the same random stream, so swapping the two would change the outcome of
// both.
void PrivateCar::Init(uint32_t town, int32_t x, int32_t y) {
    const uint32_t now = CurrentGameTimeMs();
    town_ = town;
    stepStart_ = now;
    nextStep_ = now + kWaitMs;
    for (int i = 0; i < 3; ++i) {
        xs_[i] = x;
        ys_[i] = y;
        directions_[i] = 0;
    }
    blocker_ = 0;
    nextDirection_ = 0;
    moved_ = 0;
    state_ = kDriving;
    // A random type on offer: the r-th of the set.
    PrivateCarState& s = CarState(GetWorld());
    carType_ = -1;
    if (s.availableCount > 0) {
        // With types 2, 5 and 9 on offer and a draw of 7, r is 7 % 3 = 1: type 2 brings it down to
        // 0 and type 5 is taken.
        uint32_t r = GetWorld().gameRandom.Next() % uint32_t(s.availableCount);
        for (uint32_t t = 0; t < kMaxPrivateCarTypes; ++t)
            if (s.available.test(t) && r-- == 0) {
                carType_ = int32_t(t);
                break;
            }
    }
    SetTypeIndex(carType_);
    travelTime_ = 0;
    ChooseStartDirection();
    // Needs town_ set, which is the key the car is counted under.
    Count(true);
    SetPosition(x, y);
    SetNextWake(nextStep_);
}

// Tries the four directions in a circle from a random one: from d = 3 the order is 8, 1, 2, 4.
// Where none leads to a road without a station, the headings stay 0 and the car's first step
// finishes it.
void PrivateCar::ChooseStartDirection() {
    // A car starts on the ground.
    const uint32_t m = RoadMaskAt(GetWorld(), xs_[0], ys_[0], 0);
    const uint32_t d = GetWorld().gameRandom.Next() % 4;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t mask = 1u << ((d + i) % 4);
        if ((m & mask) &&
            HasRoadAndNoStation(GetWorld(), xs_[0] + MaskDx(mask), ys_[0] + MaskDy(mask), mask)) {
            directions_[0] = directions_[1] = directions_[2] = nextDirection_ = uint8_t(mask);
            return;
        }
    }
}

// Makes up all the steps that have fallen due, not just one, so a late call still brings the car
// to where it should be. A car in any state other than driving becomes done at its next due step.
void PrivateCar::Update(uint32_t now) {
    int32_t steps = 0;
    for (; steps < kPrivateCarMaxStepsPerUpdate && state_ != kDone && now >= nextStep_; ++steps) {
        if (state_ == kDriving)
            Step();
        else
            state_ = kDone;
    }
    // The backlog is dropped here: the car goes on from the present, so one far behind cannot use
    // up the full number of steps at update after update.
    if (steps == kPrivateCarMaxStepsPerUpdate && state_ != kDone && now >= nextStep_)
        nextStep_ = now + kWaitMs;
    SetNextWake(nextStep_);
}

// Takes the car onto the tile ahead, or leaves it waiting or finished. directions_[0] is the way
// out of the tile it stands on, directions_[1] the heading it came in by, and nextDirection_ the
// way out of the tile ahead.
void PrivateCar::Step() {
    moved_ = 0;
    const uint8_t current = directions_[0];
    const int32_t nx = xs_[0] + MaskDx(current), ny = ys_[0] + MaskDy(current);
    if (!OnMap(nx, ny) || current == 0) {
        Finish();
        return;
    }
    const uint32_t m = RoadMaskAt(GetWorld(), nx, ny, current);
    // The road ahead must join up with this tile: a car heading 1 needs bit 4 in the next tile's
    // mask.
    if (m == 0 || !(m & Opposite(current))) {
        Finish();
        return;
    }
    const uint32_t back = Opposite(current);
    uint8_t choice = current;
    if (IsSingleDirection(m)) {
        // A dead end whose route byte is set is not turned round on; the car finishes in front of
        // it.
        if (GetWorld().Map().GetRouteByte(uint32_t(nx), uint32_t(ny)) != 0) {
            Finish();
            WaitAStep();
            return;
        }
        // The check above made sure that the way back is in m, so a single direction can be
        // nothing else: the car turns round.
        choice = uint8_t(m);
    } else if (IsRouteNodeMask(m, 0, false) || !(m & current)) {
        // Reached at junctions and in curves, where the road does not go straight on. On other
        // tiles the choice stays the current heading.
        const bool junction = IsRouteNodeMask(m, 0, false);
        bool found = false;
        // A draw of a missing way or of the way back uses up a try as well. In a curve one
        // direction in four fits, so about 6 cars in 100 miss it ten times and give up.
        for (int32_t draw = 0; draw < kTurnDraws && !found; ++draw) {
            const uint32_t d = 1u << (GetWorld().gameRandom.Next() % 4);
            if (!(m & d) || d == back)
                continue;
            const int32_t bx = nx + MaskDx(d), by = ny + MaskDy(d);
            bool good = HasRoadAndNoStation(GetWorld(), bx, by, d);
            if (good && junction) {
                const uint32_t beyond = RoadMaskAt(GetWorld(), bx, by, d);
                // At a junction, a side road that ends on its very next tile is passed over.
                good = beyond != 0 && !IsSingleDirection(beyond);
            }
            // Straight on at a junction is accepted even when the tile beyond fails the tests, so
            // a car is not stuck there for want of a better way.
            if (good || (junction && d == current)) {
                choice = uint8_t(d);
                found = true;
            }
        }
        if (!found) {
            Finish();
            return;
        }
    }
    // A bridge's deck is asked of the bridge in the tile's first slot.
    const uint32_t selector = TownCarOnDeck(nx, ny, current) ? 1 : 0;
    if (TilePassableForMode(uint32_t(nx), uint32_t(ny), kModeRoad, choice, selector) == 0) {
        // Held: the way on out of its tile is kept to draw it by.
        nextDirection_ = current;
        // With its headings gone, the car is finished by its next step, which finds no direction
        // to go.
        directions_[0] = directions_[1] = directions_[2] = 0;
        WaitAStep();
        travelTime_ = 2 * GetSpeedLimit();
        return;
    }
    const Station* station = StationAtTile(nx, ny);
    if (station) {
        int32_t ex = 0, ey = 0;
        // A station's tile may be driven onto only where it is the station's entry point.
        if (!station->GetEntryPoint(ex, ey) || ex != nx || ey != ny) {
            Finish();
            WaitAStep();
            return;
        }
    }
    // Set before the blocker is looked for, so that GetRouteStep already gives the planned way
    // while the car waits. At a junction a waiting car draws again at its next step, and may
    // choose otherwise.
    nextDirection_ = choice;
    blocker_ = FindBlocker(nx, ny, current, choice, station != nullptr);
    if (blocker_ != 0) {
        WaitAStep();
        return;
    }
    // Must come before the trail shifts: the lane is looked up by the tile and the heading that
    // are about to be overwritten.
    ReleaseReservations();
    for (int i = 2; i > 0; --i) {
        xs_[i] = xs_[i - 1];
        ys_[i] = ys_[i - 1];
    }
    xs_[0] = nx;
    ys_[0] = ny;
    directions_[2] = directions_[1];
    directions_[1] = directions_[0];
    directions_[0] = choice;
    // Takes the lane by the new xs_[0], ys_[0] and directions_[1], so the shift has to be
    // complete.
    Reserve();
    SetPosition(nx, ny);

    const VehicleConstantsRow* constants = Constants();
    const uint32_t old = travelTime_;
    // Asked after the move, so it looks at the tile ahead of the new one.
    uint32_t speed = GetAllowedSpeed();
    const int64_t accel = constants ? std::max(constants->MaxAcceleration, 0) : 0;
    // Speeding up is gradual, slowing down immediate: from 1000 with 600 allowed and an
    // acceleration of 150, the steps take 850, 700 and then 600.
    if (speed < old && int64_t(speed) + accel < int64_t(old))
        speed = uint32_t(int64_t(old) - accel);
    // The minimum speed is the longest time a step may take, hence an upper bound.
    if (constants && constants->MinimumSpeed > 0 && speed > uint32_t(constants->MinimumSpeed))
        speed = uint32_t(constants->MinimumSpeed);
    // A step always takes time, so that an update ends.
    travelTime_ = std::max<uint32_t>(speed, 1);
    // Counted from when the step was due and not from the present, so that a late update loses no
    // time.
    stepStart_ = nextStep_;
    nextStep_ += travelTime_;
    moved_ = 1;
}

// Finds who on the tile stands in the way of a car entering by `entry` and leaving by `exit`, or
// 0. It also tidies up: a lane whose id no longer has an object is set free on the way.
ObjectHandle PrivateCar::FindHolder(int32_t x, int32_t y, uint8_t entry, uint8_t exit) {
    ObjectHandle result = 0;
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const uint32_t id = Lane(x, y, lane, entry);
        if (id == 0 || id == id_)
            continue;
        MovingObject* holder = GetMovingObject(id);
        if (!holder) {
            SetLane(x, y, lane, 0, entry);
            continue;
        }
        const uint32_t i = holder->FindRoutePoint(x, y);
        // A holder of another connection type is in the way even if the two would pass by each
        // other.
        if (!PassesBy(holder->GetEntryDirection(i), holder->GetExitDirection(i), entry, exit) ||
            holder->GetConnectionType() != GetConnectionType())
            result = id;
    }
    // The road vehicles hold their lanes in their own store: a car waits
    // behind a bus or truck as behind another car, on a deck behind one on
    // the deck.
    const uint32_t level = TownCarOnDeck(x, y, entry) ? kLaneLevelDeck : 0;
    for (uint32_t lane = 0; lane < 2 && result == 0; ++lane) {
        const ObjectHandle id = GetLaneHolder(GetWorld(), 0, x, y, lane, level);
        MovingObject* holder = id != 0 && id != id_ ? GetMovingObject(id) : nullptr;
        // Cars are skipped here because the loop over their own lanes has already judged them.
        if (!holder || holder->GetMovingKind() == kMovingKindCar || holder->IsDeadForLanes())
            continue;
        const uint32_t h = holder->GetHeadingAt(x, y);
        if (!PassesBy(h, h, entry, exit))
            result = id;
    }
    return result;
}

ObjectHandle PrivateCar::FindBlocker(int32_t x, int32_t y, uint8_t direction, uint8_t nextDirection,
                                     bool inStation) {
    // Reserve fills lane 0 first. On a station's tile a car in lane 0 is thus enough to hold
    // others back, while on open road it takes one in lane 1.
    if (inStation) {
        const uint32_t lane0 = Lane(x, y, 0, direction);
        if (lane0 != 0 && lane0 != id_ && GetMovingObject(lane0))
            return lane0;
    } else {
        const uint32_t lane1 = Lane(x, y, 1, direction);
        if (lane1 != 0 && lane1 != id_ && GetMovingObject(lane1))
            return lane1;
    }
    // The tile ahead, and past it when it is a junction: a car does not
    // stop on a junction whose way out is held.
    if (ObjectHandle holder = FindHolder(x, y, direction, nextDirection))
        return holder;
    // A crossing beneath a deck is not the deck's.
    const uint32_t m = RoadMaskAt(GetWorld(), x, y, direction);
    const bool crossing =
        !TownCarOnDeck(x, y, direction) && GetWorld().Map().IsTrackRoadCrossing(uint32_t(x), uint32_t(y));
    if (!IsRouteNodeMask(m, 0, false) && !crossing)
        return 0;
    const int32_t bx = x + MaskDx(nextDirection), by = y + MaskDy(nextDirection);
    if (!OnMap(bx, by))
        return 0;
    // The way out of the tile beyond is not chosen yet, so straight on is assumed.
    const ObjectHandle beyond = FindHolder(bx, by, nextDirection, nextDirection);
    if (beyond == 0)
        return 0;
    // On a level crossing any holder beyond is enough: the car must not be left standing on the
    // track.
    if (crossing)
        return beyond;
    // Past a junction, a holder that is not itself blocked is expected to move on, so the car may
    // follow it.
    const MovingObject* other = GetMovingObject(beyond);
    return other && other->GetBlockerId() != 0 ? beyond : 0;
}

// A car behind a slower one of its own connection type takes over its time: with a limit of 500
// and 800 ahead, the result is 800.
uint32_t PrivateCar::GetAllowedSpeed() {
    uint32_t speed = GetSpeedLimit();
    int32_t x, y;
    uint8_t entry, exit;
    if (GetRouteStep(1, x, y, entry, exit) && OnMap(x, y))
        if (const ObjectHandle holder = FindHolder(x, y, entry, exit))
            if (const MovingObject* other = GetMovingObject(holder);
                other && other->GetConnectionType() == GetConnectionType() && other->GetSpeed() > speed)
                speed = other->GetSpeed();
    return speed;
}

// Gives the tile, entry and exit k tiles along the car's way: 0 is where it stands, 1 the tile
// ahead, 2 the one after, assumed to be left straight on. Past 2 the outputs are left untouched.
bool PrivateCar::GetRouteStep(uint32_t k, int32_t& x, int32_t& y, uint8_t& entry, uint8_t& exit) const {
    if (k > 2)
        return false;
    x = xs_[0];
    y = ys_[0];
    entry = directions_[1];
    exit = directions_[0];
    if (k >= 1) {
        x += MaskDx(directions_[0]);
        y += MaskDy(directions_[0]);
        entry = directions_[0];
        exit = nextDirection_;
    }
    if (k == 2) {
        x += MaskDx(nextDirection_);
        y += MaskDy(nextDirection_);
        entry = nextDirection_;
        exit = nextDirection_;
    }
    return true;
}

bool PrivateCar::Reserve() {
    // The lane is kept under the heading the car came in by. HoldsLane and ReleaseReservations
    // look under the same one, so directions_[1] must not change while a lane is held.
    const uint8_t mask = directions_[1];
    // The first lane the car holds already or finds free.
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const uint32_t holder = Lane(xs_[0], ys_[0], lane, mask);
        if (holder == id_)
            return true;
        if (holder == 0) {
            SetLane(xs_[0], ys_[0], lane, id_, mask);
            // Read back, so that the result tells whether the lane really carries the id.
            return Lane(xs_[0], ys_[0], lane, mask) == id_;
        }
    }
    return false;
}

bool PrivateCar::HoldsLane() const {
    const uint8_t mask = directions_[1];
    return Lane(xs_[0], ys_[0], 0, mask) == id_ || Lane(xs_[0], ys_[0], 1, mask) == id_;
}

void PrivateCar::ReleaseReservations() {
    const uint8_t mask = directions_[1];
    for (uint32_t lane = 0; lane < 2; ++lane)
        if (Lane(xs_[0], ys_[0], lane, mask) == id_)
            SetLane(xs_[0], ys_[0], lane, 0, mask);
}

void PrivateCar::WakeNow() {
    // Update tests nextStep_ itself, so an earlier wake alone would find no step due.
    nextStep_ = CurrentGameTimeMs();
    SetNextWake(nextStep_);
}

uint32_t PrivateCar::GetStepTime() const {
    return HasMoved() ? nextStep_ - stepStart_ : GetSpeedLimit();
}

uint32_t PrivateCar::GetSpeed() const {
    // Before its first move a car has no travel time of its own, and the limit stands in.
    return travelTime_ > 0 ? travelTime_ : GetSpeedLimit();
}

uint32_t PrivateCar::GetSpeedLimit() const {
    const PrivateCarRow* row = PrivateCarTable::Find(carType_);
    const uint32_t own = row && row->TravelTimeMsPerSquare > 0 ? uint32_t(row->TravelTimeMsPerSquare) : 0;
    // The slower of road and car counts: 400 for the road and 550 for the car give 550. A missing
    // or unset type counts as 0 and leaves the road's.
    return std::max(TownCarSpeedLimitAt(xs_[0], ys_[0], directions_[1]), own);
}

bool PrivateCar::GetPose(MoverPose& pose) const {
    pose = {};
    // A car without a lane has no pose.
    if (!HoldsLane())
        return false;
    pose.x = xs_[0];
    pose.y = ys_[0];
    pose.previousX = xs_[1];
    pose.previousY = ys_[1];
    pose.beforeX = xs_[2];
    pose.beforeY = ys_[2];
    pose.stepStart = stepStart_;
    pose.nextStep = nextStep_;
    pose.direction = directions_[0];
    pose.previousDirection = directions_[1];
    pose.directionBefore = directions_[2];
    // All three headings are 0 when Step held the car; the way on it kept then tells how it
    // stands.
    if (directions_[0] == 0 && directions_[1] == 0 && directions_[2] == 0)
        pose.heldWayOn = nextDirection_;
    pose.moved = HasMoved();
    pose.graphicKind = kPrivateCarGraphicKind;
    pose.graphicNumber = carType_;
    return true;
}

// Saving and loading share one path: the record is filled from the car, transferred, and on
// loading checked as a whole before any field is taken from it.
void PrivateCar::Serialize() {
    MovingObject::Serialize();
    const bool loading = StreamMode() == kStreamLoad;
    TransferTagList(kPrivateCarTags, [&](uint32_t tag) {
        if (tag != ChunkTag("car1"))
            return;
        PrivateCarRecord record;
        record.town = town_;
        record.stepStart = stepStart_;
        record.nextStep = nextStep_;
        for (int i = 0; i < 3; ++i) {
            record.xs[i] = xs_[i];
            record.ys[i] = ys_[i];
            record.directions[i] = directions_[i];
        }
        record.blocker = blocker_;
        record.moved = moved_;
        record.state = state_;
        record.carType = carType_;
        record.nextDirection = nextDirection_;
        record.travelTime = travelTime_;
        const uint32_t moved = kPrivateCarRecordLayout.TransferSized(record);
        if (!loading)
            return;
        MoverRecord r;
        r.x = record.xs[0];
        r.previousX = record.xs[1];
        r.beforeX = record.xs[2];
        r.y = record.ys[0];
        r.previousY = record.ys[1];
        r.beforeY = record.ys[2];
        r.directions = {record.directions[0], record.directions[1], record.directions[2],
                        record.nextDirection};
        // The transferred size counts four bytes besides the record, so a full car comes to 68.
        if (moved < 4 + kChunkBytes || !LoadedMoverFits(r) || record.town < 1 || record.town > kMaxCarTowns ||
            record.state < kDriving || record.state > kDone) {
            GameLog(
                "private car %u: its record is short or has a tile off the map, a bad direction, town %u or "
                "state %d; it is taken off the road",
                id_, record.town, record.state);
            // None of the record's values are taken, the town included, so the car is not counted.
            state_ = kDone;
            NoteMayBeFinished();
            return;
        }
        town_ = record.town;
        stepStart_ = record.stepStart;
        nextStep_ = record.nextStep;
        for (int i = 0; i < 3; ++i) {
            xs_[i] = record.xs[i];
            ys_[i] = record.ys[i];
            directions_[i] = record.directions[i];
        }
        blocker_ = record.blocker;
        moved_ = record.moved != 0 ? 1 : 0;
        state_ = record.state;
        NoteMayBeFinished();
        carType_ = record.carType;
        nextDirection_ = record.nextDirection;
        travelTime_ = record.travelTime;
        // The totals by town are not in the spawning record; they are built up again here, car by
        // car.
        Count(true);
    });
    if (loading) {
        SetTypeIndex(carType_);
        SetPosition(xs_[0], ys_[0]);
        SetNextWake(nextStep_);
    }
}

void SerializePrivateCarTable(World& world) {
    static constexpr uint32_t kPrivateCarTags[] = {ChunkTag("pcar")};
    PrivateCarState& s = CarState(world);
    TransferTagList(kPrivateCarTags, [&](uint32_t tag) {
        if (tag != ChunkTag("pcar"))
            return;
        CarSpawnRecord record;
        record.lastSpawn = s.lastSpawn;
        record.availableCount = s.availableCount;
        // Eight types to a byte, lowest bit first: type 10 is bit 2 of byte 1.
        for (uint32_t r = 0; r < kMaxPrivateCarTypes; ++r)
            if (s.available.test(r))
                record.availableTypes[r / 8] |= uint8_t(1u << (r % 8));
        const uint32_t moved = kCarSpawnRecordLayout.TransferSized(record);
        if (StreamMode() != kStreamLoad)
            return;
        const int32_t count = record.availableCount;
        std::bitset<kMaxPrivateCarTypes> available;
        for (uint32_t r = 0; r < kMaxPrivateCarTypes; ++r)
            if (record.availableTypes[r / 8] & (1u << (r % 8)))
                available.set(r);
        // A count of -1 passes whatever the bits say, as the set is then chosen afresh before use.
        if (moved < 4 + kCarSpawnRecordLayout.Size() || count < -1 ||
            (count >= 0 && size_t(count) != available.count())) {
            GameLog(
                "private cars: the spawning record is short or its type count %d does not match; the types "
                "are chosen afresh",
                count);
            s.availableCount = -1;
            return;
        }
        s.lastSpawn = record.lastSpawn;
        s.availableCount = count;
        s.available = available;
    });
}

uint32_t PrivateCarCount(uint32_t town) {
    return PrivateCarCount(CurrentWorld(), town);
}

uint32_t PrivateCarCount(World& world, uint32_t town) {
    const PrivateCarState& s = CarState(world);
    return town >= 1 && town <= s.counts.size() ? s.counts[town - 1] : 0;
}

void ClearPrivateCarTable() {
    ClearPrivateCarTable(CurrentWorld());
}

void ClearPrivateCarTable(World& world) {
    PrivateCarState& s = CarState(world);
    s.counts.clear();
    s.lastSpawn = 0;
    // The bits in available may stay as they are: with -1 the next spawning pass rebuilds them.
    s.availableCount = -1;
}

void RemoveAllPrivateCars(World& world) {
    // The ids are gathered first, so that nothing is deleted while the objects are being walked
    // through.
    std::vector<ObjectHandle> doomed;
    ForEachMovingObject([&](MovingObject& object) {
        if (object.GetMovingKind() == kMovingKindCar)
            doomed.push_back(object.GetId());
        return true;
    });
    for (ObjectHandle id : doomed)
        DeleteMapObject(world, id);
    PrivateCarState& s = CarState(world);
    // The deleted cars have counted themselves out by now. Unlike ClearPrivateCarTable, this keeps
    // the time of the last spawn.
    s.counts.clear();
    s.availableCount = -1;
}

// Lets a spawning pass through at most every 500 ms, and notes its time only when there are types
// to spawn. The set of types is chosen at the first pass that finds -1 and then kept until the
// count is set back.
bool BeginPrivateCarPass(World& world, uint32_t now) {
    PrivateCarState& s = CarState(world);
    // Added in 64 bits: near the end of the 32-bit clock, 4294967000 + 500 would wrap to 204 and
    // let passes through too early.
    if (uint64_t(s.lastSpawn) + 500 > now)
        return false;
    if (s.availableCount < 0)
        RebuildAvailableTypes(world, s);
    if (s.availableCount <= 0)
        return false;
    s.lastSpawn = now;
    return true;
}

int32_t AvailablePrivateCarTypes() {
    return CarState().availableCount;
}

// Wants the tile and its four neighbours free of cars in both lanes, so that a new car does not
// appear right against another. Neighbours off the map count as free.
bool PrivateCarSpawnTileFree(int32_t x, int32_t y) {
    static constexpr int32_t kAround[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const auto& d : kAround) {
        const int32_t tx = x + d[0], ty = y + d[1];
        if (!OnMap(tx, ty))
            continue;
        // The road's lanes, and a bridge's deck's over it.
        const uint32_t along = RoadBridgeMaskAt(tx, ty);
        // A deck's lanes are asked for by one heading along it, the lowest bit of its mask: 10
        // gives 2.
        for (uint32_t lane = 0; lane < 2; ++lane)
            if (Lane(tx, ty, lane, 15) != 0 || (along != 0 && Lane(tx, ty, lane, along & (0u - along)) != 0))
                return false;
    }
    return true;
}

PrivateCar* SpawnPrivateCar(uint32_t town, int32_t x, int32_t y) {
    MapObject* object = CreateMapObject(kCategoryMoving, kPrivateCarSubtype);
    auto* car = dynamic_cast<PrivateCar*>(object);
    if (!car) {
        // An object of some other type is deleted again, so a failed spawn leaves nothing behind.
        if (object)
            DeleteMapObject(object->GetId());
        return nullptr;
    }
    // Init comes before Reserve, which needs the tile and heading it sets.
    car->Init(town, x, y);
    car->Reserve();
    return car;
}
