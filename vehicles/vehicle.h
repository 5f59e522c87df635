// The vehicle: the moving object a company buys to carry passengers, mail
// and products, a road vehicle, train, ship or aircraft by its type's
// transport mode. It keeps its saved running state (vehicle_block.h), its
// car list, its trail of occupied tiles, its cargo books, the route to its
// next stop and the schedule it runs. A train of several powered units is
// a leading vehicle with up to seven coupled ones (state -1).
#pragma once

#include "data/generated/vehicle_tables.h"
#include "files/record_layout.h"
#include "transport/waypoint_list.h"
#include "vehicles/moving_object.h"
#include "vehicles/sub_tile_rect.h"
#include "vehicles/trail_ring.h"
#include "vehicles/vehicle_block.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class Signal;
class Station;
class VehicleSchedule;

inline constexpr int32_t kVehicleSubtype = 2;

enum VehicleState : int32_t {
    kStateIdle = -3,
    kStateHeld = -2,
    kStateCoupled = -1,
    kStateDead = 0,
    kStateWaitsPlacing = 1,
    kStateMoving = 2,
    kStateArrives = 3,
    kStateUnloading = 4,
    kStateReadyToGo = 5,
    kStateBlockedAtStation = 6,
    kStateBlockedOnTrack = 7,
    kStateEntering = 8,
    kStateWaitingInStation = 9,
    kStateWaitsPassing = 10,
    kStatePassing = 11,
    kStateTurning = 12,
    kStateBroken = 13,
    kStateReadyToBeRemoved = 14,
    kStateTankingWater = 16,
    kStateLoading = 17,
    kStateTankingWaterInStation = 18,
    kStateFlyToNewStation = 19,
};

// The state's name, "" for 15 and for values without a name.
const char* VehicleStateName(int32_t state);

// A car's saved record (vehicle.cpp lays it out).
#define MD_CAR_RECORD_FIELDS(F)                                                                              \
    F(int32_t, product, 0, -1)                                                                               \
    F(int32_t, word1, 4)                                                                                     \
    F(int32_t, amount, 8)                                                                                    \
    F(int32_t, word3, 12, -1)                                                                                \
    F(int32_t, word4, 16, -1)

struct CarRecord {
    MD_CAR_RECORD_FIELDS(MD_RECORD_MEMBER)
};

// A point of the trail, as saved.
#define MD_TRAIL_POINT_FIELDS(F)                                                                             \
    F(int32_t, x, 0)                                                                                         \
    F(int32_t, y, 4)

struct TrailPoint {
    MD_TRAIL_POINT_FIELDS(MD_RECORD_MEMBER)
};

// A car's motion record of a moving train or a road vehicle with trailers,
// in its stored order ("vec4"): each word as stored, the progress as the
// bits of a float.
#define MD_CAR_MOTION_FIELDS(F)                                                                              \
    F(uint32_t, kind, 0)         /* part kind (train_composition.h) */                                       \
    F(uint32_t, sprite, 4)       /* type row: vehicle, waggon or trailer */                                  \
    F(uint32_t, emptyFrame, 8)   /* frame shown empty */                                                     \
    F(uint32_t, loadedFrame, 12) /* frame shown loaded */                                                    \
    F(uint32_t, carIndex, 16)    /* index in the car list, -1 for none */                                    \
    F(uint32_t, length, 20)      /* units of CarLengthUnit() a square */                                     \
    F(uint32_t, mode, 24)        /* PlatformCarMode */                                                       \
    F(uint32_t, start, 28)       /* game ms the current square began */                                      \
    F(uint32_t, end, 32)         /* game ms it ends */                                                       \
    F(uint32_t, x, 36)                                                                                       \
    F(uint32_t, y, 40)                                                                                       \
    F(uint32_t, progress, 44) /* float bits, 0 to 1 */                                                       \
    F(uint32_t, extra, 48)

struct CarMotion {
    MD_CAR_MOTION_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const CarMotion&) const = default;
};

// A cargo entry's saved record (vehicle.cpp lays it out).
#define MD_CARGO_RECORD_FIELDS(F)                                                                            \
    F(uint32_t, destination, 0)                                                                              \
    F(uint32_t, time, 4)                                                                                     \
    F(uint32_t, amount, 8)                                                                                   \
    F(int32_t, boardX, 12)                                                                                   \
    F(int32_t, boardY, 16)

struct CargoRecord {
    MD_CARGO_RECORD_FIELDS(MD_RECORD_MEMBER)
};

// Answers of the stop service and the loading calls.
inline constexpr uint32_t kServeDone = 0;
inline constexpr uint32_t kServeCarServed = 1;
inline constexpr uint32_t kServeWaitsForCargo = 2;
inline constexpr uint32_t kServeNotReady = 3;

struct CargoBook {
    std::map<uint32_t, std::vector<CargoRecord>> aboard;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> boardings;
};

class Vehicle final : public MovingObject {
public:
    static constexpr uint32_t kBlockBytes = VehicleBlock::kBytes;
    static constexpr uint32_t kCars = 74;
    static constexpr uint32_t kTrail = 128;
    static constexpr uint32_t kUnits = VehicleBlock::kUnits;

    Vehicle() : MovingObject(kVehicleSubtype) { ListWake(); }
    ~Vehicle() override;

    // Set-up after creation: type row, owning company and the buy value.
    void Init(int32_t type, int32_t owner, uint32_t value);
    // Gives the vehicle a schedule (a listed one, or an unlisted one that is
    // copied into the list). Nothing while broken.
    void SetSchedule(VehicleSchedule* schedule);
    // Around an edit that replaces the stops of the listed schedule it runs:
    // the first gives up the bookings at the old stops and returns the old
    // next stop's target; the second, once the stops are new, takes a fresh
    // route when that target changed. Nothing while broken, idle or unplaced.
    ObjectHandle LeaveStopsBeforeEdit();
    void ResumeAfterEdit(ObjectHandle oldNext);
    // Leaves the schedule of the index when it runs it: every reservation
    // goes, its units are uncoupled and it becomes idle.
    void RemoveFromSchedule(int32_t index);
    VehicleSchedule* GetSchedule() const { return schedule_; }
    // Before the vehicle is deleted (sold, say): gives up its station slot
    // and reservations, and its units go back to idle.
    void ReleaseForRemoval();
    int32_t GetScheduleIndex() const;

    void Update(uint32_t now) override;
    void Serialize() override;
    void GetInfoText(std::string& out) const override;
    bool IsReadyToBeRemoved() const override { return GetState() == kStateReadyToBeRemoved; }
    ObjectHandle GetBlockerId() const override { return block_.blocker; }
    int32_t GetVehicleType() const override {
        const VehicleRow* row = Row();
        return row ? row->VehicleType : 0;
    }
    // Asked many times in every step: defined here, so that the vehicle's
    // own calls read the type row in place.
    int32_t GetConnectionType() const override {
        const VehicleRow* row = Row();
        return row && row->ConnectionType >= 0 && row->ConnectionType < 4 ? row->ConnectionType : 0;
    }
    int32_t GetMovingKind() const override { return kMovingKindVehicle; }
    uint32_t GetSpeed() const override { return block_.timePerTile; }
    void ReleaseReservations() override;
    void Step() override;
    void WakeNow() override;
    void PrefetchUpdate(uint32_t stage) const override;
    uint32_t GetCapacity() const;
    // Straight-line depreciation of the price in whole years.
    int64_t GetCurrentValue() const override;

    // The head's tile (trail point 0).
    void GetHeadPosition(int32_t& x, int32_t& y) const {
        x = trail_[0].x;
        y = trail_[0].y;
    }

    int32_t GetState() const { return block_.state; }
    // Whether a vehicle in the state takes its timed steps: a dead, idle,
    // held, coupled or finished one stands as it is until its state changes.
    static bool StepsInState(int32_t state) { return state > kStateDead && state != kStateReadyToBeRemoved; }
    void SetState(int32_t state) {
        const bool stepped = StepsInState(block_.state);
        block_.state = state;
        if (StepsInState(state) != stepped)
            ListWake();
        if (state == kStateReadyToBeRemoved)
            NoteMayBeFinished();
    }
    uint32_t GetCurrentStop() const { return block_.currentStop; }
    // The stop the vehicle heads for: the one after the current stop.
    uint32_t GetNextStop() const;
    uint32_t GetReservedSlot() const { return block_.reservedSlot; }
    // The loading area held at the current stop, 1 to 64; 0 for none.
    void SetReservedSlot(uint32_t slot) { block_.reservedSlot = slot <= 64 ? slot : 0; }
    // The row of the type's list of carried products the vehicle was
    // bought with: the buy command's line, kept in one field that every
    // screen and the replacement of worn trains read.
    int32_t GetLoadVariant() const { return block_.loadVariant; }
    void SetLoadVariant(int32_t variant) { block_.loadVariant = variant; }
    uint32_t GetNumber() const { return block_.number; }
    uint32_t GetPurchaseYear() const { return block_.purchaseYear; }
    float GetCondition() const { return block_.condition; }
    uint32_t GetUnit(uint32_t i) const { return i < kUnits ? block_.units[i] : 0; }
    void SetUnit(uint32_t i, ObjectHandle id) {
        if (i < kUnits)
            block_.units[i] = id;
    }
    const VehicleBlock& Block() const { return block_; }
    const WaypointList* GetRoute() const { return route_.get(); }
    void SetRoute(std::unique_ptr<WaypointList> route) { route_ = std::move(route); }
    uint32_t GetRoutePosition() const { return block_.routePosition; }
    void SetRoutePosition(uint32_t p) { block_.routePosition = p; }
    const std::vector<CarRecord>& Cars() const { return cars_; }
    const TrailRing<TrailPoint>& Trail() const { return trail_; }
    // The car motion records and the trail flags, read by the drawing.
    const std::vector<CarMotion>& Motion() const { return motion_; }
    const TrailRing<uint8_t>& TrailFlags() const { return trailFlags_; }
    const TrailRing<uint32_t>& TrailObjects() const { return trailObjects_; }
    // The special-track piece the trail holds at index i (0 none).
    void SetTrailObject(uint32_t i, uint32_t id) {
        if (i < trailObjects_.size())
            trailObjects_[i] = id;
    }
    void SetHead(int32_t x, int32_t y);
    void ResetCargoBooks();

    // The type row, null when the type names none.
    const VehicleRow* Row() const { return VehicleTable::Find(GetTypeIndex()); }

    // ---- Movement: wake-up, step and placing (vehicle_motion.cpp), the
    // advance checks (vehicle_advance.cpp, aircraft_advance.cpp) and the
    // trail (vehicle_trail.cpp). ----
    // Puts the vehicle on its current stop's slot; false when it cannot.
    bool Place();
    // The way to the next stop; false when there is none.
    bool PlanRouteToNextStop(bool fromStop);
    // A road vehicle or train out on its way looks for its way to the next
    // stop anew from where it stands, keeping the old one when it finds
    // none; one at its stop, or coming in to its slot, keeps its way.
    void RefreshRoute();
    // An extra test a tile must pass to take part of the trail.
    using TilePredicate = std::function<bool(int32_t x, int32_t y)>;
    // Lays the trail from the head at (x, y) backwards against the
    // heading (a side mask); a head with no room behind it moves forward
    // along the heading until the whole vehicle fits. False, the vehicle
    // left as it stood, when it fits nowhere within its length + 1 squares.
    bool PlaceOnTrack(int32_t x, int32_t y, uint32_t heading, const TilePredicate& predicate = {});
    // Set when the vehicle finds no way to its next stop, cleared when it
    // finds one; its info text tells the owner playing on this machine.
    bool HasNoRouteNotice() const { return block_.noRouteNotice != 0; }
    // Whether the vehicle may enter (x, y) with the heading (a direction
    // mask); may reserve a slot or a signal and records the blocker.
    // `wayChecked`: the caller has just found that WayLeadsOnto holds.
    // A road vehicle's check sets `stationAhead` (when given) to the
    // station it found on (x, y), or null, and `step` (when given) to its
    // look ahead's step from (x, y) on.
    bool CanAdvanceTo(int32_t x, int32_t y, uint32_t heading, bool wayChecked = false,
                      Station** stationAhead = nullptr, StepAhead* step = nullptr);
    // Whether a road or rail vehicle's way still goes onto (x, y) for a
    // step with the heading: the tile carries it on its route cell, a
    // span or a building, and reaches the side the vehicle comes in by.
    // Always true for ships and aircraft.
    bool WayLeadsOnto(int32_t x, int32_t y, uint32_t heading) const;
    bool CanAdvanceRoad(int32_t x, int32_t y, uint32_t heading, bool wayChecked = false,
                        Station** stationAhead = nullptr, StepAhead* step = nullptr);
    // Whether the road vehicle drives past `blocker`, a road vehicle standing
    // without a bay, bound for the station this one stands in, or for the
    // stop this one has left (then only when it does not go this one's way):
    // such a vehicle queues for the bays, or comes the other way, and waits
    // for this one to get by, which the look-ahead at bends and crossings
    // would otherwise keep from ever happening.
    bool PassesQueueFor(ObjectHandle blocker) const;
    // The vehicle that holds a tile of the road vehicle's way through the
    // station, or the first tile past it; 0 when that way is clear.
    ObjectHandle WayThroughStopHeldBy(const Station& station);
    bool CanAdvanceRail(int32_t x, int32_t y, uint32_t heading, bool wayChecked = false);
    // The trains' look-ahead along the route (CheckWayAhead's steps), which
    // knows stations: another station's tile ahead ends it with the train
    // on that platform, the station the train stands in is looked past as
    // a junction; tracks crossing at right angles are no junction.
    ObjectHandle CheckRailWayAhead(uint32_t extra);
    bool CanAdvanceWater(int32_t x, int32_t y, uint32_t heading);
    // The object holding (x, y) in the vehicle's mode other than itself,
    // unless the tile is the last one that object occupies; 0 for none.
    ObjectHandle FindVehicleOnCell(int32_t x, int32_t y) const;
    bool CanAdvanceAir(int32_t x, int32_t y, uint32_t heading);
    // Another aircraft in flight (state 2 or above, off the runway's
    // marked waypoints) that occupies (x, y) and flies the way an aircraft
    // enters it (entry) or leaves it (exit, 0 when not known); 0 for none.
    ObjectHandle FindAircraftOnCell(int32_t x, int32_t y, uint32_t entry, uint32_t exit) const;
    // An aircraft's way to its next airport's approach, from its stand by
    // the stand's take-off route when it leaves a stop.
    bool PlanAirRoute(bool fromStop);
    // Trains close the level crossings on their next five squares.
    void CloseCrossingsAhead();
    // The first station on the tiles the vehicle occupies, null for none.
    Station* GetStationUnderVehicle() const;
    bool StandsInStation() const override { return GetStationUnderVehicle() != nullptr; }
    // Brings the car motion records of a moving train to the time.
    void AdvanceUnits(uint32_t now);
    // Gives up the signal blocks a train holds on its trail, within the
    // safety distance behind it and the one it reserved ahead; without the
    // signal option only the block it is in.
    void ReleaseSignalBlocks();
    // Gives up the signal block the train is in: the one of the signal
    // last passed, or, when that one does not bound it, the block behind
    // `passed`, the signal the train passes heading `heading`.
    void LeaveSignalBlockBehind(Signal* passed = nullptr, uint32_t heading = 0);
    // The signal a train stands waiting before (its id and the direction
    // index it would pass it with) and the game time it began to wait
    // there: trains waiting for the same block are let in by how long they
    // have waited. Noting the signal it already waits at keeps the time;
    // the record goes when the train moves on.
    void NoteSignalWait(uint32_t signal, uint32_t direction);
    bool GetSignalWait(uint32_t& signal, uint32_t& direction, uint32_t& since) const;
    void ClearSignalWait();
    // Tiles the vehicle occupies from its head, 1 to the trail's size.
    uint32_t GetOccupiedLength() const;
    // The trail tiles whose lanes the vehicle holds: its occupied length,
    // for a train with the safety distance behind it.
    uint32_t GetCoveredLength() const;
    void SetOccupiedLength(uint32_t tiles);
    uint32_t GetHeading() const { return block_.heading; }
    void SetHeading(uint32_t heading) { block_.heading = uint8_t(heading); }
    // The side (1, 2, 4 or 8) the head last moved to.
    uint32_t GetSideHeading() const { return block_.sideHeading; }
    void SetSideHeading(uint32_t side) { block_.sideHeading = uint8_t(side); }
    // The value of the route entry at the route position.
    uint32_t GetRouteValue() const { return block_.routeValue; }
    void SetRouteValue(uint32_t value) { block_.routeValue = value; }
    void SetBlocker(ObjectHandle id) { block_.blocker = id; }
    // The next wake-up comes delay ms after this one.
    void ScheduleStep(uint32_t delay);
    std::vector<CarMotion>& Motion() { return motion_; }
    void ClaimLanes() override;
    void RestoreLanes() override;
    // The lanes the vehicle holds, per covered trail tile (bit 0 lane 0,
    // bit 1 lane 1; 0 where the tile repeats one before it), into `held`;
    // true when they differ from what ClaimLanes takes on a free grid, as
    // after the deadlock resolution let it pass another vehicle. Builds no
    // lanes: before they are built after a load, the loaded ones.
    bool HeldLanesDiffer(std::vector<uint8_t>& held) const;
    bool IsDeadForLanes() const override { return GetState() < 0; }
    uint32_t GetHeadingAt(int32_t x, int32_t y) const override;
    uint32_t GetExitHeadingAt(int32_t x, int32_t y) const override;
    bool StartRouteCursor(RouteCursor& cursor) const override;
    bool NextRouteTile(RouteCursor& cursor) const override;
    // The cursor on the first tile of the way ahead, as StartRouteCursor
    // and NextRouteTile leave it, when that tile is (x, y) entered with the
    // heading; `level` must be the level the step onto it gives from the
    // head's (LevelAfterStep), which is not read again. False otherwise.
    bool FirstRouteTileIs(RouteCursor& cursor, int32_t x, int32_t y, uint32_t heading, uint32_t level) const;
    // Economics, consist limits and stop queries (vehicle_costs.cpp,
    // vehicle_types.cpp, vehicle_accessors.cpp).
    float GetAccelerationFactor() const;
    // The share of its power the train keeps for its weight (1 up to its
    // power), which scales both its pace and its gain.
    float GetPullFactor() const;
    float GetAccelerationFactor(float pull) const;
    float GetWearPerSquare() const;
    float GetBreakDownRisk() const;
    void OnSquareTravelled();
    float BookRunningCost();
    float BookConsistRunningCost();
    float Repair(bool singleUnit);
    void StartLoadingWait();
    void TakeWater();
    bool NeedsWaterAt(int32_t x, int32_t y) const;
    // A train's place (from 1) of a water stop within the braking distance
    // ahead, or of the end of its way there; 0 for none.
    uint32_t FindWaterTowerAhead() const;
    // The way's time per square: the own limit, or the time of a slower
    // object of the mode on the first tile ahead. `ahead`, when given, is a
    // look ahead's step that may be that tile's (see StepAhead).
    uint32_t GetAllowedSpeed();
    uint32_t GetAllowedSpeed(float pull, const StepAhead* ahead = nullptr);
    uint32_t GetSpeedLimit() const override;
    uint32_t GetSpeedLimit(float pull) const;
    uint32_t GetStepTime() const override;
    float GetTrailSpeedLimit() const;
    uint32_t GetTimePerSquare() const;
    // The time per square at a start from rest: the StartSpeed of the
    // train's start type; 0 (no slow start) when the data gives none.
    uint32_t GetStartSpeed() const;
    uint32_t ScheduleStep(uint32_t delay, bool moveCars);
    float GetAgeYears() const;
    void UpdateConsistLimits();
    // The type rows that set the train's limits, -1 for none.
    int32_t GetSpeedType() const { return block_.speedType; }
    int32_t GetAccelerationType() const { return block_.accelerationType; }
    int32_t GetCurveType() const { return block_.curveType; }
    int32_t GetStartType() const { return block_.startType; }
    std::vector<ObjectHandle> FindSimilarVehicles() const;
    bool IsShipWithoutCars() const;
    uint32_t GetNextStopIndex() const { return GetNextStop(); }
    void RemoveStationFromSchedule(ObjectHandle station);
    void SetCondition(float c) { block_.condition = c; }
    float GetWater() const { return block_.water; }
    void SetWater(float w) { block_.water = w; }
    float GetTrainWeight() const { return block_.trainWeight; }
    void SetTrainWeight(float w) { block_.trainWeight = w; }
    uint32_t GetTilesTravelled() const { return block_.tilesTravelled; }
    uint32_t GetRunningCostBookings() const { return block_.runningCostBookings; }
    uint64_t GetStartTick() const;
    uint64_t GetLastRepairTick() const;
    uint32_t GetPreviousWake() const { return block_.previousWake; }
    uint32_t GetWakeTime() const { return block_.wakeTime; }
    uint32_t GetTimePerTile() const { return block_.timePerTile; }
    // The length of the train in trail tiles.
    uint32_t GetTrailLength() const { return block_.trailLength; }
    // Stops and cargo (vehicle_loading.cpp): the stop service, the town
    // cargo books, capacities, weight and the coupling of a train's units.
    // Answers of ServeStop and the loading calls are the kServe* values.
    uint32_t ServeStop(uint32_t stop);
    void UnloadPassengers(uint32_t stop, float& income) { UnloadTownCargo(stop, false, income); }
    void UnloadMail(uint32_t stop, float& income) { UnloadTownCargo(stop, true, income); }
    uint32_t LoadPassengers(uint32_t stop) { return LoadTownCargo(stop, false); }
    uint32_t LoadMail(uint32_t stop) { return LoadTownCargo(stop, true); }
    uint32_t GetCarPassengerCapacity(uint32_t record) const { return CarCapacity(record, false); }
    uint32_t GetCarMailCapacity(uint32_t record) const { return CarCapacity(record, true); }
    void UpdatePassengerCapacity() { block_.passengerCapacity = TrainCapacity(false); }
    void UpdateMailCapacity() { block_.mailCapacity = TrainCapacity(true); }
    float ComputeTrainWeight();
    bool CoupleUnits(bool handOver);
    void HandOverToLead(Vehicle& lead, bool handOver);
    // One car motion record per unit the train holds, each with its car.
    void BuildMotionRecords();
    // Trains (train_composition.cpp, train_platform.cpp): the car motion
    // records of the current stop's composition, the whole consist from
    // the schedule, the train's length in trail tiles, the cars laid on
    // the platform with the head at (x, y), and each car's timing when the
    // head takes a step.
    uint32_t GetCurrentStationStop() const;
    void ComposeFromSchedule();
    void RebuildConsistFromSchedule();
    uint32_t GetTrainTiles() const;
    void PlaceAtPlatform(int32_t x, int32_t y, uint32_t heading);
    void TimeCarsForStep(uint32_t delay, bool departing);
    // The cars' squares timed anew for a new time per square.
    void RetimeCars(uint32_t timePerTile);
    // A train at its platform holds the platform's block by the signal
    // beyond its head (hold), and gives it up when it leaves (!hold), when
    // it was the train that reserved it.
    void HoldPlatformBlock(bool hold);
    // The head stands in the station of the schedule's current stop.
    bool StandsAtCurrentStop() const;
    // After loading: the cargo totals from the books, the weight anew.
    void RecountCargo();
    uint32_t GetPassengersAboard() const { return block_.passengersAboard; }
    uint32_t GetPassengerCapacity() const { return block_.passengerCapacity; }
    uint32_t GetMailAboard() const { return block_.mailAboard; }
    uint32_t GetMailCapacity() const { return block_.mailCapacity; }
    float GetStopIncome() const { return block_.stopIncome; }
    float GetStopCosts() const { return block_.stopCosts; }
    void SetStopCosts(float v) { block_.stopCosts = v; }
    int32_t GetServedCar() const { return block_.servedCar; }
    const CargoBook& PassengerBook() const { return passengers_; }
    const CargoBook& MailBook() const { return mail_; }
    void SetCar(uint32_t i, const CarRecord& car) {
        if (i < cars_.size()) {
            cars_[i] = car;
            NoteCarsUsed(i + 1);
        }
    }
    using MotionRecord = CarMotion;
    const std::vector<MotionRecord>& MotionRecords() const { return motion_; }
    void SetMotionRecords(std::vector<MotionRecord> records);
    // What the drawing asks (vehicle_drawing_queries.cpp). The level of
    // trail tile k: its trail flag when set, else 1 inside a tunnel piece
    // in the tile's first object slot, 2 inside one in its second, else 0.
    uint32_t GetTrailLevel(uint32_t k) const;
    void SetTrailLevel(uint32_t k, uint8_t level);
    // The level of trail tile i whose lanes it holds there: its trail
    // level, or on a road bridge's deck the deck's (kLaneLevelDeck).
    uint32_t GetLaneLevel(uint32_t i) const;
    // The sort rectangle of a car at trail index k, fraction p, moving
    // `direction`, n quarters long: between trail points k + 1 and k, n + 1
    // quarters deep along a single direction.
    QuarterRect GetCarSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const;
    // The road twins: a fraction outside 0 to 1 keeps the rectangle on
    // trail point k, n quarters deep; the heading by the same quarter turn
    // without falling back on the stored direction byte.
    QuarterRect GetRoadSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const;
    float GetRoadHeading(float p, uint32_t k) const;
    // An aircraft's sort rectangle between trail points k + 1 and k at
    // fraction p: the moving objects' strip, n quarters deep along a single
    // direction, one quarter on a diagonal.
    QuarterRect GetAirSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const;
    // A ship n field units long between tiles a and b at fraction p, about
    // tile c: a strip across its way, as wide as the ship's length scaled
    // as it is drawn (ShipScaleFactor, 1 when unset).
    static QuarterRect GetShipSortRect(const TrailPoint& a, const TrailPoint& b, const TrailPoint& c, float p,
                                       uint32_t direction, int32_t n);
    // A ship's heading as a fraction of a full turn at the clock's current
    // time, car k of a ship that shows cars turning with its trail like a
    // train's car; a ship without cars keeps the side it last moved to, or
    // swings about its middle while turning.
    float GetShipHeading(uint32_t k) const;
    // The screen offset at zoom scale `zoom` of the car at trail index k on
    // tile (x, y), arriving a and leaving b: a road vehicle's lane by the
    // directions of its route (or of its station slot's exit route), a
    // ship's fixed offset; 0 for other modes. With `otherWay` a road
    // vehicle's is the lane of one coming the other way through the tile.
    void GetDrawOffset(uint32_t k, int32_t x, int32_t y, uint32_t a, uint32_t b, float zoom, int32_t& dx,
                       int32_t& dy, bool otherWay = false) const;
    // The current stop's wish for car slot `slot`: whether the train
    // carries the product wanted there (each earlier slot wanting the same
    // takes one unit), the product still to be loaded into it, and the
    // order the car shows: 2 while a product is still to be loaded, else 0
    // with the product wanted (-1 for none).
    bool HasCargoForSlot(uint32_t slot) const;
    bool GetProductToLoad(uint32_t slot, int32_t& product) const;
    uint32_t GetSlotOrder(uint32_t slot, int32_t& product) const;
    // Trail look-ups (vehicle_trail_queries.cpp). The first trail index
    // on (x, y) at the level; 1 when there is none.
    int32_t FindTrailIndex(int32_t x, int32_t y, uint32_t level) const;
    // A train's first trail index (1 to its length) off the straight row
    // or column of its heading; 0 when all lie on it.
    int32_t FindStraightTrailEnd() const;
    // A ship without cars: the direction at the middle of its trail; else
    // the heading.
    uint32_t GetMiddleHeading() const;
    // The value of the route entry the middle of the trail stands on, of
    // the last two passed; otherwise the head's route value.
    uint32_t GetRouteValueAtMiddle() const;
    // The route index trail tile k heads for, 1 at most 69 tiles back.
    uint32_t GetRouteIndexForTrail(uint32_t k) const;
    // The platform of the nearest stop at or before the current one that
    // names one (1 for types that show no cars).
    uint32_t GetCurrentStopPlatform() const;
    // Trains: each car's fraction and trail tile from the lengths of the
    // cars before it, both its times the next wake time.
    void SpreadCarsOnTrail();
    // The per-car animations of a scrapped vehicle, 10 ms apart, each at
    // the trail point its car stands on; nothing without a presentation.
    void PlayScrapAnimation() const;
    // Whether the vehicle's kind may run on the route type at (x, y): that
    // of the layer's span along mask, of the special track under the head,
    // else of the tile's track.
    bool CanUseRouteAt(int32_t x, int32_t y, uint32_t mask, uint32_t layer) const;
    // Whether another object holds a lane (a ship: the water) of a tile
    // of the trail; never for aircraft.
    bool IsTrailHeldByOther() const;
    // An aircraft's step time: four times its speed limit while another
    // aircraft stands on its tile heading the same way, unless a plane.
    uint32_t GetAirStepTime() const;
    // The level (0 ground, 1 track tunnel, 2 road tunnel) the head will
    // have on the next tile (x, y).
    uint8_t GetLevelForNextTile(int32_t x, int32_t y) const;
    // Without apply the level of trail tile i; with apply the tile's level
    // follows the track's or the road's tunnel there (answer 0).
    uint8_t UpdateTrackTunnelLevel(uint32_t i, uint32_t mask, bool apply);
    uint8_t UpdateRoadTunnelLevel(uint32_t i, uint32_t mask, bool apply);
    // The rules of the three above for any tile: the level on (x, y) after
    // a move from (fromX, fromY) at `current`; the level at `level` on
    // (x, y), moving along mask, after the track's or the road's tunnel.
    static uint8_t NextTileLevel(uint8_t current, int32_t fromX, int32_t fromY, int32_t x, int32_t y);
    static uint8_t TrackTunnelLevel(uint8_t level, int32_t x, int32_t y, uint32_t mask);
    uint8_t RoadTunnelLevel(uint8_t level, int32_t x, int32_t y, uint32_t mask) const;
    // The level the vehicle has on (x, y), entered with the heading from
    // (fromX, fromY) at `level`: the next tile's level after the tunnel of
    // the vehicle's own layer. A train runs only in a track tunnel and a
    // road vehicle only in a road tunnel; other kinds stay on the ground.
    uint8_t LevelAfterStep(uint8_t level, int32_t fromX, int32_t fromY, int32_t x, int32_t y,
                           uint32_t heading) const;
    // Breakdowns, scrapping and the arrival at a stop (vehicle_breakdown.cpp).
    bool CheckBreakdown();
    void Scrap();
    // Re-buys a scrapped train for its owner: each unit is an idle vehicle
    // of the owner of the same type and line, else a new one paid for; the
    // new lead takes over the scrapped train's listed schedule.
    void ReplaceTrain();
    void OnArrival();
    // The developer text with raw values (vehicle_texts.cpp).
    void DebugDump(std::string& out) const override;

    // A click on the vehicle on the map: it answers with its type's sound
    // where it stands (presentation only).
    void OnClicked() const;

private:
    void SetWake(uint32_t previous, uint32_t next);
    // Lists the wake time with the tick's wake table, or never for a
    // vehicle whose state takes no steps, so that the tick passes over the
    // many idle units without looking at them; the block keeps its time.
    void ListWake();
    // The trail index of the middle of the vehicle, at least 1.
    uint32_t MiddleTrailIndex() const;
    // Gives up the station slot at the current stop and leaves the station.
    void ReleaseStationSlot();
    // On the map under a schedule, not broken: its stops can be booked.
    bool RunsOnTheMap() const;
    // Back to a valid stop once the stops changed; a fresh route when the
    // next stop's target is not the old one.
    void TakeNewStops(ObjectHandle oldNext);
    // An aircraft's stand, runway and queue place (aircraft_advance.cpp).
    void ReleaseAirSlot();
    // The airport at which an aircraft's stand is held.
    Station* AirSlotStation() const;
    // Takes the units the schedule names, coupling them.
    void TakeUnits();
    // Units held for or coupled into this vehicle become idle again.
    void ReleaseUnits(bool keepOwn);
    void SizeVectors();
    void TransferSavedLanes();
    void ForgetSavedLanes();
    void RepairLoaded();
    // Movement helpers (vehicle_motion.cpp, vehicle_trail.cpp).
    void Movement(bool fromSecondPart);
    // The time per square of the step just taken: the way's time (the air
    // pace for aircraft), braked ahead of a water stop, else limited by the
    // acceleration. `ahead` as for GetAllowedSpeed.
    uint32_t NextTileTime(uint32_t mode, const StepAhead* ahead = nullptr);
    // One fill of water for the first unit that still needs it; false,
    // with the next fill's wait set, while any is not yet full.
    bool TankWater();
    // The sound of the vehicle setting off from its current state, where
    // the vehicle sounds are on.
    void PlayStartSound() const;
    // A ship's place on a new way: it backs along its trail onto it, -1
    // (the trail as it was) when it finds none within reach.
    int32_t BackShipOntoRoute(const WaypointList& route);
    // The side mask of the head's first step along the way from the entry
    // at position on; 0 when the way goes nowhere from the head.
    uint32_t FirstStepHeading(const WaypointList& route, uint32_t position) const;
    // The way ahead is gone: the vehicle stands before the gap and plans a
    // new way to its next stop from where it stands.
    void ReplanBeforeGap();
    // A road vehicle whose new way turns back at its head: whether the
    // opposite lane there is held by another while its own lane is not.
    bool TurnBackLaneHeld(uint32_t heading) const;
    void StationStep();
    void FlyToNextStation();
    // Moves the head onto (x, y) at the level it has there, and holds the
    // lane there; the tile that drops off the covered trail is let go.
    void MoveHeadTo(int32_t x, int32_t y, uint32_t heading);
    void ReleaseLanes();
    // Whether trail tile i repeats a tile at the same level before it.
    bool LaneSeenBefore(uint32_t i) const;
    // Whether the vehicle stands on the map and holds lanes there.
    bool HoldsLanes() const;
    // Gives the way up at a stop, keeping its storage for the next way.
    void DropRouteAtStop();
    // An empty way with room for `capacity` entries, as a new list has, in
    // the storage given up last when there is one.
    std::unique_ptr<WaypointList> FreshRoute(uint32_t capacity);
    // Gives up the slot at the stop the head has left. `atHead`, when
    // given, is the station on the head's tile, as the step found it.
    void LeaveDepartedStation(std::optional<const Station*> atHead = std::nullopt);
    // Gives up the vehicle's slot at the station it departed from.
    void ReleaseDepartedSlot(Station& station);
    // At a junction tile of its schedule's route where the platform ahead
    // is held by another vehicle: turns off towards another platform of
    // the next stop (vehicle_branches.cpp). True when the way changed.
    bool TakeBranchAt(int32_t x, int32_t y);
    // A train whose way meets, within a short look-ahead, a signal whose
    // block is held, while a tile where ways part still lies before the
    // signal: takes a way to the same goal that keeps off that block, when
    // there is one and the signal it then meets lets it on
    // (vehicle_branches.cpp). True when the way changed.
    bool AvoidHeldBlockAhead();
    // A train on a tile where its way can still turn off, whose way within
    // a look-ahead goes onto a tile it no longer leads onto (a missing
    // piece, a piece being built): takes a way to the same goal off those
    // tiles, without turning back, when there is one
    // (vehicle_branches.cpp). True when the way changed.
    bool AvoidGapAhead();
    // Drives `route` from its start instead of the way it has when `keeps`,
    // asked with the new way in place, says so; else the old way stays, at
    // its position. True when the way changed (vehicle_branches.cpp).
    template <typename Keeps>
    bool TakeRouteIf(std::unique_ptr<WaypointList> route, Keeps&& keeps);
    // The way as it stood before a booking took the way into a load area,
    // set aside by the booking's first change of it, so that a step not
    // taken puts it back; a booking that keeps the way copies nothing.
    struct WayBeforeBooking {
        bool kept = false;
        std::unique_ptr<WaypointList> way;
    };
    // Arriving onto the station's tile (x, y): a free load area, the wanted
    // one first, and the way into it; `before`, when given, receives the
    // way as it was once the booking changes it.
    bool ReserveGoalSlot(Station& station, uint32_t area, int32_t x, int32_t y,
                         WayBeforeBooking* before = nullptr);
    // The way into load area n: the layout's ROUTE n - 1 where it starts on
    // (x, y) and ends in the area (a train takes it as its whole way, the
    // others in place of their way's last point); else a searched one.
    bool RouteToLoadArea(Station& station, uint32_t area, int32_t x, int32_t y,
                         WayBeforeBooking* before = nullptr);
    uint32_t LoadTownCargo(uint32_t stop, bool mail);
    void UnloadTownCargo(uint32_t stop, bool mail, float& income);
    uint32_t CarCapacity(uint32_t record, bool mail) const;
    uint32_t TrainCapacity(bool mail) const;
    // How many cars of the car list a stop's cargo fills: a train's or a
    // road vehicle's car motion records; a ship or aircraft that carries
    // products holds one car a load slot of its capacity.
    uint32_t LoadedCarCount() const;
    // Unloads the first car the stop does not keep: true when one was served.
    bool UnloadOneProductCar(uint32_t stop, bool& more);
    uint32_t LoadProducts(uint32_t stop);

    VehicleBlock block_{};
    // What every step reads lies together after the running state; the
    // cargo books, read at the stops, last.
    TrailRing<TrailPoint> trail_;
    TrailRing<uint8_t> trailFlags_;
    std::unique_ptr<WaypointList> route_;
    VehicleSchedule* schedule_ = nullptr;
    TrailRing<uint32_t> trailObjects_;
    std::vector<MotionRecord> motion_;
    std::vector<CarRecord> cars_;
    // Every car from this one on carries nothing (product -1): the scans
    // at a stop stop here instead of reading all kCars records. Not saved.
    uint32_t carsUsed_ = 0;
    void NoteCarsUsed(uint32_t count) {
        carsUsed_ = std::min(std::max(carsUsed_, count), uint32_t(cars_.size()));
    }
    // The cars that may carry something.
    std::span<const CarRecord> UsedCars() const { return std::span(cars_).first(carsUsed_); }
    // The lanes held when saved (HeldLanesDiffer), from a record that names
    // them, for RestoreLanes: kept until the vehicle's lanes change.
    bool haveSavedLanes_ = false;
    std::vector<uint8_t> savedLanes_;
    // The storage of the way given up at the last stop, for the way planned
    // on leaving it: thousands of vehicles leave their stops in one tick.
    // What it held is never read (it is emptied when taken); not saved.
    std::unique_ptr<WaypointList> spareRoute_;
    CargoBook passengers_;
    CargoBook mail_;
};

Vehicle* GetVehicle(ObjectHandle id);
Vehicle* GetVehicle(World& world, ObjectHandle id);
// The owner's vehicles of a transport mode, in slot order.
std::vector<Vehicle*> VehiclesOf(int32_t owner, int32_t mode);
// Every vehicle, in slot order.
std::vector<Vehicle*> AllVehicles();
std::vector<Vehicle*> AllVehicles(World& world);
