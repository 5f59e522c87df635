// The base of everything that moves on the map (category 2): private cars,
// vehicles, building walkers and harvesters, with the walks over the
// world's list of moving objects that the loop runs each tick.
#pragma once

#include "world/map_object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class World;

inline constexpr int32_t kMovingKindCar = 1;
inline constexpr int32_t kMovingKindVehicle = 2;
inline constexpr int32_t kMovingKindWalker = 3;
inline constexpr int32_t kMovingKindHarvester = 4;

// A walk along an object's route, tile by tile: the tile, the heading
// with which it is entered, the route entry it heads for and the level it
// runs at there (0 on the ground, 1 in a track tunnel, 2 in a road tunnel).
struct RouteCursor {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t heading = 0;
    uint32_t position = 0;
    uint32_t level = 0;
};

// While the deadlock resolution steps the members of a blocking cycle:
// 1 steps each member, 2 lets only holders that cross the way block, 3
// lets nobody block. 0 otherwise.
uint32_t GetDeadlockMode();
uint32_t GetDeadlockMode(World& world);
// Whether a member that the deadlock resolution lets into a held signal
// block (mode 3) still gives way to a train that has waited longer before
// a signal into that block. It does on the first try; when that keeps
// every member where it stood, they try again without, one at a time until
// one moves, so that the cycle always breaks: first the member that gave
// way to the train that has waited least, so that one waiting longest
// keeps its turn. A member giving way notes since when the train it gives
// way to has waited.
bool DeadlockStepsGiveWay(World& world);
void NoteDeadlockGiveWay(World& world, ObjectHandle member, uint32_t waiterSince);

// Whether an object entering a tile with entry p and leaving with q passes
// by a holder that enters with a and leaves with b.
bool PassesBy(uint32_t a, uint32_t b, uint32_t p, uint32_t q);

// What the view needs to draw a mover: the tile it comes from and the one it
// is on, the times of the step between them, its directions, and the
// graphic-set kind and number of its picture.
struct MoverPose {
    int32_t x = 0, y = 0, previousX = 0, previousY = 0;
    // The tile before the previous one (a car's: it rides up and down a
    // bridge's ramps by the three).
    int32_t beforeX = 0, beforeY = 0;
    uint32_t stepStart = 0, nextStep = 0;
    uint8_t direction = 0, previousDirection = 0, directionBefore = 0;
    // A town car held with its directions cleared: the way it was to leave
    // its tile by (0 when not known).
    uint8_t heldWayOn = 0;
    bool moved = false;
    int32_t graphicKind = -1, graphicNumber = -1;
    // A pixel offset inside the tile, at the view's base zoom.
    int32_t offsetX = 0, offsetY = 0;
};

struct MovingWakeTable;

class MovingObject : public MapObject {
public:
    explicit MovingObject(int32_t subtype = 0);
    ~MovingObject() override;

    virtual void DebugDump(std::string& out) const { (void)out; }
    virtual void Draw(uint32_t now) { (void)now; }
    virtual bool IsReadyToBeRemoved() const { return false; }
    virtual uint8_t GetEntryDirection(uint32_t i) const { return (void)i, 0; }
    virtual uint8_t GetExitDirection(uint32_t i) const { return (void)i, 0; }
    virtual uint32_t FindRoutePoint(int32_t x, int32_t y) const { return (void)x, (void)y, 0; }
    virtual ObjectHandle GetBlockerId() const { return 0; }
    virtual int32_t GetVehicleType() const { return 0; }
    virtual uint32_t GetStepTime() const { return 0; }
    virtual uint32_t GetSpeedLimit() const { return 0; }
    virtual uint32_t GetSpeed() const;
    virtual int32_t GetConnectionType() const { return 0; }
    virtual int32_t GetMovingKind() const { return GetSubtype(); }
    virtual void ReleaseReservations() {}
    // Writes the object's id into the lanes of the tiles it stands on.
    virtual void ClaimLanes() {}
    // The claim the lane grid makes anew (after a load): the lanes a loaded
    // object held when it was saved where its record names them, else
    // ClaimLanes.
    virtual void RestoreLanes() { ClaimLanes(); }
    // Whether the lanes the object holds are stale: a vehicle that is
    // coupled, held or idle.
    virtual bool IsDeadForLanes() const { return false; }
    // Whether the object stands on a station's ground.
    virtual bool StandsInStation() const { return false; }
    virtual void Step() {}
    virtual void WakeNow();
    virtual int64_t GetCurrentValue() const { return 0; }
    // The pose to draw; false for a mover that draws itself otherwise.
    virtual bool GetPose(MoverPose& pose) const { return (void)pose, false; }
    // Asks the caches for what the object's next update reads, a stage at
    // a time, the tick calling it for the objects due some updates ahead,
    // the later stages nearer: the rest of the object itself, what its
    // fields point at, what those hold, and so on. Each stage reads only
    // what the ones before asked for, and none changes anything.
    static constexpr uint32_t kPrefetchOwnLines = 5;
    static constexpr uint32_t kPrefetchPointees = 4;
    static constexpr uint32_t kPrefetchData = 3;
    static constexpr uint32_t kPrefetchLinked = 2;
    static constexpr uint32_t kPrefetchLinkedData = 1;
    virtual void PrefetchUpdate(uint32_t stage) const { (void)stage; }
    // Asks the caches for the lanes of the tiles on the ground in the
    // transport mode given (the object's), where their blocks are made.
    struct LaneTile {
        int32_t x = 0;
        int32_t y = 0;
    };
    void PrefetchLanesAt(std::span<const LaneTile> tiles, uint32_t mode) const;

    // The wake test the loop makes before the timed update, kept out of the
    // virtual call: whether the object has a step due at now.
    bool IsAwake(uint32_t now) const { return now >= nextWake_; }
    uint32_t GetNextWake() const { return nextWake_; }

    // The heading (direction mask) with which the object stands on its
    // occupied tile (x, y); 0 when it does not stand there.
    virtual uint32_t GetHeadingAt(int32_t x, int32_t y) const { return (void)x, (void)y, 0; }
    // The heading with which it leaves that tile: on a bend another than it
    // came in with; its entry heading when it does not know.
    virtual uint32_t GetExitHeadingAt(int32_t x, int32_t y) const { return GetHeadingAt(x, y); }
    // Moves the cursor to the next tile of the object's route ahead; false
    // when the route has no further tile. A cursor starts at the head.
    virtual bool NextRouteTile(RouteCursor& cursor) const { return (void)cursor, false; }
    // Starts a cursor at the head; false without a route.
    virtual bool StartRouteCursor(RouteCursor& cursor) const { return (void)cursor, false; }

    // The holder of a lane of (x, y) at the level in the object's transport
    // mode that this object, entering with the heading (and leaving with
    // `exit`, 0 for straight on), would hit; 0 for none. Lanes of objects
    // that are gone or dead are cleared on the way.
    ObjectHandle FindVehicleAt(int32_t x, int32_t y, uint32_t heading, uint32_t level = 0, uint32_t exit = 0);
    // A town's car on the road tile (x, y) that this object, entering with
    // the heading, would hit; 0 for none.
    ObjectHandle RoadCarAt(int32_t x, int32_t y, uint32_t heading) const;
    // The same with the tile's road bridge mask (RoadBridgeMaskAt) already
    // read.
    ObjectHandle RoadCarAt(int32_t x, int32_t y, uint32_t heading, uint32_t along) const;
    // The first object on the route ahead that blocks this one: every
    // junction tile ahead and then `extra` further tiles are looked at.
    ObjectHandle CheckWayAhead(uint32_t extra);
    // What a road vehicle's check has already read of the first tile ahead,
    // which the look ahead would read again: the tile's road bridge mask
    // (RoadBridgeMaskAt, read where the level is the ground's), whether the
    // vehicle runs on the ground there (level 0, off a bridge's deck), and
    // whether the tile is then a crossing of track and road.
    struct FirstTileAhead {
        uint32_t along = 0;
        bool onGround = false;
        bool crossing = false;
    };
    // The look ahead's step from the first tile ahead on: `from`, the
    // cursor on that tile, and NextRouteTile's answer from it (`more`, and
    // `next` when true). `read` is false where the look ended before it.
    // Once the vehicle has stepped onto that tile, its own next tile is
    // this one as long as its way and place there are `from`'s.
    struct StepAhead {
        bool read = false;
        bool more = false;
        RouteCursor from;
        RouteCursor next;
    };
    // CheckWayAhead from `first`, the cursor on the first tile ahead as
    // StartRouteCursor and NextRouteTile leave it, with what is known of
    // that tile; the step from it on into `step`, when given.
    ObjectHandle CheckWayAheadFrom(const RouteCursor& first, const FirstTileAhead& known, uint32_t extra,
                                   StepAhead* step = nullptr);

protected:
    // Also kept in the world's wake table, so that the tick finds the
    // objects with a step due without visiting the sleeping ones.
    void SetNextWake(uint32_t t);
    // Lists the object for the tick's removal pass, which looks only at the
    // objects listed: called wherever it may have become ready to be
    // removed (IsReadyToBeRemoved). New objects are listed by themselves.
    void NoteMayBeFinished();
    // Keeps the world's region index (vehicles/moving_regions.h) up to date
    // however the position is set.
    void PositionChanged() final;
    // The start of a look at the way ahead: the cursor on the first tile
    // ahead. False when the look ends there: with `found` 0 when no tile
    // lies ahead, or, in a deadlock mode, whoever stands on that tile.
    bool StartWayAhead(RouteCursor& cursor, ObjectHandle& found);
    // FindVehicleAt with the tile's road bridge mask already read (where
    // the object meets town cars there: a road vehicle on the ground or a
    // deck), or kAlongUnread for it to be read there.
    static constexpr uint32_t kAlongUnread = UINT32_MAX;
    ObjectHandle FindVehicleAlong(int32_t x, int32_t y, uint32_t heading, uint32_t level, uint32_t exit,
                                  uint32_t along);

private:
    friend struct MovingWakeTable;

    // CheckWayAhead's walk from the first tile ahead; `known`, when given,
    // is what the caller read of that tile, and `step` receives the walk's
    // step from it.
    ObjectHandle WalkWayAhead(RouteCursor cursor, const FirstTileAhead* known, uint32_t extra,
                              StepAhead* step = nullptr);

    uint32_t nextWake_ = 0;
    // The wake table of the world the object was made in; it outlives the
    // world's attachments while objects still refer to it.
    std::shared_ptr<MovingWakeTable> wakes_;
    // Set while the object waits in its table's list of new objects, whose
    // slot is known only once the object manager has given it an id.
    bool newcomer_ = false;
};

// How far a look-ahead along a route walks: past every junction tile and
// then `extra` tiles more. A blocker on a junction tile ends it only on the
// first tile ahead, after a tile that lets it see on (seen), or when that
// blocker waits itself; elsewhere any blocker ends it.
class WayAheadBudget {
public:
    explicit WayAheadBudget(uint32_t extra) : extra_(extra) {}
    // Whether the walk ends at tile k (from 1); `found` is the blocker it
    // ends with, 0 for none.
    bool Ends(uint32_t k, bool junction, bool seen, ObjectHandle blocker, ObjectHandle& found);

private:
    uint32_t extra_;
    uint32_t budget_ = 1;
    bool extended_ = false;
};

// Whether the deadlock resolution's eased steps let an object moving with
// `heading` onto (x, y) go past the holder there, as they do in the
// reservation test: all holders in mode 3, those along its line in mode 2,
// none otherwise.
bool EasedPastHolder(const MovingObject& holder, int32_t x, int32_t y, uint32_t heading);

// The moving object of a handle, null when the handle names none.
MovingObject* GetMovingObject(ObjectHandle id);
MovingObject* GetMovingObject(World& world, ObjectHandle id);
// Calls visit(object) for each moving object in slot order until it answers
// false; the list is looked up again after each call, so a visit may delete
// objects.
template <typename Visit>
void ForEachMovingObject(Visit&& visit);
template <typename Visit>
void ForEachMovingObject(World& world, Visit&& visit);
// Every moving object that is awake at now gets its timed update; then the
// finished ones are deleted. Allocates nothing once its lists have grown.
void UpdateMovingObjects(uint32_t now);
void UpdateMovingObjects(World& world, uint32_t now);
void RemoveFinishedMovingObjects();
void DeleteAllMovingObjects();

// Finds the first object (slot order) in a cycle of blockers and makes the
// cycle move: members step with the blocking tests eased, by where they
// stand. The world loop runs it once per second of game time.
void ResolveDeadlocks();
void ResolveDeadlocks(World& world);

// The lanes of the tiles that moving objects hold, per transport mode (0
// road, 1 rail, 2 water, 3 air) and level (0 on the ground, 1 inside a
// track tunnel, 2 inside a road tunnel, kLaneLevelDeck on a road bridge's
// deck; any other level counts as the ground): two lanes per tile, each
// the id of its holder or 0. Inside a tunnel and on a deck they are apart
// from the ground's, so that traffic below and above a tile keep out of
// each other's way. They follow from where the objects stand, so a loaded
// game builds them anew on first use.
uint32_t GetLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level = 0);
uint32_t GetLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level = 0);
// Both lanes' holders of a tile, as GetLaneHolder gives them, from one
// look-up.
std::array<uint32_t, 2> GetLaneHolders(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t level = 0);
// The same, for readers outside the simulation (the map's drawing and
// picking): it never makes the lanes anew, answering 0 while they are not
// kept, so that looking changes nothing the simulation keeps.
uint32_t PeekLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level = 0);
uint32_t PeekLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level = 0);
// Whether the lanes are kept, rather than waiting to be built anew.
bool LanesKept();
bool LanesKept(World& world);
void SetLaneHolder(uint32_t mode, int32_t x, int32_t y, uint32_t lane, ObjectHandle id, uint32_t level = 0);
void SetLaneHolder(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, ObjectHandle id,
                   uint32_t level = 0);
// Frees both lanes of the tile at the level that `id` holds.
void ReleaseLanesOf(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t level, ObjectHandle id);
// Gives the lane to `id` unless an object that still exists holds it.
void ClaimLaneIfFree(World& world, uint32_t mode, int32_t x, int32_t y, uint32_t lane, uint32_t level,
                     ObjectHandle id);
// The lane level of a road bridge's deck. No trail keeps it: it follows
// from the tile and the heading a road vehicle came onto it with
// (RoadLaneLevel).
inline constexpr uint32_t kLaneLevelDeck = 3;
// The lane level a road vehicle holds on a tile it came onto heading
// `heading` at the trail level `level`: on the ground, the deck's where it
// runs along a road bridge over the tile (as the towns' cars do), else the
// level itself.
uint32_t RoadLaneLevel(int32_t x, int32_t y, uint32_t level, uint32_t heading);
// Forgets the lanes; the next use rebuilds them from the objects' tiles.
void InvalidateLanes();
void InvalidateLanes(World& world);
// How many tiles' lanes of the mode are kept: the lanes are made block by
// block where objects hold them.
size_t KeptLaneTiles(uint32_t mode);
// The lane an object heading that way holds on a tile of the mode: road
// traffic keeps to one side by direction, others use lane 0.
uint32_t LaneForHeading(uint32_t mode, uint32_t heading);

uint32_t MovingObjectSlotCount();
uint32_t MovingObjectSlotCount(World& world);
MovingObject* MovingObjectAtSlot(uint32_t slot);
MovingObject* MovingObjectAtSlot(World& world, uint32_t slot);

template <typename Visit>
void ForEachMovingObject(Visit&& visit) {
    for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot)
        if (MovingObject* object = MovingObjectAtSlot(slot))
            if (!visit(*object))
                return;
}

template <typename Visit>
void ForEachMovingObject(World& world, Visit&& visit) {
    for (uint32_t slot = 0; slot < MovingObjectSlotCount(world); ++slot)
        if (MovingObject* object = MovingObjectAtSlot(world, slot))
            if (!visit(*object))
                return;
}
