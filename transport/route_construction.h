// The route construction queue: building a planned route changes the map
// cells at once and, when the way type has a construction worker in the
// current year, queues one step per tile. The worker completes the queued
// steps at its pace, and only when the last step of a build is done is the
// network marked changed for the route search. Saved in the game's route
// section as "rbl1" (the queues), "rbl2" (build counter, pending builds),
// "rbl3" (construction marks), "rbl4" (the new track of the computer
// players' last routes) and "rbl5" (rows whose worker has yet to take up
// their queued work).
#pragma once

#include "files/record_layout.h"
#include "transport/build_route_planner.h"
#include "transport/pathfinder.h"
#include "world/world.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

// The step kind that lays a special track (by handle).
inline constexpr uint32_t kSpecialTrackStep = 3;

// A queued step's saved fields (construction_queue_records.h lays them out).
#define MD_CONSTRUCTION_STEP_FIELDS(F)                                                                       \
    F(uint32_t, x, 0)                                                                                        \
    F(uint32_t, y, 4)                                                                                        \
    /* 0 a way piece, 1 and 2 the span in the first or second attachment                                     \
       slot, 3 a special track (by handle). */                                                               \
    F(uint32_t, kind, 8)                                                                                     \
    F(uint32_t, handle, 12)                                                                                  \
    F(uint32_t, value, 16)                                                                                   \
    F(uint32_t, buildId, 20)                                                                                 \
    F(uint32_t, spare, 24)

struct ConstructionStep {
    MD_CONSTRUCTION_STEP_FIELDS(MD_RECORD_MEMBER)
    bool operator==(const ConstructionStep&) const = default;
};

struct ConstructionRowRecord {
    std::deque<std::vector<ConstructionStep>> jobs;
    // The front job's next step.
    uint32_t index = 0;
    uint32_t lastWork = 0;
    // A worker is at work on the front job.
    uint8_t busy = 0;
};

// A pending build's saved fields (construction_queue_records.h).
#define MD_PENDING_BUILD_FIELDS(F)                                                                           \
    F(uint32_t, steps, 0)                                                                                    \
    F(uint8_t, trackChanged, 4)                                                                              \
    F(uint8_t, roadChanged, 5)

struct PendingBuild {
    MD_PENDING_BUILD_FIELDS(MD_RECORD_MEMBER)
};

class ConstructionQueue final : public WorldAttachment {
public:
    // Per player, per route builder row.
    std::vector<std::vector<ConstructionRowRecord>> players;
    uint32_t buildCounter = 0;
    std::map<uint32_t, PendingBuild> pending;
    // Per player: the stretches of new track that its last computer routes
    // laid (each a run of the planned path), so that a line given up can
    // take them back. At most kLaidRunsKept routes' runs are kept.
    std::map<uint32_t, std::vector<std::vector<PathStep>>> laidRuns;

    void Clear() {
        players.clear();
        buildCounter = 0;
        pending.clear();
        laidRuns.clear();
    }
};

// The runs of new track kept per player.
inline constexpr size_t kLaidRunsKept = 16;

// The current world's queue.
ConstructionQueue& GetConstructionQueue();
ConstructionQueue& GetConstructionQueue(World& world);

void AddConstructionStep(uint32_t x, uint32_t y, uint32_t player, uint32_t row, uint32_t kind,
                         uint32_t handle, uint32_t value, bool newJob);
// The steps of the special track piece (by handle) still queued.
uint32_t QueuedPieceSteps(uint32_t handle);
void AdvanceRoutePlannerCounter();
bool IsConstructionPending(uint32_t player, uint32_t row);
bool IsConstructionPending(World& world, uint32_t player, uint32_t row);
// Whether any row of the player with this route type (1 track, 2 road)
// still has a job.
bool RblEntryHasRouteType(uint32_t player, uint32_t routeType);

// The worker of a route builder row in the current year: its type, the
// milliseconds between its rounds (at least 1) and the steps per round.
bool GetConstructionWorker(uint32_t row, uint32_t player, uint32_t& type, uint32_t& interval,
                           uint32_t& fieldsPerBuild);
bool GetConstructionWorker(World& world, uint32_t row, uint32_t player, uint32_t& type, uint32_t& interval,
                           uint32_t& fieldsPerBuild);

// Writes the record to its tile: layer rows, direction mask and owners,
// and the construction marks (queued: the worker will complete the piece;
// flagWord 1: a tentative piece, whose former state is kept for a revert).
void WriteTileBack(const TileEditRecord& record, uint32_t routeType, uint32_t wayRow, bool queued,
                   uint32_t flagWord);

// Builds the planned route: the tiles are written at once and, with a
// worker, queued. The cost of what was built; 0 when nothing could be
// (built is then false). Always leaves nothing planned.
int64_t BuildPlannedRoute(bool* built = nullptr);

// The worker's round at game time now (milliseconds).
void StepRouteConstruction(uint32_t now);

// Set in the back byte of every step of a laid road run (a run without it
// laid track).
inline constexpr uint8_t kLaidRoadStep = 0x10;
// The stretches of the planned track or road route that lay way where
// there was none yet (runs of the path), read before it is built; a road
// run's steps carry kLaidRoadStep.
std::vector<std::vector<PathStep>> NewWayRunsOfPlan();
// Keeps the runs a player's computer route laid; takes them all back
// again (latest first) with RemoveBuiltRoute, each run by its way;
// forgets them once the line
// stands.
void NoteLaidRuns(uint32_t player, std::vector<std::vector<PathStep>> runs);
void TakeBackLaidRuns(uint32_t player);
void TakeBackLaidRuns(World& world, uint32_t player);
void ForgetLaidRuns(uint32_t player);
void ForgetLaidRuns(World& world, uint32_t player);

// "rbl1" and "rbl2" on the current chunk stream. Loading checks every
// count, coordinate and kind against the chunk and the map, drops bad
// steps with a log line and rebuilds the pending counts from the queue; a
// damaged structure fails with the queue left as it was.
bool SerializeRoutePlannerState();
