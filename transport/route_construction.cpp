#include "transport/route_construction.h"

#include "data/generated/route_tables.h"
#include "files/chunk_transfer.h"
#include "gameloop/route_commands.h"
#include "transport/construction_queue_records.h"
#include "transport/construction_rules.h"
#include "transport/route_demolition.h"
#include "transport/route_queue_chunks.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station_construction.h"
#include "transport/transport_log.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

namespace {

uint32_t CurrentYear() {
    const World& world = CurrentWorld();
    return world.clock ? world.clock->GetCurrentYear() : 0;
}

uint32_t RowRouteType(uint32_t row) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    return r && (r->RouteType == 1 || r->RouteType == 2) ? uint32_t(r->RouteType) : 0;
}

// Marks the way's network changed. Every change of a way notes its tiles
// (its cells, the pieces of tunnels and bridges, special tracks), so that
// the route graph updates there only.
void MarkNetworkChangedAtNotedTiles(MapChangeMarks& map, uint32_t routeType) {
    if (routeType == 1)
        map.MarkTrackNetworkChangedAtNotedTiles();
    else if (routeType == 2)
        map.MarkRoadNetworkChangedAtNotedTiles();
}

void MarkNetworkChangedAtNotedTiles(uint32_t routeType) {
    MarkNetworkChangedAtNotedTiles(GetWorldMap(), routeType);
}

// After a piece is placed: a queued piece leaves the network flags as the
// build found them (its worker marks them as it lays) and closes a build
// step; a piece laid at once marks its way's network.
void SettleNetworkFlags(MapChangeMarks& map, bool queued, bool trackBefore, bool roadBefore,
                        uint32_t routeType) {
    if (!queued) {
        MarkNetworkChangedAtNotedTiles(routeType);
        return;
    }
    if (!trackBefore)
        map.ClearTrackNetworkChanged();
    if (!roadBefore)
        map.ClearRoadNetworkChanged();
    AdvanceRoutePlannerCounter();
}

// Whether the row's pieces are queued for a worker.
bool QueuedForWorker(uint32_t row, uint32_t player, uint32_t flagWord) {
    uint32_t type = 0, interval = 0, fields = 0;
    return flagWord == 0 && GetConstructionWorker(row, player, type, interval, fields);
}

// Lowers a build's pending count by one step; the build's changes reach
// the network once nothing of it is pending. True when that step ended it.
bool FinishStepOfBuild(ConstructionQueue& queue, uint32_t buildId, uint32_t routeType, bool changed) {
    auto it = queue.pending.find(buildId);
    if (it == queue.pending.end())
        return false;
    PendingBuild& build = it->second;
    if (changed) {
        if (routeType == 1)
            build.trackChanged = 1;
        else if (routeType == 2)
            build.roadChanged = 1;
    }
    if (build.steps > 0)
        --build.steps;
    if (build.steps != 0)
        return false;
    if (build.trackChanged)
        MarkNetworkChangedAtNotedTiles(1);
    if (build.roadChanged)
        MarkNetworkChangedAtNotedTiles(2);
    queue.pending.erase(it);
    return true;
}

// The steps of a track build that reaches platforms of the builder's rail
// stations name up to two of those stations (handle and value); when the
// build is done, their new ways reach the route search and the schedules
// through them follow.
void NoteOpenedStations(const ConstructionStep& step) {
    if (step.kind > 2 || (step.handle == 0 && step.value == 0))
        return;
    // The build's tiles were noted as it was laid, the stations' as they
    // are told.
    for (const uint32_t station : {step.handle, step.value})
        if (station != 0)
            NoteStationWaysChanged(station);
    GetWorldMap().MarkTrackNetworkChangedAtNotedTiles();
}

// Whether the loading-area run takes the way row anew somewhere.
bool RunTakesRow(const std::vector<PathPoint>& run, uint32_t wayRow) {
    const MapRouteObjects& map = GetWorldMap();
    return std::any_of(run.begin(), run.end(), [&](const PathPoint& tile) {
        const uint32_t existing = map.GetRouteTypeAt(1, uint32_t(tile.x), uint32_t(tile.y));
        return existing != wayRow && CanUpgradeRouteType(existing, wayRow);
    });
}

// The builder's rail stations whose platform runs a track plan brings to
// its row, in the plan's order.
std::vector<uint32_t> StationsOpenedByPlan(const std::vector<PlannedTile>& tiles, uint32_t row,
                                           uint32_t player) {
    std::vector<uint32_t> stations;
    std::vector<PathPoint> run;
    for (const PlannedTile& tile : tiles) {
        int32_t owner = -1;
        if (!LoadingAreaRun(tile.x, tile.y, run, owner) || owner != int32_t(player) || !RunTakesRow(run, row))
            continue;
        const Station* station = StationAtTile(int32_t(tile.x), int32_t(tile.y));
        if (station && std::find(stations.begin(), stations.end(), station->GetId()) == stations.end())
            stations.push_back(station->GetId());
    }
    return stations;
}

// Counts down the special track that a step names, when it still stands
// over the step's tile; whether it was counted.
bool CountDownPiece(const ConstructionStep& step) {
    auto* piece = dynamic_cast<SpecialTrack*>(BuildingFromId(step.handle));
    if (!piece || !piece->InFootprint(int32_t(step.x), int32_t(step.y)) || piece->GetCount() <= 0)
        return false;
    piece->DecrementCount();
    if (piece->GetCount() == 0) {
        piece->NoteNetworkTiles();
        GetWorldMap().MarkTrackNetworkChangedAtNotedTiles();
    }
    return true;
}

// Completes one queued step; whether the worker did work there.
bool CompleteStep(ConstructionQueue& queue, const ConstructionStep& step, uint32_t row) {
    WorldMap& map = GetWorldMap();
    const uint32_t routeType = RowRouteType(row);
    bool worked = false, changed = false;
    if (step.kind == 0 && routeType != 0 && map.InMap(step.x, step.y) &&
        map.GetCellKind(step.x, step.y) == kCellRoute && map.GetRouteFlagA(routeType, step.x, step.y)) {
        worked = true;
        map.SetRouteFlagA(routeType, step.x, step.y, false);
        if (map.GetRouteTypeAt(routeType, step.x, step.y) == row)
            map.SetRouteFlagB(routeType, step.x, step.y, false);
        // A new road junction is open to traffic at once.
        if (routeType == 2 && std::popcount(map.GetRoadDirections(step.x, step.y)) >= 3)
            map.MarkRoadNetworkChangedAtNotedTiles();
    } else if (step.kind == 1 || step.kind == 2) {
        // The chain's construction mark comes off with the first step that
        // finds it; a chain gone meanwhile counts as done.
        BridgeSpan* span = map.InMap(step.x, step.y)
                               ? GetBridgeSpan(step.kind == 1 ? map.GetLayer1Object(step.x, step.y)
                                                              : map.GetLayer2Object(step.x, step.y))
                               : nullptr;
        if (!span || (span->GetFlags() & BridgeSpan::kFlagUnderConstruction) != 0) {
            worked = true;
            // Its tiles are noted as the mark comes off.
            if (span)
                span->SetChainUnderConstruction(false);
        }
    } else if (step.kind == kSpecialTrackStep) {
        // A piece is always worked on; its ways open when its count is
        // down. A piece gone meanwhile counts as done.
        worked = true;
        changed = CountDownPiece(step);
    }
    if (step.kind != kSpecialTrackStep)
        changed = worked;
    if (FinishStepOfBuild(queue, step.buildId, step.kind == kSpecialTrackStep ? 1 : routeType, changed))
        NoteOpenedStations(step);
    return worked;
}

void StepRowRecord(ConstructionQueue& queue, ConstructionRowRecord& record, uint32_t row, uint32_t player,
                   uint32_t now) {
    uint32_t type = 0, interval = 1, fields = 1;
    if (!GetConstructionWorker(row, player, type, interval, fields)) {
        // The worker has gone (the year changed back on a load): finish at once.
        interval = 1;
        fields = UINT32_MAX;
    }
    // A clock behind the last work (a load) waits for it.
    const uint64_t due = now >= record.lastWork ? uint64_t((now - record.lastWork) / interval) * fields : 0;
    uint64_t worked = 0;
    while (worked < due && !record.jobs.empty()) {
        std::vector<ConstructionStep>& job = record.jobs.front();
        if (record.index >= job.size()) {
            record.jobs.pop_front();
            record.index = 0;
            MarkNetworkChangedAtNotedTiles(RowRouteType(row));
            continue;
        }
        const ConstructionStep step = job[record.index];
        ++record.index;
        if (CompleteStep(queue, step, row)) {
            record.busy = 0;
            ++worked;
        }
    }
    if (!record.jobs.empty() && record.index >= record.jobs.front().size()) {
        record.jobs.pop_front();
        record.index = 0;
        MarkNetworkChangedAtNotedTiles(RowRouteType(row));
    }
    // The work clock starts with the first job after an idle spell, also
    // when the last job's steps could not be done.
    if (record.jobs.empty())
        record.busy = 0;
    if (!record.busy && !record.jobs.empty()) {
        record.busy = 1;
        record.lastWork = now;
    }
}

uint32_t MarksAt(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    return (map.GetRouteFlagA(1, x, y) ? 1u : 0u) | (map.GetRouteFlagB(1, x, y) ? 2u : 0u) |
           (map.GetRouteFlagA(2, x, y) ? 4u : 0u) | (map.GetRouteFlagB(2, x, y) ? 8u : 0u);
}

std::vector<CellMarks> CollectMarks() {
    const WorldMap& map = GetWorldMap();
    std::vector<CellMarks> out;
    for (uint32_t y = 0; y < map.GetHeight(); ++y)
        for (uint32_t x = 0; x < map.GetWidth(); ++x)
            if (map.GetCellKind(x, y) == kCellRoute)
                if (const uint32_t marks = MarksAt(map, x, y); marks != 0)
                    out.push_back({x, y, marks});
    return out;
}

// Stores a list of records: its header, then each record in the list's
// element size.
template <typename Record, typename Layout>
void StoreRecordList(const std::vector<Record>& records, const Layout& layout, uint32_t bytes) {
    uint32_t count = uint32_t(records.size());
    TransferListHeader(count, bytes);
    for (Record record : records)
        layout.TransferElement(record, bytes);
}

// The rows with queued work that their worker has not taken up yet.
std::vector<std::pair<uint32_t, uint32_t>> IdleRows(const ConstructionQueue& queue) {
    std::vector<std::pair<uint32_t, uint32_t>> idle;
    for (uint32_t player = 0; player < queue.players.size(); ++player)
        for (uint32_t row = 0; row < queue.players[player].size(); ++row) {
            const ConstructionRowRecord& record = queue.players[player][row];
            if (!record.jobs.empty() && !record.busy)
                idle.push_back({player, row});
        }
    return idle;
}

bool SaveQueueChunks(ConstructionQueue& queue) {
    bool ok = true;
    // The runs' and the idle rows' chunks only when there are any, so that
    // a game without them saves as before.
    const std::vector<std::pair<uint32_t, uint32_t>> idle = IdleRows(queue);
    uint32_t tags[5] = {kTagQueues, kTagPending, kTagMarks};
    size_t tagCount = 3;
    if (!queue.laidRuns.empty())
        tags[tagCount++] = kTagLaid;
    if (!idle.empty())
        tags[tagCount++] = kTagIdle;
    TransferTagList(std::span<const uint32_t>(tags, tagCount), [&](uint32_t tag) {
        if (tag == kTagIdle) {
            uint32_t count = uint32_t(idle.size());
            TransferListHeader(count, kIdleBytes);
            for (const auto& [player, row] : idle) {
                IdleRowRecord record{player, row};
                kIdleRowLayout.TransferElement(record, kIdleBytes);
            }
            return;
        }
        if (tag == kTagLaid) {
            uint32_t players = uint32_t(queue.laidRuns.size());
            Transfer(players);
            for (auto& [player, runs] : queue.laidRuns) {
                uint32_t id = player;
                uint32_t runCount = uint32_t(runs.size());
                Transfer(id);
                Transfer(runCount);
                for (const std::vector<PathStep>& run : runs)
                    StoreRecordList(run, kLaidStepLayout, kLaidStepBytes);
            }
            return;
        }
        if (tag == kTagQueues) {
            uint32_t playerCount = uint32_t(queue.players.size());
            ok = TransferSizedValue(playerCount) == 8 && ok;
            for (std::vector<ConstructionRowRecord>& rows : queue.players) {
                uint32_t rowCount = uint32_t(rows.size());
                ok = TransferSizedValue(rowCount) == 8 && ok;
                for (ConstructionRowRecord& record : rows) {
                    uint32_t jobCount = uint32_t(record.jobs.size());
                    ok = TransferSizedValue(record.index) == 8 && ok;
                    ok = TransferSizedValue(record.lastWork) == 8 && ok;
                    ok = TransferSizedValue(jobCount) == 8 && ok;
                    for (const std::vector<ConstructionStep>& job : record.jobs)
                        StoreRecordList(job, kConstructionStepLayout, kStepBytes);
                }
            }
            return;
        }
        if (tag == kTagMarks) {
            StoreRecordList(CollectMarks(), kCellMarksLayout, kMarkBytes);
            return;
        }
        ok = TransferSizedValue(queue.buildCounter) == 8 && ok;
        uint32_t count = uint32_t(queue.pending.size());
        Transfer(count);
        for (auto& [id, build] : queue.pending) {
            uint32_t key = id;
            PendingBuild stored = build;
            ok = TransferSizedValue(key) == 8 && ok;
            ok = kPendingBuildLayout.TransferSized(stored) == 4 + kPendingBuildLayout.Size() && ok;
        }
    });
    return ok && !StreamFailed();
}

} // namespace

std::vector<std::vector<PathStep>> NewWayRunsOfPlan() {
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    std::vector<std::vector<PathStep>> runs;
    if ((planner.plannedType != 1 && planner.plannedType != 2) || planner.spanRow != 0 ||
        planner.pathfinder->GetState() != Pathfinder::kGoalReached)
        return runs;
    const bool road = planner.plannedType == 2;
    const uint32_t layer = road ? 2u : 1u;
    const WorldMap& map = GetWorldMap();
    std::vector<PathStep> run;
    const std::vector<PathStep>& path = planner.pathfinder->GetPath();
    for (size_t i = 0; i < path.size(); ++i) {
        PathStep step = path[i];
        // The directions that taking the tile back removes; a tile whose
        // way already used any of them keeps its way.
        const uint32_t back = step.back & 15u;
        const uint32_t line = i == 0 ? back : (ReverseDirection(uint8_t(path[i - 1].back & 15u)) | back);
        const uint32_t straight = ((line & 10) ? 10u : (line & 5) ? 5u : 0u) | (line & 15u);
        const bool route = map.InMap(step.x, step.y) && map.GetCellKind(step.x, step.y) == kCellRoute;
        const uint32_t had = route ? map.GetRouteDirections(layer, step.x, step.y) : 0;
        // A road is new only where no town road lay: a town's road stays.
        const bool townRoad = road && route && map.GetRouteByte(step.x, step.y) != 0;
        const bool newWay =
            !map.IsSpecialTrackAt(step.x, step.y) && !townRoad && (had == 0 || (had & straight) == 0);
        if (newWay) {
            if (road)
                step.back = uint8_t(back | kLaidRoadStep);
            run.push_back(step);
            continue;
        }
        if (!run.empty())
            runs.push_back(std::move(run));
        run.clear();
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

void NoteLaidRuns(uint32_t player, std::vector<std::vector<PathStep>> runs) {
    if (player >= kMaxQueuePlayers || runs.empty())
        return;
    std::vector<std::vector<PathStep>>& kept = GetConstructionQueue().laidRuns[player];
    for (std::vector<PathStep>& run : runs)
        kept.push_back(std::move(run));
    if (kept.size() > kLaidRunsKept)
        kept.erase(kept.begin(), kept.end() - ptrdiff_t(kLaidRunsKept));
}

void TakeBackLaidRuns(uint32_t player) {
    TakeBackLaidRuns(CurrentWorld(), player);
}

void TakeBackLaidRuns(World& world, uint32_t player) {
    ConstructionQueue& queue = GetConstructionQueue(world);
    auto found = queue.laidRuns.find(player);
    if (found == queue.laidRuns.end())
        return;
    const std::vector<std::vector<PathStep>> runs = std::move(found->second);
    queue.laidRuns.erase(found);
    bool track = false, road = false;
    for (size_t i = runs.size(); i-- > 0;) {
        const bool roadRun = !runs[i].empty() && (runs[i].front().back & kLaidRoadStep) != 0;
        RemoveBuiltRoute(runs[i], player, roadRun ? 2 : 1);
        (roadRun ? road : track) = true;
    }
    if (track)
        MarkNetworkChangedAtNotedTiles(world.Map(), 1);
    if (road)
        MarkNetworkChangedAtNotedTiles(world.Map(), 2);
}

void ForgetLaidRuns(uint32_t player) {
    GetConstructionQueue().laidRuns.erase(player);
}

void ForgetLaidRuns(World& world, uint32_t player) {
    GetConstructionQueue(world).laidRuns.erase(player);
}

ConstructionQueue& GetConstructionQueue() {
    return CurrentWorld().Attached<ConstructionQueue>();
}

ConstructionQueue& GetConstructionQueue(World& world) {
    return world.Attached<ConstructionQueue>();
}

void AddConstructionStep(uint32_t x, uint32_t y, uint32_t player, uint32_t row, uint32_t kind,
                         uint32_t handle, uint32_t value, bool newJob) {
    if (player >= kMaxQueuePlayers || row >= kMaxQueueRows)
        return;
    ConstructionQueue& queue = GetConstructionQueue();
    if (queue.players.size() <= player)
        queue.players.resize(player + 1);
    std::vector<ConstructionRowRecord>& rows = queue.players[player];
    if (rows.size() <= row)
        rows.resize(row + 1);
    ConstructionRowRecord& record = rows[row];
    if (record.jobs.empty())
        record.lastWork = CurrentGameTimeMs();
    if (newJob || record.jobs.empty())
        record.jobs.emplace_back();
    record.jobs.back().push_back({x, y, kind, handle, value, queue.buildCounter, 0});
    ++queue.pending[queue.buildCounter].steps;
}

uint32_t QueuedPieceSteps(uint32_t handle) {
    uint32_t count = 0;
    for (const auto& rows : GetConstructionQueue().players)
        for (const ConstructionRowRecord& record : rows)
            for (size_t j = 0; j < record.jobs.size(); ++j) {
                const std::vector<ConstructionStep>& job = record.jobs[j];
                for (size_t s = j == 0 ? record.index : 0; s < job.size(); ++s)
                    count += job[s].kind == kSpecialTrackStep && job[s].handle == handle ? 1 : 0;
            }
    return count;
}

void AdvanceRoutePlannerCounter() {
    ++GetConstructionQueue().buildCounter;
}

bool IsConstructionPending(uint32_t player, uint32_t row) {
    return IsConstructionPending(CurrentWorld(), player, row);
}

bool IsConstructionPending(World& world, uint32_t player, uint32_t row) {
    const ConstructionQueue& queue = GetConstructionQueue(world);
    return player < queue.players.size() && row < queue.players[player].size() &&
           !queue.players[player][row].jobs.empty();
}

bool RblEntryHasRouteType(uint32_t player, uint32_t routeType) {
    const ConstructionQueue& queue = GetConstructionQueue();
    if (player >= queue.players.size())
        return false;
    const auto& rows = queue.players[player];
    for (size_t row = 0; row < rows.size(); ++row)
        if (!rows[row].jobs.empty() && RowRouteType(uint32_t(row)) == routeType)
            return true;
    return false;
}

bool GetConstructionWorker(World& world, uint32_t row, uint32_t player, uint32_t& type, uint32_t& interval,
                           uint32_t& fieldsPerBuild) {
    WorldScope scope(world);
    return GetConstructionWorker(row, player, type, interval, fieldsPerBuild);
}

bool GetConstructionWorker(uint32_t row, uint32_t, uint32_t& type, uint32_t& interval,
                           uint32_t& fieldsPerBuild) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    if (!r || !CurrentWorld().clock)
        return false;
    const ValueTable& workers = r->ConstructionWorker;
    if (workers.ColumnCount() < 2)
        return false;
    const int64_t year = CurrentYear();
    for (uint32_t i = workers.RowCount(); i-- > 0;) {
        if (workers.IntCell(0, i) > year)
            continue;
        const int32_t kind = workers.IntCell(1, i);
        const RouteConstructionWorkerRow* worker = RouteConstructionWorkerTable::Find(kind);
        if (!worker)
            return false;
        type = uint32_t(kind);
        const int64_t ms = int64_t(worker->MSPerFrame) * worker->NrOfFrames * worker->NrOfCycles;
        // A worker of no pace works every millisecond rather than never.
        interval = ms <= 0 ? 1u : ms > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(ms);
        fieldsPerBuild = worker->NrOfFieldsPerBuild > 0 ? uint32_t(worker->NrOfFieldsPerBuild) : 1u;
        return true;
    }
    return false;
}

void WriteTileBack(const TileEditRecord& record, uint32_t routeType, uint32_t wayRow, bool queued,
                   uint32_t flagWord) {
    WorldMap& map = GetWorldMap();
    const uint32_t x = record.x, y = record.y;
    if (!map.InMap(x, y) || map.GetCellKind(x, y) == kCellFootprint)
        return;
    const uint32_t layer = routeType == 1 ? 1u : 2u;
    if (record.sub == 0) {
        map.ResetCell(x, y);
        return;
    }
    const bool wasRoute = map.GetCellKind(x, y) == kCellRoute;
    const uint32_t oldSub = wasRoute ? map.GetRouteSubKind(x, y) : 0;
    const uint32_t oldMask = wasRoute ? map.GetRouteDirections(layer, x, y) : 0;
    const uint32_t oldRow = wasRoute ? map.GetRouteTypeAt(layer, x, y) : 0;
    const bool hadMark = wasRoute && map.GetRouteFlagA(layer, x, y);
    const bool newMark = queued && (!wasRoute || oldMask == 0 || oldRow != wayRow);
    const uint32_t otherMask = wasRoute ? map.GetRouteDirections(layer == 1 ? 2 : 1, x, y) : 0;
    map.SetRouteKind(x, y, record.sub);
    if (record.sub == 1 || record.sub == 3) {
        map.SetRouteType(1, x, y, record.trackRow);
        map.SetTrackDirections(x, y, layer == 1 ? record.mask : otherMask);
    }
    if (record.sub == 2 || record.sub == 3) {
        map.SetRouteType(2, x, y, record.roadRow);
        map.SetRoadDirections(x, y, layer == 2 ? record.mask : otherMask);
    }
    // A layer that the tile no longer carries leaves nothing behind.
    if (record.sub == 1) {
        map.SetRouteType(2, x, y, 0);
        map.SetRoadDirections(x, y, 0);
    } else if (record.sub == 2) {
        map.SetRouteType(1, x, y, 0);
        map.SetTrackDirections(x, y, 0);
    }
    for (uint32_t d = 0; d < 4; ++d)
        map.SetEdgeHeights(x, y, record.owner[d] == kNoDirectionOwner ? -1 : int32_t(record.owner[d]),
                           1u << d);
    if (flagWord == 1) {
        // A tentative piece keeps what lay there before it, once.
        if (!hadMark) {
            map.SetSavedDirections(layer, x, y, oldMask);
            map.SetSavedRouteType(layer, x, y, oldRow);
        }
        map.SetRouteFlagA(layer, x, y, true);
        map.SetRouteFlagB(layer, x, y, true);
    } else {
        map.SetRouteFlagA(layer, x, y, newMark);
        map.SetRouteFlagB(layer, x, y, false);
        map.SetSavedDirections(layer, x, y, 0);
        map.SetSavedRouteType(layer, x, y, 0);
    }
    if (record.sub == 3 && oldSub != 3)
        map.RegisterCrossing(x, y, CurrentGameTimeMs());
}

namespace {

// Puts a curve piece on every bend of a free track route that asks for
// them (flags 8 and 16): computer players' directly, others' as the
// special-track build would, paid by the planning player. The price of
// what was placed directly.
int64_t PlaceCurvePieces(const BuildRoutePlanner& planner, const std::vector<PlannedTile>& tiles,
                         const std::vector<const RouteSpan*>& spanOf) {
    if ((planner.flags & (kPlanFreeRoute | kPlanCurvePieces)) != (kPlanFreeRoute | kPlanCurvePieces) ||
        planner.flagWord != 0)
        return 0;
    int64_t cost = 0;
    for (size_t i = 1; i + 1 < tiles.size(); ++i) {
        const PlannedTile& bend = tiles[i];
        const uint32_t rotation = CurveRotation(bend.mask);
        if (rotation > 3 || spanOf[i] ||
            !CanPlaceSpecialTrack(bend.x, bend.y, uint8_t(rotation), kCurvePieceType,
                                  int32_t(planner.player)))
            continue;
        if (planner.directPieces) {
            if (CreateSpecialTrack(bend.x, bend.y, uint8_t(rotation), kCurvePieceType, planner.wayRow,
                                   int32_t(planner.player)))
                cost += GetSpecialTrackConstructionCost(kCurvePieceType, int32_t(planner.wayRow));
            continue;
        }
        // Run here on every machine alike, rather than posted once more.
        BuildSpecialTrackCommand command(bend.x, bend.y, uint8_t(rotation), kCurvePieceType, planner.wayRow,
                                         0);
        command.SetPlayerId(planner.player);
        ExecuteSpecialTrack(CurrentWorld(), command);
    }
    return cost;
}

// Signals on the free neighbours of every four-way track tile of the
// route: on track without road or a signal. Their price.
int64_t PlaceJunctionSignals(const std::vector<PlannedTile>& tiles) {
    const MapRouteLayers& map = GetWorldMap();
    int64_t cost = 0;
    for (const PlannedTile& tile : tiles) {
        if (map.Grid().GetCellKind(tile.x, tile.y) != kCellRoute ||
            map.GetTrackDirections(tile.x, tile.y) != 15)
            continue;
        for (uint32_t d = 1; d <= 8; d <<= 1) {
            int32_t dx = 0, dy = 0;
            OffsetOfDirection(uint8_t(d), dx, dy);
            const int64_t nx = int64_t(tile.x) + dx, ny = int64_t(tile.y) + dy;
            if (nx < 0 || ny < 0 || !map.Grid().InMap(uint32_t(nx), uint32_t(ny)))
                continue;
            const uint32_t x = uint32_t(nx), y = uint32_t(ny);
            if (map.Grid().GetCellKind(x, y) != kCellRoute || map.GetRouteSignal(x, y) != 0 ||
                !map.HasTrack(x, y) || map.HasRoad(x, y))
                continue;
            CreateSignal(x, y, 0);
            cost += GetSignalPrice(0);
        }
    }
    return cost;
}

// A plain way cell: no building, special track or span on it.
bool IsPlainWayCell(const WorldMap& map, uint32_t x, uint32_t y) {
    return map.GetCellKind(x, y) == kCellRoute && map.GetCellBuilding(x, y) == 0 &&
           !map.IsSpecialTrackAt(x, y) && map.GetLayer1Object(x, y) == 0 && map.GetLayer2Object(x, y) == 0;
}

// Whether the company's vehicles may use every direction of the tile's way
// of the layer: each is its own, nobody's, or a company's that is gone.
bool WayOpenToCompany(const WorldMap& map, uint32_t x, uint32_t y, uint32_t layer, uint32_t player) {
    const uint32_t mask = map.GetRouteDirections(layer, x, y);
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        const int32_t owner = (mask & d) ? map.GetTrackOwner(x, y, d, true) : -1;
        if (IsOtherCompanysWay(owner, int32_t(player)))
            return false;
    }
    return true;
}

// A new stretch whose end piece meets, on the tile beyond it, a way the
// company may drive on is joined to it, as a drag one tile further would
// have joined it: both tiles get the direction towards each other. A road
// joins a road there whichever way that road runs (a corner or a
// junction); a track joins only the end of a track in line with it (or one
// leading into the end piece already), since across the line it would make
// a crossing, not a join. A way laid tentatively and one the new way could
// not lie on are left apart.
void JoinWayBeyondEnd(const BuildRoutePlanner& planner, uint32_t routeType, uint32_t wayRow,
                      const PlannedTile& end, const PlannedTile& inner) {
    WorldMap& map = GetWorldMap();
    const int32_t dx = int32_t(end.x) - int32_t(inner.x), dy = int32_t(end.y) - int32_t(inner.y);
    if (std::abs(dx) + std::abs(dy) != 1)
        return;
    const uint32_t out = dx == 1 ? 2u : dx == -1 ? 8u : dy == 1 ? 4u : 1u;
    const uint32_t back = ReverseDirection(uint8_t(out));
    const int32_t bx = int32_t(end.x) + dx, by = int32_t(end.y) + dy;
    if (bx < 0 || by < 0 || !map.InMap(uint32_t(bx), uint32_t(by)))
        return;
    const uint32_t x = end.x, y = end.y, nx = uint32_t(bx), ny = uint32_t(by);
    const uint32_t layer = routeType == 1 ? 1u : 2u;
    if (!IsPlainWayCell(map, x, y) || !IsPlainWayCell(map, nx, ny) || map.GetRouteFlagB(layer, nx, ny))
        return;
    const uint32_t own = map.GetRouteDirections(layer, x, y), beyond = map.GetRouteDirections(layer, nx, ny);
    const uint32_t line = out | back;
    // A track beyond either leads here already or ends in line with the
    // stretch.
    if (own == 0 || beyond == 0 || (own & ~line) != 0 ||
        (layer == 1 && (beyond & back) == 0 && (beyond & ~line) != 0) ||
        ((own & out) != 0 && (beyond & back) != 0))
        return;
    if (!WayOpenToCompany(map, nx, ny, layer, planner.player))
        return;
    BuildSearchContext context = planner.context;
    context.routeType = layer;
    context.wayRow = wayRow;
    context.spanRow = 0;
    context.player = int32_t(planner.player);
    if (!RouteTileAllowed(nx, ny, back, context, true) || !TunnelEntranceAllowsStep(nx, ny, back, layer))
        return;
    // Owned as a piece laid over the tile would be, so that taking the new
    // way away again takes the joining direction with it.
    map.SetRouteDirections(layer, x, y, own | out);
    if (map.GetTrackOwner(x, y, out, true) < 0)
        map.SetEdgeHeights(x, y, int32_t(planner.player), out);
    if ((beyond & back) != 0)
        return;
    map.SetRouteDirections(layer, nx, ny, beyond | back);
    if (map.GetTrackOwner(nx, ny, back, true) < 0)
        map.SetEdgeHeights(nx, ny, int32_t(planner.player), back);
}

// Both ends of a stretch laid for good (not tentatively) of at least two
// tiles.
void JoinWaysBeyondEnds(const BuildRoutePlanner& planner, uint32_t routeType, uint32_t wayRow,
                        const std::vector<PlannedTile>& tiles) {
    if (planner.flagWord != 0 || tiles.size() < 2)
        return;
    JoinWayBeyondEnd(planner, routeType, wayRow, tiles.front(), tiles[1]);
    JoinWayBeyondEnd(planner, routeType, wayRow, tiles.back(), tiles[tiles.size() - 2]);
}

// Lays the span of a bridge or tunnel plan (a new chain, or an existing one
// given the new row) and marks it; its price, 0 when it cannot be laid.
int64_t LaySpan(const BuildRoutePlanner& planner, const PlannedTile& second, const PlannedTile& last,
                bool queued) {
    const int32_t row = int32_t(planner.spanRow);
    BridgeSpan* chain = SpanOnTile(second.x, second.y);
    int64_t cost = 0;
    if (!chain) {
        cost = BuildBridge(second.x, second.y, last.x, last.y, row, int32_t(planner.player));
        chain = cost != 0 ? SpanOnTile(second.x, second.y) : nullptr;
    } else if (chain->CanRetypeChain(second.x, second.y, last.x, last.y, row)) {
        // A new deck or bore costs what a new span would.
        cost = GetBridgeSpanCost(second.x, second.y, last.x, last.y, row);
        if (cost != 0) {
            chain->SaveChainRouteType();
            chain->SetChainRouteType(row);
        }
    }
    if (!chain || cost == 0)
        return 0;
    chain->SetChainUnderConstruction(queued || planner.flagWord == 1);
    chain->SetChainTentative(planner.flagWord == 1);
    return cost;
}

// Builds a bridge or tunnel plan: the span, then a piece of the ramp way at
// each end. With a worker the two end pieces and every tile of the span
// are queued.
int64_t BuildPlannedSpan(BuildRoutePlanner& planner, bool* built) {
    const std::vector<PlannedTile> tiles = PlannedRouteTiles();
    const uint32_t routeType = planner.plannedType;
    const uint32_t row = planner.wayRow;
    const bool queued = QueuedForWorker(row, planner.player, planner.flagWord);
    WorldMap& map = GetWorldMap();
    const bool trackBefore = map.TrackNetworkChanged();
    const bool roadBefore = map.RoadNetworkChanged();
    int64_t cost = LaySpan(planner, tiles[1], tiles[tiles.size() - 2], queued);
    planner.plannedType = 0;
    if (cost == 0)
        return 0;
    if (queued) {
        AddConstructionStep(tiles.front().x, tiles.front().y, planner.player, row, 0, 0, 0, true);
        AddConstructionStep(tiles.back().x, tiles.back().y, planner.player, row, 0, 0, 0, false);
        const uint32_t kind = SpanKindOf(planner.spanRow);
        for (size_t i = 1; i + 1 < tiles.size(); ++i)
            AddConstructionStep(tiles[i].x, tiles[i].y, planner.player, planner.spanRow, kind, 0, 0, i == 1);
    }
    for (const PlannedTile* tile : {&tiles.front(), &tiles.back()}) {
        TileEditRecord record = ReadTileEdit(tile->x, tile->y, routeType);
        cost += PieceCost(record, tile->mask, routeType, row, planner.player);
        WriteTileBack(record, routeType, row, queued, planner.flagWord);
    }
    JoinWaysBeyondEnds(planner, routeType, row, tiles);
    SettleNetworkFlags(map, queued, trackBefore, roadBefore, routeType);
    if (built)
        *built = true;
    return cost;
}

} // namespace

int64_t BuildPlannedRoute(bool* built) {
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    if (built)
        *built = false;
    if (!ValidatePlannedRoute()) {
        planner.plannedType = 0;
        return 0;
    }
    if (planner.spanRow != 0)
        return BuildPlannedSpan(planner, built);
    const std::vector<PlannedTile> tiles = PlannedRouteTiles();
    const std::vector<RouteSpan> spans = FindRouteSpans(tiles);
    const uint32_t routeType = planner.plannedType;
    const uint32_t row = planner.wayRow;
    const bool queued = QueuedForWorker(row, planner.player, planner.flagWord);
    // Rail stations whose platforms the track reaches: their ways change.
    const std::vector<uint32_t> stations = routeType == 1 && planner.flagWord == 0
                                               ? StationsOpenedByPlan(tiles, row, planner.player)
                                               : std::vector<uint32_t>{};
    // The span of each tile that lies in one, else null.
    std::vector<const RouteSpan*> spanOf(tiles.size(), nullptr);
    for (const RouteSpan& span : spans)
        for (size_t k = 0; k < span.length; ++k)
            spanOf[span.first + k] = &span;
    if (queued) {
        // The worker goes from the start to the goal; the tiles of a span
        // are steps of its row.
        std::vector<uint32_t> opened;
        for (size_t i = tiles.size(); i-- > 0;) {
            const uint32_t stepRow = spanOf[i] ? spanOf[i]->spanRow : row;
            const uint32_t kind = spanOf[i] ? SpanKindOf(stepRow) : 0;
            const bool newJob = std::find(opened.begin(), opened.end(), stepRow) == opened.end();
            if (newJob)
                opened.push_back(stepRow);
            AddConstructionStep(tiles[i].x, tiles[i].y, planner.player, stepRow, kind,
                                stations.size() > 0 ? stations[0] : 0, stations.size() > 1 ? stations[1] : 0,
                                newJob);
        }
    }
    // A queued build reaches the route search only when its last step is
    // done: the marks that writing the tiles sets are taken back.
    WorldMap& map = GetWorldMap();
    const bool trackBefore = map.TrackNetworkChanged();
    const bool roadBefore = map.RoadNetworkChanged();
    int64_t cost = 0;
    for (const RouteSpan& span : spans) {
        const PlannedTile& first = tiles[span.first];
        const PlannedTile& last = tiles[span.first + span.length - 1];
        const int64_t price =
            BuildBridge(first.x, first.y, last.x, last.y, int32_t(span.spanRow), int32_t(planner.player));
        BridgeSpan* chain = price != 0 ? SpanOnTile(first.x, first.y) : nullptr;
        if (chain) {
            chain->SetChainUnderConstruction(queued || planner.flagWord == 1);
            chain->SetChainTentative(planner.flagWord == 1);
        }
        cost += price;
    }
    std::vector<PathPoint> runs;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const PlannedTile& tile = tiles[i];
        if (spanOf[i] || RunsOnExistingSpan(tile, routeType) ||
            std::find(runs.begin(), runs.end(), PathPoint{tile.x, tile.y}) != runs.end())
            continue;
        // A station's loading area takes the new way as one run, priced
        // and changed here only; its cells stay the station's. Tentative
        // pieces leave it alone: a revert could not give its rows back.
        std::vector<PathPoint> run;
        int32_t owner = -1;
        if (routeType == 1 && LoadingAreaRun(tile.x, tile.y, run, owner)) {
            if (planner.flagWord == 0)
                cost += UpgradeLoadingAreaRun(run, owner, row, planner.player, true);
            runs.insert(runs.end(), run.begin(), run.end());
            continue;
        }
        TileEditRecord record = ReadTileEdit(tile.x, tile.y, routeType);
        cost += PieceCost(record, tile.mask, routeType, row, planner.player);
        WriteTileBack(record, routeType, row, queued, planner.flagWord);
    }
    JoinWaysBeyondEnds(planner, routeType, row, tiles);
    // A road laid up to a stop's end leads into it, as a road there before
    // the stop does; a tentative piece waits until it is laid for good.
    if (routeType == 2 && planner.flagWord == 0)
        for (const PlannedTile& tile : tiles)
            JoinRoadStationsBeside(tile.x, tile.y);
    if (routeType == 1)
        cost += PlaceCurvePieces(planner, tiles, spanOf);
    if (routeType == 1 && planner.flagWord == 0 && (planner.flags & kPlanFreeRoute) && planner.signalSwitch)
        cost += PlaceJunctionSignals(tiles);
    SettleNetworkFlags(map, queued, trackBefore, roadBefore, routeType);
    planner.plannedType = 0;
    if (!queued)
        for (const uint32_t station : stations)
            NoteStationWaysChanged(station);
    if (built)
        *built = !tiles.empty();
    return cost;
}

void StepRouteConstruction(uint32_t now) {
    ConstructionQueue& queue = GetConstructionQueue();
    for (uint32_t player = 0; player < queue.players.size(); ++player) {
        std::vector<ConstructionRowRecord>& rows = queue.players[player];
        for (uint32_t row = 0; row < rows.size(); ++row)
            if (!rows[row].jobs.empty())
                StepRowRecord(queue, rows[row], row, player, now);
    }
}

bool SerializeRoutePlannerState() {
    ConstructionQueue& queue = GetConstructionQueue();
    if (StreamMode() != kStreamLoad)
        return SaveQueueChunks(queue);
    // Games saved before the queue existed have an empty section.
    if (ChunkBytesLeft() == 0) {
        queue.Clear();
        return true;
    }
    return LoadQueueChunks(queue);
}
